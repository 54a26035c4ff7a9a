#include "macros/macros.h"
#include "text/text.h"

namespace vesk {

namespace {

bool ends_name(std::string_view text, std::size_t pos) {
  return pos >= text.size() || text[pos] == '=' || is_blank(static_cast<unsigned char>(text[pos]));
}

}  // namespace

bool macro_names_equal(std::string_view a, std::string_view b) {
  a = skip_blanks(a);
  b = skip_blanks(b);
  for (std::size_t pos = 0;; ++pos) {
    bool a_ends = ends_name(a, pos);
    bool b_ends = ends_name(b, pos);
    if (a_ends && b_ends) {
      return true;
    }
    if (a_ends || b_ends || a[pos] != b[pos]) {
      return false;
    }
  }
}

bool is_macro_definition(std::string_view line) {
  if (line.empty() || line[0] == '\t' || line[0] == ':') {
    return false;
  }
  for (char c : line) {
    if (c == '=') {
      return true;
    }
    if (c == ':') {
      return false;
    }
  }
  return false;
}

int find_macro(const std::vector<MacroEntry>& table, std::string_view name) {
  for (std::size_t index = 0; index < table.size(); ++index) {
    if (macro_names_equal(table[index].name, name)) {
      return static_cast<int>(index);
    }
  }
  return -1;
}

void define_macro(std::vector<MacroEntry>& table, std::string_view definition) {
  int index = find_macro(table, definition);
  if (index < 0) {
    index = static_cast<int>(table.size());
    table.emplace_back();
  }
  MacroEntry& entry = table[static_cast<std::size_t>(index)];
  std::string_view text = skip_blanks(definition);
  std::size_t name_end = 0;
  while (!ends_name(text, name_end)) {
    ++name_end;
  }
  entry.name = std::string(text.substr(0, name_end));
  std::size_t equals = definition.find('=');
  if (equals == std::string_view::npos) {
    entry.value.clear();
  } else {
    entry.value = std::string(skip_blanks(definition.substr(equals + 1)));
  }
}

std::optional<std::string> macro_setting(const MacroTables& macros, std::string_view name) {
  int index = find_override_macro(macros, name);
  if (index >= 0) {
    return macros.override_macros[static_cast<std::size_t>(index)].value;
  }
  index = find_makefile_macro(macros, name);
  if (index >= 0) {
    return macros.makefile_macros[static_cast<std::size_t>(index)].value;
  }
  return std::nullopt;
}

}  // namespace vesk
