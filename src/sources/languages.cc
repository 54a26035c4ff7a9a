// A name's suffix runs from its first '.', while a SUFFIX item's suffix runs
// from the last '.' before its ':'. An item whose ':' comes before any '.' has
// no suffix and is ignored.
#include "sources/sources.h"
#include "text/text.h"

namespace vesk {

namespace {

// The SUFFIX letter of each kind, in LanguageKind order.
constexpr std::string_view kind_letters = "CAFPBfO";

// Applies one letter to a table: one kind, or all seven for a blank or the
// end of the value; any other letter changes nothing.
void set_suffix(std::array<std::string, language_kind_count>& table, std::string_view value,
                std::size_t letter_pos, const std::string& suffix) {
  if (letter_pos >= value.size() || is_blank(static_cast<unsigned char>(value[letter_pos]))) {
    table.fill(suffix);
    return;
  }
  std::size_t kind = kind_letters.find(value[letter_pos]);
  if (kind != std::string_view::npos) {
    table[kind] = suffix;
  }
}

// Empties every slot of both tables that holds the suffix.
void remove_suffix(LanguageTable& languages, const std::string& suffix) {
  for (int kind = 0; kind < language_kind_count; ++kind) {
    for (auto* table : {&languages.object_suffixes, &languages.source_suffixes}) {
      if ((*table)[static_cast<std::size_t>(kind)] == suffix) {
        (*table)[static_cast<std::size_t>(kind)].clear();
      }
    }
  }
}

// Carries out the command that follows a ':' at command_pos, for the suffix
// (nothing yet when no '.' has come before); returns where the scan goes on.
std::size_t apply_command(LanguageTable& languages, std::string_view value, std::size_t command_pos,
                          const std::optional<std::string>& suffix) {
  if (command_pos >= value.size() || is_blank(static_cast<unsigned char>(value[command_pos]))) {
    if (suffix) {
      remove_suffix(languages, *suffix);
    }
    return command_pos + 1;
  }
  char command = value[command_pos];
  if (command != 's' && command != 'o' && command != 'h') {
    return command_pos; // read again as an ordinary character
  }
  if (suffix && command != 'h') {
    set_suffix(command == 's' ? languages.source_suffixes : languages.object_suffixes, value,
               command_pos + 1, *suffix);
  }
  return command_pos + 2;
}

} // namespace

void parse_suffix_spec(LanguageTable& languages, std::string_view value) {
  value = skip_blanks(up_to_nul(value));
  std::optional<std::string> suffix;
  std::size_t dot = std::string_view::npos;
  std::size_t pos = 0;
  while (pos < value.size()) {
    if (value[pos] == '.') {
      dot = pos;
    }
    if (value[pos] != ':') {
      ++pos;
      continue;
    }
    if (dot != std::string_view::npos) {
      suffix = std::string(value.substr(dot, pos - dot));
      dot = std::string_view::npos;
    }
    pos = apply_command(languages, value, pos + 1, suffix);
  }
}

int source_kind(const LanguageTable& languages, std::string_view name) {
  std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) {
    return KIND_NONE;
  }
  std::string_view suffix = name.substr(dot);
  for (int kind = 0; kind < language_kind_count; ++kind) {
    if (languages.source_suffixes[static_cast<std::size_t>(kind)] == suffix) {
      return kind;
    }
  }
  return KIND_NONE;
}

std::string object_name(const LanguageTable& languages, std::string_view name) {
  std::string base(name.substr(0, name.find('.')));
  int kind = source_kind(languages, name);
  if (kind != KIND_NONE) {
    base += languages.object_suffixes[static_cast<std::size_t>(kind)];
  }
  return base;
}

} // namespace vesk
