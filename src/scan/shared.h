// What the scanners of both rule sets share beneath the face: the C scanner
// interface and the rule sets' table, the recording of the headers a scan
// finds, the reading of a scanned file, the trace and the message for a C
// include not found. Only scan/ and its tests use this header.
#pragma once

#include "scan/scan.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// The words of a compiler's command line: split at blanks outside '...' and
// "...", the quotes removed, a backslash before a quote taken for that quote
// and every other backslash kept. A group left open runs to the end.
std::vector<std::string> split_command_words(std::string_view value);

// ---------------------------------------------------------------- records

enum class HeaderList { kLocal, kExternal };

// What the C include walk on a scan thread notes of a source, for the run's
// own thread to record: each header recorded, as the id that the thread's
// include walk gave it, twice, plus one for the external list; and for each header that
// the thread notes for the first time, the path its lookup found and the
// path the thread recorded it under. The paths stay where they are for the
// whole scan.
struct NotedHeaders {
  struct Paths {
    int header_id;
    const std::string* found;
    const std::string* recorded;
  };
  std::vector<std::uint32_t> headers;
  std::vector<Paths> first_paths; // in the order of the headers' first notes
  void clear() {
    headers.clear();
    first_paths.clear();
  }
};

void record_dependency(DependencyRecord& record, std::vector<SourceEntry>& source_table,
                       int source_index, HeaderList list, std::string_view path);
// The header id of a path that a lookup found, made when the path is new;
// under rules that take one file for one header, the id of the file's first
// path when another path reached it before. Records it for no source.
int header_id_for(DependencyRecord& record, ExpandedFiles& files, std::string_view path);
// The same for a path whose header id is already known.
void record_header_id(DependencyRecord& record, std::vector<SourceEntry>& source_table,
                      int source_index, HeaderList list, int id);

// ---------------------------------------------------------------- rules

// What the C scanners of one run's scan threads share, made once for the run
// by the rule set that shares anything.
class ThreadShare {
 public:
  virtual ~ThreadShare() = default;
};

// A value for each path, kept for the scan threads by whichever thread came
// first, in shards with a lock each, so that threads seldom wait for one
// another. A value kept stays where it is.
template <typename Value> class ShardedPathMap {
 public:
  // The value kept for the path, or nullptr.
  const Value* find(std::string_view path) {
    Shard& shard = shard_of(path);
    std::lock_guard<std::mutex> guard(shard.lock);
    auto found = shard.values.find(path);
    return found == shard.values.end() ? nullptr : &found->second;
  }
  // Keeps what make gives for the path, unless a value is kept.
  template <typename Make> void keep(const std::string& path, Make make) {
    Shard& shard = shard_of(path);
    std::lock_guard<std::mutex> guard(shard.lock);
    if (shard.values.find(path) == shard.values.end()) {
      shard.values.emplace(path, make());
    }
  }

 private:
  static constexpr std::size_t shard_count = 64;
  struct alignas(64) Shard {
    std::mutex lock;
    PathMap<Value> values;
  };
  Shard& shard_of(std::string_view path) {
    return shards_[std::hash<std::string_view>{}(path) % shard_count];
  }
  std::array<Shard, shard_count> shards_;
};

// Scans the C sources of a run, one after the other, then finishes once.
class CSourceScanner {
 public:
  virtual ~CSourceScanner() = default;
  // Scans a C source and the headers it reaches; every source starts from
  // the symbols given for the run.
  virtual void scan_source(int source_index, const std::string& path) = 0;
  // Called once after the last source.
  virtual void finish() = 0;
  // On a scan thread, before the scans of the sources at the paths: may read
  // them at once, so that what the threads share is added to once for them
  // all. A source that cannot be read so is read, and reported, by its scan.
  virtual void read_ahead(const std::vector<const std::string*>& /*paths*/) {}
};

// How one of the line-scanned languages prepares a line, reads its include
// statements and looks up the names they give (scan/lines/).
struct LineRules;

// A rule set: the C scanner, the line rules of the other languages, and how
// found files are told apart.
struct ScanRules {
  std::unique_ptr<CSourceScanner> (*make_c_scanner)(ScanContext& context);
  // What the scan threads' C scanners share, made before the first of them;
  // null when they share nothing.
  std::unique_ptr<ThreadShare> (*make_thread_share)();
  // By LanguageKind: the rules of each line-scanned language; null for C,
  // which make_c_scanner's scanner reads, and for the kinds no scanner reads.
  std::array<const LineRules*, language_kind_count> line_rules;
  // Scans a source of a line-scanned language under its rules.
  void (*scan_line_source)(const LineRules& rules, ScanContext& context, int source_index,
                           const std::string& path);
  // A lookup finds a header whose name begins with '.', as a compiler opens it.
  bool finds_hidden_names;
  // A file reached under several spellings is one header, recorded under the
  // first; else each spelling is a header of its own.
  bool one_header_per_file;
};

// Scans every source of the table with the scanner of its kind, in order, on
// the run's own thread or, with more than one job, on as many threads as
// there are jobs and C sources; the records and the console output are the
// same either way (scan/scan_threads.cc).
void scan_source_table(ScanContext& context);

// ---------------------------------------------------------------- reading

// The content of a file that the scan is to read, without a UTF-8 byte-order
// mark at its start. A source or header that
// exists but cannot be read ends the run with "vesk: can't read '%s'\n": its
// dependencies would otherwise be missing from a run that reports success.
FileContent read_scanned_file(ScanContext& context, const std::string& path);
// The same without a word when the file cannot be read: nothing.
std::optional<FileContent> try_read_scanned_file(ScanContext& context, const std::string& path);
// True when a header may be found under the path: an ordinary file, or under
// rules that find hidden names, one whose name begins with '.'.
bool header_exists(ScanContext& context, std::string_view path);
// True when the file is the one being scanned or one that led to it.
bool is_open_in_chain(const ScanContext& context, const FileId& id);

// Prints the file name under -x: a line end first at depth 0, else one space
// per level.
void trace_file(ScanContext& context, std::string_view path);
// Prints that the C include of the name, on the line of the file at path, was
// not found: the name in angle brackets for a system include, else in quotes.
void print_missing_c_include(ScanContext& context, std::string_view path, int line_number,
                             std::string_view name, bool system);

} // namespace vesk
