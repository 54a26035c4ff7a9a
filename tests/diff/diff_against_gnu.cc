// Compares the unified diffs of src/diff with those of GNU diff -u over random
// pairs of texts, and checks that patch applies each of ours:
//   diff_against_gnu [PAIRS [SEED]]
// Two kinds of pair. "Edited": a text of mostly distinct lines (a few lines,
// such as the empty one, repeat) and a copy with blocks removed, added and
// replaced and repeating lines added, final line ends taken away at random. Their shortest edit
// script is the same up to where runs of equal lines stand, which both programs settle alike, so
// the two diffs must be the same bytes. "Repetitive": texts drawn from two to five distinct lines,
// where many shortest scripts exist and GNU diff may give up on the shortest one for speed. There
// ours must be a shortest one (its count of changed lines is that of a longest common subsequence,
// computed here) and patch must turn the old text into the new one with it; how often it is also
// GNU's very diff is printed. Status 77 when diff or patch is not installed.
#include "diff/diff.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string scratch_dir;

std::string path_of(const std::string& name) { return scratch_dir + "/" + name; }

void write_file(const std::string& name, const std::string& bytes) {
  std::ofstream out(path_of(name), std::ios::binary);
  out << bytes;
}

std::string read_file(const std::string& name) {
  std::ifstream in(path_of(name), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string gnu_diff(const std::string& old_text, const std::string& new_text) {
  write_file("old", old_text);
  write_file("new", new_text);
  std::string command =
      "cd '" + scratch_dir + "' && diff -u --label Makefile --label 'Makefile (new)' old new > gnu";
  int status = std::system(command.c_str());
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) > 1) {
    std::cerr << "diff failed\n";
    std::exit(1);
  }
  return read_file("gnu");
}

// True when patch turns the old text into the new one with the diff.
bool patch_applies(const std::string& old_text, const std::string& new_text,
                   const std::string& diff) {
  write_file("patched", old_text);
  write_file("diff", diff);
  std::string command = "cd '" + scratch_dir +
                        "' && patch --quiet --force --no-backup-if-mismatch -r - patched diff"
                        " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0 && read_file("patched") == new_text;
}

long changed_lines(const std::string& diff) {
  long count = 0;
  std::istringstream lines(diff);
  std::string line;
  while (std::getline(lines, line)) {
    if ((line[0] == '-' && !line.starts_with("--- ")) ||
        (line[0] == '+' && !line.starts_with("+++ "))) {
      ++count;
    }
  }
  return count;
}

long shortest_script(const std::vector<std::string_view>& a,
                     const std::vector<std::string_view>& b) {
  std::vector<long> row(b.size() + 1), next(b.size() + 1);
  for (std::size_t i = a.size(); i-- > 0;) {
    for (std::size_t j = b.size(); j-- > 0;) {
      next[j] = a[i] == b[j] ? row[j + 1] + 1 : std::max(row[j], next[j + 1]);
    }
    std::swap(row, next);
  }
  return static_cast<long>(a.size() + b.size()) - 2 * row[0];
}

std::string join(const std::vector<std::string>& lines, bool final_line_end) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += '\n';
  }
  if (!final_line_end && !text.empty()) {
    text.pop_back();
  }
  return text;
}

struct Pair {
  std::string old_text;
  std::string new_text;
};

Pair edited_pair(std::mt19937& random) {
  static long fresh = 0;
  auto fresh_line = [&] { return "line " + std::to_string(++fresh); };
  const char* const repeated[] = {"", "\t$(CC) -c $<", "###", "x"};
  std::vector<std::string> old_lines;
  int size = static_cast<int>(random() % 40);
  int repeats = 0;
  for (int index = 0; index < size; ++index) {
    if (random() % 6 == 0 && repeats < 4) {
      old_lines.push_back(repeated[random() % 4]);
      ++repeats;
    } else {
      old_lines.push_back(fresh_line());
    }
  }
  std::vector<std::string> new_lines = old_lines;
  int edits = static_cast<int>(random() % 4) + 1;
  for (int edit = 0; edit < edits; ++edit) {
    std::size_t at = random() % (new_lines.size() + 1);
    std::size_t length = std::min<std::size_t>(random() % 4, new_lines.size() - at);
    switch (random() % 4) {
    case 3:
      if (repeats < 5) {
        new_lines.insert(new_lines.begin() + at, repeated[random() % 4]);
        ++repeats;
      }
      break;
    case 0:
      new_lines.erase(new_lines.begin() + at, new_lines.begin() + at + length);
      break;
    case 1:
      for (std::size_t count = random() % 4 + 1; count > 0; --count) {
        new_lines.insert(new_lines.begin() + at, fresh_line());
      }
      break;
    default:
      for (std::size_t index = at; index < at + length; ++index) {
        new_lines[index] = fresh_line();
      }
    }
  }
  return {join(old_lines, random() % 5 != 0), join(new_lines, random() % 5 != 0)};
}

