// The classic rules' cached C scan. Nothing the scan depends on changes while the sources are
// scanned: the directory lists, the macro tables and the files stay as they
// are. So each include name is looked up once per form, each found path read
// once, and each file (by identity, whatever path reached it) reduced once to
// its events. A reach replays the events against the symbols of the moment:
// the definitions always apply, the conditionals decide which includes count,
// and the trace, the messages and the records come out as the plain scan
// gives them, in the same order.
#include "macros/macros.h"
#include "scan/classic_c/classic_c.h"
#include "scan/lookups.h"
#include "text/text.h"

#include <deque>
#include <unordered_map>

namespace vesk {

namespace {

constexpr int not_looked_up = -2;
constexpr int not_found = -1;
constexpr int not_read = -1;

} // namespace

struct CScanCache::Replay {
  // A path that a lookup gave or a source has.
  struct Target {
    std::string path;
    int file = not_read; // index into files
    int header_id = -1;  // in the DependencyRecord, once recorded
  };
  // A file's events are events[first] to events[first + count - 1].
  struct CFile {
    std::size_t first = 0;
    std::size_t count = 0;
    bool open = false; // in the current chain of includes
    // The source and the symbols version at the start of its last replay
    // that printed nothing and met no file open in the chain.
    int quiet_source = -1;
    std::uint64_t quiet_version = 0;
  };

  explicit Replay(ScanContext& scan_context) : context(scan_context) {
    symbols.load(context.symbols);
  }

  int target_for(std::string_view path) {
    auto [found, inserted] = target_ids.try_emplace(std::string(path), 0);
    if (inserted) {
      found->second = static_cast<int>(targets.size());
      targets.push_back(Target{found->first});
    }
    return found->second;
  }

  // The index in files of the target's file, read and reduced to events at
  // its first reach.
  int file_of(Target& target) {
    if (target.file != not_read) {
      return target.file;
    }
    FileContent content = read_scanned_file(context, target.path);
    auto [found, inserted] = file_ids.try_emplace(content.id, static_cast<int>(files.size()));
    if (inserted) {
      std::size_t first = events.size();
      add_with_runs(collect_c_events(content.bytes, symbol_names, include_names));
      files.push_back(CFile{first, events.size() - first});
    }
    target.file = found->second;
    return target.file;
  }

  // Adds a file's events with each run of definitions made one event, every
  // name that is forgotten made known to the symbols.
  void add_with_runs(const std::vector<CEvent>& file_events) {
    std::vector<int> run;
    for (std::size_t index = 0; index < file_events.size();) {
      const CEvent& event = file_events[index];
      if (event.kind != CEventKind::kDefine) {
        if (event.kind == CEventKind::kUndefine) {
          symbols.add_undefinition(event.value);
        }
        events.push_back(event);
        ++index;
        continue;
      }
      run.clear();
      for (; index < file_events.size() && file_events[index].kind == CEventKind::kDefine;
           ++index) {
        run.push_back(file_events[index].value);
      }
      events.push_back(CEvent{CEventKind::kDefinitions, 0, symbols.add_run(run)});
    }
  }

  // The target of an include, or not_found.
  int resolve(bool system, int name_id) {
    std::vector<int>& memo = system ? system_found : quoted_found;
    if (static_cast<std::size_t>(name_id) >= memo.size()) {
      memo.resize(include_names.size(), not_looked_up);
    }
    if (memo[static_cast<std::size_t>(name_id)] == not_looked_up) {
      std::string_view name = include_names.name(name_id);
      std::optional<std::string> found =
          system ? find_system_header(context, name) : find_quoted_header(context, name);
      memo[static_cast<std::size_t>(name_id)] = found ? target_for(*found) : not_found;
    }
    return memo[static_cast<std::size_t>(name_id)];
  }

  // A file being replayed: the next of its events, and what its end checks.
  struct Frame {
    int target;
    std::size_t slot; // in files
    std::size_t next;
    std::size_t end;
    std::size_t base; // its levels in cond_stack start above this
    std::uint64_t version;
    std::uint64_t messages;
    std::uint64_t chain_skips;
  };

  // Replays a source and the headers it reaches. The files of the current
  // chain stand on frames, so a chain of any depth never exhausts the stack.
  void scan_source(int source_index, int target_index) {
    enter(source_index, target_index);
    while (!frames.empty()) {
      Frame& frame = frames.back();
      if (frame.next == frame.end) {
        leave(source_index);
        continue;
      }
      CEvent event = events[frame.next++];
      replay(source_index, frame.target, frame.base, event);
    }
  }

