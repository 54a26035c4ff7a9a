// The classic rules' line handling: the symbol table searched by prefix,
// comments, and conditionals with "#if" read as "#ifdef".
#include "scan/classic_c/classic_c.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vesk {
namespace {

TEST(Symbols, DefinitionTakesOverTheFirstEntryWithItsPrefix) {
  PpSymbols symbols;
  pp_define_line(symbols, "#define ABC 1");
  // Entry 0 held ABC; AB is a prefix of it, so this line renames that entry rather than adding
  // one, and ABC is no longer found.
  pp_define_line(symbols, "  #define AB");
  EXPECT_EQ(find_pp_symbol(symbols, "ABC"), -1);
  EXPECT_EQ(find_pp_symbol(symbols, "AB rest"), 0);
  pp_define_line(symbols, "#defineX");
  pp_define_line(symbols, "#define MAX(a,b) x");
  pp_define_line(symbols, "#define NAME=1");
  EXPECT_EQ(find_pp_symbol(symbols, "X"), 1);
  EXPECT_EQ(find_pp_symbol(symbols, "MAX(a,b)"), 2);
  EXPECT_EQ(find_pp_symbol(symbols, "NAME"), 3);
  // This form leaves X defined at 1; the "#undefine" below removes it, yet names still counts four
  // entries, so the ids of the others don't shift.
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
  // Drops what was defined after keep_current_symbols, so LOCAL goes and KEPT stays at 0.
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
  // Level 0 must exist and be on, since pp_conditional reads the back of the stack unchecked.
  std::vector<char> stack{1};
  std::vector<bool> alive;
  for (std::string line : lines) {
    pp_conditional(line, stack, symbols);
    // A switched-off line is cut to its leading blanks, so this test of emptiness needs lines
    // without indentation.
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
  // "0" is looked up as a symbol and not found, pushing 0; the inner #ifdef pushes 1, so y
  // survives although the outer level is off.
  EXPECT_EQ(surviving({"#if 0", "x", "#ifdef A", "y", "#endif", "z", "#endif"}, symbols),
            (Alive{false, false, true, true, false, false, true}));
  EXPECT_EQ(surviving({"#if defined(A)", "x", "#endif"}, symbols), (Alive{false, false, true}));
  EXPECT_EQ(surviving({"#ifndef A", "x", "#elif A", "y", "#endif"}, symbols),
            (Alive{false, false, true, true, true}));
  // The last level is never popped, so surplus #endif lines leave x on.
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
  // Index 40 is the include, below forty levels that are off.
  EXPECT_FALSE(alive[40]);
  EXPECT_TRUE(alive.back());
}

} // namespace
} // namespace vesk
