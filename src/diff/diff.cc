// The lines that both texts begin and end with are set aside first, and so
// are the lines that the other text does not hold at all, which no common
// subsequence can contain; on a long makefile with a few changed lines the
// search then has almost nothing left to do. The search compares lines as
// small integers, one per distinct line.
#include "diff/diff.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace vesk {

namespace {

constexpr long context_lines = 3;

// Finds a shortest edit script between two sequences of line numbers by
// halving: the middle snake of the whole splits it into two smaller problems.
// Works on the diagonals k = x - y of the edit graph, where x counts the old
// sequence and y the new one.
class EditSearch {
 public:
  EditSearch(const std::vector<int>& old_ids, const std::vector<int>& new_ids,
             std::vector<bool>& removed, std::vector<bool>& added)
      : old_(old_ids), new_(new_ids), removed_(removed), added_(added),
        forward_(old_ids.size() + new_ids.size() + 3),
        backward_(old_ids.size() + new_ids.size() + 3) {
    double size = static_cast<double>(old_ids.size() + new_ids.size());
    cost_limit_ = std::max(256L, static_cast<long>(std::sqrt(size)));
  }

  void run() { compare(0, static_cast<long>(old_.size()), 0, static_cast<long>(new_.size())); }

 private:
  struct Point {
    long x;
    long y;
  };
  static constexpr long unreachable = -1;

  void compare(long x0, long x1, long y0, long y1) {
    while (x0 < x1 && y0 < y1 && old_[x0] == new_[y0]) {
      ++x0;
      ++y0;
    }
    while (x0 < x1 && y0 < y1 && old_[x1 - 1] == new_[y1 - 1]) {
      --x1;
      --y1;
    }
    if (x0 == x1) {
      std::fill(added_.begin() + y0, added_.begin() + y1, true);
      return;
    }
    if (y0 == y1) {
      std::fill(removed_.begin() + x0, removed_.begin() + x1, true);
      return;
    }
    Point split = middle(x0, x1, y0, y1);
    if ((split.x == x0 && split.y == y0) || (split.x == x1 && split.y == y1)) {
      // No progress can be made from here; every line of the box changes.
      std::fill(removed_.begin() + x0, removed_.begin() + x1, true);
      std::fill(added_.begin() + y0, added_.begin() + y1, true);
      return;
    }
    compare(x0, split.x, y0, split.y);
    compare(split.x, x1, split.y, y1);
  }

  // A point on a shortest path through the box, away from both corners: the
  // end of the forward search's snake, or of the backward search's, where the
  // two searches first overlap. Past the cost limit, the point the forward
  // search got furthest with.
  Point middle(long x0, long x1, long y0, long y1) {
    const long k_min = x0 - y1;
    const long k_max = x1 - y0;
    const long base = 1 - k_min; // forward_[base + k] holds diagonal k
    const long forward_start = x0 - y0;
    const long backward_start = x1 - y1;
    const bool odd = ((backward_start - forward_start) & 1) != 0;
    long f_lo = forward_start, f_hi = forward_start; // diagonals of the last step
    long b_lo = backward_start, b_hi = backward_start;
    forward_[base + forward_start] = x0;
    backward_[base + backward_start] = x1;
    // Step 0 of each search is the snake from its corner, empty after the
    // trimming in compare().
    for (long d = 1;; ++d) {
      long lo = std::max(k_min, forward_start - d);
      long hi = std::min(k_max, forward_start + d);
      if (((lo - forward_start - d) & 1) != 0) {
        ++lo;
      }
      if (((hi - forward_start - d) & 1) != 0) {
        --hi;
      }
      for (long k = hi; k >= lo; k -= 2) {
        long x = unreachable;
        if (k - 1 >= f_lo && forward_[base + k - 1] != unreachable && forward_[base + k - 1] < x1) {
          x = forward_[base + k - 1] + 1; // one line removed
        }
        if (k + 1 <= f_hi && forward_[base + k + 1] != unreachable &&
            forward_[base + k + 1] - k <= y1 && forward_[base + k + 1] > x) {
          x = forward_[base + k + 1]; // one line added
        }
        if (x != unreachable) {
          long y = x - k;
          while (x < x1 && y < y1 && old_[x] == new_[y]) {
            ++x;
            ++y;
          }
          if (odd && k >= b_lo && k <= b_hi && backward_[base + k] != unreachable &&
              x >= backward_[base + k]) {
            return {x, y};
          }
        }
        forward_[base + k] = x;
      }
      f_lo = lo;
      f_hi = hi;

      lo = std::max(k_min, backward_start - d);
      hi = std::min(k_max, backward_start + d);
      if (((lo - backward_start - d) & 1) != 0) {
        ++lo;
      }
      if (((hi - backward_start - d) & 1) != 0) {
        --hi;
      }
      for (long k = hi; k >= lo; k -= 2) {
        long x = unreachable;
        if (k + 1 <= b_hi && backward_[base + k + 1] != unreachable &&
            backward_[base + k + 1] > x0) {
          x = backward_[base + k + 1] - 1; // one line removed
        }
        if (k - 1 >= b_lo && backward_[base + k - 1] != unreachable &&
            backward_[base + k - 1] - k >= y0 &&
            (x == unreachable || backward_[base + k - 1] < x)) {
          x = backward_[base + k - 1]; // one line added
        }
        if (x != unreachable) {
          long y = x - k;
          while (x > x0 && y > y0 && old_[x - 1] == new_[y - 1]) {
            --x;
            --y;
          }
          if (!odd && k >= f_lo && k <= f_hi && forward_[base + k] != unreachable &&
              forward_[base + k] >= x) {
            return {x, y};
          }
        }
        backward_[base + k] = x;
      }
      b_lo = lo;
      b_hi = hi;

      if (d >= cost_limit_) {
        return furthest_forward(base, f_lo, f_hi, x0, y0);
      }
    }
  }

