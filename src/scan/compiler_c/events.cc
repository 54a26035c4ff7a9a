// A C file read as the compiler rules read it. A backslash right before a line
// end (LF or CR LF) joins the next line. Outside string and character literals
// a block comment counts as one blank, and may span lines, and // ends the
// logical line; a literal that is not closed takes the rest of its logical
// line. A directive is a '#' that stands first on a logical line, blanks and
// comments allowed before it; a '#' after a comment that began after other
// text on an earlier line is none. NUL and Ctrl-Z bytes count as blanks.
// The operand of an #include is taken up to its closing '"' or '>' as it
// stands, so "dir\" and <a//b.h> are names.
#include "scan/compiler_c/compiler_c.h"
#include "text/text.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <mutex>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VESK_WIDE_STOPS 1
#endif

namespace vesk {

namespace {

// What the lexer does at a byte: the classes of the line start, the rest of
// a line, the copy of a directive and the names, one table for them all.
enum ByteClass : std::uint8_t {
  line_blank = 1, // a blank of a logical line
  stop_byte = 2,  // '#', '/', a quote or a backslash
  copy_stop = 4,  // ends a run that a directive's copy takes as it stands
  name_start = 8, // may begin an identifier
  name_byte = 16, // may stand in an identifier
};

struct ByteClasses {
  std::uint8_t table[256] = {};
  ByteClasses() {
    for (unsigned char c : {' ', '\t', '\v', '\f', '\r', '\0', '\x1a'}) {
      table[c] |= line_blank | copy_stop;
    }
    for (unsigned char c : {'#', '/', '"', '\'', '\\'}) {
      table[c] |= stop_byte;
    }
    for (unsigned char c : {'\n', '/', '"', '\'', '\\'}) {
      table[c] |= copy_stop;
    }
    table[static_cast<unsigned char>('<')] |= copy_stop;
    for (unsigned c = 0; c < 256; ++c) {
      table[c] |= (is_identifier_start(static_cast<unsigned char>(c)) ? name_start : 0) |
                  (is_identifier_char(static_cast<unsigned char>(c)) ? name_byte : 0);
    }
  }
  bool has(unsigned char c, ByteClass byte_class) const { return (table[c] & byte_class) != 0; }
};
const ByteClasses byte_classes;

bool is_line_blank(unsigned char c) { return byte_classes.has(c, line_blank); }

std::uint64_t text_key(std::string_view text) { return mix_key(hash_text(text)); }

// A directive longer than this is copied into room of its own, given back
// once its file is read.
constexpr std::size_t long_line = 1 << 16;

#if defined(VESK_WIDE_STOPS)
// Where the processor compares thirty-two bytes at once: the first position
// at or after pos that holds '#', '/', a quote or a backslash, if one stands
// before the last thirty-two bytes; else a position in them, from which the
// narrower search goes on.
__attribute__((target("avx2"))) std::size_t wide_stop(const char* bytes, std::size_t pos,
                                                      std::size_t size) {
  const __m256i hash = _mm256_set1_epi8('#');
  const __m256i slash = _mm256_set1_epi8('/');
  const __m256i quote = _mm256_set1_epi8('"');
  const __m256i apostrophe = _mm256_set1_epi8('\'');
  const __m256i backslash = _mm256_set1_epi8('\\');
  while (pos + 32 <= size) {
    __m256i chunk = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + pos));
    __m256i found = _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpeq_epi8(chunk, hash), _mm256_cmpeq_epi8(chunk, slash)),
        _mm256_or_si256(
            _mm256_or_si256(_mm256_cmpeq_epi8(chunk, quote), _mm256_cmpeq_epi8(chunk, apostrophe)),
            _mm256_cmpeq_epi8(chunk, backslash)));
    if (unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(found)); mask != 0) {
      return pos + static_cast<std::size_t>(std::countr_zero(mask));
    }
    pos += 32;
  }
  return pos;
}

bool compares_wide() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
const bool wide_stops = compares_wide();
#endif

