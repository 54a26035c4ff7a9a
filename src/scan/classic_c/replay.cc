// The classic rules' cached C scan, on the include walk of both C scanners
// (scan/include_walk.h): each file is reduced once to its events, and a reach
// replays them against the symbols of the moment. The definitions always
// apply, the conditionals decide which includes count, and the trace, the
// messages and the records come out as the plain scan gives them, in the same
// order. The state that tells a quiet replay is the symbols' version, which a
// change moves on for good.
#include "macros/macros.h"
#include "scan/classic_c/classic_c.h"
#include "scan/include_walk.h"
#include "scan/lookups.h"
#include "text/text.h"

namespace vesk {

// A frame's place is where its levels in cond_stack start.
struct CScanCache::Replay : IncludeWalk<CScanCache::Replay, std::size_t, std::uint64_t> {
  explicit Replay(ScanContext& scan_context)
      : IncludeWalk(scan_context), share(dynamic_cast<ClassicShare*>(scan_context.thread_share)),
        own_names(share != nullptr ? nullptr : std::make_unique<ClassicNames>()),
        names(share != nullptr ? share->names : *own_names) {
    symbols.load(context_.symbols);
  }

  void scan_source(int source_index, const std::string& path) {
    walk_source(source_index, source_target(path), 0);
  }

  // Adds a file's events with each run of definitions made one event, every
  // name that is forgotten made known to the symbols.
  std::pair<std::size_t, std::size_t> read_events(std::string_view bytes) {
    collect_unnamed_c_events(bytes, unnamed);
    name_c_events({&unnamed}, names);
    return add_events(unnamed.events);
  }

  // Reads the sources at the paths and adds the names of all of them at
  // once; a source that cannot be read is left to its scan.
  void read_ahead(const std::vector<const std::string*>& paths) {
    ahead.resize(std::max(ahead.size(), paths.size()));
    std::vector<UnnamedEvents*> read;
    std::vector<std::pair<int, FileId>> targets;
    for (const std::string* path : paths) {
      int target = source_target(*path);
      if (knows_file(target)) {
        continue;
      }
      std::optional<FileContent> content = try_read_scanned_file(context_, *path);
      if (!content) {
        continue;
      }
      UnnamedEvents& collected = ahead[read.size()];
      collect_unnamed_c_events(content->bytes.view(), collected);
      read.push_back(&collected);
      targets.emplace_back(target, content->id);
    }
    name_c_events(read, names);
    for (std::size_t index = 0; index < read.size(); ++index) {
      give_file(targets[index].first, targets[index].second,
                [&] { return add_events(read[index]->events); });
    }
  }

  // With scan threads: the events of a header that another thread read, and
  // the sharing of those of one that this thread has just read.
  const SharedEvents* shared_events(const std::string& path) {
    return share != nullptr ? share->find(path) : nullptr;
  }
  void share_events(const std::string& path, const FileId& id) {
    if (share != nullptr) {
      share->keep(path, id, unnamed.events);
    }
  }
  std::pair<std::size_t, std::size_t> take_events(const SharedEvents& shared) {
    return add_events(shared.events);
  }

  // The events kept hold the symbols' own ids of the names.
  std::pair<std::size_t, std::size_t> add_events(const std::vector<CEvent>& collected) {
    std::size_t first = events.size();
    for (std::size_t index = 0; index < collected.size();) {
      CEvent event = collected[index];
      if (event.kind != CEventKind::kDefine) {
        if (!is_include_kind(event.kind) && event.value >= 0) {
          event.value = symbols.meet(event.value);
        }
        if (event.kind == CEventKind::kUndefine) {
          symbols.add_undefinition(event.value);
        }
        events.push_back(event);
        ++index;
        continue;
      }
      run.clear();
      for (; index < collected.size() && collected[index].kind == CEventKind::kDefine; ++index) {
        run.push_back(symbols.meet(collected[index].value));
      }
      events.push_back(CEvent{CEventKind::kDefinitions, 0, symbols.add_run(run)});
    }
    return {first, events.size()};
  }