Pair repetitive_pair(std::mt19937& random) {
  const char* const alphabet[] = {"a", "b", "", "c", "d"};
  auto text = [&](std::size_t kinds) {
    std::vector<std::string> lines(random() % 30);
    for (std::string& line : lines) {
      line = alphabet[random() % kinds];
    }
    return join(lines, random() % 6 != 0);
  };
  std::size_t kinds = random() % 4 + 2;
  return {text(kinds), text(kinds)};
}

} // namespace

int main(int argc, char** argv) {
  if (std::system("command -v diff >/dev/null && command -v patch >/dev/null") != 0) {
    std::cout << "diff or patch is not installed\n";
    return 77;
  }
  long pairs = argc > 1 ? std::atol(argv[1]) : 500;
  unsigned seed = argc > 2 ? static_cast<unsigned>(std::atol(argv[2])) : 20261220;
  const char* tmp = std::getenv("TMPDIR");
  std::string dir_template =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vesk-diff.XXXXXX";
  if (mkdtemp(dir_template.data()) == nullptr) {
    std::cerr << "cannot make a scratch directory\n";
    return 1;
  }
  scratch_dir = dir_template;
  std::mt19937 random(seed);
  int failures = 0;
  long same_as_gnu = 0;
  auto fail = [&](const char* what, const Pair& pair, const std::string& ours,
                  const std::string& gnu) {
    if (++failures <= 5) {
      std::cout << what << "\n== old\n"
                << pair.old_text << "\n== new\n"
                << pair.new_text << "\n== ours\n"
                << ours << "== GNU diff\n"
                << gnu << "\n";
    }
  };
  for (long round = 0; round < pairs; ++round) {
    Pair edited = edited_pair(random);
    std::string ours =
        vesk::unified_diff(edited.old_text, edited.new_text, "Makefile", "Makefile (new)");
    std::string gnu = gnu_diff(edited.old_text, edited.new_text);
    if (ours != gnu) {
      fail("edited pair: the diffs differ", edited, ours, gnu);
    }

    Pair repetitive = repetitive_pair(random);
    ours =
        vesk::unified_diff(repetitive.old_text, repetitive.new_text, "Makefile", "Makefile (new)");
    gnu = gnu_diff(repetitive.old_text, repetitive.new_text);
    long shortest = shortest_script(vesk::split_lines(repetitive.old_text),
                                    vesk::split_lines(repetitive.new_text));
    if (changed_lines(ours) != shortest) {
      fail("repetitive pair: ours is not a shortest script", repetitive, ours, gnu);
    } else if (ours == gnu) {
      ++same_as_gnu;
    } else if (!patch_applies(repetitive.old_text, repetitive.new_text, ours)) {
      fail("repetitive pair: patch does not apply ours", repetitive, ours, gnu);
    }
  }
  std::string remove = "rm -rf '" + scratch_dir + "'";
  std::system(remove.c_str());
  std::cout << pairs << " edited pairs, each the same as GNU diff's; " << same_as_gnu << " of "
            << pairs << " repetitive pairs the same as GNU diff's, the others shortest too and"
            << " applied by patch\n";
  std::cout << (failures == 0 ? 2 * pairs : 2 * pairs - failures) << " passed, " << failures
            << " failed\n";
  return failures == 0 ? 0 : 1;
}
