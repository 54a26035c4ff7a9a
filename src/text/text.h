// The small string and line operations everything else rests on: the
// character classes, case and separator conversion (macro references kept),
// the keyword and continuation tests, line reading, checked writing, console
// messages and prompts. Text is bytes: nothing here interprets a byte above
// 127, and no test depends on the locale.
#pragma once

#include "host/host.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// White space: space, tab, line feed, vertical tab, form feed, carriage return.
inline bool is_blank(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }
inline bool is_upper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
inline bool is_lower(unsigned char c) { return c >= 'a' && c <= 'z'; }
inline bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
// The characters of a C identifier as the compilers read them, '$' included.
inline bool is_identifier_start(unsigned char c) {
  return is_upper(c) || is_lower(c) || c == '_' || c == '$';
}
inline bool is_identifier_char(unsigned char c) { return is_identifier_start(c) || is_digit(c); }
// True when the texts are the same but for the case of the letters A to Z.
bool equals_ignoring_case(std::string_view left, std::string_view right);

// A 64-bit hash of the bytes, eight at a time, for tables of names and for
// keys that stand for texts. The same bytes and seed give the same value.
inline std::uint64_t hash_text(std::string_view text, std::uint64_t seed = 0) {
  std::uint64_t hash = 0x9E3779B97F4A7C15ULL ^ seed ^ text.size();
  std::size_t pos = 0;
  for (; pos + 8 <= text.size(); pos += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + pos, 8);
    hash = (hash ^ word) * 0xFF51AFD7ED558CCDULL;
    hash ^= hash >> 29;
  }
  for (; pos < text.size(); ++pos) {
    hash = (hash ^ static_cast<unsigned char>(text[pos])) * 0x100000001B3ULL;
  }
  return hash ^ (hash >> 32);
}

// A line that holds a NUL byte ends there for every test, as a C string would.
std::string_view up_to_nul(std::string_view text);

// The position of the first character that is not white space (text.size()
// when there is none), counted from pos.
std::size_t skip_blanks_at(std::string_view text, std::size_t pos);
// The text from its first character that is not white space.
std::string_view skip_blanks(std::string_view text);

// Every slash becomes a backslash when backslash is true, else every backslash
// a slash.
std::string& fix_separators(std::string& path, bool backslash);
// Upper-case letters become lower case, except inside "$(" ... ")"; an
// unterminated reference protects everything after it.
std::string& lower_outside_refs(std::string& text);
std::string& upper_case(std::string& text);
// A name as every name written into the makefile or a response file is
// written: its separators fixed, then lowered outside references.
inline std::string& convert_output_name(std::string& name, bool backslash) {
  return lower_outside_refs(fix_separators(name, backslash));
}

// True when the line begins with the keyword and the keyword ends there as a
// word (white space or the end of the line follows).
bool keyword_at(std::string_view line, std::string_view keyword);
// Length of the first word after any leading white space; 0 when there is none.
std::size_t word_length(std::string_view text);
// True when the last character that is not white space is a backslash.
bool ends_with_continuation(std::string_view line);
// The words of a text, cut at white space.
std::vector<std::string_view> split_words(std::string_view text);

// Splits bytes into lines the way a line-oriented read does: a line feed ends a
// line, a carriage return just before it is dropped, Ctrl-Z bytes are dropped
// wherever they stand, and a last line without a line feed still counts.
class LineSplitter {
 public:
  explicit LineSplitter(std::string_view bytes) : bytes_(bytes) {}
  // False when no byte is left.
  bool next(std::string& line);
  // The same line as a view, into the bytes where it stands in them whole,
  // else into the splitter; valid until the next call.
  bool next(std::string_view& line);
  // The bytes the last line was taken from, its line feed included.
  std::string_view line_bytes() const { return line_bytes_; }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
  std::string_view line_bytes_;
  std::string scratch_;
};

