// Dependency scanning: the include directory lists, the include statement
// patterns, the header lookups and the recording of what they find, the C
// scanner with its comments, symbols and conditionals, the assembler,
// Fortran, Fortran 77 and COBOL scanners, and the two rule sets (classic and
// compiler) that choose how each of them reads and looks up, once per run.
#pragma once

#include "host/host.h"
#include "sources/sources.h"
#include "text/text.h"

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <set>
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
  // The forced includes of CFLAGS under the compiler rules (-include, -fi=,
  // /FI), in the order given.
  std::vector<std::string> forced_includes;
};

struct PpSymbols;

// Cuts INCLUDE, 3LF_INC and COBCPY at every ';' (empty pieces are entries).
void load_include_env(IncludeDirs& dirs, Host& host);
// The include directories of CFLAGS; each -D or /D option defines its symbol.
void parse_cflags(IncludeDirs& dirs, PpSymbols& symbols, std::string_view value);
// CFLAGS read under the compiler rules, as a compiler reads its command line:
// the words split at blanks outside quotes, the quoting removed; include
// directories, forced includes, and -D and -U options in the order given.
void parse_compiler_cflags(IncludeDirs& dirs, PpSymbols& symbols, std::string_view value);
// The words of a compiler's command line: split at blanks outside '...' and
// "...", the quotes removed, a backslash before a quote taken for that quote
// and every other backslash kept. A group left open runs to the end.
std::vector<std::string> split_command_words(std::string_view value);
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

struct DefinitionLine {
  bool define;           // false for "#undefine"
  std::string_view name; // may be empty
};
// What a line beginning (after white space) with "#define" or "#undefine"
// defines or forgets; nothing for any other line.
std::optional<DefinitionLine> parse_definition_line(std::string_view line);
// Defines or forgets a symbol when the line (after white space) begins with
// "#define" or "#undefine"; any other line has no effect.
void pp_define_line(PpSymbols& symbols, std::string_view line);
// The name at the start of the text: up to white space, '=' or the end.
std::string_view symbol_name_at(std::string_view text);
// The index of the symbol named at the start of the text (up to white space or
// '='), or -1.
int find_pp_symbol(const PpSymbols& symbols, std::string_view name);
// Defines a symbol given for the run (-D in VESK, on the command line or in
// CFLAGS), written as after the "D": NAME or NAME=VALUE.
void define_given_symbol(PpSymbols& symbols, std::string_view definition);
// A -U given for the run: the compiler rules forget NAME as defined before it.
void undefine_given_symbol(PpSymbols& symbols, std::string_view name);
// A word that follows a -D of the command line or VESK: the classic rules
// define it as written; the compiler rules read "-DNAME" and "-UNAME" there
// as the options, any other word as a definition.
void give_symbol_word(PpSymbols& symbols, std::string_view word);
// Forgets every symbol defined since the kept ones.
void release_source_symbols(PpSymbols& symbols);
inline void keep_current_symbols(PpSymbols& symbols) { symbols.kept_count = symbols.names.size(); }

// ---------------------------------------------------------------- records

struct FileIdHash {
  std::size_t operator()(const FileId& id) const {
    return std::hash<std::uint64_t>{}(id.inode * 0x9E3779B97F4A7C15ULL ^ id.device);
  }
};

// Every header path found in the run, kept once; HDRS and EXTHDRS hold ids in
// the order in which any source first reached them. Under rules that take one
// file for one header, a header is the file (by identity), recorded under the
// path that first reached it, and it stands in one of the two lists only.
struct DependencyRecord {
  std::vector<std::string> paths;           // by header id
  std::unordered_map<std::string, int> ids; // by every path that reached it
  bool one_header_per_file = false;
  std::unordered_map<FileId, int, FileIdHash> ids_by_file;
  std::vector<int> local_headers;    // HDRS
  std::vector<int> external_headers; // EXTHDRS
  std::vector<char> in_local, in_external;
  std::vector<int> last_source; // by header id: the last source that recorded it
};

enum class HeaderList { kLocal, kExternal };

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

