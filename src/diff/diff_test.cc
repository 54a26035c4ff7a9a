// The unified diff: hunks and headers as diff -u writes them, the edit script
// of long texts with few or many changes, and the split into lines.
#include "diff/diff.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vesk {
namespace {

std::string numbered_lines(int count) {
  std::string text;
  for (int line = 1; line <= count; ++line) {
    text += std::to_string(line) + "\n";
  }
  return text;
}

std::string replaced(std::string text, const std::string& line, const std::string& by) {
  std::size_t at = ("\n" + text).find("\n" + line + "\n");
  return text.replace(at, line.size(), by);
}

// The forms of "diff -u" output, each as GNU diff writes it for the texts.
TEST(UnifiedDiff, WritesHunksAsDiffDoes) {
  struct Case {
    const char* what;
    std::string old_text;
    std::string new_text;
    std::string hunks; // after the two header lines
  };
  const std::string sixteen = numbered_lines(16);
  const Case cases[] = {
      {"one line changed", "a\nb\nc\n", "a\nB\nc\n", "@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n"},
      {"a single line each", "a\n", "b\n", "@@ -1 +1 @@\n-a\n+b\n"},
      {"from an empty file", "", "a\nb\n", "@@ -0,0 +1,2 @@\n+a\n+b\n"},
      {"to an empty file", "a\nb\nc\n", "", "@@ -1,3 +0,0 @@\n-a\n-b\n-c\n"},
      {"a line added at the start", "x\n", "y\nx\n", "@@ -1 +1,2 @@\n+y\n x\n"},
      {"a line removed at the end", "a\nb\nc\nd\ne\n", "a\nb\nc\nd\n",
       "@@ -2,4 +2,3 @@\n b\n c\n d\n-e\n"},
      {"the old text lacks its last line end", "x", "x\n",
       "@@ -1 +1 @@\n-x\n\\ No newline at end of file\n+x\n"},
      {"the new text lacks its last line end", "a\nb\n", "a\nc",
       "@@ -1,2 +1,2 @@\n a\n-b\n+c\n\\ No newline at end of file\n"},
      {"a context line lacks its line end on both sides", "a\nb\nz", "a\nB\nz",
       "@@ -1,3 +1,3 @@\n a\n-b\n+B\n z\n\\ No newline at end of file\n"},
      {"changes six lines apart share a hunk", sixteen,
       replaced(replaced(sixteen, "2", "two"), "9", "nine"),
       "@@ -1,12 +1,12 @@\n 1\n-2\n+two\n 3\n 4\n 5\n 6\n 7\n 8\n-9\n+nine\n 10\n 11\n 12\n"},
      {"changes seven lines apart get a hunk each", sixteen,
       replaced(replaced(sixteen, "2", "two"), "10", "ten"),
       "@@ -1,5 +1,5 @@\n 1\n-2\n+two\n 3\n 4\n 5\n"
       "@@ -7,7 +7,7 @@\n 7\n 8\n 9\n-10\n+ten\n 11\n 12\n 13\n"},
      {"a removed line among equal ones is the last of them", "a\nb\nb\nb\nc\n", "a\nb\nb\nc\n",
       "@@ -1,5 +1,4 @@\n a\n b\n b\n-b\n c\n"},
      {"an added blank line goes after the blank line", "a\n\nb\n", "a\n\nb\n\nc\n",
       "@@ -1,3 +1,5 @@\n a\n \n b\n+\n+c\n"},
      {"a slid run stays with the change it can meet", "x\na\nb\na\nb\nc\n", "x\nY\na\nb\nc\n",
       "@@ -1,6 +1,5 @@\n x\n-a\n-b\n+Y\n a\n b\n c\n"},
      {"lines swapped", "a\nc\nb\nd\n", "c\na\nb\nd\n", "@@ -1,4 +1,4 @@\n-a\n c\n+a\n b\n d\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(unified_diff(c.old_text, c.new_text, "Makefile", "Makefile (new)"),
              "--- Makefile\n+++ Makefile (new)\n" + c.hunks);
  }
}

TEST(UnifiedDiff, EqualTextsGiveNothing) {
  EXPECT_EQ(unified_diff("", "", "a", "b"), "");
  EXPECT_EQ(unified_diff("x\ny", "x\ny", "a", "b"), "");
}

// The lines both sides keep, in order, must be the same: that is what makes
// the changes an edit script at all.
void expect_edit_script(const std::string& old_text, const std::string& new_text,
                        const LineChanges& changes) {
  std::vector<std::string_view> old_lines = split_lines(old_text);
  std::vector<std::string_view> new_lines = split_lines(new_text);
  std::vector<std::string_view> old_kept, new_kept;
  for (std::size_t index = 0; index < old_lines.size(); ++index) {
    if (!changes.removed[index]) {
      old_kept.push_back(old_lines[index]);
    }
  }
  for (std::size_t index = 0; index < new_lines.size(); ++index) {
    if (!changes.added[index]) {
      new_kept.push_back(new_lines[index]);
    }
  }
  EXPECT_TRUE(old_kept == new_kept);
}

long count_changed(const LineChanges& changes) {
  long count = 0;
  for (bool removed : changes.removed) {
    count += removed ? 1 : 0;
  }
  for (bool added : changes.added) {
    count += added ? 1 : 0;
  }
  return count;
}

TEST(CompareLines, FewChangesInALongTextAreFoundExactly) {
  std::string old_text = numbered_lines(150000);
  std::string new_text =
      replaced(replaced(numbered_lines(150000), "70000", "seventy thousand"), "140000", "");
  new_text.insert(0, "# a new first line\n");
  LineChanges changes = compare_lines(split_lines(old_text), split_lines(new_text));
  expect_edit_script(old_text, new_text, changes);
  EXPECT_EQ(count_changed(changes), 5);
}

// Two long texts of the same lines in another order have an edit script of
// many thousand lines; past the search's bound it is near-shortest, but it
// is still an edit script.
TEST(CompareLines, LongTextsWithLittleInCommonStillGiveAnEditScript) {
  std::string old_text, new_text;
  for (int line = 0; line < 40000; ++line) {
    old_text += "obj" + std::to_string(line) + ".obj: a.h\n";
    new_text += "obj" + std::to_string((line * 7919) % 40000) + ".obj: a.h\n";
  }
  LineChanges changes = compare_lines(split_lines(old_text), split_lines(new_text));
  expect_edit_script(old_text, new_text, changes);
}

TEST(SplitLines, KeepsLineEndsAndALastLineWithoutOne) {
  EXPECT_TRUE(split_lines("").empty());
  std::vector<std::string_view> expected{"a\n", "\n", "b"};
  EXPECT_EQ(split_lines("a\n\nb"), expected);
}

} // namespace
} // namespace vesk
