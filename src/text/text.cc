// The text primitives. A file read whole (LineSplitter) and a file read in
// chunks (LineReader) make their lines through the same line_text, so a file
// splits into the same lines either way.
#include "text/text.h"

#include "host/abort.h"
#include "host/host.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <optional>
#include <utility>

namespace vesk {

// Cuts text into words and lines, changes case and separators, and writes lines back with a chosen
// line end. Lines come either from bytes already in memory or from a buffer refilled from a file,
// and go out through a writer that passes unchanged bytes on as they stand. Many results are
// views, so the text, buffer or scratch string behind them must outlive their use; taking the next
// line may overwrite the last one. A failed read or write prints a message and ends the run.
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

namespace {

// Upper-case letters become lower case; a loop the compiler can widen.
void lower_letters(char* begin, char* end) {
  for (char* at = begin; at != end; ++at) {
    unsigned char c = static_cast<unsigned char>(*at);
    *at = static_cast<char>(is_upper(c) ? c + 32 : c);
  }
}

} // namespace

// Works in place and leaves each "$(...)" as written: "SRC$(Dir)A.C" becomes "src$(Dir)a.c". A
// reference ends at the first ')', so nesting is not followed, and one never closed keeps the rest
// of the text unchanged.
std::string& lower_outside_refs(std::string& text) {
  std::size_t pos = 0;
  while (true) {
    std::size_t ref = text.find("$(", pos);
    lower_letters(text.data() + pos, text.data() + (ref == std::string::npos ? text.size() : ref));
    if (ref == std::string::npos) {
      return text;
    }
    std::size_t close = text.find(')', ref + 2);
    if (close == std::string::npos) {
      return text;
    }
    pos = close + 1;
  }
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

// Matches only at the very start of the line and only a whole word: "include" matches "include x"
// but not "includes", because the keyword must end exactly where a blank or the end of the line
// stands.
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

// Leading blanks are skipped but not counted, so "  abc d" gives 3; the result is no offset into
// the text.
std::size_t word_length(std::string_view text) {
  std::size_t start = skip_blanks_at(text, 0);
  std::size_t end = start;
  while (end < text.size() && !is_blank(static_cast<unsigned char>(text[end]))) {
    ++end;
  }
  return end - start;
}

// Looks backwards past trailing blanks, so a backslash followed by spaces still continues the
// line.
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

// The words are views into the text, which must outlive them.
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

// line_text of bytes known to hold no Ctrl-Z: always a view into them.
std::string_view line_text_without_ctrl_z(std::string_view line_bytes) {
  // A carriage return goes only together with a line feed: "a\r\n" gives "a", while a last line
  // "a\r" keeps its return.
  if (!line_bytes.empty() && line_bytes.back() == '\n') {
    line_bytes.remove_suffix(1);
    if (!line_bytes.empty() && line_bytes.back() == '\r') {
      line_bytes.remove_suffix(1);
    }
  }
  return line_bytes;
}

// The line that the bytes it was read from hold, the line feed that ends them
// (if one does) left out: every Ctrl-Z dropped, then, when a line feed ended
// it, a final carriage return. A view into the bytes where no Ctrl-Z stands
// in them, else the line made in scratch.
std::string_view line_text(std::string_view line_bytes, std::string& scratch) {
  if (line_bytes.find('\x1a') == std::string_view::npos) {
    return line_text_without_ctrl_z(line_bytes);
  }
  // The bytes hold at least one Ctrl-Z here, so back() has a character to read.
  bool ended_by_line_feed = line_bytes.back() == '\n';
  if (ended_by_line_feed) {
    line_bytes.remove_suffix(1);
  }
  scratch.clear();
  // Ctrl-Z goes before the carriage return is looked for, so "ab\r\x1a\n" gives "ab"; the other
  // order would leave the return in the line.
  append_without_ctrl_z(scratch, line_bytes);
  if (ended_by_line_feed) {
    drop_final_cr(scratch);
  }
  return scratch;
}

} // namespace

std::optional<LineEnd> first_line_end(std::string_view bytes) {
  std::size_t end = bytes.find('\n');
  if (end == std::string_view::npos) {
    return std::nullopt;
  }
  // Steps over the Ctrl-Zs that line_text drops, so "a\r\x1a\n" counts as CRLF here just as its
  // line loses the return there.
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
  // Puts a return before every line feed without looking at what precedes it, so the text should
  // come with bare line feeds.
  for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
    converted.append(text.substr(0, end));
    converted.append("\r\n");
    text.remove_prefix(end + 1);
  }
  converted.append(text);
  return converted;
}