  Point furthest_forward(long base, long lo, long hi, long x0, long y0) const {
    Point best{x0, y0};
    for (long k = lo; k <= hi; k += 2) {
      long x = forward_[base + k];
      if (x != unreachable && 2 * x - k > best.x + best.y) {
        best = {x, x - k};
      }
    }
    return best;
  }

  const std::vector<int>& old_;
  const std::vector<int>& new_;
  std::vector<bool>& removed_;
  std::vector<bool>& added_;
  std::vector<long> forward_;
  std::vector<long> backward_;
  long cost_limit_;
};

// Slides each run of changed lines of one text over its equal neighbours:
// up while that joins it to an earlier run, then down as far as it goes,
// joining later runs, until it stops growing; then back up to the last place
// where its end meets a change of the other text, so that a removal and an
// addition that can stand together do. "aligned" follows the position in the
// other text that lines up with the first unchanged line after the run.
void slide_runs(const std::vector<std::string_view>& lines, std::vector<bool>& changed,
                const std::vector<bool>& other) {
  const long size = static_cast<long>(lines.size());
  const long other_size = static_cast<long>(other.size());
  auto is_changed = [&](long index) { return index >= 0 && index < size && changed[index]; };
  auto other_changed = [&](long index) { return index >= 0 && index < other_size && other[index]; };
  long end = 0;
  long aligned = 0;
  while (true) {
    while (end < size && !changed[end]) {
      while (other_changed(aligned)) {
        ++aligned;
      }
      ++aligned; // the other text's line that matches this one
      ++end;
    }
    if (end == size) {
      return;
    }
    long start = end;
    while (is_changed(end)) {
      ++end;
    }
    while (other_changed(aligned)) {
      ++aligned;
    }
    long meets_other = size; // the run's end where it last met a change there
    long length = 0;
    do {
      length = end - start;
      while (start > 0 && lines[start - 1] == lines[end - 1]) {
        changed[--start] = true;
        changed[--end] = false;
        while (is_changed(start - 1)) {
          --start;
        }
        do {
          --aligned;
        } while (other_changed(aligned));
      }
      meets_other = other_changed(aligned - 1) ? end : size;
      while (end < size && lines[start] == lines[end]) {
        changed[start++] = false;
        changed[end++] = true;
        while (is_changed(end)) {
          ++end;
        }
        ++aligned;
        while (other_changed(aligned)) {
          meets_other = end;
          ++aligned;
        }
      }
    } while (length != end - start);
    while (meets_other < end) {
      changed[--start] = true;
      changed[--end] = false;
      do {
        --aligned;
      } while (other_changed(aligned));
    }
  }
}

// One place where the texts differ: removed old lines, then added new ones.
struct Change {
  long old_start;
  long removed;
  long new_start;
  long added;
};

std::vector<Change> changes_of(const LineChanges& changes) {
  std::vector<Change> list;
  const long old_size = static_cast<long>(changes.removed.size());
  const long new_size = static_cast<long>(changes.added.size());
  long old_index = 0;
  long new_index = 0;
  while (old_index < old_size || new_index < new_size) {
    bool old_changed = old_index < old_size && changes.removed[old_index];
    bool new_changed = new_index < new_size && changes.added[new_index];
    if (!old_changed && !new_changed) {
      ++old_index;
      ++new_index;
      continue;
    }
    Change change{old_index, 0, new_index, 0};
    while (old_index < old_size && changes.removed[old_index]) {
      ++old_index;
    }
    while (new_index < new_size && changes.added[new_index]) {
      ++new_index;
    }
    change.removed = old_index - change.old_start;
    change.added = new_index - change.new_start;
    list.push_back(change);
  }
  return list;
}

// A hunk's range as diff writes it: "first,count", the count left out when it
// is 1; an empty range names the line before it, "line,0".
void append_range(std::string& out, long first, long count) {
  if (count == 0) {
    out += std::to_string(first);
    out += ",0";
  } else {
    out += std::to_string(first + 1);
    if (count != 1) {
      out += ',';
      out += std::to_string(count);
    }
  }
}

void append_line(std::string& out, char mark, std::string_view line) {
  out += mark;
  out += line;
  if (line.empty() || line.back() != '\n') {
    out += "\n\\ No newline at end of file\n";
  }
}

void append_hunk(std::string& out, const std::vector<std::string_view>& old_lines,
                 const std::vector<std::string_view>& new_lines, const Change* first,
                 const Change* last) {
  const long old_size = static_cast<long>(old_lines.size());
  long lead = std::min(context_lines, first->old_start);
  long old_from = first->old_start - lead;
  long new_from = first->new_start - lead;
  long old_to = std::min(old_size, last->old_start + last->removed + context_lines);
  long new_to = old_to - (last->old_start + last->removed) + last->new_start + last->added;
  out += "@@ -";
  append_range(out, old_from, old_to - old_from);
  out += " +";
  append_range(out, new_from, new_to - new_from);
  out += " @@\n";
  long old_index = old_from;
  for (const Change* change = first; change <= last; ++change) {
    for (; old_index < change->old_start; ++old_index) {
      append_line(out, ' ', old_lines[old_index]);
    }
    for (long index = 0; index < change->removed; ++index) {
      append_line(out, '-', old_lines[change->old_start + index]);
    }
    for (long index = 0; index < change->added; ++index) {
      append_line(out, '+', new_lines[change->new_start + index]);
    }
    old_index = change->old_start + change->removed;
  }
  for (; old_index < old_to; ++old_index) {
    append_line(out, ' ', old_lines[old_index]);
  }
}

} // namespace

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    end = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

