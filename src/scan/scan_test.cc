// The line handling of the scanners: the classic symbol table and
// conditionals, include directory lists, DEPMODE values and joined paths.
#include "host/memory_host.h"
#include "macros/macros.h"
#include "scan/lookups.h"
#include "scan/scan.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(Symbols, DefinitionTakesOverTheFirstEntryWithItsPrefix) {
  PpSymbols symbols;
  pp_define_line(symbols, "#define ABC 1");
  pp_define_line(symbols, "  #define AB");
  EXPECT_EQ(find_pp_symbol(symbols, "ABC"), -1);
  EXPECT_EQ(find_pp_symbol(symbols, "AB rest"), 0);
  pp_define_line(symbols, "#defineX");
  pp_define_line(symbols, "#define MAX(a,b) x");
  pp_define_line(symbols, "#define NAME=1");
  EXPECT_EQ(find_pp_symbol(symbols, "X"), 1);
  EXPECT_EQ(find_pp_symbol(symbols, "MAX(a,b)"), 2);
  EXPECT_EQ(find_pp_symbol(symbols, "NAME"), 3);
  pp_define_line(symbols, "#undef X");
  EXPECT_EQ(find_pp_symbol(symbols, "X"), 1);
  pp_define_line(symbols, "#undefine X");
  EXPECT_EQ(find_pp_symbol(symbols, "X"), -1);
  EXPECT_EQ(symbols.names.size(), 4u);
}

TEST(Symbols, ReleaseKeepsOnlyTheKeptEntries) {
  PpSymbols symbols;
  pp_define_line(symbols, "#define KEPT");
  keep_current_symbols(symbols);
  pp_define_line(symbols, "#define LOCAL");
  release_source_symbols(symbols);
  EXPECT_EQ(find_pp_symbol(symbols, "LOCAL"), -1);
  EXPECT_EQ(find_pp_symbol(symbols, "KEPT"), 0);
}

TEST(CScanner, CommentsSpanLinesAndDoNotNest) {
  bool in_comment = false;
  std::string out;
  strip_comments(out, "a /* b", in_comment);
  EXPECT_EQ(out, "a ");
  EXPECT_TRUE(in_comment);
  strip_comments(out, "/* c */ d */ e", in_comment);
  EXPECT_EQ(out, " d  e");
  EXPECT_FALSE(in_comment);
  strip_comments(out, "x // y", in_comment);
  EXPECT_EQ(out, "x // y");
}

// Runs lines through the conditional model; returns which survive unblanked.
std::vector<bool> surviving(const std::vector<std::string>& lines, const PpSymbols& symbols) {
  std::vector<char> stack{1};
  std::vector<bool> alive;
  for (std::string line : lines) {
    pp_conditional(line, stack, symbols);
    alive.push_back(!line.empty());
  }
  return alive;
}

TEST(CScanner, InnermostConditionalDecides) {
  PpSymbols symbols;
  pp_define_line(symbols, "#define A");
  using Alive = std::vector<bool>;
  EXPECT_EQ(surviving({"#ifdef A", "x", "#elif B", "y", "#else", "z", "#endif", "w"}, symbols),
            (Alive{true, true, true, true, false, false, true, true}));
  EXPECT_EQ(surviving({"#if 0", "x", "#ifdef A", "y", "#endif", "z", "#endif"}, symbols),
            (Alive{false, false, true, true, false, false, true}));
  EXPECT_EQ(surviving({"#if defined(A)", "x", "#endif"}, symbols), (Alive{false, false, true}));
  EXPECT_EQ(surviving({"#ifndef A", "x", "#elif A", "y", "#endif"}, symbols),
            (Alive{false, false, true, true, true}));
  EXPECT_EQ(surviving({"#endif", "#endif", "x"}, symbols), (Alive{true, true, true}));
}

TEST(CScanner, DeepNestingHasNoLimit) {
  PpSymbols symbols;
  std::vector<std::string> lines;
  for (int level = 0; level < 40; ++level) {
    lines.push_back("#ifdef NOPE");
  }
  lines.push_back("#include \"x.h\"");
  for (int level = 0; level < 40; ++level) {
    lines.push_back("#endif");
  }
  lines.push_back("y");
  std::vector<bool> alive = surviving(lines, symbols);
  EXPECT_FALSE(alive[40]);
  EXPECT_TRUE(alive.back());
}

