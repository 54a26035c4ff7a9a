// The include walk that both C scanners replay their events on. Nothing a
// scan depends on changes while the sources are scanned (the directory lists,
// the macro tables and the files stay as they are), so a file is known by its
// identity, whatever path reached it, and read once into its events; a path
// is read once, and looked up once per form of include.
//
// The files being replayed stand on frames, innermost last, so a chain of
// includes of any depth never exhausts the stack. A file already open in the
// chain is not entered again; the walk counts such a reach, as it counts the
// messages printed, because either would make a replay of the same file differ
// from the one before it.
//
// A replay that would change nothing is skipped: a file reached again in the
// same source, from the state its last quiet replay began with (a replay that
// printed nothing, met no file open in the chain and left the state as it
// found it), would replay the same way: its records are there already, and it
// prints nothing (unless traced) and changes nothing. A chain of headers each
// including the next twice stays linear so. What a state is, and how two are
// told apart exactly, is the engine's.
//
// A source is walked from its own target (source_target), which stays out of
// the maps by path and by identity once the source is walked, unless a
// lookup or another target reached the same: the sources are most of the
// files and are walked once, so their entries would only take room.
//
// An include is followed, then recorded, then entered: the lookup gives a
// target, the record gives its header id (under rules that take one file for
// one header, that of the first path that reached the file), and the file is
// entered under the path that was recorded.
//
// The engine derives from IncludeWalk<Engine, Place, Mark> and gives:
//   std::pair<std::size_t, std::size_t> read_events(std::string_view bytes)
//       takes in a new file's events, returns the range of them that step
//       reads for the file;
//   bool passes_over(int file)        a reach that opens nothing (true: skip);
//   Place place_for(Target&, const Place& parent)   where an entered file stands;
//   Mark mark(const Place&)           the state at the start of a replay;
//   bool unchanged_since(const Mark&, const Place&) the state is exactly that;
//   void entered(Frame&), void left(const Frame&)   around a file's replay;
//   bool step(Frame&)                 replays the frame's next event; false
//                                     when the frame has none left.
// and, to give the index of a source's file that nothing holds once the
// source is walked to a later file, optionally:
//   static constexpr bool reuses_file_places = true;  its facts of a file
//                                     stand at the index that
//                                     next_file_place() gives while the
//                                     file's events are taken in;
// and, to share headers among scan threads, optionally:
//   const Shared* shared_events(const std::string& path)  a header another
//                                     thread read, or nullptr;
//   std::pair<...> take_events(const Shared&)  takes it in, as read_events;
//   void share_events(const std::string& path, const FileId&)  shares the
//                                     header just read.
#pragma once

#include "scan/lookups.h"
#include "scan/names.h"
#include "scan/shared.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vesk {

