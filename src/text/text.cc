// The text primitives. A file read whole (LineSplitter) and a file read in
// chunks (LineReader) take their lines through the same take_up_to_line_feed,
// so a file splits into the same lines either way.
#include "text/text.h"

#include "host/abort.h"
#include "host/host.h"

#include <cstdarg>
#include <cstdio>
#include <optional>
#include <utility>

namespace vesk {

std::string_view up_to_nul(std::string_view text) {
  std::size_t nul = text.find('\0');
  return nul == std::string_view::npos ? text : text.substr(0, nul);
}

std::size_t skip_blanks_at(std::string_view text, std::size_t pos) {
  while (pos < text.size() && is_blank(static_cast<unsigned char>(text[pos]))) {
    ++pos;
  }
  return pos;
}

std::string_view skip_blanks(std::string_view text) { return text.substr(skip_blanks_at(text, 0)); }

std::string& fix_separators(std::string& path, bool backslash) {
  char from = backslash ? '/' : '\\';
  char to = backslash ? '\\' : '/';
  for (char& c : path) {
    if (c == from) {
      c = to;
    }
  }
  return path;
}

std::string& lower_outside_refs(std::string& text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] == '$' && pos + 1 < text.size() && text[pos + 1] == '(') {
      std::size_t close = text.find(')', pos + 2);
      if (close == std::string::npos) {
        return text;
      }
      pos = close;
    }
    unsigned char c = static_cast<unsigned char>(text[pos]);
    if (is_upper(c)) {
      text[pos] = static_cast<char>(c + 32);
    }
    ++pos;
  }
  return text;
}

std::string& upper_case(std::string& text) {
  for (char& c : text) {
    if (is_lower(static_cast<unsigned char>(c))) {
      c = static_cast<char>(c - 32);
    }
  }
  return text;
}

bool equals_ignoring_case(std::string_view left, std::string_view right) {
  if (left.size() != right.size()) {
    return false;
  }
  auto lower_of = [](char c) {
    unsigned char byte = static_cast<unsigned char>(c);
    return is_upper(byte) ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
  };
  for (std::size_t index = 0; index < left.size(); ++index) {
    if (lower_of(left[index]) != lower_of(right[index])) {
      return false;
    }
  }
  return true;
}

bool keyword_at(std::string_view line, std::string_view keyword) {
  std::size_t pos = 0;
  while (true) {
    bool line_ends = pos >= line.size() || is_blank(static_cast<unsigned char>(line[pos]));
    if (line_ends && pos == keyword.size()) {
      return true;
    }
    if (pos >= keyword.size() || pos >= line.size() || line[pos] != keyword[pos]) {
      return false;
    }
    ++pos;
  }
}

std::size_t word_length(std::string_view text) {
  std::size_t start = skip_blanks_at(text, 0);
  std::size_t end = start;
  while (end < text.size() && !is_blank(static_cast<unsigned char>(text[end]))) {
    ++end;
  }
  return end - start;
}

bool ends_with_continuation(std::string_view line) {
  for (std::size_t pos = line.size(); pos > 0; --pos) {
    unsigned char c = static_cast<unsigned char>(line[pos - 1]);
    if (c == '\\') {
      return true;
    }
    if (!is_blank(c)) {
      return false;
    }
  }
  return false;
}

std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t pos = skip_blanks_at(text, 0);
  while (pos < text.size()) {
    std::size_t end = pos;
    while (end < text.size() && !is_blank(static_cast<unsigned char>(text[end]))) {
      ++end;
    }
    words.push_back(text.substr(pos, end - pos));
    pos = skip_blanks_at(text, end);
  }
  return words;
}

namespace {

// Removes the carriage return just before the line feed that ended a line.
void drop_final_cr(std::string& line) {
  if (!line.empty() && line.back() == '\r') {
    line.pop_back();
  }
}

// Appends bytes to the line with every Ctrl-Z left out.
void append_without_ctrl_z(std::string& line, std::string_view bytes) {
  std::size_t start = 0;
  while (true) {
    std::size_t z = bytes.find('\x1a', start);
    if (z == std::string_view::npos) {
      line.append(bytes.substr(start));
      return;
    }
    line.append(bytes.substr(start, z - start));
    start = z + 1;
  }
}

// Appends the bytes from pos up to the next line feed, or to the end, to the
// line and moves pos past them. True when a line feed ended them: pos is then
// past it too, and the line has lost its final carriage return.
bool take_up_to_line_feed(std::string_view bytes, std::size_t& pos, std::string& line) {
  std::size_t lf = bytes.find('\n', pos);
  if (lf == std::string_view::npos) {
    append_without_ctrl_z(line, bytes.substr(pos));
    pos = bytes.size();
    return false;
  }
  append_without_ctrl_z(line, bytes.substr(pos, lf - pos));
  pos = lf + 1;
  drop_final_cr(line);
  return true;
}

} // namespace

