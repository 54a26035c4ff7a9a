// The classic rules read an include statement as a pattern of tokens at the
// start of a prepared line: keywords match as whole words, a delimiter is
// always a word of its own, and "*" takes the file name up to the next blank
// or delimiter. The patterns of the line languages sit with their rules in
// scan/lines/.
#include "scan/classic_patterns.h"

#include "text/text.h"

namespace vesk {

const Pattern c_quoted_pattern = {"#include", "\"", "*", "\""};
const Pattern c_system_pattern = {"#include", "<", "*", ">"};

bool is_delimiter(unsigned char c) {
  return c == '<' || c == '>' || c == '(' || c == ')' || c == '"' || c == '\'' || c == ':';
}

namespace {

bool ends_word(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) {
    return true;
  }
  unsigned char c = static_cast<unsigned char>(text[pos]);
  return is_delimiter(c) || is_blank(c);
}

bool token_matches(std::string_view text, std::size_t pos, std::string_view token) {
  if (pos < text.size() && is_delimiter(static_cast<unsigned char>(text[pos])) && !token.empty() &&
      text[pos] == token[0]) {
    return true;
  }
  for (std::size_t index = 0;; ++index) {
    if (ends_word(text, pos + index) && index == token.size()) {
      return true;
    }
    if (index >= token.size() || pos + index >= text.size() || text[pos + index] != token[index]) {
      return false;
    }
  }
}

std::size_t next_token(std::string_view text, std::size_t pos) {
  if (pos < text.size() && is_delimiter(static_cast<unsigned char>(text[pos]))) {
    ++pos;
  } else {
    while (!ends_word(text, pos)) {
      ++pos;
    }
  }
  return skip_blanks_at(text, pos);
}

} // namespace

bool match_statement(std::string_view line, const Pattern& pattern, std::string& name) {
  std::size_t pos = skip_blanks_at(line, 0);
  for (std::string_view token : pattern) {
    if (token == "*") {
      std::size_t end = pos;
      while (!ends_word(line, end)) {
        ++end;
      }
      name.assign(line.substr(pos, end - pos));
    } else if (!token_matches(line, pos, token)) {
      return false;
    }
    pos = next_token(line, pos);
  }
  return true;
}

// The steps of match_statement for the four tokens: "#include" as a whole
// word, the opening delimiter, the name up to a blank or delimiter (a
// delimiter right after the opening one gives an empty name and is stepped
// over, as a token of its own), then the closing delimiter.
bool match_c_include(std::string_view line, char opening, std::string& name) {
  constexpr std::string_view keyword = "#include";
  std::size_t pos = skip_blanks_at(line, 0);
  if (line.substr(pos, keyword.size()) != keyword || !ends_word(line, pos + keyword.size())) {
    return false;
  }
  pos = skip_blanks_at(line, pos + keyword.size());
  if (pos >= line.size() || line[pos] != opening) {
    return false;
  }
  pos = skip_blanks_at(line, pos + 1);
  std::size_t end = pos;
  while (!ends_word(line, end)) {
    ++end;
  }
  name.assign(line.substr(pos, end - pos));
  bool delimiter_first = pos < line.size() && is_delimiter(static_cast<unsigned char>(line[pos]));
  pos = skip_blanks_at(line, delimiter_first ? pos + 1 : end);
  char closing = opening == '<' ? '>' : '"';
  return pos < line.size() && line[pos] == closing;
}

} // namespace vesk
