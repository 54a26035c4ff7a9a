// Paths as the compiler rules build them: a name found beside a file is joined
// to that file's directory by its components alone, so "inc\..\defs.h" is
// recorded as "defs.h"; no link is followed and nothing is looked up.
#include "scan/scan.h"

namespace vesk {

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

// The length of the part that makes a path absolute: a drive letter and ':',
// then a separator; 0 for a relative path.
std::size_t root_length(std::string_view path) {
  std::size_t length = path.size() >= 2 && path[1] == ':' ? 2 : 0;
  if (length < path.size() && is_separator(path[length])) {
    ++length;
  }
  return length;
}

// Appends the components of the text to the list, resolving "." and "..";
// above the root (rooted) a ".." is dropped. A component holding a macro
// reference may stand for several, so a ".." after it stays.
void add_components(std::vector<std::string_view>& components, std::string_view text, bool rooted) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = start;
    while (end < text.size() && !is_separator(text[end])) {
      ++end;
    }
    std::string_view component = text.substr(start, end - start);
    if (component == "..") {
      if (!components.empty() && components.back() != ".." &&
          components.back().find("$(") == std::string_view::npos) {
        components.pop_back();
      } else if (!rooted || !components.empty()) {
        components.push_back(component);
      }
    } else if (!component.empty() && component != ".") {
      components.push_back(component);
    }
    start = end + 1;
  }
}

} // namespace

bool is_absolute_name(std::string_view name) { return root_length(name) > 0; }

std::string_view directory_of(std::string_view path) {
  std::size_t separator = path.find_last_of("\\/");
  return separator == std::string_view::npos ? std::string_view() : path.substr(0, separator);
}

std::string join_lexically(std::string_view directory, std::string_view name) {
  if (is_absolute_name(name)) {
    return std::string(name);
  }
  std::size_t root = root_length(directory);
  std::vector<std::string_view> components;
  add_components(components, directory.substr(root), root > 0);
  add_components(components, name, root > 0);
  std::string joined(directory.substr(0, root));
  for (std::size_t index = 0; index < components.size(); ++index) {
    if (index > 0) {
      joined.push_back('\\');
    }
    joined.append(components[index]);
  }
  return joined;
}

} // namespace vesk
