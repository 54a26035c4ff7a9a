#include "macros/macros.h"

#include <gtest/gtest.h>

#include "host/memory_host.h"
#include "host/abort.h"

namespace vesk {
namespace {

TEST(MacroTables, RedefinitionKeepsTheFirstPlace) {
  std::vector<MacroEntry> table;
  define_macro(table, "A=1");
  define_macro(table, "B=2");
  define_macro(table, "A = 3");
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0].name, "A");
  EXPECT_EQ(table[0].value, "3");
  EXPECT_EQ(find_macro(table, "B=x"), 1);
  EXPECT_EQ(find_macro(table, "C"), -1);
}

TEST(MacroTables, ValueKeepsTrailingBlanksAndBackslash) {
  std::vector<MacroEntry> table;
  define_macro(table, "SRCS = a.c \\");
  define_macro(table, "DEST=");
  define_macro(table, "  INDENTED = x");
  EXPECT_EQ(table[0].value, "a.c \\");
  EXPECT_EQ(table[1].value, "");
  EXPECT_EQ(find_macro(table, "DEST"), 1);
  EXPECT_EQ(table[2].name, "INDENTED");
}

TEST(MacroTables, NamesEndAtBlankOrEquals) {
  EXPECT_TRUE(macro_names_equal("CFLAGS", "CFLAGS  = -O"));
  EXPECT_TRUE(macro_names_equal(" CFLAGS=-O", "CFLAGS\t"));
  EXPECT_FALSE(macro_names_equal("CFLAG", "CFLAGS"));
  EXPECT_FALSE(macro_names_equal("cflags", "CFLAGS"));
}

TEST(MacroTables, DefinitionNeedsEqualsBeforeAnyColon) {
  struct Case {
    const char* line;
    bool definition;
  };
  const Case cases[] = {{"CFLAGS = -O", true}, {"X=a:b", true},      {"=x", true},
                        {"  A = 1", true},     {"\tA = 1", false},   {":A=1", false},
                        {"A:=1", false},       {"x.obj : x.c", false}, {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(is_macro_definition(c.line), c.definition);
  }
}

class Expansion : public ::testing::Test {
 protected:
  std::string expand(std::string_view text) { return expand_macros(host_, macros_, text); }
  MemoryHost host_;
  MacroTables macros_;
};

TEST_F(Expansion, OverrideThenMakefileThenEnvironment) {
  EXPECT_EQ(expand("x$(INC)/a.h"), "x/a.h");
  host_.set_env("INC", "/env");
  EXPECT_EQ(expand("x$(INC)/a.h"), "x/env/a.h");
  define_makefile_macro(macros_, "INC=/mk");
  EXPECT_EQ(expand("x$(INC)/a.h"), "x/mk/a.h");
  define_override_macro(macros_, "INC=/usr/inc");
  EXPECT_EQ(expand("x$(INC)/a.h"), "x/usr/inc/a.h");
  EXPECT_EQ(expand("$( INC )"), "/usr/inc");
}

TEST_F(Expansion, RescansValuesButNotTheirFirstReference) {
  define_makefile_macro(macros_, "A=p$(B)q");
  define_makefile_macro(macros_, "B=r");
  define_makefile_macro(macros_, "CFLAGS=$(CFLAGS) -O");
  define_makefile_macro(macros_, "E=");
  EXPECT_EQ(expand("$(A)"), "prq");
  EXPECT_EQ(expand("$(CFLAGS)"), "$(CFLAGS) -O");
  EXPECT_EQ(expand("$(E)$(B)"), "r");
  EXPECT_EQ(expand(""), "");
}

TEST_F(Expansion, UnterminatedReferenceEndsTheRun) {
  EXPECT_THROW(expand("abc$(X"), RunAborted);
  EXPECT_EQ(host_.out(), "vesk: Not found term-parenthesis. '$(X'\n");
}

TEST_F(Expansion, SelfReferenceStopsWithAMessage) {
  define_makefile_macro(macros_, "D=x$(D)");
  EXPECT_THROW(expand("$(D)"), RunAborted);
  EXPECT_EQ(host_.out(), "vesk: macro expansion does not end. '$(D)'\n");
}

TEST_F(Expansion, DoublingChainStopsAtTheSizeBound) {
  define_makefile_macro(macros_, "A0=x");
  for (int level = 1; level <= 30; ++level) {
    // Built with appends: GCC 12 warns falsely about "A" + std::string here.
    std::string previous = "$(A";
    previous += std::to_string(level - 1);
    previous += ")";
    std::string definition = "A";
    definition += std::to_string(level);
    definition += "=.";
    definition += previous;
    definition += previous;
    define_makefile_macro(macros_, definition);
  }
  EXPECT_THROW(expand("$(A30)"), RunAborted);
  EXPECT_NE(host_.out().find("vesk: macro expansion does not end."), std::string::npos);
}

TEST_F(Expansion, FileAccessExpandsNames) {
  host_.add_file("inc/defs.h", "x");
  host_.add_directory("dir");
  define_makefile_macro(macros_, "INC=inc");
  ExpandedFiles files(host_, macros_);
  EXPECT_TRUE(files.file_exists("$(INC)\\DEFS.H"));
  EXPECT_FALSE(files.file_exists("dir"));
  EXPECT_FALSE(files.file_exists("$(NONE)"));
  EXPECT_EQ(files.open_read("$(NONE)"), nullptr);
}

}  // namespace
}  // namespace vesk