// A last line without a line feed is still delivered, and a final line feed starts no further
// line: "a\nb" gives two lines, "a\n" one. The line may lie in scratch_, which the next call can
// overwrite.
bool LineSplitter::next(std::string_view& line) {
  if (pos_ >= bytes_.size()) {
    line = {};
    line_bytes_ = {};
    return false;
  }
  std::size_t lf = bytes_.find('\n', pos_);
  std::size_t end = lf == std::string_view::npos ? bytes_.size() : lf + 1;
  line_bytes_ = bytes_.substr(pos_, end - pos_);
  pos_ = end;
  line = line_text(line_bytes_, scratch_);
  return true;
}

// Copies the line, so it stays valid after the next call.
bool LineSplitter::next(std::string& line) {
  std::string_view view;
  bool took = next(view);
  line.assign(view);
  return took;
}

LineReader::LineReader(Host& host, HostFile& file, std::string name)
    : host_(host), file_(file), name_(std::move(name)) {}

// What is not taken yet moves to the front first, so the buffer grows only
// for a line longer than it holds.
bool LineReader::fill() {
  if (at_end_) {
    return false;
  }
  constexpr std::size_t chunk_size = 64 * 1024;
  // All offsets shift together with the bytes. Neither scanned_ nor ctrl_z_ is ever below pos_, so
  // the subtractions cannot wrap. Views of earlier lines no longer hold after the move.
  if (pos_ > 0) {
    std::char_traits<char>::move(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
    end_ -= pos_;
    scanned_ -= pos_;
    ctrl_z_ -= pos_;
    pos_ = 0;
  }
  // Keeps room for a whole chunk: with 128 KiB allocated and 100 KiB in use, only 28 KiB are left,
  // so the buffer doubles to 256 KiB.
  if (buffer_.size() - end_ < chunk_size) {
    buffer_.resize(std::max(buffer_.size() * 2, end_ + 2 * chunk_size));
  }
  long got = file_.read(buffer_.data() + end_, chunk_size);
  if (got < 0) {
    print_out(host_, "vesk: can't read '%s'\n", name_.c_str());
    // The code below relies on this not returning, as a negative count would otherwise be added to
    // end_.
    abort_run();
  }
  if (got == 0) {
    at_end_ = true;
    return false;
  }
  std::size_t read_from = end_;
  end_ += static_cast<std::size_t>(got);
  // ctrl_z_ equal to the old end means that no Ctrl-Z was buffered, so only the new bytes need
  // searching; an earlier find is still the first one and stays.
  if (ctrl_z_ == read_from) {
    ctrl_z_ = first_ctrl_z(read_from);
  }
  return true;
}

// Gives end_ when there is none, the mark that fill tests for.
std::size_t LineReader::first_ctrl_z(std::size_t from) const {
  std::size_t found = buffered(from, end_).find('\x1a');
  return found == std::string_view::npos ? end_ : from + found;
}

bool LineReader::read_line(std::string_view& line) {
  // Each byte is looked at once, however many chunks a long line spans.
  while (true) {
    // No line feed stands between pos_ and scanned_, so the search starts at scanned_ while the
    // line itself starts at pos_.
    std::size_t lf = buffered(scanned_, end_).find('\n');
    if (lf != std::string_view::npos) {
      lf += scanned_;
      line_bytes_ = buffered(pos_, lf + 1);
      pos_ = scanned_ = lf + 1;
      // The first Ctrl-Z lies past this line, so the line needs no search of its own and no copy.
      // Otherwise the mark is spent and is looked for again from the next line on.
      if (ctrl_z_ >= pos_) {
        line = line_text_without_ctrl_z(line_bytes_);
      } else {
        line = line_text(line_bytes_, scratch_);
        ctrl_z_ = first_ctrl_z(pos_);
      }
      return true;
    }
    // Set before fill, which shifts it along with the bytes it moves.
    scanned_ = end_;
    if (!fill()) {
      break;
    }
  }
  line_bytes_ = buffered(pos_, end_);
  pos_ = ctrl_z_ = end_;
  line = line_text(line_bytes_, scratch_);
  // Tests the raw bytes, not the line: a last line holding nothing but Ctrl-Z is delivered as an
  // empty line, and false means that no bytes were left.
  return !line_bytes_.empty();
}

// Looks ahead without taking a line: pos_ stays at the same byte, and scanned_ only passes bytes
// without a line feed, so read_line goes on correctly. It may refill the buffer, which ends the
// life of earlier lines.
std::optional<LineEnd> LineReader::next_line_end() {
  while (buffered(scanned_, end_).find('\n') == std::string_view::npos) {
    scanned_ = end_;
    if (!fill()) {
      break;
    }
  }
  return first_line_end(buffered(pos_, end_));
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
  // Text that needs no conversion is written directly, without a copy.
  if (line_end_ == LineEnd::LINE_END_CRLF && text.find('\n') != std::string_view::npos) {
    put(with_line_end(text, line_end_));
  } else {
    put(text);
  }
}

void CheckedWriter::write_line(std::string_view text) {
  write(text);
  put(line_end_text());
}

// A line that is a view into the bytes, not a copy, is the start of them.
bool line_writes_back(std::string_view line, std::string_view bytes, LineEnd line_end) {
  std::string_view end = line_end_text(line_end);
  // Equal addresses prove that the line was not rebuilt in scratch without its Ctrl-Zs. The size
  // test must precede substr, which needs a start within the bytes. With LF wanted, "ab\r\n" fails
  // on size: 4 is not 2 + 1.
  return line.data() == bytes.data() && bytes.size() == line.size() + end.size() &&
         bytes.substr(line.size()) == end;
}

bool CheckedWriter::writes_as(std::string_view line, std::string_view bytes) const {
  return line_writes_back(line, bytes, line_end_);
}

// A last line without a line feed does not match either, so it gains a line end.
void CheckedWriter::copy_line(std::string_view line, std::string_view bytes) {
  if (writes_as(line, bytes)) {
    put(bytes);
  } else {
    write_line(line);
  }
}

// Gathers neighbouring unchanged lines into one write. With LF wanted, "a\nb\r\nc\n" puts "a\n",
// writes "b" with a new end, moves unchanged_from to 5 and puts "c\n" after the loop.
void CheckedWriter::write_lines(std::string_view bytes) {
  LineSplitter lines(bytes);
  std::string_view line;
  // The lines from here to the current one are written as they stand.
  std::size_t unchanged_from = 0;
  while (lines.next(line)) {
    std::string_view line_bytes = lines.line_bytes();
    if (writes_as(line, line_bytes)) {
      continue;
    }
    std::size_t line_at = static_cast<std::size_t>(line_bytes.data() - bytes.data());
    // Two changed lines in a row leave nothing between them to put.
    if (line_at > unchanged_from) {
      put(bytes.substr(unchanged_from, line_at - unchanged_from));
    }
    write_line(line);
    unchanged_from = line_at + line_bytes.size();
  }
  if (unchanged_from < bytes.size()) {
    put(bytes.substr(unchanged_from));
  }
}

void CheckedWriter::close() {
  // A failure that shows only at closing ends the run like a failed write.
  if (!file_.close()) {
    fail();
  }
}

namespace {

std::string vformat_text(const char* format, std::va_list args) {
  std::va_list copy;
  // The measuring pass uses up its argument list, so it gets a copy and args stays fresh for the
  // second pass.
  va_copy(copy, args);
  int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  // A formatting error and an empty result both give an empty string.
  if (length <= 0) {
    return {};
  }
  // One byte more for the NUL that vsnprintf writes, cut off again below: "42" needs 3 bytes and
  // ends with size 2.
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
  // Without a line from the console the answer keeps its former value.
  if (!line) {
    return false;
  }
  answer = *line;
  return true;
}

} // namespace vesk
