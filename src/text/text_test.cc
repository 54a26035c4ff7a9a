// The text primitives: character classes, conversions, keyword and
// continuation tests, and the splitting of bytes into lines.
#include "host/memory_host.h"
#include "text/text.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(Text, SeparatorsFollowTheBackslashFlag) {
  std::string path = "a/b\\c";
  EXPECT_EQ(fix_separators(path, true), "a\\b\\c");
  EXPECT_EQ(fix_separators(path, false), "a/b/c");
  std::string empty;
  EXPECT_EQ(fix_separators(empty, true), "");
}

TEST(Text, LowerCaseSparesMacroReferences) {
  struct Case {
    const char* text;
    const char* lowered;
  };
  const Case cases[] = {
      {"CFLAGS=$(INC)/X.H", "cflags=$(INC)/x.h"},
      {"$(A)$(B)C", "$(A)$(B)c"},
      {"AB$(CD", "ab$(CD"},
      {"$(A$(B))X", "$(A$(B))x"},
      {"\xC4Z", "\xC4z"},
      {"$$(A)B$", "$$(A)b$"},
      {"A$(B)C$(D", "a$(B)c$(D"},
      {"X)$()Y$(", "x)$()y$("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    EXPECT_EQ(lower_outside_refs(text), c.lowered);
  }
  std::string upper = "a1b_z\xE4";
  EXPECT_EQ(upper_case(upper), "A1B_Z\xE4");
}

TEST(Text, BlanksAreTheSixCLocaleSpaces) {
  EXPECT_EQ(skip_blanks(" \t\r\n x"), "x");
  EXPECT_EQ(skip_blanks("   "), "");
  EXPECT_FALSE(is_blank(0xA0));
  EXPECT_FALSE(is_blank(0));
}

// Only A to Z fold: the bytes 0x20 apart that are not letters ('[' and '{',
// '@' and '`') and the bytes above 127 stay apart.
TEST(Text, CaseIsIgnoredForTheLettersAToZOnly) {
  struct Case {
    const char* left;
    const char* right;
    bool equal;
  };
  const Case cases[] = {{"Classic", "cLASSIC", true}, {"OF", "of", true},      {"", "", true},
                        {"gcc", "gcc ", false},       {"[", "{", false},       {"@", "`", false},
                        {"\xC4", "\xE4", false},      {"a\xE4", "A\xE4", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.left) + " / " + c.right);
    EXPECT_EQ(equals_ignoring_case(c.left, c.right), c.equal);
  }
}

TEST(Text, IdentifiersTakeDollarAndDigitsAfterTheFirst) {
  for (char c : std::string_view("aZ_$")) {
    EXPECT_TRUE(is_identifier_start(static_cast<unsigned char>(c))) << c;
  }
  for (char c : std::string_view("09@`.\xC4")) {
    EXPECT_FALSE(is_identifier_start(static_cast<unsigned char>(c))) << c;
  }
  EXPECT_TRUE(is_identifier_char('0') && is_identifier_char('9') && is_identifier_char('$'));
  EXPECT_FALSE(is_identifier_char('-') || is_identifier_char(0xC4) || is_identifier_char('/'));
}

