// The include directory lists, DEPMODE values, joined paths and the packed
// header lists of the sources.
#include "host/memory_host.h"
#include "macros/macros.h"
#include "scan/lookups.h"
#include "scan/scan.h"

#include <climits>
#include <gtest/gtest.h>
#include <vector>

namespace vesk {
namespace {

TEST(IncludeDirs, FlagsGiveDirectoriesAndSymbols) {
  IncludeDirs dirs;
  PpSymbols symbols;
  // Either flag character and either case of the letter is taken, and one value splits at
  // semicolons. A directory must be attached to its flag: "-I inc" gives an empty entry and the
  // loose "inc" is dropped. "/I" counts inside a word too, so -Fo/Iobj gives "obj", while a bare
  // -D adds no symbol.
  parse_cflags(dirs, symbols, "-AL -Iinc;..\\common -DDEBUG /i$(SRC)\\h -I inc -Fo/Iobj -D");
  EXPECT_EQ(dirs.cflags_dirs, (DirList{"inc", "..\\common", "$(SRC)\\h", "", "obj"}));
  EXPECT_EQ(symbols.names, std::vector<std::string>{"DEBUG"});
  // A second call adds to the lists. The symbol runs to the end of its word, so the -I inside it
  // belongs to the name.
  parse_cflags(dirs, symbols, "-DX-Iy");
  EXPECT_EQ(symbols.names, (std::vector<std::string>{"DEBUG", "X-Iy"}));
  parse_asflags(dirs, "-Imac /DX");
  EXPECT_EQ(dirs.asflags_dirs, DirList{"mac"});
  // Of the three spellings, only the upper-case /I gives a Fortran directory.
  parse_fflags(dirs, "/Ifor -Iother /iinc");
  EXPECT_EQ(dirs.fortran_dirs, DirList{"for"});
}

TEST(IncludeDirs, CompilerFlagsSplitAsACommandLine) {
  struct Case {
    const char* value;
    std::vector<std::string> words;
  };
  // A backslash escapes only a quote here: before a blank it stays and the word ends, and a
  // doubled one stays doubled. Either kind of quote keeps blanks and the other kind of quote as
  // text, and may open in the middle of a word. Empty quotes make an empty word, and an unclosed
  // quote runs to the end of the value.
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

TEST(IncludeDirs, CompilerFlagsFillTheGccDirectoryLists) {
  IncludeDirs dirs;
  PpSymbols symbols;
  // Only -I and -i= fill cflags_dirs, and -I splits at semicolons, whereas -isystem keeps "a;b" as
  // one directory. The long flags take their directory attached or as the next word; the last
  // -isystem has neither and adds nothing.
  parse_compiler_cflags(dirs, symbols,
                        "-isystem a;b -iquoteq -idirafter c -Ii;j -i=w -isystemd -isystem");
  EXPECT_EQ(dirs.isystem_dirs, (DirList{"a;b", "d"}));
  EXPECT_EQ(dirs.quote_dirs, DirList{"q"});
  EXPECT_EQ(dirs.after_dirs, DirList{"c"});
  EXPECT_EQ(dirs.cflags_dirs, (DirList{"i", "j", "w"}));
}

TEST(IncludeDirs, EnvironmentListsKeepEmptyEntries) {
  MemoryHost host;
  // Each semicolon separates two entries, so three of them make four, the last one empty.
  host.set_env("INCLUDE", "a;;b;");
  // A variable set to an empty value still gives one empty entry, unlike a list that no variable
  // fills, such as cobol_dirs here.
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
  // The value is cut at the first # and then trimmed, so " # compiler" leaves an empty word and
  // means classic, just as an absent value does. What remains must match as a whole: "compilers"
  // and "compiler x" give no mode.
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
  // Each ".." cancels the component before it, but not another ".." or a macro, whose text is not
  // known here: "$(INC)\sub" with "../../x.h" loses only sub and keeps one "..". At the root a
  // ".." is dropped. A name that is rooted or has a drive ignores the directory. Separators
  // already in the directory stay, while the joined parts get backslashes, hence "/usr\x.h".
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
  // The cut is at the last separator of either kind.
  EXPECT_EQ(directory_of("inc\\sub/x.h"), "inc\\sub");
  EXPECT_EQ(directory_of("x.h"), "");
}

TEST(HeaderIdArena, ListsKeepTheirIdsWhateverTheOrderOfTheirAdds) {
  // Ids on both sides of the narrow limit, lists filled one after the other,
  // lists added to in turn (each made wide in the middle), and one long
  // enough to outgrow a block.
  const std::vector<int> edges{0, 1, 255, 256, 65535, 65536, 2097152, INT_MAX};
  struct Case {
    const char* what;
    std::vector<std::pair<std::size_t, int>> adds; // list, id
  };
  std::vector<Case> cases{{"in turn", {}}, {"one after the other", {}}, {"long", {}}};
  // Rounds 0 and 2 alternate between lists 0 and 2, and round 1 adds each id to list 1 twice
  // running. Each list ends with 16 ids; lists 0 and 2 drop from INT_MAX back to 0 halfway, so a
  // small id follows a wide one.
  for (std::size_t round = 0; round < 3; ++round) {
    for (int id : edges) {
      cases[0].adds.emplace_back(round, id);
      cases[0].adds.emplace_back(2 - round, id);
    }
  }
  for (std::size_t list = 0; list < 3; ++list) {
    for (int id : edges) {
      cases[1].adds.emplace_back(list, id);
    }
  }
  // The 41 multiples of 997 go to list 1 and interrupt the long list 0. The ids pass 65535 at 1772
  // * 37 = 65564. List 2 gets none, the one case of a list never added to.
  for (int id = 0; id < 40000; ++id) {
    cases[2].adds.emplace_back(id % 997 == 0 ? 1 : 0, id * 37);
  }
  for (const Case& test : cases) {
    HeaderIdArena arena;
    std::vector<HeaderIdList> lists(3);
    std::vector<std::vector<int>> expected(3);
    for (auto [list, id] : test.adds) {
      arena.add(lists[list], id);
      expected[list].push_back(id);
    }
    for (std::size_t list = 0; list < 3; ++list) {
      std::vector<int> ids(lists[list].begin(), lists[list].end());
      EXPECT_EQ(ids, expected[list]) << test.what << ", list " << list;
      EXPECT_EQ(lists[list].empty(), expected[list].empty()) << test.what;
    }
  }
}

} // namespace
} // namespace vesk