// The first position at or after pos that holds one of the bytes, or a byte
// up to a blank when below_blank: the end when none does. Sixteen bytes at a
// time where the processor compares them at once.
template <bool below_blank, char... bytes>
std::size_t first_of(std::string_view text, std::size_t pos) {
#if defined(__SSE2__)
  const __m128i blank = _mm_set1_epi8(' ');
  while (pos + 16 <= text.size()) {
    __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + pos));
    __m128i found =
        below_blank ? _mm_cmpeq_epi8(_mm_min_epu8(chunk, blank), chunk) : _mm_setzero_si128();
    ((found = _mm_or_si128(found, _mm_cmpeq_epi8(chunk, _mm_set1_epi8(bytes)))), ...);
    if (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(found)); mask != 0) {
      return pos + static_cast<std::size_t>(std::countr_zero(mask));
    }
    pos += 16;
  }
#endif
  for (; pos < text.size(); ++pos) {
    char c = text[pos];
    if ((below_blank && static_cast<unsigned char>(c) <= ' ') || ((c == bytes) || ...)) {
      return pos;
    }
  }
  return pos;
}

// Finds the directives of a file one after the other.
class DirectiveLexer {
 public:
  explicit DirectiveLexer(std::string_view bytes) : bytes_(bytes) {}

  // The next directive's text after its '#' (comments and blank runs made one
  // blank outside literals, splices removed, no blank at either end) and the
  // line of its '#'; false at the end of the file.
  bool next(std::string& text, int& line) {
    while (pos_ < size()) {
      std::size_t stop = next_stop(pos_);
      if (stop >= size()) {
        pos_ = size();
        return false;
      }
      bool line_start = starts_logical_line(stop);
      pos_ = stop;
      switch (bytes_[stop]) {
      case '#':
        if (line_start) {
          line = line_at(pos_);
          ++pos_;
          collect(text);
          at_line_start_ = true;
          return true;
        }
        at_line_start_ = false;
        ++pos_;
        break;
      case '/':
        // A block comment is a blank, which may span lines; a line comment
        // goes on to the line end.
        at_line_start_ = line_start;
        if (take_pair('*')) {
          pass_block_comment();
        } else if (take_pair('/')) {
          pass_line_comment();
        } else {
          at_line_start_ = false;
          ++pos_;
        }
        break;
      case '\\': {
        std::size_t next = after_splices(pos_);
        at_line_start_ = line_start && next != pos_;
        pos_ = next == pos_ ? pos_ + 1 : next;
        break;
      }
      default:
        at_line_start_ = false;
        pass_literal(nullptr);
        break;
      }
    }
    return false;
  }

 private:
  std::size_t size() const { return bytes_.size(); }
  unsigned char at(std::size_t pos) const { return static_cast<unsigned char>(bytes_[pos]); }

  // The position after the splices that start at pos (pos itself when none).
  std::size_t after_splices(std::size_t pos) const {
    while (pos < size() && bytes_[pos] == '\\') {
      if (pos + 1 < size() && bytes_[pos + 1] == '\n') {
        pos += 2;
      } else if (pos + 2 < size() && bytes_[pos + 1] == '\r' && bytes_[pos + 2] == '\n') {
        pos += 3;
      } else {
        break;
      }
    }
    return pos;
  }

  // True when the next two characters (splices between them passed) are c
  // and then second; the position then stands after both.
  bool take_pair(char second) {
    std::size_t next = after_splices(pos_ + 1);
    if (next < size() && bytes_[next] == second) {
      pos_ = next + 1;
      return true;
    }
    return false;
  }

  // Passes a block comment whose "/*" has been taken, up to its "*/" or the
  // end of the file.
  void pass_block_comment() {
    while (pos_ < size()) {
      const char* start = bytes_.data() + pos_;
      std::size_t left = size() - pos_;
      const void* star = std::memchr(start, '*', left);
      pos_ += star ? static_cast<std::size_t>(static_cast<const char*>(star) - start) : left;
      if (pos_ >= size()) {
        return;
      }
      if (take_pair('/')) {
        return;
      }
      ++pos_;
    }
  }