std::optional<LineEnd> first_line_end(std::string_view bytes) {
  std::size_t end = bytes.find('\n');
  if (end == std::string_view::npos) {
    return std::nullopt;
  }
  while (end > 0 && bytes[end - 1] == '\x1a') {
    --end;
  }
  return end > 0 && bytes[end - 1] == '\r' ? LineEnd::LINE_END_CRLF : LineEnd::LINE_END_LF;
}

LineEnd line_end_to_keep(const Host& host, std::string_view bytes) {
  return first_line_end(bytes).value_or(host.line_end());
}

std::string with_line_end(std::string_view text, LineEnd line_end) {
  if (line_end == LineEnd::LINE_END_LF) {
    return std::string(text);
  }
  std::string converted;
  converted.reserve(text.size() + text.size() / 8);
  for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
    converted.append(text.substr(0, end));
    converted.append("\r\n");
    text.remove_prefix(end + 1);
  }
  converted.append(text);
  return converted;
}

bool LineSplitter::next(std::string& line) {
  line.clear();
  if (pos_ >= bytes_.size()) {
    return false;
  }
  take_up_to_line_feed(bytes_, pos_, line);
  return true;
}

LineReader::LineReader(Host& host, HostFile& file, std::string name)
    : host_(host), file_(file), name_(std::move(name)) {}

bool LineReader::fill() {
  if (at_end_) {
    return false;
  }
  constexpr std::size_t chunk_size = 64 * 1024;
  buffer_.erase(0, pos_);
  pos_ = 0;
  std::size_t old_size = buffer_.size();
  buffer_.resize(old_size + chunk_size);
  long got = file_.read(buffer_.data() + old_size, chunk_size);
  if (got < 0) {
    print_out(host_, "vesk: can't read '%s'\n", name_.c_str());
    abort_run();
  }
  buffer_.resize(old_size + static_cast<std::size_t>(got));
  if (got == 0) {
    at_end_ = true;
    return false;
  }
  return true;
}

bool LineReader::read_line(std::string& line) {
  line.clear();
  bool took_any = false;
  while (true) {
    if (pos_ < buffer_.size()) {
      if (take_up_to_line_feed(buffer_, pos_, line)) {
        return true;
      }
      took_any = true;
    }
    if (!fill()) {
      return took_any;
    }
  }
}

std::optional<LineEnd> LineReader::next_line_end() {
  // Each byte is looked at once, however many chunks a long line spans.
  std::size_t scanned = pos_;
  while (buffer_.find('\n', scanned) == std::string::npos) {
    std::size_t pending = buffer_.size() - pos_;
    if (!fill()) {
      break;
    }
    scanned = pending;
  }
  return first_line_end(std::string_view(buffer_).substr(pos_));
}

CheckedWriter::CheckedWriter(Host& host, HostFile& file, std::string name, LineEnd line_end)
    : host_(host), file_(file), name_(std::move(name)), line_end_(line_end) {}

void CheckedWriter::fail() {
  print_out(host_, "vesk: can't write '%s'\n", name_.c_str());
  abort_run();
}

void CheckedWriter::put(std::string_view bytes) {
  if (!file_.write(bytes)) {
    fail();
  }
}

void CheckedWriter::write(std::string_view text) {
  if (line_end_ == LineEnd::LINE_END_CRLF && text.find('\n') != std::string_view::npos) {
    put(with_line_end(text, line_end_));
  } else {
    put(text);
  }
}

void CheckedWriter::write_line(std::string_view text) {
  write(text);
  put(line_end_ == LineEnd::LINE_END_CRLF ? "\r\n" : "\n");
}

void CheckedWriter::close() {
  if (!file_.close()) {
    fail();
  }
}

namespace {

std::string vformat_text(const char* format, std::va_list args) {
  std::va_list copy;
  va_copy(copy, args);
  int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length <= 0) {
    return {};
  }
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

} // namespace

std::string format_text(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::string text = vformat_text(format, args);
  va_end(args);
  return text;
}

void print_out(Host& host, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::string text = vformat_text(format, args);
  va_end(args);
  host.write_out(text);
}

bool prompt_line(Host& host, std::string_view prompt, std::string& answer) {
  host.write_out(prompt);
  std::optional<std::string> line = host.read_console_line();
  if (!line) {
    return false;
  }
  answer = *line;
  return true;
}

} // namespace vesk
