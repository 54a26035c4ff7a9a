// The four line preparations (C comments, assembler comments, Fortran comment
// lines, COBOL's sequence area) and the conditional directives, over the
// input's lines, followed by every statement pattern. Each preparation keeps
// only bytes of its line, in order; the conditional stack never empties.
#include "fuzz_support.h"
#include "scan/classic_c/classic_c.h"
#include "scan/lines/lines.h"

namespace {

// True when every byte of part appears in whole, in the same order.
bool is_subsequence(std::string_view part, std::string_view whole) {
  std::size_t pos = 0;
  for (char c : part) {
    pos = whole.find(c, pos);
    if (pos == std::string_view::npos) {
      return false;
    }
    ++pos;
  }
  return true;
}

void match_every_pattern(std::string_view line) {
  using namespace vesk;
  std::string name;
  for (const Pattern* pattern : {&c_quoted_pattern, &c_system_pattern, &asm_pattern,
                                 &fortran_pattern, &f77_pattern, &cobol_pattern}) {
    if (match_statement(line, *pattern, name)) {
      fuzz::check(name.find_first_of(" \t\"<>'():") == std::string::npos,
                  "a statement's name holds no blank or delimiter");
      fuzz::check(line.find(name) != std::string_view::npos, "a name is taken from its line");
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vesk;
  std::vector<std::string_view> pieces = fuzz::split_pieces(fuzz::as_text(data, size), 2);
  PpSymbols symbols;
  for (std::string_view line : fuzz::split_lines(pieces.size() > 1 ? pieces[1] : "")) {
    pp_define_line(symbols, line);
  }
  bool in_comment = false;
  std::vector<char> cond_stack{1};
  std::string prepared;
  for (std::string_view line : fuzz::split_lines(pieces[0])) {
    strip_comments(prepared, line, in_comment);
    fuzz::check(is_subsequence(prepared, line), "comment stripping keeps bytes of the line");
    if (line.find('*') == std::string_view::npos) {
      fuzz::check(prepared.empty() == in_comment || line.empty(),
                  "a line without '*' is dropped whole or kept whole");
    }
    pp_define_line(symbols, line);
    pp_conditional(prepared, cond_stack, symbols);
    fuzz::check(!cond_stack.empty(), "the conditional stack never empties");
    match_every_pattern(prepared);

    cut_asm_comment(prepared, line);
    fuzz::check(line.starts_with(prepared) && prepared.find(';') == std::string::npos,
                "an assembler line is cut at its first ';'");
    match_every_pattern(prepared);

    prepare_fortran_line(prepared, line);
    fuzz::check(prepared.empty() || prepared == line, "a Fortran line is kept or emptied");
    match_every_pattern(prepared);

    prepare_cobol_line(prepared, line);
    fuzz::check(prepared.empty() || (line.size() >= 7 && prepared == line.substr(6)),
                "a COBOL line loses its sequence area or is emptied");
    match_every_pattern(prepared);
  }
  return 0;
}
