// Dependency scanning, as the run and the makefile see it: the include
// directory lists and the options that fill them, the symbols given for the
// run, the record of every header found, the rule set that DEPMODE chooses,
// and the scan of a run's sources. Beneath this face: scan/shared.h (what
// every scanner shares), the lookups, the include walk and the name pool;
// below them the wings, cpp/ (the C preprocessor engine), classic_c/ and
// compiler_c/ (the two C rule sets) and lines/ (the line languages).
#pragma once

#include "host/host.h"
#include "sources/sources.h"
#include "text/text.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vesk {

class ExpandedFiles;

// ---------------------------------------------------------------- directories

using DirList = std::vector<std::string>;

struct IncludeDirs {
  DirList c_system_dirs; // INCLUDE
  DirList fortran_dirs;  // INCLUDE, then the /I options of FFLAGS
  DirList f77_dirs;      // 3LF_INC
  DirList cobol_dirs;    // COBCPY
  DirList cflags_dirs;   // -I, /I, -i, /i of CFLAGS
  DirList asflags_dirs;  // the same forms in ASFLAGS
  // The gcc options of CFLAGS under the compiler rules: -iquote (quoted
  // includes only, before cflags_dirs), -isystem (after cflags_dirs, before
  // c_system_dirs) and -idirafter (after c_system_dirs).
  DirList quote_dirs;
  DirList isystem_dirs;
  DirList after_dirs;
  // The forced includes of CFLAGS under the compiler rules (-include, -fi=,
  // /FI), in the order given.
  std::vector<std::string> forced_includes;
};

struct PpSymbols;
struct NotedHeaders;
class ThreadShare;
class LaterWork;

// Cuts INCLUDE, 3LF_INC and COBCPY at every ';' (empty pieces are entries).
void load_include_env(IncludeDirs& dirs, Host& host);
// The include directories of CFLAGS; each -D or /D option defines its symbol.
void parse_cflags(IncludeDirs& dirs, PpSymbols& symbols, std::string_view value);
// CFLAGS read under the compiler rules, as a compiler reads its command line:
// the words split at blanks outside quotes, the quoting removed; include
// directories, forced includes, and -D and -U options in the order given.
void parse_compiler_cflags(IncludeDirs& dirs, PpSymbols& symbols, std::string_view value);
// Under DEPMODE = gcc, once CFLAGS and INCLUDE are read: an entry of
// cflags_dirs or quote_dirs that names a directory of the system lists
// (isystem_dirs, c_system_dirs, after_dirs) is dropped, so the directory is
// searched where the system lists place it. Directories are told apart by
// identity; one that does not exist, or an empty entry, stays.
void settle_compiler_dirs(IncludeDirs& dirs, ExpandedFiles& files);
void parse_asflags(IncludeDirs& dirs, std::string_view value);
// Only the /I form counts in FFLAGS.
void parse_fflags(IncludeDirs& dirs, std::string_view value);

// ---------------------------------------------------------------- symbols

// A -D (NAME or NAME=VALUE) or a -U (NAME) given for the run.
struct GivenSymbol {
  bool undefine = false;
  std::string text;
};

// The preprocessor symbols of the C scanner. "#undefine" empties an entry in
// place; a definition takes over the first entry whose name begins with the
// new name. The first kept_count entries survive from one C source to the next.
struct PpSymbols {
  std::vector<std::string> names;
  std::size_t kept_count = 0;
  // Each -D and -U given for the run (VESK, the command line, CFLAGS) in
  // order, as written after the letter: NAME or NAME=VALUE. The compiler
  // rules start every C source with these; the classic rules keep only the
  // names above, and ignore -U.
  std::vector<GivenSymbol> given_definitions;
};

// Defines a symbol given for the run (-D in VESK, on the command line or in
// CFLAGS), written as after the "D": NAME or NAME=VALUE.
void define_given_symbol(PpSymbols& symbols, std::string_view definition);
// A -U given for the run: the compiler rules forget NAME as defined before it.
void undefine_given_symbol(PpSymbols& symbols, std::string_view name);
// A word that follows a -D of the command line or VESK: the classic rules
// define it as written; the compiler rules read "-DNAME" and "-UNAME" there
// as the options, any other word as a definition.
void give_symbol_word(PpSymbols& symbols, std::string_view word);
inline void keep_current_symbols(PpSymbols& symbols) { symbols.kept_count = symbols.names.size(); }

// ---------------------------------------------------------------- records

struct FileIdHash {
  std::size_t operator()(const FileId& id) const {
    return std::hash<std::uint64_t>{}(id.inode * 0x9E3779B97F4A7C15ULL ^ id.device);
  }
};

// Hashes a std::string key and a text alike, so that a map of paths is
// searched with a std::string_view without making a string of it.
struct PathHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view path) const {
    return std::hash<std::string_view>{}(path);
  }
};
// Paths to values, searched by text.
template <typename Value>
using PathMap = std::unordered_map<std::string, Value, PathHash, std::equal_to<>>;