// The rule sets a project chooses between with DEPMODE; gcc is compiler with
// the quoted-include order of gcc.
enum class DepMode { kClassic, kCompiler, kGcc };
// The word of a DEPMODE value: the text before any '#' (a make comment),
// blanks trimmed.
std::string_view depmode_word(std::string_view value);
// The mode a DEPMODE value names: classic when absent or its word is blank;
// classic, compiler or gcc in any case; nothing for any other word.
std::optional<DepMode> parse_depmode(std::optional<std::string_view> value);

struct ScanContext;

// Scans the C sources of a run, one after the other, then finishes once.
class CSourceScanner {
 public:
  virtual ~CSourceScanner() = default;
  // Scans a C source and the headers it reaches; every source starts from
  // the symbols given for the run.
  virtual void scan_source(int source_index, const std::string& path) = 0;
  // Called once after the last source.
  virtual void finish() = 0;
};

// How one of the line-scanned languages prepares a line, reads its include
// statements and looks up the names they give (scan/lines/).
struct LineRules;

// A rule set: the C preprocessing model with its lookups, the line rules of
// the other languages, and how found files are told apart. Chosen once per
// run and handed to the scan.
struct ScanRules {
  std::unique_ptr<CSourceScanner> (*make_c_scanner)(ScanContext& context);
  const LineRules& asm_rules;
  const LineRules& fortran_rules;
  const LineRules& f77_rules;
  const LineRules& cobol_rules;
  // A lookup finds a header whose name begins with '.', as a compiler opens it.
  bool finds_hidden_names;
  // A file reached under several spellings is one header, recorded under the
  // first; else each spelling is a header of its own.
  bool one_header_per_file;
};
const ScanRules& scan_rules(DepMode mode);

// ---------------------------------------------------------------- scanning

struct ScanOptions {
  bool trace = false;     // -x
  bool no_system = false; // -s
  // Read and scan a C file again at every reach instead of replaying what the
  // first reach kept; both give the same results.
  bool reread = false;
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
};

// The content of a file that the scan is to read, without a UTF-8 byte-order
// mark at its start. A source or header that
// exists but cannot be read ends the run with "vesk: can't read '%s'\n": its
// dependencies would otherwise be missing from a run that reports success.
FileContent read_scanned_file(ScanContext& context, const std::string& path);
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

// Removes block comments; in_comment carries over from line to line.
void strip_comments(std::string& output, std::string_view input, bool& in_comment);
enum class Conditional { kNone, kIf, kElif, kIfndef, kElse, kEndif }; // kIf: #if, #ifdef
struct ConditionalLine {
  Conditional directive = Conditional::kNone;
  std::string_view argument; // the text after the directive word, white space skipped
};
// The conditional directive that a line without comments holds.
ConditionalLine parse_conditional(std::string_view line);
// Tracks the conditional directives of one file and blanks a switched-off line.
// cond_stack starts as {1}.
void pp_conditional(std::string& line, std::vector<char>& cond_stack, const PpSymbols& symbols);

void scan_c_file(ScanContext& context, int source_index, const std::string& path);

// Builds the source table (from an SRCS value given for the run, else the
// listing) and scans every source with the scanner of its kind, under the
// context's rules.
void scan_sources(ScanContext& context, const std::optional<std::string>& srcs_override,
                  bool recurse);

// The C files of one scan of the sources, each read once and kept as the lines
// that define or forget a symbol, open, switch or close a conditional, or hold
// an include; every later reach replays them against the symbols of the
// moment. With the option reread it scans with scan_c_file instead.
class CScanCache : public CSourceScanner {
 public:
  explicit CScanCache(ScanContext& context);
  ~CScanCache();
  CScanCache(const CScanCache&) = delete;
  CScanCache& operator=(const CScanCache&) = delete;
  // Scans a C source and the headers it reaches, then forgets the symbols
  // defined since the kept ones, as scan_c_file and release_source_symbols do.
  void scan_source(int source_index, const std::string& path) override;
  // Leaves the symbol table in context.symbols as the plain scan leaves it.
  void finish() override;

 private:
  struct Replay;
  std::unique_ptr<Replay> replay_;
  ScanContext& context_;
};
// The C scanner of the compiler rules, and the same with gcc's order for
// quoted includes.
std::unique_ptr<CSourceScanner> make_compiler_c_scanner(ScanContext& context);
std::unique_ptr<CSourceScanner> make_gcc_c_scanner(ScanContext& context);

} // namespace vesk