TEST(Text, KeywordMatchesOnlyAsAWholeWord) {
  struct Case {
    const char* line;
    const char* keyword;
    bool matches;
  };
  const Case cases[] = {
      {"#else", "#else", true},    {"#else /* x */", "#else", true},
      {"#elseif", "#else", false}, {"#ELSE", "#else", false},
      {"#if\tX", "#if", true},     {"#ifdef X", "#if", false},
      {"#if", "#if", true},        {"#i", "#if", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(keyword_at(c.line, c.keyword), c.matches);
  }
}

TEST(Text, WordLengthAndContinuation) {
  EXPECT_EQ(word_length("  abc def"), 3u);
  EXPECT_EQ(word_length(""), 0u);
  EXPECT_EQ(word_length("   "), 0u);
  struct Case {
    const char* line;
    bool continues;
  };
  const Case cases[] = {{"SRCS = a.c \\", true}, {"SRCS = a.c \\ \t", true},
                        {"a\\b", false},         {"", false},
                        {"  \t", false},         {"\\", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ends_with_continuation(c.line), c.continues);
  }
}

std::vector<std::string> split_lines(std::string_view bytes) {
  std::vector<std::string> lines;
  LineSplitter splitter(bytes);
  std::string line;
  while (splitter.next(line)) {
    lines.push_back(line);
  }
  return lines;
}

TEST(Text, LinesDropTheFinalCarriageReturnAndEveryCtrlZ) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(split_lines("ab\r\ncd"), (Lines{"ab", "cd"}));
  EXPECT_EQ(split_lines("a\rb\n"), (Lines{"a\rb"}));
  EXPECT_EQ(split_lines("x\n\x1a"), (Lines{"x", ""}));
  EXPECT_EQ(split_lines("a\x1a\r\n"), (Lines{"a"}));
  EXPECT_EQ(split_lines(""), Lines{});
  EXPECT_EQ(split_lines(std::string_view("a\0b\n", 4)), (Lines{std::string("a\0b", 3)}));
}

// A file read in 64 KiB chunks splits as the same bytes held whole, also where
// a line, its carriage return or a Ctrl-Z meets the end of a chunk.
TEST(Text, LineReaderSplitsAsLineSplitter) {
  constexpr std::size_t chunk = 64 * 1024;
  const std::string long_line(chunk - 1, 'x');
  const std::string inputs[] = {
      "",
      "a\nb",
      long_line + "\r\nnext\n",
      long_line + "y\r\n",
      long_line + "\x1a\r\nz",
      std::string(chunk * 2 + 5, 'w') + "\nlast",
      std::string(chunk, 'v') + "\n",
      "a\n\x1a"
      "b\r\nc\x1a\x1a\n\nd\n" +
          long_line + "\x1a\ne\x1a\r\nf\n",
      std::string(3 * chunk, '\n') + "g\x1a\n" + std::string(chunk + 3, 'h') + "\x1a",
  };
  for (const std::string& bytes : inputs) {
    SCOPED_TRACE(bytes.size());
    MemoryHost host;
    host.add_file("F", bytes);
    std::unique_ptr<HostFile> file = host.open_read("F");
    ASSERT_NE(file, nullptr);
    LineReader reader(host, *file, "F");
    EXPECT_EQ(reader.next_line_end(), first_line_end(bytes));
    std::vector<std::string> lines;
    std::string line_bytes;
    std::string_view line;
    // Looking ahead before every line takes nothing from it.
    while (reader.next_line_end(), reader.read_line(line)) {
      lines.emplace_back(line);
      line_bytes += reader.line_bytes();
    }
    EXPECT_TRUE(lines == split_lines(bytes)) << "the lines differ"; // too long to print
    EXPECT_TRUE(line_bytes == bytes) << "the bytes of the lines differ";
    EXPECT_EQ(reader.next_line_end(), std::nullopt);
  }
}

// The lines of the bytes by the rules themselves, one byte at a time.
std::vector<std::string> lines_by_the_rules(std::string_view bytes) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;
  for (char c : bytes) {
    open = true;
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') {
        line.pop_back();
      }
      lines.push_back(line);
      line.clear();
      open = false;
    } else if (c != '\x1a') {
      line += c;
    }
  }
  if (open) {
    lines.push_back(line);
  }
  return lines;
}