  // Passes the rest of a logical line up to its line end, which stays.
  void pass_line_comment() {
    while (pos_ < size()) {
      const void* found = std::memchr(bytes_.data() + pos_, '\n', size() - pos_);
      if (!found) {
        pos_ = size();
        return;
      }
      std::size_t line_end =
          static_cast<std::size_t>(static_cast<const char*>(found) - bytes_.data());
      bool spliced =
          (line_end >= 1 && bytes_[line_end - 1] == '\\') ||
          (line_end >= 2 && bytes_[line_end - 1] == '\r' && bytes_[line_end - 2] == '\\');
      pos_ = line_end;
      if (!spliced) {
        return;
      }
      ++pos_;
    }
  }

  // Passes a literal from its opening quote up to its closing one, or up to
  // the end of the logical line, whose line end stays.
  void pass_literal(std::string* copy) {
    char quote = bytes_[pos_];
    if (copy) {
      copy->push_back(quote);
    }
    ++pos_;
    while (pos_ < size()) {
      // The bytes up to the next that needs a look go as they stand.
      std::size_t stop = first_of<false, '\n', '\\', '"', '\'', '\0', '\x1a'>(bytes_, pos_);
      if (copy) {
        copy->append(bytes_.data() + pos_, stop - pos_);
      }
      pos_ = stop;
      if (pos_ >= size()) {
        return;
      }
      char c = bytes_[pos_];
      if (c == '\n') {
        return;
      }
      if (c == '\\') {
        std::size_t next = after_splices(pos_);
        if (next != pos_) {
          pos_ = next;
          continue;
        }
        if (copy) {
          copy->push_back(c);
        }
        pos_ = after_splices(pos_ + 1);
        if (pos_ < size() && bytes_[pos_] != '\n') {
          if (copy) {
            copy->push_back(blank_or(bytes_[pos_]));
          }
          ++pos_;
        }
        continue;
      }
      if (copy) {
        copy->push_back(blank_or(c));
      }
      ++pos_;
      if (c == quote) {
        return;
      }
    }
  }

