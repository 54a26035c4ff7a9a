// The classic rules' statement patterns: an include statement is a pattern of
// tokens matched once at the start of a prepared line. The C scanner of the
// classic rules and the classic line rules both read their statements so.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// A pattern's tokens: keywords, one-character delimiters, and "*" for the name.
using Pattern = std::vector<std::string_view>;
extern const Pattern c_quoted_pattern;
extern const Pattern c_system_pattern;

// True for the characters that stand as words of their own: < > ( ) " ' :
bool is_delimiter(unsigned char c);
// True when the prepared line holds the statement; name then holds the file
// name (possibly empty).
bool match_statement(std::string_view line, const Pattern& pattern, std::string& name);
// match_statement with c_quoted_pattern (opening '"') or c_system_pattern
// (opening '<'), the same answer and name, without walking the pattern.
bool match_c_include(std::string_view line, char opening, std::string& name);

} // namespace vesk