// The copies that skip the line by line writing where it would change nothing
// write what write_line writes for each line: a file held whole
// (write_lines), and one read in chunks and copied line by line (copy_line),
// with either line end, where a line, its carriage return or a Ctrl-Z meets
// the end of a chunk too.
TEST(Text, LineCopiesWriteWhatWriteLineWritesForEachLine) {
  constexpr std::size_t chunk = 64 * 1024;
  const std::string long_line(chunk - 1, 'x');
  const std::string inputs[] = {
      "",
      "a",
      "a\n",
      "a\r\n",
      "a\r\nb\nc\r\n",
      "a\nb\r\n\n",
      "a\r\r\n",
      "a\rb\n",
      "\r\n\n\r\n",
      "x\n\x1a",
      "a\x1a\r\n",
      "a\r\x1a\nb\x1a",
      "\x1a\r\n",
      "last\r",
      std::string("a\0b\r\n\0\n", 8),
      long_line + "\r\nnext\n",
      long_line + "\x1a\r\nz\r\n",
      std::string(chunk * 2 + 5, 'w') + "\r\nlast\r",
  };
  for (LineEnd line_end : {LineEnd::LINE_END_LF, LineEnd::LINE_END_CRLF}) {
    for (const std::string& bytes : inputs) {
      SCOPED_TRACE(testing::PrintToString(bytes.substr(0, 20)) + " of " +
                   std::to_string(bytes.size()));
      const std::vector<std::string> lines = lines_by_the_rules(bytes);
      std::string expected;
      for (const std::string& line : lines) {
        expected += with_line_end(line + "\n", line_end);
      }
      MemoryHost host;
      host.add_file("F", bytes);
      std::unique_ptr<HostFile> whole = host.open_write("W");
      std::unique_ptr<HostFile> copied = host.open_write("C");
      std::unique_ptr<HostFile> input = host.open_read("F");
      ASSERT_TRUE(whole && copied && input);
      CheckedWriter whole_out(host, *whole, "W", line_end);
      whole_out.write_lines(bytes);
      whole_out.close();
      CheckedWriter copy_out(host, *copied, "C", line_end);
      LineReader reader(host, *input, "F");
      std::string_view line;
      while (reader.read_line(line)) {
        copy_out.copy_line(line, reader.line_bytes());
      }
      copy_out.close();
      EXPECT_TRUE(host.file("W") == expected) << "write_lines differs"; // too long to print
      EXPECT_TRUE(host.file("C") == expected) << "copy_line differs";
      EXPECT_TRUE(split_lines(bytes) == lines) << "the splitter differs";
    }
  }
}

// The first line's end as the readers see it: a carriage return counts only
// where the line feed drops it.
TEST(Text, FirstLineEndIsTheOneTheReaderDrops) {
  constexpr auto lf = LineEnd::LINE_END_LF;
  constexpr auto crlf = LineEnd::LINE_END_CRLF;
  struct Case {
    std::string_view bytes;
    std::optional<LineEnd> line_end;
  };
  const Case cases[] = {
      {"a\r\nb\n", crlf},
      {"a\nb\r\n", lf},
      {"\r\n", crlf},
      {"\n", lf},
      {"a\r\x1a\n", crlf},
      {"a\x1a\r\n", crlf},
      {"a\rb\n", lf},
      {"\x1a\n", lf},
      {"a\r", std::nullopt},
      {"", std::nullopt},
      {"one line", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    EXPECT_EQ(first_line_end(c.bytes), c.line_end);
  }
  MemoryHost host;
  host.set_line_end(crlf);
  EXPECT_EQ(line_end_to_keep(host, "x\n"), lf);
  EXPECT_EQ(line_end_to_keep(host, "x"), crlf);
}

// Every "\n" of a write and every write_line's end become the line end; a
// carriage return of the text stays. With CR LF ends a line read back is the
// line written, even one that ends in a carriage return of its own.
TEST(Text, CheckedWriterEndsEveryLineAsAsked) {
  struct Case {
    LineEnd line_end;
    const char* expected;
    const char* tail_read_back;
  };
  const Case cases[] = {
      {LineEnd::LINE_END_LF, "a\rb\n\nmid\nend\\\ntail\r\nlast", "tail"},
      {LineEnd::LINE_END_CRLF, "a\rb\r\n\r\nmid\r\nend\\\r\ntail\r\r\nlast", "tail\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    MemoryHost host;
    std::unique_ptr<HostFile> file = host.open_write("F");
    ASSERT_NE(file, nullptr);
    CheckedWriter out(host, *file, "F", c.line_end);
    out.write_line("a\rb");
    out.write("\nmid\nend\\\n");
    out.write_line("tail\r");
    out.write("last");
    out.close();
    EXPECT_EQ(host.file("F"), c.expected);
    EXPECT_EQ(split_lines(c.expected),
              (std::vector<std::string>{"a\rb", "", "mid", "end\\", c.tail_read_back, "last"}));
  }
}

} // namespace
} // namespace vesk
