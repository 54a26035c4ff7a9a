// The classic rules' symbol table follows the scanner's simple model: "#define" takes over the
// first entry whose name begins with the new name (so defining AB after ABC
// replaces ABC), and "#undefine" empties an entry without removing it.
#include "macros/macros.h"
#include "scan/classic_c/classic_c.h"
#include "text/text.h"

namespace vesk {

namespace {

constexpr std::string_view define_keyword = "#define";
constexpr std::string_view undefine_keyword = "#undefine";

// An empty prefix matches entry 0 whenever the table has one, while an emptied entry matches only
// an empty prefix, so a later non-empty name never reuses its slot.
int first_with_prefix(const PpSymbols& symbols, std::string_view prefix) {
  for (std::size_t index = 0; index < symbols.names.size(); ++index) {
    if (symbols.names[index].starts_with(prefix)) {
      return static_cast<int>(index);
    }
  }
  return -1;
}

} // namespace

// Stops at the first '=' or blank, so "AB=1" gives "AB" and "=1" gives an empty name. The result
// is a view into text.
std::string_view symbol_name_at(std::string_view text) {
  std::size_t end = 0;
  while (end < text.size() && text[end] != '=' &&
         !is_blank(static_cast<unsigned char>(text[end]))) {
    ++end;
  }
  return text.substr(0, end);
}

// No blank is required after the keyword: "#defineAB" gives the name AB. The name points into
// line, so line must outlive the result.
std::optional<DefinitionLine> parse_definition_line(std::string_view line) {
  std::string_view text = skip_blanks(up_to_nul(line));
  bool define = text.starts_with(define_keyword);
  if (!define && !text.starts_with(undefine_keyword)) {
    return std::nullopt;
  }
  text.remove_prefix(define ? define_keyword.size() : undefine_keyword.size());
  return DefinitionLine{define, symbol_name_at(skip_blanks(text))};
}

void pp_define_line(PpSymbols& symbols, std::string_view line) {
  std::optional<DefinitionLine> definition = parse_definition_line(line);
  if (!definition) {
    return;
  }
  bool define = definition->define;
  std::string_view name = definition->name;
  int index = first_with_prefix(symbols, name);
  if (define) {
    if (index < 0) {
      symbols.names.emplace_back(name);
    } else {
      symbols.names[static_cast<std::size_t>(index)] = std::string(name);
    }
  } else if (index >= 0) {
    // Cleared, not erased: later entries keep their indices, and kept_count still marks the same
    // boundary.
    symbols.names[static_cast<std::size_t>(index)].clear();
  }
}

int find_pp_symbol(const PpSymbols& symbols, std::string_view name) {
  for (std::size_t index = 0; index < symbols.names.size(); ++index) {
    if (macro_names_equal(symbols.names[index], name)) {
      return static_cast<int>(index);
    }
  }
  return -1;
}

// The table gets only the name before '=', while given_definitions keeps the whole text.
void define_given_symbol(PpSymbols& symbols, std::string_view definition) {
  pp_define_line(symbols, "#define " + std::string(definition));
  symbols.given_definitions.push_back(GivenSymbol{false, std::string(definition)});
}

// Only recorded: symbols.names stays as it is.
void undefine_given_symbol(PpSymbols& symbols, std::string_view name) {
  symbols.given_definitions.push_back(GivenSymbol{true, std::string(name)});
}

// The table takes the word with its option letters, the record without them: "-DFOO=1" enters
// "-DFOO" in names and records "FOO=1". A bare "-D" is too short to count as an option and is
// recorded whole.
void give_symbol_word(PpSymbols& symbols, std::string_view word) {
  pp_define_line(symbols, "#define " + std::string(word));
  bool option = word.size() > 2 && word[0] == '-' && (word[1] == 'D' || word[1] == 'U');
  symbols.given_definitions.push_back(
      GivenSymbol{option && word[1] == 'U', std::string(option ? word.substr(2) : word)});
}

// Drops entries by position only, so a kept entry that a source renamed or emptied stays changed.
void release_source_symbols(PpSymbols& symbols) {
  if (symbols.names.size() > symbols.kept_count) {
    symbols.names.resize(symbols.kept_count);
  }
}

} // namespace vesk