template <typename Engine, typename Place, typename Mark> class IncludeWalk {
 public:
  static constexpr int not_found = -1;
  static constexpr int not_looked_up = -2;

  // A path that a lookup gave or a source has.
  // Small, for the walk reads one at every reach.
  struct Target {
    const std::string* path; // the key in target_ids_, which stays where it is
    int file = -1;           // index into files_, once read
    // Once recorded: in the DependencyRecord, or on a scan thread the walk's
    // own (thread_header_id); source_only for a source's own target.
    int header_id = -1;
    int recorded = -1;  // the target of the header's recorded path, once recorded
    int directory = -1; // the engine's id for the path's directory, when it keeps one
  };
  // A file by identity: its events, and what the test for a quiet replay reads.
  struct File {
    std::size_t first = 0;
    std::size_t end = 0;
    bool open = false;        // in the current chain
    bool source_only = false; // read for a source's own target, and no other
    // The source and the state at the start of its last quiet replay.
    int quiet_source = -1;
    Mark quiet_mark{};
  };
  // A file being replayed: the next of its events, and what its end checks.
  struct Frame {
    int target;
    int file;
    std::size_t next;
    std::size_t end;
    Place place;
    Mark mark;
    std::uint64_t messages;
    std::uint64_t chain_skips;
  };

  // The header id of a source's own target (source_target), which no lookup
  // gives and nothing records.
  static constexpr int source_only = -3;

  explicit IncludeWalk(ScanContext& context) : context_(context) {}

  int target_for(std::string_view path) {
    if (auto known = target_ids_.find(path); known != target_ids_.end()) {
      return known->second;
    }
    auto added = target_ids_.emplace(std::string(path), static_cast<int>(targets_.size())).first;
    targets_.push_back(Target{&added->first});
    return added->second;
  }

  // The target of a source's path, which stays where it is while the source
  // is walked. A source is walked once: unless a lookup has found its path,
  // its target is the source's own, which the map of paths leaves out (a
  // lookup that finds the path later makes a target of its own), whose place
  // the next source's own target takes once it is walked, and whose file
  // leaves the map of identities then, unless another target has reached it.
  // So the sources, the most files by far, leave nothing in either map.
  int source_target(const std::string& path) {
    if (auto known = target_ids_.find(path); known != target_ids_.end()) {
      return known->second;
    }
    for (const SourceFile& pending : source_files_) {
      if (*targets_[static_cast<std::size_t>(pending.target)].path == path) {
        return pending.target;
      }
    }
    int target = static_cast<int>(targets_.size());
    if (free_source_targets_.empty()) {
      targets_.emplace_back();
    } else {
      target = free_source_targets_.back();
      free_source_targets_.pop_back();
    }
    targets_[static_cast<std::size_t>(target)] = Target{&path, -1, source_only};
    source_files_.push_back(SourceFile{target, std::nullopt});
    return target;
  }

 protected:
  // Replays the source at the target and every file it reaches.
  void walk_source(int source_index, int target, const Place& parent) {
    source_index_ = source_index;
    enter(target, parent);
    while (!frames_.empty()) {
      if (!engine().step(frames_.back())) {
        leave();
      }
    }
    if (targets_[static_cast<std::size_t>(target)].header_id == source_only) {
      let_go_of_source(target);
    }
  }

  // Records the header of the target in the list, then enters its file as
  // the path that first reached it.
  void record_and_enter(int target, HeaderList list, const Place& parent) {
    std::size_t index = static_cast<std::size_t>(target);
    if (targets_[index].header_id < 0) {
      int header_id = 0;
      int recorded = 0;
      if (context_.noted_headers != nullptr) {
        header_id = thread_header_id(target);
        recorded = header_targets_[static_cast<std::size_t>(header_id)];
      } else {
        header_id = header_id_for(context_.record, context_.files, *targets_[index].path);
        // target_for may add a target, and move the others.
        recorded = target_for(context_.record.paths[static_cast<std::size_t>(header_id)]);
      }
      targets_[index].header_id = header_id;
      targets_[index].recorded = recorded;
    }
    const Target& found = targets_[index];
    // On a scan thread the run's thread records the header, from the note.
    if (context_.noted_headers != nullptr) {
      note(found, list);
    } else {
      record_header_id(context_.record, context_.source_table, source_index_, list,
                       found.header_id);
    }
    enter(found.recorded, parent);
  }

  // The target that a lookup of the name (an id of the pool) finds, looked up
  // once and kept in memo by name id; not_found when there is none.
  // The lookup is called as lookup(context, name) and gives an optional path.
  template <typename Lookup>
  int find_once(std::vector<int>& memo, const NamePool& names, int name_id, Lookup lookup) {
    std::size_t index = static_cast<std::size_t>(name_id);
    if (index >= memo.size()) {
      memo.resize(names.size(), not_looked_up);
    }
    int target = memo[index];
    if (target == not_looked_up) {
      std::optional<std::string> found = lookup(context_, names.name(name_id));
      target = found ? target_for(*found) : not_found;
      memo[index] = target;
    }
    return target;
  }

  // Gives the target the file of the identity, its events added by add()
  // when no target has met the file yet; the file's index in files_.
  template <typename AddEvents> int give_file(int target_index, const FileId& id, AddEvents add) {
    int place = next_file_place();
    auto [found, inserted] = file_ids_.try_emplace(id, place);
    if (inserted) {
      auto [first, end] = add();
      if (static_cast<std::size_t>(place) == files_.size()) {
        files_.emplace_back();
      } else {
        free_files_.pop_back();
      }
      File& file = files_[static_cast<std::size_t>(place)];
      file = File{first, end};
      if (targets_[static_cast<std::size_t>(target_index)].header_id == source_only) {
        file.source_only = true;
        for (SourceFile& pending : source_files_) {
          if (pending.target == target_index) {
            pending.id = id;
          }
        }
      }
    } else {
      files_[static_cast<std::size_t>(found->second)].source_only = false;
    }
    targets_[static_cast<std::size_t>(target_index)].file = found->second;
    return found->second;
  }
  // The index in files_ that the next file read takes.
  int next_file_place() const {
    return free_files_.empty() ? static_cast<int>(files_.size()) : free_files_.back();
  }
  bool knows_file(int target_index) const {
    return targets_[static_cast<std::size_t>(target_index)].file >= 0;
  }

  // Says that the include of the name, on the line of the target's file, was
  // not found.
  void print_missing(int from, int line, std::string_view name, bool system) {
    print_missing_c_include(context_, *targets_[static_cast<std::size_t>(from)].path, line, name,
                            system);
    ++messages_;
  }

  ScanContext& context_;
  int source_index_ = -1;
  std::vector<Target> targets_;
  std::vector<File> files_;
  std::vector<Frame> frames_;  // the chain of files being replayed, innermost last
  std::uint64_t messages_ = 0; // printed so far

 private:
  Engine& engine() { return static_cast<Engine&>(*this); }

  // The index in files_ of the target's file, read into events at its first
  // reach.
  int file_of(int target_index) {
    std::size_t index = static_cast<std::size_t>(target_index);
    if (targets_[index].file >= 0) {
      return targets_[index].file;
    }
    const std::string& path = *targets_[index].path;
    // An engine whose scan threads share the headers they read takes a
    // header that another thread has read from it, and gives one it reads.
    constexpr bool shares = requires(Engine & engine, const std::string& name) {
      engine.shared_events(name);
    };
    bool header = context_.include_depth > 0;
    if constexpr (shares) {
      if (const auto* shared = header ? engine().shared_events(path) : nullptr) {
        return give_file(target_index, shared->id, [&] { return engine().take_events(*shared); });
      }
    }
    FileContent content = read_scanned_file(context_, path);
    return give_file(target_index, content.id, [&] {
      std::pair<std::size_t, std::size_t> range = engine().read_events(content.bytes.view());
      if constexpr (shares) {
        if (header) {
          engine().share_events(path, content.id);
        }
      }
      return range;
    });
  }

  // Trace, then the frame of the target's file, unless it is open in the
  // chain, the engine passes over it, or its replay would change nothing.
  void enter(int target_index, const Place& parent) {
    if (context_.options.trace) {
      // Untraced, the path is not read: it stands apart from the target.
      trace_file(context_, *targets_[static_cast<std::size_t>(target_index)].path);
    }
    int file_index = file_of(target_index);
    File& file = files_[static_cast<std::size_t>(file_index)];
    if (file.open) {
      ++chain_skips_;
      return;
    }
    if (engine().passes_over(file_index)) {
      return;
    }
    Place place = engine().place_for(targets_[static_cast<std::size_t>(target_index)], parent);
    if (!context_.options.trace && file.quiet_source == source_index_ &&
        engine().unchanged_since(file.quiet_mark, place)) {
      return;
    }
    file.open = true;
    ++context_.include_depth;
    frames_.push_back(Frame{target_index, file_index, file.first, file.end, place,
                            engine().mark(place), messages_, chain_skips_});
    engine().entered(frames_.back());
  }

  // After the walk of the source whose own target it is: the target's place
  // is free, and its file, unless another target reached it, leaves the map
  // of identities; a later reach of the file reads it again.
  void let_go_of_source(int target) {
    for (std::size_t index = 0; index < source_files_.size(); ++index) {
      const SourceFile& pending = source_files_[index];
      if (pending.target != target) {
        continue;
      }
      int file = targets_[static_cast<std::size_t>(target)].file;
      if (pending.id && file >= 0 && files_[static_cast<std::size_t>(file)].source_only) {
        file_ids_.erase(*pending.id);
        if constexpr (requires { requires Engine::reuses_file_places; }) {
          free_files_.push_back(file);
        }
      }
      source_files_[index] = source_files_.back();
      source_files_.pop_back();
      free_source_targets_.push_back(target);
      return;
    }
  }

  void leave() {
    const Frame& frame = frames_.back();
    File& file = files_[static_cast<std::size_t>(frame.file)];
    engine().left(frame);
    file.open = false;
    --context_.include_depth;
    bool quiet = messages_ == frame.messages && chain_skips_ == frame.chain_skips &&
                 engine().unchanged_since(frame.mark, frame.place);
    file.quiet_source = quiet ? source_index_ : -1;
    file.quiet_mark = frame.mark;
    frames_.pop_back();
  }

  // On a scan thread, whose notes the run's thread records under header ids
  // of its own: the thread's id of the header at the target's path, asked
  // once for each target, which has a path of its own. Under rules that take
  // one file for one header, a file's first target gives the header for
  // every later one; else each path is a header.
  int thread_header_id(int target) {
    int id = static_cast<int>(header_targets_.size());
    if (context_.rules.one_header_per_file) {
      if (std::optional<FileId> file =
              context_.files.file_id(*targets_[static_cast<std::size_t>(target)].path)) {
        auto [same_file, inserted] = header_ids_by_file_.try_emplace(*file, id);
        if (!inserted) {
          return same_file->second;
        }
      }
    }
    header_targets_.push_back(target);
    return id;
  }

  // Notes a header recorded for the source, the first time it is recorded in
  // the list for the source: a record made again changes nothing. The paths
  // go with the thread's first note of the header, in either list.
  void note(const Target& found, HeaderList list) {
    std::size_t first_slot = static_cast<std::size_t>(found.header_id) * 2;
    std::size_t slot = first_slot + (list == HeaderList::kExternal ? 1 : 0);
    if (first_slot + 1 >= noted_for_.size()) {
      noted_for_.resize(first_slot + 64, -1);
    }
    if (noted_for_[slot] == source_index_) {
      return;
    }
    NotedHeaders& noted = *context_.noted_headers;
    if (noted_for_[first_slot] < 0 && noted_for_[first_slot + 1] < 0) {
      noted.first_paths.push_back(NotedHeaders::Paths{
          found.header_id, found.path, targets_[static_cast<std::size_t>(found.recorded)].path});
    }
    noted_for_[slot] = source_index_;
    noted.headers.push_back(static_cast<std::uint32_t>(slot));
  }

  PathMap<int> target_ids_;
  std::unordered_map<FileId, int, FileIdHash> file_ids_;
  std::vector<int> free_files_; // indices in files_ that no file has
  // The sources' own targets not walked yet (more than one when sources are
  // read ahead), with the identity of the file once given, and the places of
  // those walked.
  struct SourceFile {
    int target;
    std::optional<FileId> id;
  };
  std::vector<SourceFile> source_files_;
  std::vector<int> free_source_targets_;
  // On a scan thread: by the thread's header id, the target recorded; and
  // the header id of each file recorded, under one header per file.
  std::vector<int> header_targets_;
  std::unordered_map<FileId, int, FileIdHash> header_ids_by_file_;
  std::uint64_t chain_skips_ = 0; // reaches of a file open in the chain so far
  std::vector<int> noted_for_;    // by header id and list: the source last noted, or -1
};

} // namespace vesk
