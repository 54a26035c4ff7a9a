// Expansion rescans inserted values from their second character, so a value
// that begins with a reference (CFLAGS = $(CFLAGS) -O) keeps it unexpanded.
// Any other self-reference would never end; the bounds stop it. A file
// reached by a name that may hold references goes through ExpandedFiles, which
// expands the name first.
#include "macros/macros.h"

#include "host/abort.h"
#include "text/text.h"

namespace vesk {

namespace {

std::string macro_value(Host& host, const MacroTables& macros, std::string_view name) {
  std::optional<std::string> setting = macro_setting(macros, name);
  if (setting) {
    return *setting;
  }
  std::optional<std::string> env = host.get_env(name);
  return env ? *env : std::string();
}

}  // namespace

std::string expand_macros(Host& host, const MacroTables& macros, std::string_view text) {
  std::string result(text);
  std::size_t pos = result.find("$(");
  int replacements = 0;
  while (pos != std::string::npos) {
    std::size_t close = result.find(')', pos + 2);
    if (close == std::string::npos) {
      print_out(host, "vesk: Not found term-parenthesis. '%s'\n", result.substr(pos).c_str());
      abort_run();
    }
    std::size_t reference_length = close + 1 - pos;
    std::string value =
        macro_value(host, macros, std::string_view(result).substr(pos + 2, close - pos - 2));
    ++replacements;
    if (replacements > expansion_replacement_limit ||
        result.size() - reference_length + value.size() > expansion_size_limit) {
      print_out(host, "vesk: macro expansion does not end. '%s'\n",
                result.substr(pos, reference_length).c_str());
      abort_run();
    }
    result.replace(pos, reference_length, value);
    if (!value.empty()) {
      ++pos;
    }
    pos = result.find("$(", pos);
  }
  return result;
}

std::optional<std::string> ExpandedFiles::expanded_name(std::string_view name) {
  std::string expanded = name.find("$(") == std::string_view::npos
                             ? std::string(name)
                             : expand_macros(host_, macros_, name);
  if (expanded.empty()) {
    return std::nullopt;
  }
  return expanded;
}

bool ExpandedFiles::file_exists(std::string_view name, bool hidden_too) {
  std::optional<std::string> expanded = expanded_name(name);
  if (!expanded) {
    return false;
  }
  return hidden_too ? host_.is_ordinary_file_or_hidden(*expanded)
                    : host_.is_ordinary_file(*expanded);
}

std::unique_ptr<HostFile> ExpandedFiles::open_read(std::string_view name) {
  std::optional<std::string> expanded = expanded_name(name);
  return expanded ? host_.open_read(*expanded) : nullptr;
}

std::unique_ptr<HostFile> ExpandedFiles::open_replace(std::string_view name) {
  std::optional<std::string> expanded = expanded_name(name);
  return expanded ? host_.open_replace(*expanded) : nullptr;
}

std::optional<FileId> ExpandedFiles::file_id(std::string_view name) {
  std::optional<std::string> expanded = expanded_name(name);
  return expanded ? host_.file_id(*expanded) : std::nullopt;
}

std::optional<FileContent> ExpandedFiles::read_file(std::string_view name) {
  std::optional<std::string> expanded = expanded_name(name);
  return expanded ? host_.read_file(*expanded) : std::nullopt;
}

}  // namespace vesk
