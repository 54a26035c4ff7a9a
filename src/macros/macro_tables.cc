// The two macro tables: what names a macro, which lines define one, and the
// table with its index by name. A definition of a name already in the table
// replaces the value and keeps the entry's place, so lists come out in the
// order of first definition.
#include "macros/macros.h"
#include "text/text.h"

#include <functional>

namespace vesk {

namespace {

// The end test comes first, so text[pos] is read only inside the text. The cast keeps bytes above
// 0x7f from reaching is_blank as negative numbers.
bool ends_name(std::string_view text, std::size_t pos) {
  return pos >= text.size() || text[pos] == '=' || is_blank(static_cast<unsigned char>(text[pos]));
}

} // namespace

// The result is a view into the caller's text, so it lives no longer than that text does. "=x"
// gives the empty name, which the table takes like any other.
std::string_view macro_name(std::string_view text) {
  text = skip_blanks(text);
  std::size_t end = 0;
  while (!ends_name(text, end)) {
    ++end;
  }
  return text.substr(0, end);
}

bool macro_names_equal(std::string_view a, std::string_view b) {
  a = skip_blanks(a);
  b = skip_blanks(b);
  for (std::size_t pos = 0;; ++pos) {
    bool a_ends = ends_name(a, pos);
    bool b_ends = ends_name(b, pos);
    if (a_ends && b_ends) {
      return true;
    }
    // When just one name has ended, one is a prefix of the other and they differ. Testing this
    // first also keeps a[pos] and b[pos] in range.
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

// Needs a non-empty slots_, as the mask comes from its size, and a name already cut by macro_name.
// The probe ends because at least half of the slots are empty. The stored hash is compared first,
// so names are compared only when the whole hash agrees.
std::size_t MacroTable::slot_for(std::string_view name, std::size_t hash) const {
  std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const Slot& candidate = slots_[slot];
    if (candidate.entry == 0 ||
        (candidate.hash == hash && entries_[candidate.entry - 1].name == name)) {
      return slot;
    }
  }
}

// Doubling from 16 keeps the size a power of two, which the mask relies on. Every slot is placed
// again because a wider mask can change where its probe starts; the stored hash serves for that,
// and no names are compared, as they are all different.
void MacroTable::grow_index() {
  std::vector<Slot> old_slots(slots_.empty() ? 16 : slots_.size() * 2);
  old_slots.swap(slots_);
  std::size_t mask = slots_.size() - 1;
  for (const Slot& moved : old_slots) {
    if (moved.entry == 0) {
      continue;
    }
    std::size_t slot = moved.hash & mask;
    while (slots_[slot].entry != 0) {
      slot = (slot + 1) & mask;
    }
    slots_[slot] = moved;
  }
}

int MacroTable::find(std::string_view text) const {
  if (slots_.empty()) {
    return -1;
  }
  std::string_view name = macro_name(text);
  const Slot& slot = slots_[slot_for(name, std::hash<std::string_view>{}(name))];
  // An empty slot has entry 0, so a missing name comes out as -1.
  return static_cast<int>(slot.entry) - 1;
}

void MacroTable::define(std::string_view definition) {
  std::string_view name = macro_name(definition);
  std::size_t hash = std::hash<std::string_view>{}(name);
  // The index must grow before the slot is looked up, as growing moves the slots and would leave
  // the reference dangling. With 16 slots, the ninth entry gives 18 > 16 and the index goes to 32.
  if ((entries_.size() + 1) * 2 > slots_.size()) {
    grow_index();
  }
  Slot& slot = slots_[slot_for(name, hash)];
  if (slot.entry == 0) {
    entries_.push_back(MacroEntry{false, std::string(name), {}});
    // The entry is already pushed, so the size is its index plus one.
    slot = Slot{hash, entries_.size()};
  }
  // Taken only after push_back, which may move the entries. A redefinition changes just the value;
  // emitted stays as it was.
  MacroEntry& entry = entries_[slot.entry - 1];
  std::size_t equals = definition.find('=');
  if (equals == std::string_view::npos) {
    entry.value.clear();
  } else {
    entry.value = std::string(skip_blanks(definition.substr(equals + 1)));
  }
}

int find_macro(const MacroTable& table, std::string_view name) { return table.find(name); }

void define_macro(MacroTable& table, std::string_view definition) { table.define(definition); }

std::optional<std::string> override_setting(const MacroTables& macros, std::string_view name) {
  int index = find_override_macro(macros, name);
  if (index < 0) {
    return std::nullopt;
  }
  return macros.override_macros[static_cast<std::size_t>(index)].value;
}

std::optional<std::string> macro_setting(const MacroTables& macros, std::string_view name) {
  // An override with an empty value still counts as given and hides the makefile's value.
  if (std::optional<std::string> given = override_setting(macros, name)) {
    return given;
  }
  int index = find_makefile_macro(macros, name);
  if (index >= 0) {
    return macros.makefile_macros[static_cast<std::size_t>(index)].value;
  }
  return std::nullopt;
}

} // namespace vesk
