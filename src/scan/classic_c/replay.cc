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

#include <algorithm>

namespace vesk {

// A frame's place is where its levels in cond_stack start.
struct CScanCache::Replay : IncludeWalk<CScanCache::Replay, std::size_t, std::uint64_t> {
  explicit Replay(ScanContext& scan_context)
      : IncludeWalk(scan_context), share(dynamic_cast<ClassicShare*>(scan_context.thread_share)),
        own_names(share != nullptr ? nullptr : std::make_unique<ClassicNames>()),
        names(share != nullptr ? share->names : *own_names) {
    symbols.load(context_.symbols);
    events.push_back(CEvent{CEventKind::kForgotten, 0, -1});
  }

  // Scans the source, then forgets what its scan added, as forget_sources
  // says, once the sources added with it are scanned too.
  void scan_source(int source_index, const std::string& path) {
    int target = source_target(path);
    walk_source(source_index, target, 0);
    symbols.release();
    // The target's place is free now, and taken by the next source's only.
    int file = targets_[static_cast<std::size_t>(target)].file;
    if (std::find(recent.files.begin(), recent.files.end(), file) != recent.files.end() &&
        ++recent.scanned == recent.files.size()) {
      forget_sources();
    }
  }

  // Adds a file's events with each run of definitions made one event, every
  // name that is forgotten made known to the symbols.
  std::pair<std::size_t, std::size_t> read_events(std::string_view bytes) {
    // The file that files_ adds next.
    return read_events(bytes, static_cast<int>(files_.size()), context_.include_depth > 0);
  }
  std::pair<std::size_t, std::size_t> read_events(std::string_view bytes, int file, bool header) {
    collect_unnamed_c_events(bytes, unnamed);
    name_c_events({&unnamed}, names);
    return add_collected(file, header);
  }

  // Adds the events collected of the file (an index in files_); a source
  // read at its scan, as every source on one thread is, is recent alone.
  std::pair<std::size_t, std::size_t> add_collected(int file, bool header) {
    if (header || recent.open) {
      return add_events(unnamed.events, file);
    }
    begin_sources();
    recent.files.push_back(file);
    std::pair<std::size_t, std::size_t> range = add_events(unnamed.events, -1);
    end_sources();
    return range;
  }

  // What the sources read last added, so that it can be forgotten once they
  // are scanned: a source's events, its runs and the names that only it
  // holds are seldom of use to another source, and would otherwise stay for
  // the whole scan.
  struct Recent {
    bool open = false;
    std::vector<int> files; // in files_
    std::size_t scanned = 0;
    // Their events, and the files whose events were added after them.
    std::size_t events_from = 0;
    std::size_t events_to = 0;
    std::vector<int> after;
    IndexedSymbols::Extent from;
    IndexedSymbols::Extent to;
  };
  void begin_sources() {
    recent.open = true;
    recent.files.clear();
    recent.scanned = 0;
    recent.after.clear();
    recent.events_from = events.size();
    recent.from = symbols.extent();
  }
  void end_sources() {
    recent.open = !recent.files.empty();
    recent.events_to = events.size();
    recent.to = symbols.extent();
  }
  // Forgets the recent sources' events, the events after them moved down in
  // their place, and the runs and names that those sources added when
  // nothing was added after them (the events of a header read for them
  // may hold their names). Their files are read again at a later reach.
  // Done after a release, when only the loaded entries stand.
  void forget_sources() {
    recent.open = false;
    // A header read after them may hold one of their names in its events
    // with no name or run of its own added: the names stay while any
    // events follow theirs.
    bool nothing_after = events.size() == recent.events_to;
    auto from = static_cast<std::ptrdiff_t>(recent.events_from);
    auto to = static_cast<std::ptrdiff_t>(recent.events_to);
    events.erase(events.begin() + from, events.begin() + to);
    for (int index : recent.after) {
      File& file = files_[static_cast<std::size_t>(index)];
      file.first -= recent.events_to - recent.events_from;
      file.end -= recent.events_to - recent.events_from;
    }
    for (int index : recent.files) {
      File& file = files_[static_cast<std::size_t>(index)];
      file.first = forgotten;
      file.end = forgotten + 1;
      file.quiet_source = -1;
    }
    if (nothing_after) {
      symbols.forget_since(recent.from, recent.to);
    }
  }
  // Reads the file of the frame again, as file_of read it, and replays it.
  void read_again(Frame& frame) {
    const std::string& path = *targets_[static_cast<std::size_t>(frame.target)].path;
    // The frame is on the chain already: a header is a file below another.
    bool header = context_.include_depth > 1;
    std::pair<std::size_t, std::size_t> range;
    if (const SharedEvents* known = header ? shared_events(path) : nullptr) {
      range = add_events(known->events, frame.file);
    } else {
      FileContent content = read_scanned_file(context_, path);
      range = read_events(content.bytes.view(), frame.file, header);
      if (header) {
        share_events(path, content.id);
      }
    }
    File& file = files_[static_cast<std::size_t>(frame.file)];
    file.first = range.first;
    file.end = range.second;
    frame.next = range.first;
    frame.end = range.second;
  }

  // Reads the sources at the paths and adds the names of all of them at
  // once; a source that cannot be read is left to its scan.
  void read_ahead(const std::vector<const std::string*>& paths) {
    if (recent.open) {
      forget_sources();
    }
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
    begin_sources();
    for (std::size_t index = 0; index < read.size(); ++index) {
      give_file(targets[index].first, targets[index].second, [&] {
        recent.files.push_back(static_cast<int>(files_.size()));
        return add_events(read[index]->events, -1);
      });
    }
    end_sources();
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
    return add_events(shared.events, static_cast<int>(files_.size()));
  }

  // Adds the events of the file (an index in files_; -1 for a recent
  // source). The events kept hold the symbols' own ids of the names.
  std::pair<std::size_t, std::size_t> add_events(const std::vector<CEvent>& collected, int file) {
    if (recent.open && file >= 0) {
      recent.after.push_back(file);
    }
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
    case CEventKind::kForgotten:
      read_again(frames_.back());
      break;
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

  // A forgotten file's first event: the one that reads it again.
  static constexpr std::size_t forgotten = 0;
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
  Recent recent;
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
