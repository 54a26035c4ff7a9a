// Options come from VESK first, then the command line, so the command line
// wins. A -D ends option parsing within its own argument vector only: every
// later argument of that vector is an identifier to define. Words that begin
// with "--" are long options, in VESK as on the command line.
#include "host/abort.h"
#include "run/run.h"
#include "text/text.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string_view>

namespace vesk {

namespace {

const char* const help_lines[] = {
    "",
    "usage: vesk [-cdilsSevx?][-Dident][-f makefile][-F template][-L responsfile]",
    "            [macroname=value...]",
    "",
    "OPTIONS",
    "     -c :  Suppress `creating makefile from ...' message.",
    "     -d :  Turn off scanning of source code for `include' files.",
    "     -f makefile : Specify an alternative makefile file name.",
    "     -i :  Cause vesk to prompt the user for the name of the program or library",
    "     -l :  Force the makefile to be a library makefile.",
    "     -F template : Specify an alternative makefile template file name.",
    "     -s :  Stop scanning of system include file.",
    "     -S[nn] Split file name list.",
    "     -e :  Change filepath separater to `\\'.",
    "     -Dident : Specify identifier of the C preprocessor.",
    "     -L [respfile] : Create response file for MS-linker and MS-library Manager.",
    "     -v :  Display version of this vesk and author.",
    "     -? :  Display brief discription of options.",
    "     -x :  Display the file name be scanning by vesk.",
    "",
};

// What --help adds after the help text: the options that it leaves out.
const char* const more_help_lines[] = {
    "     -r :  List the sources in subdirectories too.",
    "     -Uident : Forget identifier ident given before, under the compiler rules.",
    "     DEPMODE=compiler|gcc : Follow includes as the compilers do (default: classic).",
    "     --check :  Change nothing; show what would change as a diff, exit 1 if any.",
    "     --jobs=N :  Scan on N threads, 1 to 1024 (default: one per processor).",
    "     --help :  Display this description of options.",
    "     --version :  Display version of this vesk.",
    "",
};

void print_usage_lines(Host& host) {
  host.write_out("usage: vesk [-cdilsSevx?][-Dident][-f makefile][-F template][-L responsfile]\n");
  host.write_out("            [macroname=value...]\n");
}

[[noreturn]] void usage(Host& host) {
  print_usage_lines(host);
  end_run(0);
}

void print_lines(Host& host, std::span<const char* const> lines) {
  for (const char* line : lines) {
    print_out(host, "%s\n", line);
  }
}

[[noreturn]] void print_help(Host& host) {
  print_lines(host, help_lines);
  end_run(8);
}

// The N of --jobs=N, a decimal number from 1 to max_thread_count (leading
// zeros allowed); nothing for any other text.
std::optional<int> parse_job_count(std::string_view text) {
  if (text.empty()) {
    return std::nullopt;
  }
  int count = 0;
  for (char digit : text) {
    if (!is_digit(static_cast<unsigned char>(digit))) {
      return std::nullopt;
    }
    count = count * 10 + (digit - '0');
    if (count > max_thread_count) {
      return std::nullopt;
    }
  }
  if (count < 1) {
    return std::nullopt;
  }
  return count;
}

// --jobs=N, or a bare --jobs, which has no value. A bad value is fatal where
// it is read, as a bad DEPMODE is, before anything is written.
void parse_jobs_option(RunState& state, std::string_view word) {
  std::string_view value = word.substr(std::min(word.size(), std::string_view("--jobs=").size()));
  std::optional<int> jobs = parse_job_count(value);
  if (!jobs) {
    print_out(state.host, "vesk: bad value for --jobs: '%s'\n", std::string(value).c_str());
    abort_run();
  }
  state.options.jobs = *jobs;
}

// A word that begins with "--". An unknown one ends the run with status 8, so
// that a mistyped --check never passes for a check that found nothing.
void parse_long_option(RunState& state, const std::string& word) {
  if (word == "--check") {
    // Standard output is the diff's alone from here on.
    state.options.flag_check = true;
    state.console.send_out_to_err();
  } else if (word == "--jobs" || word.starts_with("--jobs=")) {
    parse_jobs_option(state, word);
  } else if (word == "--help") {
    print_lines(state.host, help_lines);
    print_lines(state.host, more_help_lines);
    end_run(0);
  } else if (word == "--version") {
    print_out(state.host, "%s\n", version_line);
    end_run(0);
  } else {
    print_out(state.host, "vesk: unknown option '%s'\n", word.c_str());
    print_usage_lines(state.host);
    end_run(8);
  }
}

// Reads the run of digits at pos into the split width; returns the position
// after them. Widths beyond any line are kept as they are, not wrapped.
std::size_t parse_split_width(Options& options, std::string_view word, std::size_t pos) {
  long width = 0;
  while (pos < word.size() && is_digit(static_cast<unsigned char>(word[pos]))) {
    width = std::min(width * 10 + (word[pos] - '0'), 1000000000L);
    ++pos;
  }
  options.split_width = static_cast<int>(width);
  return pos;
}

// Applies one word of option letters.
void parse_letters(RunState& state, const std::string& word) {
  Options& options = state.options;
  std::size_t pos = 1;
  while (pos < word.size()) {
    char letter = word[pos++];
    switch (letter) {
    case 'c':
      options.flag_quiet = true;
      break;
    case 'd':
      options.flag_no_depend = true;
      break;
    case 'e':
      options.flag_backslash = true;
      break;
    case 'i':
      options.flag_prompt = true;
      break;
    case 'l':
      options.flag_library = true;
      break;
    case 'r':
      options.flag_recurse = true;
      break;
    case 's':
      options.flag_no_system = true;
      break;
    case 'x':
      options.flag_trace = true;
      break;
    case 'S':
      options.flag_split = true;
      if (pos < word.size() && is_digit(static_cast<unsigned char>(word[pos]))) {
        pos = parse_split_width(options, word, pos);
      }
      break;
    case 'D':
      options.flag_define_seen = true;
      if (pos < word.size()) {
        define_given_symbol(state.symbols, std::string_view(word).substr(pos));
      }
      return;
    case 'U':
      // Only the compiler rules forget a symbol; the classic rules ignore -U.
      if (pos < word.size()) {
        undefine_given_symbol(state.symbols, std::string_view(word).substr(pos));
      }
      return;
    case 'v':
      print_out(state.host, "%s\n", version_line);
      usage(state.host);
    case '?':
      print_help(state.host);
    default:
      print_out(state.host, "vesk: bad option -%c\n", letter);
      usage(state.host);
    }
  }
}

} // namespace

void parse_options(RunState& state, const std::vector<std::string>& arguments) {
  Options& options = state.options;
  options.flag_define_seen = false;
  for (std::size_t index = 1; index < arguments.size(); ++index) {
    const std::string& argument = arguments[index];
    bool has_next = index + 1 < arguments.size();
    if (argument == "-f") {
      if (has_next) {
        options.makefile_name = arguments[++index];
        define_override_macro(state.macros, "MAKEFILE=" + *options.makefile_name);
      }
      continue;
    }
    if (argument == "-F") {
      if (has_next) {
        options.template_name = arguments[++index];
      }
      continue;
    }
    if (argument == "-L") {
      options.flag_respfile = true;
      if (has_next) {
        options.respfile_name = arguments[++index];
        define_override_macro(state.macros, "RESPFILE=" + *options.respfile_name);
      }
      continue;
    }
    if (argument.empty() || (argument[0] != '-' && argument[0] != '/')) {
      if (!is_macro_definition(up_to_nul(argument))) {
        print_out(state.host, "vesk: %s not a macro definition\n", argument.c_str());
        usage(state.host);
      }
      define_override_macro(state.macros, up_to_nul(argument));
      continue;
    }
    if (argument.starts_with("--")) {
      parse_long_option(state, argument);
      continue;
    }
    parse_letters(state, argument);
    if (options.flag_define_seen) {
      for (std::size_t rest = index + 1; rest < arguments.size(); ++rest) {
        give_symbol_word(state.symbols, arguments[rest]);
      }
      return;
    }
  }
}

void load_env_options(RunState& state) {
  std::optional<std::string> value = state.host.get_env("VESK");
  if (!value) {
    return;
  }
  std::vector<std::string> words{""};
  std::size_t start = 0;
  while (true) {
    std::size_t end = value->find_first_of("; ", start);
    if (end == std::string::npos) {
      words.push_back(value->substr(start));
      break;
    }
    words.push_back(value->substr(start, end - start));
    start = end + 1;
  }
  parse_options(state, words);
}

namespace {

// Asks until the answer is not empty (when required), converted as every path
// the program writes.
std::string ask(RunState& state, std::string_view question, bool required) {
  std::string answer;
  do {
    answer.clear();
    if (!prompt_line(state.host, question, answer)) {
      state.host.write_out("vesk: no answer on standard input\n");
      abort_run();
    }
  } while (required && answer.empty());
  return convert_output_name(answer, state.options.flag_backslash);
}

} // namespace

void prompt_names(RunState& state) {
  bool library = state.options.flag_library;
  std::string name = ask(state, library ? "library name ? " : "program name ? ", true);
  define_override_macro(state.macros, (library ? "LIBRARY=" : "PROGRAM=") + name);
  std::string dest = ask(state, "destination directory ? ", false);
  if (!dest.empty()) {
    define_override_macro(state.macros, "DEST=" + dest);
  }
}

} // namespace vesk
