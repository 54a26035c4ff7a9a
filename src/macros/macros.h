// The two macro tables (definitions given for the run, definitions of the
// makefile), the expansion of $(NAME) references, and the file operations that
// reach a file by a name that may hold such references.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"

namespace vesk {

struct MacroEntry {
  bool emitted = false;  // the rewrite pass has written this override
  std::string name;
  std::string value;
};

struct MacroTables {
  std::vector<MacroEntry> override_macros;
  std::vector<MacroEntry> makefile_macros;
};

// True when both texts name the same macro: leading white space is skipped and
// a name ends at white space, '=' or the end of the text; case matters.
bool macro_names_equal(std::string_view a, std::string_view b);
// A line whose first character is neither a tab nor ':' and which holds an '='
// before any ':'.
bool is_macro_definition(std::string_view line);

// The index of the entry that the text names (anything after the name is
// ignored), or -1.
int find_macro(const std::vector<MacroEntry>& table, std::string_view name);
// Defines or redefines the entry named by the text's first word; the value is
// the text after the first '=', leading white space skipped. A definition
// indented with white space is recorded under its name after that space.
void define_macro(std::vector<MacroEntry>& table, std::string_view definition);

inline int find_makefile_macro(const MacroTables& macros, std::string_view name) {
  return find_macro(macros.makefile_macros, name);
}
inline int find_override_macro(const MacroTables& macros, std::string_view name) {
  return find_macro(macros.override_macros, name);
}
inline void define_makefile_macro(MacroTables& macros, std::string_view definition) {
  define_macro(macros.makefile_macros, definition);
}
inline void define_override_macro(MacroTables& macros, std::string_view definition) {
  define_macro(macros.override_macros, definition);
}

// The value given for the run, else the makefile's; nothing when neither table
// defines the name.
std::optional<std::string> macro_setting(const MacroTables& macros, std::string_view name);

// Bounds of one expansion; past them the run ends with
// "vesk: macro expansion does not end. '%s'\n".
constexpr int expansion_replacement_limit = 10000;
constexpr std::size_t expansion_size_limit = 1024 * 1024;

// Replaces every $(NAME) reference by the value from the override table, the
// makefile table or the environment (empty when found nowhere). A reference
// at the very start of an inserted value stays unexpanded. An unterminated
// reference ends the run with "vesk: Not found term-parenthesis. '%s'\n".
std::string expand_macros(Host& host, const MacroTables& macros, std::string_view text);

// File access by names that may hold macro references.
class ExpandedFiles {
 public:
  ExpandedFiles(Host& host, const MacroTables& macros) : host_(host), macros_(macros) {}
  Host& host() { return host_; }
  // True when an ordinary file of the expanded name exists.
  bool file_exists(std::string_view name);
  std::unique_ptr<HostFile> open_read(std::string_view name);
  std::unique_ptr<HostFile> open_write(std::string_view name);
  std::unique_ptr<HostFile> open_replace(std::string_view name);
  std::optional<FileContent> read_file(std::string_view name);
  std::optional<FileId> file_id(std::string_view name);

 private:
  // The name with its references replaced; nothing when that leaves it empty,
  // as no file has the empty name.
  std::optional<std::string> expanded_name(std::string_view name);
  Host& host_;
  const MacroTables& macros_;
};

}  // namespace vesk