  // A file reached again in the same source, with the symbols at the version
  // its last quiet replay began with, would replay the same way (a replay
  // that changed a symbol has moved the version on for good): its records are
  // there already, and it prints nothing (unless traced) and changes nothing.
  // A chain of headers each including the next twice stays linear so.
  void enter(int source_index, int target_index) {
    Target& target = targets[static_cast<std::size_t>(target_index)];
    if (context.options.trace) {
      trace_file(context, target.path);
    }
    std::size_t slot = static_cast<std::size_t>(file_of(target));
    CFile& file = files[slot];
    if (file.open) {
      ++chain_skips;
      return;
    }
    std::uint64_t version = symbols.version();
    if (!context.options.trace && file.quiet_source == source_index &&
        file.quiet_version == version) {
      return;
    }
    file.open = true;
    ++context.include_depth;
    frames.push_back(Frame{target_index, slot, file.first, file.first + file.count,
                           cond_stack.size(), version, messages, chain_skips});
    cond_stack.push_back(1);
  }

  void leave(int source_index) {
    const Frame& frame = frames.back();
    CFile& file = files[frame.slot];
    cond_stack.resize(frame.base);
    --context.include_depth;
    file.open = false;
    // A replay that changed a symbol leaves a version that never comes back.
    bool quiet = messages == frame.messages && chain_skips == frame.chain_skips;
    file.quiet_source = quiet ? source_index : -1;
    file.quiet_version = frame.version;
    frames.pop_back();
  }

  void replay(int source_index, int from, std::size_t base, CEvent event) {
    switch (event.kind) {
    case CEventKind::kDefine:
      break; // made into runs when the file was read
    case CEventKind::kDefinitions:
      symbols.define_run(event.value);
      break;
    case CEventKind::kUndefine:
      symbols.undefine(event.value);
      break;
    case CEventKind::kIf:
      cond_stack.push_back(symbols.defined(event.value) ? 1 : 0);
      break;
    case CEventKind::kElif:
      if (cond_stack.back() == 0) {
        cond_stack.back() = symbols.defined(event.value) ? 1 : 0;
      }
      break;
    case CEventKind::kIfndef:
      cond_stack.push_back(symbols.defined(event.value) ? 0 : 1);
      break;
    case CEventKind::kElse:
      cond_stack.back() = cond_stack.back() == 1 ? 0 : 1;
      break;
    case CEventKind::kEndif:
      // An #endif with no open level leaves level 0 switched on.
      if (cond_stack.size() > base + 1) {
        cond_stack.pop_back();
      }
      break;
    case CEventKind::kSystemInclude:
      if (cond_stack.back() != 0 && !context.options.no_system) {
        follow(source_index, from, event);
      }
      break;
    case CEventKind::kQuotedInclude:
      if (cond_stack.back() != 0) {
        follow(source_index, from, event);
      }
      break;
    }
  }

  // Looks up, records and enters the file of an include of the file from.
  void follow(int source_index, int from, CEvent event) {
    bool system = event.kind == CEventKind::kSystemInclude;
    int target = resolve(system, event.value);
    if (target == not_found) {
      print_missing_c_include(context, targets[static_cast<std::size_t>(from)].path,
                              event.line_number, include_names.name(event.value), system);
      ++messages;
      return;
    }
    HeaderList list = system ? HeaderList::kExternal : HeaderList::kLocal;
    Target& found = targets[static_cast<std::size_t>(target)];
    if (found.header_id < 0) {
      record_dependency(context.record, context.source_table, source_index, list, found.path);
      found.header_id = context.record.ids.at(found.path);
    } else {
      record_header_id(context.record, context.source_table, source_index, list, found.header_id);
    }
    enter(source_index, target);
  }

  ScanContext& context;
  SymbolNames symbol_names;
  IndexedSymbols symbols{symbol_names};
  NamePool include_names;
  std::vector<int> system_found; // by include name id: target, not_found or not_looked_up
  std::vector<int> quoted_found;
  std::deque<Target> targets; // a deque keeps references while the scan recurses
  std::unordered_map<std::string, int> target_ids;
  std::vector<CFile> files;
  std::vector<CEvent> events; // of every file, one after the other
  std::unordered_map<FileId, int, FileIdHash> file_ids;
  std::vector<Frame> frames;     // the chain of files being replayed, innermost last
  std::vector<char> cond_stack;  // the levels of every file in the chain, innermost last
  std::uint64_t messages = 0;    // printed so far
  std::uint64_t chain_skips = 0; // reaches of a file open in the chain so far
};

CScanCache::CScanCache(ScanContext& context) : context_(context) {
  if (!context.options.reread) {
    replay_ = std::make_unique<Replay>(context);
  }
}

CScanCache::~CScanCache() = default;

void CScanCache::scan_source(int source_index, const std::string& path) {
  if (!replay_) {
    scan_c_file(context_, source_index, path);
    release_source_symbols(context_.symbols);
    return;
  }
  replay_->scan_source(source_index, replay_->target_for(path));
  replay_->symbols.release();
}

void CScanCache::finish() {
  if (replay_) {
    replay_->symbols.store(context_.symbols);
  }
}

} // namespace vesk