  // The first position at or after pos that holds '#', '/', a quote or a
  // backslash, the bytes where a directive, a comment, a literal or a splice
  // may begin; the end when none does. A line end is none of them: whether a
  // '#' stands first on its line is read back from it. Thirty-two or sixteen
  // bytes at a time where the processor compares them at once, else eight
  // where a word's lowest byte comes first.
  std::size_t next_stop(std::size_t pos) const {
#if defined(VESK_WIDE_STOPS)
    if (wide_stops) {
      pos = wide_stop(bytes_.data(), pos, size());
      if (pos + 32 <= size()) {
        return pos;
      }
    }
#endif
#if defined(__SSE2__)
    const __m128i hash = _mm_set1_epi8('#');
    const __m128i slash = _mm_set1_epi8('/');
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i apostrophe = _mm_set1_epi8('\'');
    const __m128i backslash = _mm_set1_epi8('\\');
    while (pos + 16 <= size()) {
      __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes_.data() + pos));
      __m128i found =
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, hash), _mm_cmpeq_epi8(chunk, slash)),
                       _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, quote),
                                                 _mm_cmpeq_epi8(chunk, apostrophe)),
                                    _mm_cmpeq_epi8(chunk, backslash)));
      unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(found));
      if (mask != 0) {
        return pos + static_cast<std::size_t>(std::countr_zero(mask));
      }
      pos += 16;
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
      constexpr std::uint64_t ones = 0x0101010101010101ULL;
      constexpr std::uint64_t highs = 0x8080808080808080ULL;
      auto holds = [](std::uint64_t word, unsigned char c) {
        std::uint64_t same = word ^ (ones * c);
        return (same - ones) & ~same & highs;
      };
      while (pos + 8 <= size()) {
        std::uint64_t word;
        std::memcpy(&word, bytes_.data() + pos, 8);
        std::uint64_t found = holds(word, '#') | holds(word, '/') | holds(word, '"') |
                              holds(word, '\'') | holds(word, '\\');
        if (found != 0) {
          return pos + static_cast<std::size_t>(std::countr_zero(found)) / 8;
        }
        pos += 8;
      }
    }
    while (pos < size() && !byte_classes.has(at(pos), stop_byte)) {
      ++pos;
    }
    return pos;
  }

  // True when only blanks and comments stand before the stop on its logical
  // line. The bytes from pos_ up to the stop hold no comment, literal or
  // splice, so a line end among them begins the stop's line.
  bool starts_logical_line(std::size_t stop) const {
    for (std::size_t before = stop; before > pos_; --before) {
      unsigned char c = at(before - 1);
      if (c == '\n') {
        return true;
      }
      if (!is_line_blank(c)) {
        return false;
      }
    }
    return at_line_start_;
  }

  static char blank_or(char c) { return c == '\0' || c == '\x1a' ? ' ' : c; }

  void emit(std::string& text, char c, bool& blank) {
    if (blank && !text.empty()) {
      text.push_back(' ');
    }
    blank = false;
    text.push_back(c);
  }

  // Copies the operand of an #include up to its closing character as it
  // stands (splices removed), or up to the end of the logical line.
  void copy_header_name(std::string& text, char closing) {
    text.push_back(bytes_[pos_++]);
    while (pos_ < size() && bytes_[pos_] != '\n') {
      std::size_t stop = first_of<false, '\n', '\\', '"', '>', '\0', '\x1a'>(bytes_, pos_);
      text.append(bytes_.data() + pos_, stop - pos_);
      pos_ = stop;
      if (pos_ >= size() || bytes_[pos_] == '\n') {
        return;
      }
      std::size_t next = after_splices(pos_);
      if (next != pos_) {
        pos_ = next;
        continue;
      }
      char c = bytes_[pos_++];
      text.push_back(blank_or(c));
      if (c == closing) {
        return;
      }
    }
  }

  // Copies the logical line of a directive, from after its '#', and passes
  // its line end.
  void collect(std::string& text) {
    text.clear();
    // A long line is copied into room of its own size: doubling would take
    // up to twice the line again.
    const void* found = std::memchr(bytes_.data() + pos_, '\n', size() - pos_);
    std::size_t line_size =
        found ? static_cast<std::size_t>(static_cast<const char*>(found) - bytes_.data()) - pos_
              : size() - pos_;
    if (line_size > long_line && line_size > text.capacity()) {
      text.reserve(line_size);
    }
    bool blank = false;
    while (pos_ < size()) {
      unsigned char c = at(pos_);
      if (c == '\n') {
        ++pos_;
        return;
      }
      if (is_line_blank(c)) {
        blank = true;
        ++pos_;
      } else if (c == '\\') {
        std::size_t next = after_splices(pos_);
        if (next == pos_) {
          emit(text, '\\', blank);
          ++pos_;
        } else {
          pos_ = next;
        }
      } else if (c == '/' && take_pair('*')) {
        pass_block_comment();
        blank = true;
      } else if (c == '/' && take_pair('/')) {
        pass_line_comment();
      } else if ((c == '"' || c == '<') && text == "include") {
        if (blank) {
          text.push_back(' ');
          blank = false;
        }
        copy_header_name(text, c == '<' ? '>' : '"');
      } else if (c == '"' || c == '\'') {
        if (blank && !text.empty()) {
          text.push_back(' ');
        }
        blank = false;
        pass_literal(&text);
      } else {
        // The bytes up to the next that the copy must look at go as they
        // stand.
        std::size_t run_end = first_of<true, '/', '"', '\'', '\\', '<'>(bytes_, pos_ + 1);
        while (run_end < size() && !byte_classes.has(at(run_end), copy_stop)) {
          run_end = first_of<true, '/', '"', '\'', '\\', '<'>(bytes_, run_end + 1);
        }
        if (blank && !text.empty()) {
          text.push_back(' ');
        }
        blank = false;
        text.append(bytes_.data() + pos_, run_end - pos_);
        pos_ = run_end;
      }
    }
  }

  // The number of the physical line that holds pos, which is at or after
  // every position asked for before.
  int line_at(std::size_t pos) {
    while (counted_ < pos) {
      const void* found = std::memchr(bytes_.data() + counted_, '\n', pos - counted_);
      if (!found) {
        break;
      }
      ++line_;
      counted_ = static_cast<std::size_t>(static_cast<const char*>(found) - bytes_.data()) + 1;
    }
    counted_ = pos;
    return line_;
  }

  std::string_view bytes_;
  std::size_t pos_ = 0;
  // Only blanks and comments stand before pos_ on its logical line.
  bool at_line_start_ = true;
  std::size_t counted_ = 0; // the line ends before it are in line_
  int line_ = 1;
};