// The bytes of every source's header ids (sources/sources.h), in blocks that
// never move. A list grows where it is while no other has grown since; one
// added to after another, or made wide, moves to the end of the last block
// first, so lists filled one after the other, as the scan fills them, seldom
// move.
class HeaderIdArena {
 public:
  HeaderIdArena() = default;
  HeaderIdArena(HeaderIdArena&&) = default;
  HeaderIdArena& operator=(HeaderIdArena&&) = default;
  void add(HeaderIdList& list, int id) {
    if (list.first_ + list.bytes() == next_ && left_ >= 4 && (list.wide_ || id < narrow_limit)) {
      put(list, id);
    } else {
      move_and_add(list, id);
    }
  }

 private:
  static constexpr int narrow_limit = 1 << 16;
  void move_and_add(HeaderIdList& list, int id);
  void put(HeaderIdList& list, int id) {
    if (list.wide_) {
      put_as<std::uint32_t>(id);
    } else {
      put_as<std::uint16_t>(id);
    }
    ++list.count_;
  }
  template <typename Stored> void put_as(int id) {
    auto value = static_cast<Stored>(id);
    std::memcpy(next_, &value, sizeof value);
    next_ += sizeof value;
    left_ -= sizeof value;
  }

  std::vector<std::unique_ptr<unsigned char[]>> blocks_;
  unsigned char* next_ = nullptr; // the first free byte of the last block
  std::size_t left_ = 0;          // free bytes from there
};

// Every header path found in the run, kept once; HDRS and EXTHDRS hold ids in
// the order in which any source first reached them. Under rules that take one
// file for one header, a header is the file (by identity), recorded under the
// path that first reached it, and it stands in one of the two lists only.
struct DependencyRecord {
  std::vector<std::string> paths; // by header id
  PathMap<int> ids;               // by every path that reached it
  bool one_header_per_file = false;
  std::unordered_map<FileId, int, FileIdHash> ids_by_file;
  std::vector<int> local_headers;    // HDRS
  std::vector<int> external_headers; // EXTHDRS
  // By header id, what a reach reads, in one record: the lists it is in and
  // the last source that recorded it.
  struct Marks {
    int last_source = -1;
    bool in_local = false;
    bool in_external = false;
  };
  std::vector<Marks> marks;
  HeaderIdArena dep_bytes; // those of the deps of every SourceEntry
};

// ---------------------------------------------------------------- rules

// The rule sets a project chooses between with DEPMODE; gcc is compiler with
// the quoted-include order of gcc.
enum class DepMode { kClassic, kCompiler, kGcc };
// The word of a DEPMODE value: the text before any '#' (a make comment),
// blanks trimmed.
std::string_view depmode_word(std::string_view value);
// The mode a DEPMODE value names: classic when absent or its word is blank;
// classic, compiler or gcc in any case; nothing for any other word.
std::optional<DepMode> parse_depmode(std::optional<std::string_view> value);

// A rule set (scan/shared.h): how each language reads and looks up, and how
// found files are told apart. Chosen once per run and handed to the scan.
struct ScanRules;
const ScanRules& scan_rules(DepMode mode);

// ---------------------------------------------------------------- scanning

struct ScanOptions {
  bool trace = false;     // -x
  bool no_system = false; // -s
  // Read and scan a C file again at every reach instead of replaying what the
  // first reach kept; both give the same results.
  bool reread = false;
  // The threads that scan the sources; 1 scans on the run's own thread. The
  // results are the same whatever the count.
  int jobs = 1;
};

// Everything a scan reads and fills.
struct ScanContext {
  ExpandedFiles& files;
  const LanguageTable& languages;
  const IncludeDirs& dirs;
  PpSymbols& symbols;
  DependencyRecord& record;
  std::vector<SourceEntry>& source_table;
  ScanOptions options;
  int include_depth = 0;
  // The files that led to the one being scanned, and that one; never twice.
  std::unordered_set<FileId, FileIdHash> open_chain;
  const ScanRules& rules = scan_rules(DepMode::kClassic);
  // On a scan thread: where the C include walk notes each header it records
  // for a source, for the run's own thread to record (scan/shared.h).
  NotedHeaders* noted_headers = nullptr;
  // With several scan threads: what the rule set's C scanners of the run
  // share, when its rules share anything (scan/shared.h).
  ThreadShare* thread_share = nullptr;
  // Where what the scan holds is freed once it is done, while the run goes
  // on; null: at once.
  LaterWork* later = nullptr;
};

// Builds the source table (from an SRCS value given for the run, else the
// listing) and scans every source with the scanner of its kind, under the
// context's rules.
void scan_sources(ScanContext& context, const std::optional<std::string>& srcs_override,
                  bool recurse);

} // namespace vesk