LineChanges compare_lines(const std::vector<std::string_view>& old_lines,
                          const std::vector<std::string_view>& new_lines) {
  LineChanges changes{std::vector<bool>(old_lines.size()), std::vector<bool>(new_lines.size())};
  std::size_t head = 0;
  while (head < old_lines.size() && head < new_lines.size() && old_lines[head] == new_lines[head]) {
    ++head;
  }
  std::size_t old_end = old_lines.size();
  std::size_t new_end = new_lines.size();
  while (old_end > head && new_end > head && old_lines[old_end - 1] == new_lines[new_end - 1]) {
    --old_end;
    --new_end;
  }

  // The lines between are numbered; those that the other text also holds go
  // to the search.
  std::unordered_map<std::string_view, int> numbers;
  auto numbered = [&](const std::vector<std::string_view>& lines, std::size_t end) {
    std::vector<int> ids;
    ids.reserve(end - head);
    for (std::size_t index = head; index < end; ++index) {
      ids.push_back(numbers.emplace(lines[index], static_cast<int>(numbers.size())).first->second);
    }
    return ids;
  };
  std::vector<int> old_ids = numbered(old_lines, old_end);
  std::vector<int> new_ids = numbered(new_lines, new_end);
  std::vector<int> in_old(numbers.size());
  std::vector<int> in_new(numbers.size());
  for (int id : old_ids) {
    ++in_old[id];
  }
  for (int id : new_ids) {
    ++in_new[id];
  }
  std::vector<int> old_kept, new_kept;
  std::vector<std::size_t> old_place, new_place;
  for (std::size_t index = 0; index < old_ids.size(); ++index) {
    if (in_new[old_ids[index]] == 0) {
      changes.removed[head + index] = true;
    } else {
      old_kept.push_back(old_ids[index]);
      old_place.push_back(head + index);
    }
  }
  for (std::size_t index = 0; index < new_ids.size(); ++index) {
    if (in_old[new_ids[index]] == 0) {
      changes.added[head + index] = true;
    } else {
      new_kept.push_back(new_ids[index]);
      new_place.push_back(head + index);
    }
  }
  std::vector<bool> old_kept_removed(old_kept.size());
  std::vector<bool> new_kept_added(new_kept.size());
  EditSearch(old_kept, new_kept, old_kept_removed, new_kept_added).run();
  for (std::size_t index = 0; index < old_kept.size(); ++index) {
    if (old_kept_removed[index]) {
      changes.removed[old_place[index]] = true;
    }
  }
  for (std::size_t index = 0; index < new_kept.size(); ++index) {
    if (new_kept_added[index]) {
      changes.added[new_place[index]] = true;
    }
  }

  slide_runs(old_lines, changes.removed, changes.added);
  slide_runs(new_lines, changes.added, changes.removed);
  return changes;
}

std::string unified_diff(std::string_view old_text, std::string_view new_text,
                         std::string_view old_label, std::string_view new_label) {
  if (old_text == new_text) {
    return {};
  }
  std::vector<std::string_view> old_lines = split_lines(old_text);
  std::vector<std::string_view> new_lines = split_lines(new_text);
  std::vector<Change> changes = changes_of(compare_lines(old_lines, new_lines));
  std::string out = "--- ";
  out += old_label;
  out += "\n+++ ";
  out += new_label;
  out += '\n';
  std::size_t first = 0;
  while (first < changes.size()) {
    // Changes whose context would touch or overlap share a hunk.
    std::size_t last = first;
    while (last + 1 < changes.size() &&
           changes[last + 1].old_start - (changes[last].old_start + changes[last].removed) <=
               2 * context_lines) {
      ++last;
    }
    append_hunk(out, old_lines, new_lines, &changes[first], &changes[last]);
    first = last + 1;
  }
  return out;
}

} // namespace vesk