std::size_t identifier_length(std::string_view text) {
  std::size_t length = 0;
  if (!text.empty() && byte_classes.has(static_cast<unsigned char>(text[0]), name_start)) {
    while (length < text.size() &&
           byte_classes.has(static_cast<unsigned char>(text[length]), name_byte)) {
      ++length;
    }
  }
  return length;
}

// True when the parameter list at the start of the text (its '(' first) is
// identifiers and a last "..." between commas, closed by ')'.
bool plain_parameter_list(std::string_view text) {
  std::size_t pos = 1;
  auto skip = [&] {
    if (pos < text.size() && text[pos] == ' ') {
      ++pos;
    }
  };
  skip();
  if (pos < text.size() && text[pos] == ')') {
    return true;
  }
  while (true) {
    skip();
    std::size_t length = identifier_length(text.substr(pos));
    bool dots = length == 0 && text.substr(pos).starts_with("...");
    if (length == 0 && !dots) {
      return false;
    }
    pos += dots ? 3 : length;
    skip();
    if (pos < text.size() && text[pos] == ')') {
      return true;
    }
    if (dots || pos >= text.size() || text[pos] != ',') {
      return false;
    }
    ++pos;
  }
}

// Builds a file's events: the definitions that follow one another are one
// run, and the conditionals are linked into their chains.
//
// A run that every replay reaching an earlier run of its branch reaches too
// joins that run, when nothing between the two can tell: only #ifdef,
// #ifndef and their chains stand between them, and none of those reads or
// defines a name of the later run. The names it defines are then defined a
// little earlier, where nothing looks at them, and every include, #if and
// end of the file finds the macros as before, with one run less to apply.
class EventBuilder {
 public:
  EventBuilder(PpNames& names, PpStorage& storage)
      : names_(names), storage_(storage), file_(storage.building), chains_(file_.chains),
        branches_(file_.branches), run_(file_.run) {
    chains_.clear();
    branches_.assign(1, Branch{});
    run_.clear();
  }

  void add(std::string_view text, int line) {
    std::size_t name_length = identifier_length(text);
    std::string_view name = text.substr(0, name_length);
    // The operand may follow the name directly ("#if(X)").
    std::string_view rest = text.substr(name_length);
    if (!rest.empty() && rest[0] == ' ') {
      rest.remove_prefix(1);
    }
    if (name == "define") {
      add_define(rest);
    } else if (name == "undef") {
      add_name_event(PpEventKind::kUndef, line, rest, false);
      seal_runs();
    } else if (name == "ifdef" || name == "ifndef") {
      add_name_event(name == "ifdef" ? PpEventKind::kIfdef : PpEventKind::kIfndef, line, rest,
                     true);
    } else if (name == "if") {
      open(push(PpEventKind::kIf, line, add_expression(rest)));
      seal_runs();
    } else if (name == "elif" || name == "else") {
      if (!chains_.empty()) {
        int value = name == "elif" ? add_expression(rest) : -1;
        branch(push(name == "elif" ? PpEventKind::kElif : PpEventKind::kElse, line, value));
        if (value >= 0) {
          seal_runs();
        }
      }
    } else if (name == "endif") {
      if (!chains_.empty()) {
        close(push(PpEventKind::kEndif, line, -1));
      }
    } else if (name == "include") {
      add_include(rest, line);
      seal_runs();
    } else if (name == "pragma" && identifier_length(rest) == 4 && rest.starts_with("once")) {
      push(PpEventKind::kPragmaOnce, line, -1);
      seal_runs();
    }
  }