  bool passes_over(int /*file*/) const { return false; }
  std::size_t place_for(Target& /*target*/, std::size_t /*parent*/) const {
    return cond_stack.size();
  }
  std::uint64_t mark(std::size_t /*place*/) const { return symbols.version(); }
  bool unchanged_since(std::uint64_t version, std::size_t /*place*/) const {
    return symbols.version() == version;
  }
  void entered(Frame& /*frame*/) { cond_stack.push_back(1); }
  void left(const Frame& frame) { cond_stack.resize(frame.place); }

  bool step(Frame& frame) {
    if (frame.next == frame.end) {
      return false;
    }
    CEvent event = events[frame.next++];
    replay(frame.target, frame.place, event);
    return true;
  }

  void replay(int from, std::size_t base, CEvent event) {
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
      if (cond_stack.back() != 0 && !context_.options.no_system) {
        follow(from, event);
      }
      break;
    case CEventKind::kQuotedInclude:
      if (cond_stack.back() != 0) {
        follow(from, event);
      }
      break;
    }
  }

  // Looks up, records and enters the file of an include of the file from.
  void follow(int from, CEvent event) {
    bool system = event.kind == CEventKind::kSystemInclude;
    auto lookup = [this, system, id = event.value](ScanContext& context, std::string_view name) {
      auto header = system ? find_system_header : find_quoted_header;
      return share != nullptr ? share->find_include(context, system, id, name, header)
                              : header(context, name);
    };
    int target =
        find_once(system ? system_found : quoted_found, names.includes, event.value, lookup);
    if (target == not_found) {
      print_missing(from, event.line_number, names.includes.name(event.value), system);
      return;
    }
    record_and_enter(target, system ? HeaderList::kExternal : HeaderList::kLocal, 0);
  }

  ClassicShare* share; // with scan threads
  std::unique_ptr<ClassicNames> own_names;
  ClassicNames& names;
  IndexedSymbols symbols{names.symbols, names.shared ? &names.lock : nullptr};
  std::vector<int> system_found; // by include name id: target, not_found or not looked up
  std::vector<int> quoted_found;
  std::vector<CEvent> events;   // of every file, one after the other
  std::vector<char> cond_stack; // the levels of every file in the chain, innermost last
  // Reused from file to file: the events of the file being read, and a run.
  UnnamedEvents unnamed;
  std::vector<UnnamedEvents> ahead; // of the sources read ahead
  std::vector<int> run;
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
  replay_->scan_source(source_index, path);
  replay_->symbols.release();
}

void CScanCache::read_ahead(const std::vector<const std::string*>& paths) {
  if (replay_) {
    replay_->read_ahead(paths);
  }
}

void CScanCache::finish() {
  if (replay_) {
    replay_->symbols.store(context_.symbols);
  }
}

std::unique_ptr<CSourceScanner> make_classic_c_scanner(ScanContext& context) {
  return std::make_unique<CScanCache>(context);
}

const SharedEvents* ClassicShare::find(const std::string& path) { return files_.find(path); }

void ClassicShare::keep(const std::string& path, FileId id, const std::vector<CEvent>& events) {
  files_.keep(path, [&] { return SharedEvents{id, events}; });
}

std::optional<std::string>
ClassicShare::find_include(ScanContext& context, bool system, int name_id, std::string_view name,
                           std::optional<std::string> (*lookup)(ScanContext&, std::string_view)) {
  std::uint64_t key = static_cast<std::uint64_t>(name_id) * 2 + (system ? 1 : 0);
  LookupShard& shard = lookup_shards_[key % shard_count];
  {
    std::lock_guard<std::mutex> guard(shard.lock);
    if (auto known = shard.found.find(key); known != shard.found.end()) {
      return known->second;
    }
  }
  // Made outside the lock: a thread that looks the name up meanwhile finds
  // the same.
  std::optional<std::string> found = lookup(context, name);
  std::lock_guard<std::mutex> guard(shard.lock);
  return shard.found.try_emplace(key, std::move(found)).first->second;
}

std::unique_ptr<ThreadShare> make_classic_thread_share() {
  return std::make_unique<ClassicShare>();
}

} // namespace vesk
