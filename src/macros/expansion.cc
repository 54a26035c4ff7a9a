// Expansion rescans inserted values from their second character, so a value
// that begins with a reference (CFLAGS = $(CFLAGS) -O) keeps it unexpanded.
// Any other self-reference would never end; the bounds stop it. A file
// reached by a name that may hold references goes through ExpandedFiles, which
// expands the name first.
#include "host/abort.h"
#include "macros/macros.h"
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

// The text that expansion has still to read, with room in front of it, so
// that a value goes in front by a copy of the value alone. The room grows
// with the text, so that the copies made when it runs out stay in proportion
// to the text inserted.
class UnreadText {
 public:
  explicit UnreadText(std::string_view text) : buffer_(text), start_(0) {}
  std::string_view text() const { return std::string_view(buffer_).substr(start_); }
  void drop(std::size_t count) { start_ += count; }
  void put_in_front(std::string_view value) {
    std::size_t unread = buffer_.size() - start_;
    if (value.size() > start_) {
      std::size_t room = value.size() + unread;
      std::string grown(room + unread, '\0');
      text().copy(grown.data() + room, unread);
      buffer_.swap(grown);
      start_ = room;
    }
    start_ -= value.size();
    value.copy(buffer_.data() + start_, value.size());
  }

 private:
  std::string buffer_;
  std::size_t start_;
};

} // namespace

std::string expand_macros(Host& host, const MacroTables& macros, std::string_view text) {
  // The text before the reference being replaced is final, as expansion only
  // moves forward: it goes to the result, and a replacement never moves the
  // text that follows it.
  std::string result;
  UnreadText unread(text);
  int replacements = 0;
  for (;;) {
    std::string_view rest = unread.text();
    std::size_t open = rest.find("$(");
    if (open == std::string_view::npos) {
      result += rest;
      return result;
    }
    result += rest.substr(0, open);
    unread.drop(open);
    rest = unread.text();
    std::size_t close = rest.find(')', 2);
    if (close == std::string_view::npos) {
      print_out(host, "vesk: Not found term-parenthesis. '%s'\n", std::string(rest).c_str());
      abort_run();
    }
    std::string_view reference = rest.substr(0, close + 1);
    std::string value = macro_value(host, macros, reference.substr(2, close - 2));
    ++replacements;
    if (replacements > expansion_replacement_limit ||
        result.size() + rest.size() - reference.size() + value.size() > expansion_size_limit) {
      print_out(host, "vesk: macro expansion does not end. '%s'\n", std::string(reference).c_str());
      abort_run();
    }
    unread.drop(reference.size());
    unread.put_in_front(value);
    // The value is read again from its second character.
    if (!value.empty()) {
      result += value.front();
      unread.drop(1);
    }
  }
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

std::optional<FileStamp> ExpandedFiles::file_stamp(std::string_view name) {
  std::optional<std::string> expanded = expanded_name(name);
  return expanded ? host_.file_stamp(*expanded) : std::nullopt;
}

std::optional<FileId> ExpandedFiles::file_id(std::string_view name) {
  std::optional<std::string> expanded = expanded_name(name);
  return expanded ? host_.file_id(*expanded) : std::nullopt;
}

std::optional<std::string> ExpandedFiles::replaceable_name(std::string_view name) {
  std::optional<std::string> expanded = expanded_name(name);
  return expanded ? host_.replaceable_name(*expanded) : std::nullopt;
}

std::optional<FileContent> ExpandedFiles::read_file(std::string_view name) {
  std::optional<std::string> expanded = expanded_name(name);
  return expanded ? host_.read_file(*expanded) : std::nullopt;
}

} // namespace vesk