  // Closes what the file left open: its chains end at the file's end.
  // Then keeps the file, each of its parts in storage of its own size.
  const PpFile& finish() {
    flush_run();
    std::uint32_t file_end = static_cast<std::uint32_t>(file_.events.size());
    while (!chains_.empty()) {
      Chain chain = chains_.back();
      chains_.pop_back();
      file_.events[chain.last].next = file_end;
      set_chain_end(chain.first, file_end);
    }
    regroup_joined();
    PpFile& kept = storage_.files.emplace_back();
    kept.events = keep_all(file_.events);
    kept.runs = keep_all(file_.runs);
    kept.run_defines = keep_all(file_.run_defines);
    kept.lines = keep_all(file_.lines);
    kept.quoted_includes = file_.quoted_includes;
    kept.expressions.reserve(file_.expressions.size());
    std::move(file_.expressions.begin(), file_.expressions.end(),
              std::back_inserter(kept.expressions));
    file_.events.clear();
    file_.lines.clear();
    file_.run_defines.clear();
    file_.runs.clear();
    file_.expressions.clear();
    file_.quoted_includes = 0;
    file_.joined.clear();
    file_.crossed.clear();
    return kept;
  }

 private:
  using Chain = PpFileParts::Chain;
  using Branch = PpFileParts::Branch;
  // Past this many names to check, a run stays apart.
  static constexpr std::size_t crossed_limit = 64;

  // A copy of the items in the storage's parts.
  template <typename T> std::span<const T> keep_all(const std::vector<T>& items) {
    static_assert(std::is_trivially_copyable_v<T> && alignof(T) <= 8);
    void* copy = storage_.parts.keep_aligned(items.data(), items.size() * sizeof(T));
    return {static_cast<const T*>(copy), items.size()};
  }

  std::size_t push(PpEventKind kind, int line, int value) {
    flush_run();
    file_.events.push_back(PpEvent{kind, value});
    file_.lines.push_back(line);
    return file_.events.size() - 1;
  }

  void open(std::size_t index) {
    chains_.push_back(Chain{index, index});
    branches_.push_back(Branch{});
  }

  void branch(std::size_t index) {
    Chain& chain = chains_.back();
    file_.events[chain.last].next = static_cast<std::uint32_t>(index);
    chain.last = index;
    branches_.back() = Branch{};
  }

  void close(std::size_t index) {
    Chain chain = chains_.back();
    chains_.pop_back();
    branches_.pop_back();
    file_.events[chain.last].next = static_cast<std::uint32_t>(index);
    set_chain_end(chain.first, static_cast<std::uint32_t>(index));
  }

  void set_chain_end(std::size_t first, std::uint32_t end) {
    for (std::size_t index = first; index < end; index = file_.events[index].next) {
      file_.events[index].end = end;
      PpEventKind kind = file_.events[index].kind;
      if (kind == PpEventKind::kEndif) {
        break;
      }
    }
  }

  void add_name_event(PpEventKind kind, int line, std::string_view rest, bool opens) {
    std::size_t length = identifier_length(rest);
    int name_id = length > 0 ? names_.identifier(rest.substr(0, length)) : -1;
    if (!opens && name_id < 0) {
      return;
    }
    std::size_t index = push(kind, line, name_id);
    if (opens) {
      if (name_id >= 0) {
        file_.crossed.push_back(name_id);
      }
      open(index);
    }
  }

