// The macro tables and their index, the expansion of references with its
// bounds, and the file access by expanded names.
#include "host/abort.h"
#include "host/memory_host.h"
#include "macros/macros.h"
#include "text/text.h"

#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace vesk {
namespace {

TEST(MacroTables, RedefinitionKeepsTheFirstPlace) {
  MacroTable table;
  define_macro(table, "A=1");
  define_macro(table, "B=2");
  define_macro(table, "A = 3");
  // An assertion that ends the test, as the lines below index the entries.
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0].name, "A");
  EXPECT_EQ(table[0].value, "3");
  // The lookup text is itself a definition; only its name B counts, and the value x is not stored.
  EXPECT_EQ(find_macro(table, "B=x"), 1);
  EXPECT_EQ(find_macro(table, "C"), -1);
}

// Only blanks before the value are dropped. The closing backslash of a continued line stays in the
// value, and "DEST=" makes an entry with an empty value, which a lookup still finds.
TEST(MacroTables, ValueKeepsTrailingBlanksAndBackslash) {
  MacroTable table;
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
  // A name that is a prefix of the other does not match, as only one of the two ends at that
  // position.
  EXPECT_FALSE(macro_names_equal("CFLAG", "CFLAGS"));
  EXPECT_FALSE(macro_names_equal("cflags", "CFLAGS"));
}

