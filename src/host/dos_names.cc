// The name rules of dos_names.h as pure functions over a HostNameLookup, so
// every host resolves a DOS name the same way.
#include "host/dos_names.h"

#include <cstddef>

namespace vesk {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

unsigned char fold_case(char c) {
  unsigned char byte = static_cast<unsigned char>(c);
  if (byte >= 'A' && byte <= 'Z') {
    return static_cast<unsigned char>(byte - 'A' + 'a');
  }
  return byte;
}

bool equal_without_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t pos = 0; pos < a.size(); ++pos) {
    if (fold_case(a[pos]) != fold_case(b[pos])) {
      return false;
    }
  }
  return true;
}

// "/a\b/" gives "", "a", "b", "": a leading empty component stands for the
// root, a trailing one for the separator at the end.
std::vector<std::string_view> split_components(std::string_view dos_name) {
  std::vector<std::string_view> components;
  std::size_t start = 0;
  for (std::size_t pos = 0; pos <= dos_name.size(); ++pos) {
    if (pos == dos_name.size() || is_separator(dos_name[pos])) {
      components.push_back(dos_name.substr(start, pos - start));
      start = pos + 1;
    }
  }
  return components;
}

bool is_kept_as_written(std::string_view component) {
  return component.empty() || component == "." || component == "..";
}

bool ends_in_one_dot(std::string_view component) {
  std::size_t size = component.size();
  return size >= 2 && component[size - 1] == '.' && component[size - 2] != '.';
}

bool entry_matches(std::string_view entry, std::string_view component, bool is_last) {
  if (equal_without_case(entry, component)) {
    return true;
  }
  return is_last && ends_in_one_dot(component) &&
         equal_without_case(entry, component.substr(0, component.size() - 1));
}

// The matching entry first in byte order, whatever order the host gave; null
// when none matches.
const std::string* find_entry(const std::vector<std::string>& names, std::string_view component,
                              bool is_last) {
  const std::string* best = nullptr;
  for (const std::string& name : names) {
    if (entry_matches(name, component, is_last) && (best == nullptr || name < *best)) {
      best = &name;
    }
  }
  return best;
}

struct Walk {
  std::string path;        // host path of the components matched so far
  std::size_t matched = 0; // how many components matched
};

// The host directory in which the next component is looked up.
std::string directory_of(const Walk& walk) {
  if (walk.matched == 0) {
    return "";
  }
  return walk.path.empty() ? "/" : walk.path;
}

void append_component(Walk& walk, std::string_view component) {
  if (walk.matched > 0) {
    walk.path += '/';
  }
  walk.path += component;
  ++walk.matched;
}

// Matches components from the first on and stops at the first one that has
// no entry in its directory.
Walk walk_components(const std::vector<std::string_view>& components,
                     const HostNameLookup& lookup) {
  Walk walk;
  while (walk.matched < components.size()) {
    std::string_view component = components[walk.matched];
    bool is_last = walk.matched + 1 == components.size();
    if (is_kept_as_written(component)) {
      append_component(walk, component);
      continue;
    }
    const std::string* entry = nullptr;
    if (lookup.find_folded) {
      std::optional<const std::string*> found = lookup.find_folded(directory_of(walk), component);
      if (!found) {
        append_component(walk, component);
        continue;
      }
      entry = *found;
      if (is_last && ends_in_one_dot(component)) {
        std::optional<const std::string*> undotted =
            lookup.find_folded(directory_of(walk), component.substr(0, component.size() - 1));
        if (undotted && *undotted != nullptr && (entry == nullptr || **undotted < *entry)) {
          entry = *undotted;
        }
      }
    } else {
      const std::vector<std::string>* names = lookup.list_names(directory_of(walk));
      if (names == nullptr) {
        append_component(walk, component);
        continue;
      }
      entry = find_entry(*names, component, is_last);
    }
    if (entry == nullptr) {
      break;
    }
    append_component(walk, *entry);
  }
  return walk;
}

} // namespace

std::string fold_name(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) {
    c = static_cast<char>(fold_case(c));
  }
  return folded;
}

std::string to_host_separators(std::string_view dos_name) {
  std::string host_name(dos_name);
  for (char& c : host_name) {
    if (c == '\\') {
      c = '/';
    }
  }
  return host_name;
}

bool dos_names_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t pos = 0; pos < a.size(); ++pos) {
    bool both_separators = is_separator(a[pos]) && is_separator(b[pos]);
    if (!both_separators && fold_case(a[pos]) != fold_case(b[pos])) {
      return false;
    }
  }
  return true;
}

bool is_hidden_name(std::string_view dos_name) {
  std::size_t start = 0;
  for (std::size_t pos = 0; pos < dos_name.size(); ++pos) {
    if (is_separator(dos_name[pos])) {
      start = pos + 1;
    }
  }
  return start < dos_name.size() && dos_name[start] == '.';
}

bool is_own_host_path(std::string_view dos_name) {
  return !dos_name.empty() && dos_name.find('\\') == std::string_view::npos;
}

std::string join_dos_name(std::string_view dos_dir, std::string_view name) {
  std::string joined(dos_dir);
  if (!dos_dir.empty() && !is_separator(dos_dir.back())) {
    joined += '/';
  }
  joined += name;
  return joined;
}

namespace {

// The name as written when it exists, else the path its components match;
// with new_last_component the last one may be missing and is taken as written.
std::optional<std::string> resolve(std::string_view dos_name, const HostNameLookup& lookup,
                                   bool new_last_component) {
  if (is_own_host_path(dos_name)) {
    if (lookup.exists(dos_name)) {
      return std::string(dos_name);
    }
  } else if (!dos_name.empty()) {
    std::string as_written = to_host_separators(dos_name);
    if (lookup.exists(as_written)) {
      return as_written;
    }
  }
  std::vector<std::string_view> components = split_components(dos_name);
  Walk walk = walk_components(components, lookup);
  if (new_last_component && walk.matched + 1 == components.size()) {
    append_component(walk, components.back());
  }
  if (walk.matched < components.size()) {
    return std::nullopt;
  }
  return walk.path;
}

} // namespace

std::optional<std::string> resolve_dos_name(std::string_view dos_name,
                                            const HostNameLookup& lookup) {
  return resolve(dos_name, lookup, false);
}

std::optional<std::string> resolve_dos_name_for_writing(std::string_view dos_name,
                                                        const HostNameLookup& lookup) {
  return resolve(dos_name, lookup, true);
}

} // namespace vesk