  // What comes next may look at any name, or the order of the runs may show:
  // no run joins one before it.
  void seal_runs() {
    ++seal_;
    file_.crossed.clear();
  }

  int add_expression(std::string_view rest) {
    PpExpression expression;
    std::optional<std::vector<PpToken>> tokens = tokenize_bounded_pp_line(rest);
    if (!tokens) {
      // Longer than any expansion may become: it cannot be evaluated.
      expression.constant = true;
      file_.expressions.push_back(std::move(expression));
      return static_cast<int>(file_.expressions.size() - 1);
    }
    expression.tokens = std::move(*tokens);
    name_identifiers(expression.tokens, names_);
    expression.constant = true;
    for (const PpToken& token : expression.tokens) {
      if (token.kind == PpTokenKind::kIdentifier) {
        expression.constant = false;
      }
    }
    if (expression.constant) {
      struct NoMacros : MacroScope {
        const MacroDefinition* find(const PpToken&) const override { return nullptr; }
      };
      expression.value = evaluate_pp_condition(expression.tokens, NoMacros{});
    }
    file_.expressions.push_back(std::move(expression));
    return static_cast<int>(file_.expressions.size() - 1);
  }

  void add_include(std::string_view rest, int line) {
    if (rest.size() >= 2 && (rest[0] == '"' || rest[0] == '<')) {
      std::size_t close = rest.find(rest[0] == '"' ? '"' : '>', 1);
      if (close != std::string_view::npos) {
        PpEventKind kind =
            rest[0] == '"' ? PpEventKind::kQuotedInclude : PpEventKind::kSystemInclude;
        std::size_t index = push(kind, line, names_.include_name(rest.substr(1, close - 1)));
        if (kind == PpEventKind::kQuotedInclude) {
          file_.events[index].next = file_.quoted_includes++;
        }
        return;
      }
    }
    push(PpEventKind::kComputedInclude, line, add_expression(rest));
  }

  void add_define(std::string_view rest) {
    std::size_t name_length = identifier_length(rest);
    if (name_length == 0 || rest.substr(0, name_length) == "defined") {
      return;
    }
    std::string_view after = rest.substr(name_length);
    bool function_like = !after.empty() && after[0] == '(';
    StoredDefine& define = storage_.defines.emplace_back();
    define.name_id = names_.identifier(rest.substr(0, name_length));
    if (rest.size() > pp_expansion_byte_limit) {
      std::optional<ParsedDefine> parsed = parse_define(rest);
      if (!parsed) {
        storage_.defines.pop_back();
        return;
      }
      if (parsed->definition.oversized) {
        // Every expansion of it fails, so two such definitions of a name
        // differ only in whether they take arguments: the text kept says
        // that alone, with a byte that no definition's text begins with.
        std::string stands_for =
            "\x01" + parsed->name + (parsed->definition.function_like ? "()" : "");
        define.text = storage_.texts.keep(stands_for);
        define.key = text_key(stands_for);
        settle_definition(define, std::move(parsed->definition));
        run_.push_back(&define);
        return;
      }
    }
    define.text = storage_.texts.keep(rest);
    define.key = text_key(rest);
    // What a plain check cannot tell is left to the parse at once: a
    // definition that does not parse defines nothing.
    if ((function_like && !plain_parameter_list(after)) || rest.find('#') != std::string::npos) {
      if (std::optional<ParsedDefine> parsed = parse_define(rest)) {
        name_identifiers(parsed->definition.replacement, names_);
        settle_definition(define, std::move(parsed->definition));
      } else {
        storage_.defines.pop_back();
        return;
      }
    }
    run_.push_back(&define);
  }

