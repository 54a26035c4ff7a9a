// Macro expansion with arbitrary tables: the pieces are the text, the
// override definitions, the makefile definitions and the environment, one
// definition a line. Expansion either ends with a text no larger than its
// bound, or ends the run with one of its two messages.
#include "fuzz_support.h"
#include "host/abort.h"
#include "macros/macros.h"
#include "text/text.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vesk;
  std::vector<std::string_view> pieces = fuzz::split_pieces(fuzz::as_text(data, size), 4);
  pieces.resize(4);
  MemoryHost host;
  MacroTables macros;
  for (std::string_view line : fuzz::split_lines(pieces[1])) {
    define_override_macro(macros, line);
  }
  for (std::string_view line : fuzz::split_lines(pieces[2])) {
    define_makefile_macro(macros, line);
  }
  for (std::string_view line : fuzz::split_lines(pieces[3])) {
    std::size_t equals = line.find('=');
    if (equals != std::string_view::npos) {
      host.set_env(line.substr(0, equals), line.substr(equals + 1));
    }
  }
  std::string_view text = pieces[0];

  try {
    std::string result = expand_macros(host, macros, text);
    fuzz::check(result.size() <= std::max(text.size(), expansion_size_limit),
                "an expansion stays within its size bound");
    if (text.find("$(") == std::string_view::npos) {
      fuzz::check(result == text, "a text without references is its own expansion");
    }
    fuzz::check(host.out().empty(), "an expansion that ends prints nothing");
    lower_outside_refs(fix_separators(result, true));
  } catch (const RunAborted& ended) {
    fuzz::check(ended.status == 8, "a failed expansion ends the run with status 8");
    const std::string& out = host.out();
    fuzz::check(out.starts_with("vesk: Not found term-parenthesis. '$(") ||
                    out.starts_with("vesk: macro expansion does not end. '$("),
                "a failed expansion says why");
  }
  ExpandedFiles files(host, macros);
  try {
    files.file_exists(text);
  } catch (const RunAborted&) {
  }
  return 0;
}