TEST(IncludeDirs, FlagsGiveDirectoriesAndSymbols) {
  IncludeDirs dirs;
  PpSymbols symbols;
  parse_cflags(dirs, symbols, "-AL -Iinc;..\\common -DDEBUG /i$(SRC)\\h -I inc -Fo/Iobj -D");
  EXPECT_EQ(dirs.cflags_dirs, (DirList{"inc", "..\\common", "$(SRC)\\h", "", "obj"}));
  EXPECT_EQ(find_pp_symbol(symbols, "DEBUG"), 0);
  EXPECT_EQ(symbols.names.size(), 1u);
  parse_cflags(dirs, symbols, "-DX-Iy");
  EXPECT_EQ(find_pp_symbol(symbols, "X-Iy"), 1);
  parse_asflags(dirs, "-Imac /DX");
  EXPECT_EQ(dirs.asflags_dirs, DirList{"mac"});
  parse_fflags(dirs, "/Ifor -Iother /iinc");
  EXPECT_EQ(dirs.fortran_dirs, DirList{"for"});
}

TEST(IncludeDirs, CompilerFlagsSplitAsACommandLine) {
  struct Case {
    const char* value;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"  -a\t-b  ", {"-a", "-b"}},
      {"-DCONF=\\\"c.h\\\"", {"-DCONF=\"c.h\""}},
      {"\"-DSUM=1 + 1\" x", {"-DSUM=1 + 1", "x"}},
      {"'-DQ=\"q.h\"' -D'A B'C", {"-DQ=\"q.h\"", "-DA BC"}},
      {"\"it's\" 'say \"hi\"'", {"it's", "say \"hi\""}},
      {"-I..\\hdr\\ \\\\srv", {"-I..\\hdr\\", "\\\\srv"}},
      {"\"\" ''", {"", ""}},
      {"\"-DOPEN=1 2", {"-DOPEN=1 2"}},
      {"-Da\\'b", {"-Da'b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(split_command_words(c.value), c.words);
  }
}

TEST(IncludeDirs, EnvironmentListsKeepEmptyEntries) {
  MemoryHost host;
  host.set_env("INCLUDE", "a;;b;");
  host.set_env("3LF_INC", "");
  IncludeDirs dirs;
  load_include_env(dirs, host);
  EXPECT_EQ(dirs.c_system_dirs, (DirList{"a", "", "b", ""}));
  EXPECT_EQ(dirs.fortran_dirs, dirs.c_system_dirs);
  EXPECT_EQ(dirs.f77_dirs, DirList{""});
  EXPECT_TRUE(dirs.cobol_dirs.empty());
}

} // namespace
} // namespace vesk

namespace vesk {
namespace {

TEST(Rules, DepmodeNamesClassicCompilerOrGccInAnyCaseBeforeAComment) {
  struct Case {
    std::optional<std::string_view> value;
    std::optional<DepMode> mode;
  };
  const Case cases[] = {
      {std::nullopt, DepMode::kClassic},
      {"", DepMode::kClassic},
      {" \t", DepMode::kClassic},
      {"classic", DepMode::kClassic},
      {" Compiler ", DepMode::kCompiler},
      {"COMPILER", DepMode::kCompiler},
      {"compilers", std::nullopt},
      {" GCC", DepMode::kGcc},
      {"compiler x", std::nullopt},
      {"compiler # comment", DepMode::kCompiler},
      {"gcc#", DepMode::kGcc},
      {" # compiler", DepMode::kClassic},
      {"gc # c", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? std::string(*c.value) : "(absent)");
    EXPECT_EQ(parse_depmode(c.value), c.mode);
  }
}

TEST(Paths, NamesJoinToTheirDirectoryByComponents) {
  struct Case {
    const char* directory;
    const char* name;
    const char* joined;
  };
  const Case cases[] = {
      {"", "defs.h", "defs.h"},
      {"", "./defs.h", "defs.h"},
      {"inc", "defs.h", "inc\\defs.h"},
      {"inc", "..\\defs.h", "defs.h"},
      {"inc\\sub", "../x/./y.h", "inc\\x\\y.h"},
      {"", "../common/x.h", "..\\common\\x.h"},
      {"..\\a", "../../b.h", "..\\..\\b.h"},
      {"inc", "sub//x.h", "inc\\sub\\x.h"},
      {"/usr/inc", "../x.h", "/usr\\x.h"},
      {"/", "../x.h", "/x.h"},
      {"c:\\inc", "x.h", "c:\\inc\\x.h"},
      {"inc", "\\abs\\x.h", "\\abs\\x.h"},
      {"inc", "c:x.h", "c:x.h"},
      {"$(INC)", "../x.h", "$(INC)\\..\\x.h"},
      {"$(INC)\\sub", "../../x.h", "$(INC)\\..\\x.h"},
      {"\\$(INC)", "../x.h", "\\$(INC)\\..\\x.h"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.directory) + " + " + c.name);
    EXPECT_EQ(join_lexically(c.directory, c.name), c.joined);
  }
  EXPECT_EQ(directory_of("inc\\sub/x.h"), "inc\\sub");
  EXPECT_EQ(directory_of("x.h"), "");
}

} // namespace
} // namespace vesk