  void flush_run() {
    if (run_.empty()) {
      return;
    }
    Branch& branch = branches_.back();
    bool joins = branch.run >= 0 && branch.seal == seal_ && may_join(branch.crossed_from);
    for (const StoredDefine* define : run_) {
      file_.crossed.push_back(define->name_id);
      if (joins) {
        file_.joined.emplace_back(static_cast<std::uint32_t>(branch.run), define);
      }
    }
    if (!joins) {
      DefineRun run{static_cast<std::uint32_t>(file_.run_defines.size()),
                    static_cast<std::uint32_t>(run_.size())};
      file_.run_defines.insert(file_.run_defines.end(), run_.begin(), run_.end());
      file_.runs.push_back(run);
      int run_index = static_cast<int>(file_.runs.size() - 1);
      file_.events.push_back(PpEvent{PpEventKind::kDefines, run_index});
      file_.lines.push_back(0);
      branch = Branch{run_index, seal_, file_.crossed.size()};
    }
    run_.clear();
  }

  // Whether the pending run defines none of the names crossed since from.
  bool may_join(std::size_t from) const {
    if (file_.crossed.size() - from > crossed_limit) {
      return false;
    }
    for (const StoredDefine* define : run_) {
      if (std::find(file_.crossed.begin() + static_cast<std::ptrdiff_t>(from), file_.crossed.end(),
                    define->name_id) != file_.crossed.end()) {
        return false;
      }
    }
    return true;
  }

  // Puts the definitions that joined a run after the run's own, each run's
  // definitions still in file order.
  void regroup_joined() {
    if (file_.joined.empty()) {
      return;
    }
    std::stable_sort(file_.joined.begin(), file_.joined.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<const StoredDefine*>& regrouped = file_.regrouped;
    regrouped.clear();
    regrouped.reserve(file_.run_defines.size() + file_.joined.size());
    auto joined = file_.joined.begin();
    for (std::size_t index = 0; index < file_.runs.size(); ++index) {
      DefineRun& run = file_.runs[index];
      std::uint32_t first = static_cast<std::uint32_t>(regrouped.size());
      regrouped.insert(regrouped.end(), file_.run_defines.begin() + run.first,
                       file_.run_defines.begin() + run.first + run.count);
      for (; joined != file_.joined.end() && joined->first == index; ++joined) {
        regrouped.push_back(joined->second);
      }
      run = DefineRun{first, static_cast<std::uint32_t>(regrouped.size()) - first};
    }
    file_.run_defines.swap(regrouped);
  }

  PpNames& names_;
  PpStorage& storage_;
  PpFileParts& file_;             // the file being read
  std::vector<Chain>& chains_;    // the open chains, innermost last
  std::vector<Branch>& branches_; // the file's top, then one for each open chain
  std::uint32_t seal_ = 0;
  std::vector<const StoredDefine*>& run_;
};

} // namespace

void name_identifiers(std::vector<PpToken>& tokens, PpNames& names) {
  for (PpToken& token : tokens) {
    if (token.kind == PpTokenKind::kIdentifier) {
      token.name_id = names.identifier(token.text);
    }
  }
}

const MacroDefinition* definition_of(const StoredDefine& define, PpNames& names) {
  std::call_once(define.parse_once, [&] {
    if (std::optional<ParsedDefine> parsed = parse_define(define.text)) {
      name_identifiers(parsed->definition.replacement, names);
      define.parsed = std::make_unique<MacroDefinition>(std::move(parsed->definition));
    }
  });
  return define.parsed.get();
}

void settle_definition(const StoredDefine& define, MacroDefinition&& definition) {
  std::call_once(define.parse_once,
                 [&] { define.parsed = std::make_unique<MacroDefinition>(std::move(definition)); });
}

const PpFile& read_pp_events(std::string_view bytes, PpNames& names, PpStorage& storage) {
  DirectiveLexer lexer(bytes);
  EventBuilder builder(names, storage);
  std::string& text = storage.building.text;
  int line = 0;
  while (lexer.next(text, line)) {
    builder.add(text, line);
  }
  if (text.capacity() > long_line) {
    std::string().swap(text);
  }
  return builder.finish();
}

} // namespace vesk
