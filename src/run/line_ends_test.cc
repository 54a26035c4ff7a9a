// The line ends of what a run writes, on a memory host that stands in for a
// host whose own line end is CR LF: a file with a line end to go by keeps it
// (an LF makefile stays LF there), and only what has none, the default
// makefile or a makefile of one unterminated line, takes the host's. The
// POSIX binary shows the rest end to end.
#include "host/memory_host.h"
#include "run/run.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vesk {
namespace {

// "lf" or "crlf" when every line of the bytes ends so (a last line without a
// line end aside), "mixed" else.
std::string line_ends_of(const std::string& bytes) {
  bool lf = false;
  bool crlf = false;
  for (std::size_t end = bytes.find('\n'); end != std::string::npos;
       end = bytes.find('\n', end + 1)) {
    (end > 0 && bytes[end - 1] == '\r' ? crlf : lf) = true;
  }
  return lf && crlf ? "mixed" : crlf ? "crlf" : "lf";
}

TEST(LineEnds, OnlyAFileWithNothingToGoByTakesTheHostsLineEnd) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> files;
    std::vector<std::string> arguments;
    // Each file the run writes, with the line ends it must have.
    std::vector<std::pair<const char*, const char*>> written;
  };
  const Case cases[] = {
      {"LF makefile",
       {{"Makefile", "SRCS = x.c\n###\r\n"}},
       {"vesk"},
       {{"Makefile", "lf"}, {"Makefile.bak", "lf"}}},
      {"one unterminated line",
       {{"Makefile", "SRCS = x.c"}},
       {"vesk"},
       {{"Makefile", "crlf"}, {"Makefile.bak", "crlf"}}},
      {"default makefile", {}, {"vesk", "-L"}, {{"Makefile", "crlf"}, {"respfile", "crlf"}}},
      {"LF template, response file without line end",
       {{"Makefile.pp", "PROGRAM = p.exe\n"}, {"respfile", "old"}},
       {"vesk", "-L"},
       {{"Makefile", "lf"}, {"respfile", "crlf"}, {"respfile.bak", "crlf"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryHost host;
    host.set_line_end(LineEnd::LINE_END_CRLF);
    host.add_file("x.c", "int x;\n");
    for (const auto& [path, bytes] : c.files) {
      host.add_file(path, bytes);
    }
    EXPECT_EQ(run_vesk(host, c.arguments), 0);
    for (const auto& [path, line_ends] : c.written) {
      SCOPED_TRACE(path);
      ASSERT_TRUE(host.has_file(path));
      EXPECT_EQ(line_ends_of(*host.file(path)), line_ends);
    }
  }
}

// --check compares the bytes a run would write, so on such a host it finds an
// LF makefile up to date and shows a new default makefile with CR LF lines.
TEST(LineEnds, CheckComparesTheLineEndsARunWrites) {
  MemoryHost host;
  host.set_line_end(LineEnd::LINE_END_CRLF);
  host.add_file("Makefile", "SRCS = \nOBJS = \n###\n");
  EXPECT_EQ(run_vesk(host, {"vesk", "--check"}), 0);
  EXPECT_EQ(host.out(), "");

  MemoryHost fresh;
  fresh.set_line_end(LineEnd::LINE_END_CRLF);
  EXPECT_EQ(run_vesk(fresh, {"vesk", "--check"}), 1);
  EXPECT_NE(fresh.out().find("\n+DEST          = .\r\n"), std::string::npos) << fresh.out();
  EXPECT_FALSE(fresh.has_file("Makefile"));
}

} // namespace
} // namespace vesk