// Each case defines in order, then checks the entries (name and value, in
// table order) and the index that each lookup finds.
TEST(MacroTables, IndexKeepsOrderReplacementAndExactNames) {
  struct Lookup {
    std::string_view text;
    int index;
  };
  struct Case {
    const char* title;
    std::vector<std::string_view> definitions;
    std::vector<std::pair<std::string, std::string>> entries;
    std::vector<Lookup> lookups;
  };
  using namespace std::string_view_literals;
  // Some lookups show where a name ends: "A\r" finds A because a carriage return is white space,
  // while "SRCS:" finds nothing because a colon belongs to the name. The sv suffix on "\0" keeps
  // the zero byte as a name of one character; as a plain literal it would be the empty name, which
  // has an entry.
  const Case cases[] = {
      {"a redefinition replaces the value in the first place",
       {"A=1", "B=2", "A = 3", "B=", "C=4"},
       {{"A", "3"}, {"B", ""}, {"C", "4"}},
       {{"A", 0}, {"B", 1}, {"C", 2}, {"D", -1}}},
      {"indented and spaced definitions are one name",
       {"  A = 1", "\tA\t=2", "A=3 \\"},
       {{"A", "3 \\"}},
       {{"A", 0}, {" A", 0}, {"A = anything", 0}, {"A\r", 0}, {"A\v=x", 0}}},
      {"a lookup takes the name a line begins with",
       {"SRCS = a.c \\", "OBJS=a.obj"},
       {{"SRCS", "a.c \\"}, {"OBJS", "a.obj"}},
       {{"SRCS = b.c", 0}, {"  OBJS\t= x", 1}, {"SRCS: a.c", -1}, {"SRCS:", -1}, {"", -1}}},
      {"case and prefixes make other names",
       {"AB=1", "A=2", "ABC=3", "ab=4"},
       {{"AB", "1"}, {"A", "2"}, {"ABC", "3"}, {"ab", "4"}},
       {{"AB", 0}, {"A", 1}, {"ABC", 2}, {"ab", 3}, {"Ab", -1}, {"ABCD", -1}, {"A B", 1}}},
      {"any other byte belongs to the name",
       {"A:B=1", "$(X)=2", "\xe4=3", "A-B=4", "A.B = 5"},
       {{"A:B", "1"}, {"$(X)", "2"}, {"\xe4", "3"}, {"A-B", "4"}, {"A.B", "5"}},
       {{"A:B", 0}, {"$(X)", 1}, {"\xe4", 2}, {"A", -1}, {"A.B", 4}, {"A_B", -1}}},
      {"the empty name is a name",
       {"=x", "  = y", "E=1"},
       {{"", "y"}, {"E", "1"}},
       {{"", 0}, {"   ", 0}, {"=z", 0}, {"E", 1}, {"\0"sv, -1}}},
      {"a definition without '=' has an empty value",
       {"A=1", "A", "B"},
       {{"A", ""}, {"B", ""}},
       {{"A", 0}, {"B", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    MacroTable table;
    for (std::string_view definition : c.definitions) {
      define_macro(table, definition);
    }
    std::vector<std::pair<std::string, std::string>> entries;
    for (const MacroEntry& entry : table) {
      entries.emplace_back(entry.name, entry.value);
    }
    EXPECT_EQ(entries, c.entries);
    for (const Lookup& lookup : c.lookups) {
      SCOPED_TRACE(std::string(lookup.text));
      EXPECT_EQ(find_macro(table, lookup.text), lookup.index);
    }
  }
}

// The index against the plain search of every entry by macro_names_equal, on
// random texts of few letters, blanks and '=', over many growths of the index.
TEST(MacroTables, IndexFindsWhatASearchOfEveryEntryFinds) {
  // A fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937 random(7);
  const std::string_view pieces[] = {"A", "B", "a", "AB", " ", "\t", "=", "=x", ":", "\\"};
  auto random_text = [&] {
    std::string text;
    // Between 0 and 6 pieces; no pieces give the empty text, and with it the empty name.
    for (int length = static_cast<int>(random() % 7); length > 0; --length) {
      text += pieces[random() % std::size(pieces)];
    }
    return text;
  };
  // This depends on macro_names_equal alone, not on hashes or slots, so a mistake in the index
  // cannot hide in both results.
  auto plain_find = [](const std::vector<MacroEntry>& entries, std::string_view text) {
    for (std::size_t index = 0; index < entries.size(); ++index) {
      if (macro_names_equal(entries[index].name, text)) {
        return static_cast<int>(index);
      }
    }
    return -1;
  };
  MacroTable table;
  std::vector<MacroEntry> expected;
  for (int step = 0; step < 20000; ++step) {
    std::string text = random_text();
    int index = plain_find(expected, text);
    // Looked up before the definition, so the answer is the old place or -1. The test ends at the
    // first difference, as later steps build on this one.
    ASSERT_EQ(find_macro(table, text), index) << '"' << text << '"';
    // Every third text is only looked up, so names that were never defined keep coming up as the
    // table fills.
    if (step % 3 == 0) {
      continue;
    }
    define_macro(table, text);
    // A new name goes to the end; a known one keeps its index, and below only its value is
    // replaced, as the table must do.
    if (index < 0) {
      expected.push_back(MacroEntry{false, std::string(macro_name(text)), {}});
      index = static_cast<int>(expected.size()) - 1;
    }
    std::size_t equals = text.find('=');
    expected[static_cast<std::size_t>(index)].value =
        equals == std::string::npos ? "" : std::string(skip_blanks(text.substr(equals + 1)));
  }
  // Equal sizes make every index below valid in both lists.
  ASSERT_EQ(table.size(), expected.size());
  for (std::size_t index = 0; index < expected.size(); ++index) {
    EXPECT_EQ(table[index].name, expected[index].name);
    EXPECT_EQ(table[index].value, expected[index].value);
  }
}

TEST(MacroTables, DefinitionNeedsEqualsBeforeAnyColon) {
  struct Case {
    const char* line;
    bool definition;
  };
  // The order of the two characters decides: "X=a:b" is a definition, "A:=1" is not. Leading
  // spaces are allowed, but a leading tab is not.
  const Case cases[] = {{"CFLAGS = -O", true}, {"X=a:b", true},        {"=x", true},
                        {"  A = 1", true},     {"\tA = 1", false},     {":A=1", false},
                        {"A:=1", false},       {"x.obj : x.c", false}, {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(is_macro_definition(c.line), c.definition);
  }
}

// Each TEST_F gets a new fixture, so the host and both tables start empty; within one test,
// definitions and output add up.
class Expansion : public ::testing::Test {
 protected:
  std::string expand(std::string_view text) { return expand_macros(host_, macros_, text); }
  MemoryHost host_;
  MacroTables macros_;
};

// Each step adds a source that ranks above those already set and leaves them in place, so the
// result shows which one wins. At first none has INC, and the reference becomes empty.
TEST_F(Expansion, OverrideThenMakefileThenEnvironment) {
  EXPECT_EQ(expand("x$(INC)/a.h"), "x/a.h");
  host_.set_env("INC", "/env");
  EXPECT_EQ(expand("x$(INC)/a.h"), "x/env/a.h");
  define_makefile_macro(macros_, "INC=/mk");
  EXPECT_EQ(expand("x$(INC)/a.h"), "x/mk/a.h");
  define_override_macro(macros_, "INC=/usr/inc");
  EXPECT_EQ(expand("x$(INC)/a.h"), "x/usr/inc/a.h");
  // Blanks around the name are skipped by the table lookup.
  EXPECT_EQ(expand("$( INC )"), "/usr/inc");
}

TEST_F(Expansion, RescansValuesButNotTheirFirstReference) {
  define_makefile_macro(macros_, "A=p$(B)q");
  define_makefile_macro(macros_, "B=r");
  define_makefile_macro(macros_, "CFLAGS=$(CFLAGS) -O");
  define_makefile_macro(macros_, "E=");
  // From "p$(B)q" the p goes to the result and the scan goes on at "$(B)q", which gives r and then
  // q.
  EXPECT_EQ(expand("$(A)"), "prq");
  // The value's first character, '$', goes straight to the result. What is left to read is
  // "(CFLAGS) -O", which holds no "$(" any more.
  EXPECT_EQ(expand("$(CFLAGS)"), "$(CFLAGS) -O");
  // An empty value has no first character to pass over, so the scan goes on right at "$(B)".
  EXPECT_EQ(expand("$(E)$(B)"), "r");
  EXPECT_EQ(expand(""), "");
}

TEST_F(Expansion, UnterminatedReferenceEndsTheRun) {
  EXPECT_THROW(expand("abc$(X"), RunAborted);
  // The message shows the text from the open reference on; "abc" has already gone to the result.
  EXPECT_EQ(host_.out(), "vesk: Not found term-parenthesis. '$(X'\n");
}

TEST_F(Expansion, SelfReferenceStopsWithAMessage) {
  // Each replacement adds one x and brings the same reference back, so the text grows by a single
  // character at a time. The count of replacements stops it, long before the size could.
  define_makefile_macro(macros_, "D=x$(D)");
  EXPECT_THROW(expand("$(D)"), RunAborted);
  EXPECT_EQ(host_.out(), "vesk: macro expansion does not end. '$(D)'\n");
}

TEST_F(Expansion, DoublingChainStopsAtTheSizeBound) {
  define_makefile_macro(macros_, "A0=x");
  // Each level is a dot and two references to the level before, so A30 in full would take 2^31 - 1
  // characters. Expansion goes from left to right and each replacement adds one character to the
  // result, so the 10001st replacement ends the run with about 10 KB of text.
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
  // Only the start of the message is checked, as the reference named after it depends on where the
  // expansion stood.
  EXPECT_NE(host_.out().find("vesk: macro expansion does not end."), std::string::npos);
}

// 1024 references to a value of 1 KiB give exactly the bound; one more byte
// anywhere, before the references or after them, passes it.
TEST(ExpansionBound, CountsTheWholeText) {
  MacroTables macros;
  define_makefile_macro(macros, "W=" + std::string(1024, 'w'));
  std::string references;
  for (int count = 0; count < 1024; ++count) {
    references += "$(W)";
  }
  // With the x in front, the extra byte is counted in the result; with the x behind, it is in the
  // text still to read. Either way the last of the 1024 references makes 1048577 and is refused.
  const std::string texts[] = {"x" + references, references + "x"};
  for (const std::string& text : texts) {
    // A new host for each text, as its output would otherwise hold the message of the text before.
    MemoryHost host;
    EXPECT_THROW(expand_macros(host, macros, text), RunAborted);
    EXPECT_EQ(host.out(), "vesk: macro expansion does not end. '$(W)'\n");
  }
  MemoryHost host;
  // Exactly 1048576 characters pass, because only a larger size is refused.
  EXPECT_EQ(expand_macros(host, macros, references), std::string(expansion_size_limit, 'w'));
}

// The expansion as a plain rewrite of the whole text: each reference is
// replaced where it stands, and the search goes on from the replacement's
// second character (its first when the value is empty).
std::string reference_expansion(Host& host, const MacroTables& macros, std::string_view text) {
  std::string result(text);
  std::size_t pos = result.find("$(");
  int replacements = 0;
  while (pos != std::string::npos) {
    std::size_t close = result.find(')', pos + 2);
    if (close == std::string::npos) {
      print_out(host, "vesk: Not found term-parenthesis. '%s'\n", result.substr(pos).c_str());
      abort_run();
    }
    std::size_t reference_length = close + 1 - pos;
    std::string name = result.substr(pos + 2, close - pos - 2);
    // The argument of value_or is worked out even when a table has the name, so the environment is
    // always asked; its answer counts only when both tables lack the name.
    std::string value = macro_setting(macros, name).value_or(host.get_env(name).value_or(""));
    ++replacements;
    // The result here is the whole text, which expand_macros holds in two parts. Both must count
    // alike and test at the same moment, or the messages would differ near a bound.
    if (replacements > expansion_replacement_limit ||
        result.size() - reference_length + value.size() > expansion_size_limit) {
      print_out(host, "vesk: macro expansion does not end. '%s'\n",
                result.substr(pos, reference_length).c_str());
      abort_run();
    }
    result.replace(pos, reference_length, value);
    // The search never goes back before pos. With E empty, "$$(E)(A)" becomes "$(A)" and stays so,
    // because its '$' lies before the place where the search resumes.
    pos = result.find("$(", value.empty() ? pos : pos + 1);
  }
  return result;
}

// What an expansion gave: its text, or the message it ended the run with.
std::string expansion_outcome(std::string (*expand)(Host&, const MacroTables&, std::string_view),
                              MemoryHost& host, const MacroTables& macros, std::string_view text) {
  try {
    return "text: " + expand(host, macros, text);
  } catch (const RunAborted& ended) {
    // The host's whole output is part of the outcome, so each call needs a host that has printed
    // nothing yet.
    return "status " + std::to_string(ended.status) + ": " + host.out();
  }
}

// Random texts and tables built from pieces that make references, broken
// references, references split between a value and the text after it,
// blanks in names and self-references; each expansion must give what the
// plain rewrite gives, text or message.
TEST(ExpansionAgainstReference, RandomTextsAndTables) {
  const std::vector<std::string> pieces = {
      "$(", ")",    "$",    "(",    "A",    "B",     "C",      "AB",       "x",   " ",
      "=",  "$(A)", "$(B)", "$(C)", "$(E)", "$(AB)", "$( A )", "$(A$(B))", "$(AB"};
  // " A" defines plain A in a table, where leading blanks are skipped. The environment is asked
  // for the name as written, so there " A" and "A" are two settings.
  const std::vector<std::string> names = {"A", "B", "C", "AB", "E", " A"};
  std::mt19937 random(20261220);
  auto random_text = [&](std::size_t most) {
    std::string text;
    // The count runs from 0 to most, both included.
    std::size_t count = random() % (most + 1);
    for (std::size_t piece = 0; piece < count; ++piece) {
      text += pieces[random() % pieces.size()];
    }
    return text;
  };
  for (int trial = 0; trial < 3000; ++trial) {
    SCOPED_TRACE(trial);
    MacroTables macros;
    std::vector<std::pair<std::string, std::string>> environment;
    for (const std::string& name : names) {
      // Each name goes to one of the two tables, to the environment or nowhere, with equal chance,
      // so missing names and all three sources are mixed in a trial.
      switch (random() % 4) {
      case 0:
        define_override_macro(macros, name + "=" + random_text(4));
        break;
      case 1:
        define_makefile_macro(macros, name + " = " + random_text(4));
        break;
      case 2:
        // Kept in a list first, because two hosts must get the same settings.
        environment.emplace_back(name, random_text(3));
        break;
      default:
        break;
      }
    }
    std::string text = random_text(8);
    SCOPED_TRACE(text);
    // Each expansion prints to its own host, so neither outcome picks up the other's message. The
    // tables can be shared, as both expansions only read them.
    MemoryHost reference_host;
    MemoryHost host;
    for (const auto& [name, value] : environment) {
      reference_host.set_env(name, value);
      host.set_env(name, value);
    }
    EXPECT_EQ(expansion_outcome(expand_macros, host, macros, text),
              expansion_outcome(reference_expansion, reference_host, macros, text));
  }
}

TEST_F(Expansion, FileAccessExpandsNames) {
  host_.add_file("inc/defs.h", "x");
  host_.add_directory("dir");
  define_makefile_macro(macros_, "INC=inc");
  ExpandedFiles files(host_, macros_);
  // The name becomes "inc\DEFS.H" and must still find "inc/defs.h", so separators and case may
  // differ from the name the file was added under.
  EXPECT_TRUE(files.file_exists("$(INC)\\DEFS.H"));
  // A directory is not an ordinary file, although the name exists.
  EXPECT_FALSE(files.file_exists("dir"));
  // NONE is defined nowhere, so the name expands to nothing; the answer is then false, or null
  // from open_read, and the host is not asked about any file.
  EXPECT_FALSE(files.file_exists("$(NONE)"));
  EXPECT_EQ(files.open_read("$(NONE)"), nullptr);
}

} // namespace
} // namespace vesk