// How the first line of the bytes ends, as the line readers see it: CR LF
// where a carriage return stands before its line feed (Ctrl-Z bytes between
// them aside), else LF; nothing when no line feed ends it.
std::optional<LineEnd> first_line_end(std::string_view bytes);
// The line end that a file written from these bytes takes: that of their first
// line, or the host's when no line feed ends it.
LineEnd line_end_to_keep(const Host& host, std::string_view bytes);
// The text with each "\n" made the line end.
std::string with_line_end(std::string_view text, LineEnd line_end);

// Reads lines from an open file with the same rules as LineSplitter. A read
// error is fatal: "vesk: can't read '%s'\n" and the run ends. A line is read
// into a buffer that grows to hold the longest, and handed out as a view into
// it, valid until the next read_line or next_line_end.
class LineReader {
 public:
  LineReader(Host& host, HostFile& file, std::string name);
  // False at the end of the file.
  bool read_line(std::string_view& line);
  // The bytes the last line was read from, its line feed included; valid as
  // long as the line.
  std::string_view line_bytes() const { return line_bytes_; }
  // How the next line ends (first_line_end), read ahead without taking it:
  // nothing for a last line without a line feed, or when no line is left.
  std::optional<LineEnd> next_line_end();

 private:
  bool fill();
  // The first Ctrl-Z from the position on, else end_.
  std::size_t first_ctrl_z(std::size_t from) const;
  std::string_view buffered(std::size_t from, std::size_t to) const {
    return std::string_view(buffer_).substr(from, to - from);
  }
  Host& host_;
  HostFile& file_;
  std::string name_;
  // The bytes read and not yet taken are those from pos_ to end_; no line
  // feed stands between pos_ and scanned_, no Ctrl-Z between pos_ and
  // ctrl_z_ (the first one, else end_), so a line before it is made
  // without looking for one.
  std::string buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  std::size_t scanned_ = 0;
  std::size_t ctrl_z_ = 0;
  bool at_end_ = false;
  std::string_view line_bytes_;
  std::string scratch_;
};

// The bytes that end a line.
inline std::string_view line_end_text(LineEnd line_end) {
  return line_end == LineEnd::LINE_END_CRLF ? "\r\n" : "\n";
}
// True when CheckedWriter writes the line (as a line reader took it) with the
// line end as just the bytes it was read from.
bool line_writes_back(std::string_view line, std::string_view bytes, LineEnd line_end);

// Writes to an open file, each "\n" of the text and the end of each
// write_line as the line end; a carriage return in the text stays as it is.
// Any failure of a write or of the close prints "vesk: can't write '%s'\n"
// and ends the run.
class CheckedWriter {
 public:
  CheckedWriter(Host& host, HostFile& file, std::string name, LineEnd line_end);
  void write(std::string_view text);
  void write_line(std::string_view text);
  // The line as write_line writes it. Where that is just the bytes it was
  // read from (line_bytes of the reader), they go out in one piece.
  void copy_line(std::string_view line, std::string_view bytes);
  // Each line of the bytes as LineSplitter takes them, as write_line writes
  // it; every run of lines that this leaves as they are goes out in one piece.
  void write_lines(std::string_view bytes);
  // Bytes as they are, their line ends included: text already made with
  // line_end_text.
  void write_bytes(std::string_view bytes) { put(bytes); }
  std::string_view line_end_text() const { return vesk::line_end_text(line_end_); }
  void close();
  const std::string& name() const { return name_; }

 private:
  // True when write_line writes the line as just these bytes.
  bool writes_as(std::string_view line, std::string_view bytes) const;
  void put(std::string_view bytes);
  [[noreturn]] void fail();
  Host& host_;
  HostFile& file_;
  std::string name_;
  LineEnd line_end_;
};

// A printf-style message on standard output.
void print_out(Host& host, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The same formatting into a string; empty when the format gives nothing.
std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Prints the prompt (no line end) and reads one answer from standard input.
// False when standard input ended before any character was read.
bool prompt_line(Host& host, std::string_view prompt, std::string& answer);

} // namespace vesk
