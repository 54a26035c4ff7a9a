// How each line language prepares a line before its statements are read,
// under both rule sets: comments cut, comment lines emptied, COBOL's sequence
// area dropped. The compiler rules read a COBOL line in the fixed reference
// format as the compilers do, tabs expanded and the text ending at column 72;
// the classic rules take it as it stands, and convert every prepared line to
// upper case, so that their patterns match keywords in any case.
#include "scan/lines/lines.h"
#include "text/text.h"

namespace vesk {

void cut_asm_comment(std::string& output, std::string_view input) {
  output.assign(input.substr(0, input.find(';')));
}

void prepare_fortran_line(std::string& output, std::string_view input) {
  if (!input.empty() && (input[0] == '"' || input[0] == 'C' || input[0] == 'c')) {
    output.clear();
  } else {
    output.assign(input);
  }
}

void prepare_cobol_line(std::string& output, std::string_view input) {
  if (input.size() >= 7 && is_blank(static_cast<unsigned char>(input[6]))) {
    output.assign(input.substr(6));
  } else {
    output.clear();
  }
}

void prepare_cobol_reference_line(std::string& output, std::string_view input) {
  constexpr std::size_t tab_width = 8;
  constexpr std::size_t program_text_end = 72; // columns 73 on identify the line only
  if (input.find('\t') == std::string_view::npos) {
    prepare_cobol_line(output, input.substr(0, program_text_end));
    return;
  }
  std::string expanded;
  for (char c : input) {
    if (c == '\t') {
      expanded.append(tab_width - expanded.size() % tab_width, ' ');
    } else {
      expanded.push_back(c);
    }
  }
  prepare_cobol_line(output, std::string_view(expanded).substr(0, program_text_end));
}

void prepare_classic_asm_line(std::string& output, std::string_view input) {
  cut_asm_comment(output, input);
  upper_case(output);
}

void prepare_classic_fortran_line(std::string& output, std::string_view input) {
  prepare_fortran_line(output, input);
  upper_case(output);
}

void prepare_classic_cobol_line(std::string& output, std::string_view input) {
  prepare_cobol_line(output, input);
  upper_case(output);
}

} // namespace vesk
