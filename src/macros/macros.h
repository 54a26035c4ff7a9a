// The two macro tables (definitions given for the run, definitions of the
// makefile), the expansion of $(NAME) references, and the file operations that
// reach a file by a name that may hold such references.
#pragma once

#include "host/host.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

struct MacroEntry {
  bool emitted = false; // the rewrite pass has written this override
  std::string name;
  std::string value;
};

// The name that a text begins with: after its leading white space, up to white
// space, '=' or the end of the text. Two texts name the same macro when these
// are equal, byte for byte.
std::string_view macro_name(std::string_view text);
// True when both texts name the same macro: leading white space is skipped and
// a name ends at white space, '=' or the end of the text; case matters.
bool macro_names_equal(std::string_view a, std::string_view b);
// A line whose first character is neither a tab nor ':' and which holds an '='
// before any ':'.
bool is_macro_definition(std::string_view line);

// One macro table: the entries in the order of their names' first definition,
// indexed by name, so that a lookup takes the same time however many entries
// the table holds. An entry's name is not to be changed: the index holds it.
class MacroTable {
 public:
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  MacroEntry& operator[](std::size_t index) { return entries_[index]; }
  const MacroEntry& operator[](std::size_t index) const { return entries_[index]; }
  std::vector<MacroEntry>::const_iterator begin() const { return entries_.begin(); }
  std::vector<MacroEntry>::const_iterator end() const { return entries_.end(); }
  // The index of the entry that the text names (anything after the name is
  // ignored), or -1.
  int find(std::string_view text) const;
  // Defines or redefines the entry named by the text's first word; the value
  // is the text after the first '=', leading white space skipped. A
  // redefinition keeps the entry's place.
  void define(std::string_view definition);

 private:
  // The index is open addressing over a power of two of slots, at most half
  // of them used; a slot holds the hash of an entry's name and the entry's
  // index plus one (0 for an empty slot).
  struct Slot {
    std::size_t hash = 0;
    std::size_t entry = 0;
  };
  // The slot that holds the name, else the empty slot where it belongs.
  std::size_t slot_for(std::string_view name, std::size_t hash) const;
  void grow_index();
  std::vector<MacroEntry> entries_;
  std::vector<Slot> slots_;
};

struct MacroTables {
  MacroTable override_macros;
  MacroTable makefile_macros;
};

// MacroTable::find and MacroTable::define. A definition indented with white
// space is recorded under its name after that space.
int find_macro(const MacroTable& table, std::string_view name);
void define_macro(MacroTable& table, std::string_view definition);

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
// The value given for the run alone; nothing when it gives none.
std::optional<std::string> override_setting(const MacroTables& macros, std::string_view name);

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
  const MacroTables& macros() const { return macros_; }
  // True when an ordinary file of the expanded name exists; with
  // hidden_too, also under a hidden name.
  bool file_exists(std::string_view name, bool hidden_too = false);
  std::unique_ptr<HostFile> open_read(std::string_view name);
  std::unique_ptr<HostFile> open_replace(std::string_view name);
  std::optional<FileStamp> file_stamp(std::string_view name);
  std::optional<FileContent> read_file(std::string_view name);
  std::optional<FileId> file_id(std::string_view name);
  // Host::replaceable_name of the expanded name.
  std::optional<std::string> replaceable_name(std::string_view name);
  // The name with its references replaced; nothing when that leaves it empty,
  // as no file has the empty name.
  std::optional<std::string> expanded_name(std::string_view name);

 private:
  Host& host_;
  const MacroTables& macros_;
};

} // namespace vesk
