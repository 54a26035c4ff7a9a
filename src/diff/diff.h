// The difference of two texts, line by line, and its unified form as
// "diff -u" prints it. A line is compared with its line end, so a last line
// without one differs from the same text with one. The alignment is a
// shortest edit script, found by Myers' method in linear space; past a bound
// on the edits of one comparison it settles for a near-shortest one, so that
// two large texts that have little in common still compare quickly. Runs of
// changed lines are then slid over equal neighbours as diff does: as far down
// as they go, unless they can meet a change of the other text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// The lines of a text, each with its "\n" where it has one; the last line
// lacks it when the text does not end with one. The empty text has no lines.
std::vector<std::string_view> split_lines(std::string_view text);

// Which lines of each text the edit script removes (old) and adds (new).
struct LineChanges {
  std::vector<bool> removed; // one per line of the old text
  std::vector<bool> added;   // one per line of the new text
};
LineChanges compare_lines(const std::vector<std::string_view>& old_lines,
                          const std::vector<std::string_view>& new_lines);

// The unified diff of the two texts with three lines of context: the header
// lines "--- old_label" and "+++ new_label", then the hunks. Empty when the
// texts are equal.
std::string unified_diff(std::string_view old_text, std::string_view new_text,
                         std::string_view old_label, std::string_view new_label);

} // namespace vesk
