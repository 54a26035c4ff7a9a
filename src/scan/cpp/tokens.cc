// The tokens of a directive line and the macro definitions made of them.
// Tokens follow the C lexer with the extensions the common compilers accept:
// '$' in identifiers, and a ' or " without its closing quote taken with the
// rest of the line as one token (the compilers warn and go on).
#include "scan/cpp/expander.h"
#include "scan/cpp/preprocessor.h"
#include "text/text.h"

#include <algorithm>

namespace vesk {
namespace {

constexpr std::string_view long_punctuators[] = {
    "%:%:", "<<=", ">>=", "...", "->", "++", "--", "<<", ">>", "<=", ">=", "==", "!=", "&&", "||",
    "*=",   "/=",  "%=",  "+=",  "-=", "&=", "^=", "|=", "##", "<:", ":>", "<%", "%>", "%:"};
constexpr std::string_view single_punctuators = "[](){}.&*+-~!/%<>^|?:;=,#";

// The length of the punctuator at pos, 0 when there is none. The longer
// spellings come first in the table, so the first match is the longest.
std::size_t punctuator_length(std::string_view text, std::size_t pos) {
  std::string_view rest = text.substr(pos);
  for (std::string_view spelling : long_punctuators) {
    if (rest.starts_with(spelling)) {
      return spelling.size();
    }
  }
  return single_punctuators.find(rest[0]) != std::string_view::npos ? 1 : 0;
}

// The position after the literal whose opening quote is at quote, or npos when
// the line ends first.
std::size_t literal_end(std::string_view text, std::size_t quote) {
  char closing = text[quote];
  for (std::size_t pos = quote + 1; pos < text.size(); ++pos) {
    if (text[pos] == '\\') {
      ++pos;
    } else if (text[pos] == closing) {
      return pos + 1;
    }
  }
  return std::string_view::npos;
}

// A literal from start (its prefix, if any) whose quote is at quote.
std::size_t lex_literal(std::string_view text, std::size_t start, std::size_t quote,
                        PpToken& token) {
  std::size_t end = literal_end(text, quote);
  if (end == std::string_view::npos) {
    token.kind = PpTokenKind::kOther;
    end = text.size();
  } else {
    token.kind = text[quote] == '"' ? PpTokenKind::kString : PpTokenKind::kCharacter;
  }
  token.text.assign(text.substr(start, end - start));
  return end;
}

bool is_literal_prefix(std::string_view word, char quote) {
  return word == "L" || word == "u" || word == "U" || (word == "u8" && quote == '"');
}

std::size_t pp_number_end(std::string_view text, std::size_t pos) {
  while (pos < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[pos]);
    if ((c == 'e' || c == 'E' || c == 'p' || c == 'P') && pos + 1 < text.size() &&
        (text[pos + 1] == '+' || text[pos + 1] == '-')) {
      pos += 2;
    } else if (is_identifier_char(c) || c == '.') {
      ++pos;
    } else {
      break;
    }
  }
  return pos;
}

int parameter_named(const std::vector<std::string>& parameters, std::string_view name) {
  auto found = std::find(parameters.begin(), parameters.end(), name);
  return found == parameters.end() ? -1 : static_cast<int>(found - parameters.begin());
}

// The parameter list from just after its '(' to just after its ')'.
bool parse_parameters(const std::vector<PpToken>& tokens, std::size_t& pos,
                      MacroDefinition& definition) {
  auto at = [&](std::string_view spelling) {
    return pos < tokens.size() && is_pp_punctuator(tokens[pos], spelling);
  };
  auto closes = [&] {
    if (!at(")")) {
      return false;
    }
    ++pos;
    return true;
  };
  if (closes()) {
    return true;
  }
  for (;;) {
    if (at("...")) {
      if (parameter_named(definition.parameters, "__VA_ARGS__") >= 0) {
        return false;
      }
      definition.variadic = true;
      definition.parameters.push_back("__VA_ARGS__");
      ++pos;
      return closes();
    }
    if (pos == tokens.size() || tokens[pos].kind != PpTokenKind::kIdentifier ||
        parameter_named(definition.parameters, tokens[pos].text) >= 0) {
      return false;
    }
    definition.parameters.push_back(tokens[pos].text);
    ++pos;
    if (at("...")) {
      definition.variadic = true;
      ++pos;
      return closes();
    }
    if (closes()) {
      return true;
    }
    if (!at(",")) {
      return false;
    }
    ++pos;
  }
}

// ## may not begin or end the replacement, and every # of a function-like
// macro must name a parameter.
bool replacement_is_valid(const MacroDefinition& definition) {
  const std::vector<PpToken>& replacement = definition.replacement;
  if (!replacement.empty() &&
      (is_pp_paste(replacement.front()) || is_pp_paste(replacement.back()))) {
    return false;
  }
  if (!definition.function_like) {
    return true;
  }
  for (std::size_t index = 0; index < replacement.size(); ++index) {
    if (is_pp_hash(replacement[index]) &&
        (index + 1 == replacement.size() ||
         replacement[index + 1].kind != PpTokenKind::kIdentifier ||
         parameter_named(definition.parameters, replacement[index + 1].text) < 0)) {
      return false;
    }
  }
  return true;
}

} // namespace

