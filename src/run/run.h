// Run control: the run's state, the option parser with its usage, help and
// prompts, and the run sequence with its two passes over the makefile.
#pragma once

#include "host/host.h"
#include "host/redirecting_host.h"
#include "host/thread_host.h"
#include "macros/macros.h"
#include "respfile/respfile.h"
#include "scan/scan.h"
#include "sources/sources.h"

#include <optional>
#include <string>
#include <vector>

namespace vesk {

struct Options {
  bool flag_quiet = false;       // -c
  bool flag_no_depend = false;   // -d
  bool flag_backslash = false;   // -e
  bool flag_prompt = false;      // -i
  bool flag_library = false;     // -l, or a LIBRARY line
  bool flag_respfile = false;    // -L, or a RESPFILE line
  bool flag_recurse = false;     // -r
  bool flag_no_system = false;   // -s
  bool flag_split = false;       // -S
  bool flag_trace = false;       // -x
  bool flag_define_seen = false; // -D: the rest of the vector defines symbols
  bool flag_check = false;       // --check: show what would change, change nothing
  int split_width = 0;
  int jobs = 0; // --jobs=N; 0 scans on as many threads as the host has processors
  std::optional<std::string> makefile_name; // -f
  std::optional<std::string> template_name; // -F
  std::optional<std::string> respfile_name; // -L
};

// Everything one run reads and fills, made empty at its start.
struct RunState {
  explicit RunState(Host& run_host) : console(run_host), host(console), files(console, macros) {}
  // Every verb of the run goes through it, so that --check can send the
  // run's messages to standard error.
  RedirectingHost console;
  Host& host;
  Options options;
  MacroTables macros;
  ExpandedFiles files;
  LanguageTable languages;
  IncludeDirs dirs;
  PpSymbols symbols;
  DepMode dep_mode = DepMode::kClassic; // DEPMODE
  DependencyRecord record;
  std::vector<SourceEntry> source_table;
  NameList extra_objects;
  NameList libraries;
  std::string respfile_name;
  // How the lines of the work file and the new makefile end: as the first
  // line of the makefile (or template) read, else as the host's.
  LineEnd makefile_line_end = LineEnd::LINE_END_LF;
  // Last, so that its work is done while everything else is still there.
  LaterWork later;
};

// VESK_VERSION is the project's version, given by the build.
constexpr const char* version_line = "Vesk version " VESK_VERSION " by Quillon";

// Applies the words of VESK, cut at ';' and blanks, as options.
void load_env_options(RunState& state);
// Applies arguments 1 and on; entry 0 is not read. May end the run (usage,
// help, version, a bad option or argument).
void parse_options(RunState& state, const std::vector<std::string>& arguments);
// Asks for the program or library name and the destination directory.
void prompt_names(RunState& state);

// The whole run, from the options to the response file. Ends by returning
// its status (0; under --check 1 when a file would change) or by throwing
// RunAborted.
int run_vesk(Host& host, const std::vector<std::string>& arguments);

// What is printed when memory runs out, before "aborted.".
constexpr const char* out_of_memory_line = "vesk: in sufficient memory !\n";

} // namespace vesk