std::size_t lex_pp_token(std::string_view text, std::size_t pos, PpToken& token) {
  unsigned char c = static_cast<unsigned char>(text[pos]);
  std::size_t start = pos;
  if (is_identifier_start(c)) {
    while (pos < text.size() && is_identifier_char(static_cast<unsigned char>(text[pos]))) {
      ++pos;
    }
    if (pos < text.size() && (text[pos] == '"' || text[pos] == '\'') &&
        is_literal_prefix(text.substr(start, pos - start), text[pos])) {
      return lex_literal(text, start, pos, token);
    }
    token.kind = PpTokenKind::kIdentifier;
  } else if (is_digit(c) || (c == '.' && pos + 1 < text.size() &&
                             is_digit(static_cast<unsigned char>(text[pos + 1])))) {
    pos = pp_number_end(text, pos + 1);
    token.kind = PpTokenKind::kNumber;
  } else if (c == '"' || c == '\'') {
    return lex_literal(text, start, pos, token);
  } else if (std::size_t length = punctuator_length(text, pos); length > 0) {
    pos += length;
    token.kind = PpTokenKind::kPunctuator;
  } else {
    ++pos;
    token.kind = PpTokenKind::kOther;
  }
  token.text.assign(text.substr(start, pos - start));
  return pos;
}

namespace {

// Calls take(token) for each token of text until it returns false.
template <typename Take> void lex_pp_line(std::string_view text, Take take) {
  PpToken token;
  bool space_before = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (is_blank(static_cast<unsigned char>(text[pos]))) {
      space_before = true;
      ++pos;
      continue;
    }
    token.space_before = space_before;
    pos = lex_pp_token(text, pos, token);
    space_before = false;
    if (!take(token)) {
      return;
    }
  }
}

// The tokens spell to more than the bound. A token's spelling and the blank
// before it are bytes of text, so only a text longer than the bound needs
// the count.
bool spells_past_bound(std::string_view text) {
  if (text.size() <= pp_expansion_byte_limit) {
    return false;
  }
  std::size_t length = 0;
  lex_pp_line(text, [&](const PpToken& token) {
    length += spelled_length(token);
    return length <= pp_expansion_byte_limit;
  });
  return length > pp_expansion_byte_limit;
}

// The definition of a name whose replacement is not kept: its name, and its
// parameters when '(' follows the name at once. Nothing when those do not
// parse.
std::optional<ParsedDefine> parse_oversized_define(std::string_view operands) {
  std::vector<PpToken> tokens;
  lex_pp_line(operands, [&](const PpToken& token) {
    tokens.push_back(token);
    if (tokens.size() == 2) {
      return is_pp_punctuator(token, "(") && !token.space_before;
    }
    return tokens.size() == 1 || !is_pp_punctuator(token, ")");
  });
  if (tokens.empty() || tokens[0].kind != PpTokenKind::kIdentifier || tokens[0].text == "defined") {
    return std::nullopt;
  }
  ParsedDefine parsed;
  parsed.name = std::move(tokens[0].text);
  parsed.definition.oversized = true;
  std::size_t pos = 1;
  if (pos < tokens.size() && is_pp_punctuator(tokens[pos], "(") && !tokens[pos].space_before) {
    parsed.definition.function_like = true;
    ++pos;
    if (!parse_parameters(tokens, pos, parsed.definition)) {
      return std::nullopt;
    }
  }
  return parsed;
}

} // namespace

std::vector<PpToken> tokenize_pp_line(std::string_view text) {
  std::vector<PpToken> tokens;
  lex_pp_line(text, [&](const PpToken& token) {
    tokens.push_back(token);
    return true;
  });
  return tokens;
}

std::optional<std::vector<PpToken>> tokenize_bounded_pp_line(std::string_view text) {
  if (spells_past_bound(text)) {
    return std::nullopt;
  }
  return tokenize_pp_line(text);
}

std::optional<ParsedDefine> parse_define(std::string_view operands) {
  if (spells_past_bound(operands)) {
    return parse_oversized_define(operands);
  }
  std::vector<PpToken> tokens = tokenize_pp_line(operands);
  if (tokens.empty() || tokens[0].kind != PpTokenKind::kIdentifier || tokens[0].text == "defined") {
    return std::nullopt;
  }
  ParsedDefine parsed;
  parsed.name = std::move(tokens[0].text);
  MacroDefinition& definition = parsed.definition;
  std::size_t pos = 1;
  if (pos < tokens.size() && is_pp_punctuator(tokens[pos], "(") && !tokens[pos].space_before) {
    definition.function_like = true;
    ++pos;
    if (!parse_parameters(tokens, pos, definition)) {
      return std::nullopt;
    }
  }
  definition.replacement.assign(std::make_move_iterator(tokens.begin() + pos),
                                std::make_move_iterator(tokens.end()));
  if (!definition.replacement.empty()) {
    definition.replacement.front().space_before = false;
  }
  if (!replacement_is_valid(definition)) {
    return std::nullopt;
  }
  return parsed;
}

std::optional<ParsedDefine> parse_command_define(std::string_view text) {
  std::string operands(text);
  std::size_t equals = operands.find('=');
  if (equals == std::string::npos) {
    operands += " 1";
  } else {
    operands[equals] = ' ';
  }
  return parse_define(operands);
}

std::string spell_pp_tokens(const std::vector<PpToken>& tokens) {
  std::string text;
  for (const PpToken& token : tokens) {
    if (token.space_before && !text.empty()) {
      text += ' ';
    }
    text += token.text;
  }
  return text;
}

} // namespace vesk
