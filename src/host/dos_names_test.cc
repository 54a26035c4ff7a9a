// The DOS name rules: lookup without regard to case, the exact name and the
// first match in byte order, the trailing dot, names for writing, hidden names.
#include "host/dos_names.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <initializer_list>
#include <set>

namespace vesk {
namespace {

// A disk of host paths; every path brings its parent directories with it.
// Paths are compared after "." and ".." are taken out, as a kernel would.
class FakeDisk {
 public:
  // Storing a path walks up its parents: "dir/sub/x.c" also inserts "dir/sub" and "dir". The loop
  // ends before storing "" or "/", so neither is an entry and list() has to admit both by name.
  FakeDisk(std::initializer_list<const char*> paths) {
    for (std::string path : paths) {
      while (!path.empty() && path != "/") {
        entries_.insert(path);
        std::size_t slash = path.rfind('/');
        // A slash at index 0 is kept, so the parent of "/usr" is "/" and not "", which would be
        // the current directory.
        path = slash == std::string::npos ? "" : path.substr(0, slash == 0 ? 1 : slash);
      }
    }
  }

  // The name must be written as normal() leaves it, since list() compares normalized names. Only
  // listing is blocked; exists still finds the entries inside.
  void set_unlistable(const std::string& dir) { unlistable_.insert(dir); }
  // Lists in descending order, which the resolver must not depend on.
  void list_backwards() { backwards_ = true; }

  // The lambdas hold this disk's address, so the disk must outlive the lookup. find_folded stays
  // unset, which sends the resolver through list_names and its own matching.
  HostNameLookup lookup() {
    HostNameLookup lookup;
    lookup.exists = [this](std::string_view path) {
      return entries_.count(normal(std::string(path))) > 0;
    };
    lookup.list_names = [this](const std::string& dir) { return list(normal(dir)); };
    return lookup;
  }

 private:
  // Works on the text alone: "./inc/../inc/DEFS.H" becomes "inc/DEFS.H", and "dir//sub" becomes
  // "dir/sub". The resolver keeps such components in its paths, so both callbacks need this before
  // they compare.
  static std::string normal(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Running one step past the last byte lets the end of the path close the final part as a slash
    // would.
    for (std::size_t pos = 0; pos <= path.size(); ++pos) {
      if (pos < path.size() && path[pos] != '/') {
        continue;
      }
      std::string part = path.substr(start, pos - start);
      start = pos + 1;
      // With nothing left to pop, ".." falls through to the next test and is dropped, so "/.."
      // stays "/".
      if (part == ".." && !parts.empty()) {
        parts.pop_back();
      } else if (!part.empty() && part != "." && part != "..") {
        parts.push_back(part);
      }
    }
    std::string joined = !path.empty() && path[0] == '/' ? "/" : "";
    for (std::size_t index = 0; index < parts.size(); ++index) {
      joined += (index > 0 ? "/" : "") + parts[index];
    }
    return joined;
  }

  // A file passes the entry test too and lists as empty rather than null. That makes
  // "inc/defs.h/x" fail to resolve; a null would have its "x" taken as written.
  const std::vector<std::string>* list(const std::string& dir) {
    if (unlistable_.count(dir) > 0 || (!dir.empty() && dir != "/" && entries_.count(dir) == 0)) {
      return nullptr;
    }
    // One vector serves every call, so a returned pointer holds its names only until the next
    // listing.
    listed_.clear();
    for (const std::string& entry : entries_) {
      std::size_t slash = entry.rfind('/');
      std::string parent =
          slash == std::string::npos ? "" : entry.substr(0, slash == 0 ? 1 : slash);
      if (parent == dir) {
        listed_.push_back(entry.substr(slash == std::string::npos ? 0 : slash + 1));
      }
    }
    if (backwards_) {
      std::reverse(listed_.begin(), listed_.end());
    }
    return &listed_;
  }

  std::set<std::string> entries_;
  std::set<std::string> unlistable_;
  bool backwards_ = false;
  std::vector<std::string> listed_;
};

struct ResolveCase {
  const char* dos_name;
  const char* host_path; // null: nothing
};

void expect_resolved(const std::vector<ResolveCase>& cases, FakeDisk& disk, bool for_writing) {
  HostNameLookup lookup = disk.lookup();
  for (const ResolveCase& c : cases) {
    SCOPED_TRACE(c.dos_name);
    std::optional<std::string> path = for_writing ? resolve_dos_name_for_writing(c.dos_name, lookup)
                                                  : resolve_dos_name(c.dos_name, lookup);
    // A null host_path must be caught first, because a std::string cannot be built from a null
    // pointer.
    if (c.host_path == nullptr) {
      EXPECT_EQ(path, std::nullopt);
    } else {
      EXPECT_EQ(path, std::optional<std::string>(c.host_path));
    }
  }
}

// Holds names that differ only in case, both files (MAKEFILE, Makefile) and directories (src,
// SRC), besides names that really end in a dot and a directory called "c:".
FakeDisk project_disk() {
  return FakeDisk{"MAKEFILE",    "Makefile",    "inc/DEFS.H",  "src/Main.C",
                  "SRC/other.c", "CUSTREC",     "A.",          "notes.",
                  ".hidden",     "dir/sub/x.c", "c:/boot.ini", "/usr/include/Stdio.h"};
}

TEST(ResolveDosName, FindsEachComponentWithoutRegardToCase) {
  FakeDisk disk = project_disk();
  expect_resolved({{"inc\\defs.h", "inc/DEFS.H"},
                   {"INC/Defs.h", "inc/DEFS.H"},
                   {"/USR/include/stdio.H", "/usr/include/Stdio.h"},
                   {"C:\\BOOT.INI", "c:/boot.ini"},
                   {".HIDDEN", ".hidden"},
                   {"./INC/../inc/defs.h", "./inc/../inc/DEFS.H"},
                   {"DIR//SUB\\X.C", "dir//sub/x.c"},
                   {"DIR/", "dir/"},
                   {"", ""},
                   {"inc/missing.h", nullptr},
                   {"missing/defs.h", nullptr},
                   {"inc/defs.h/x", nullptr}},
                  disk, false);
}

TEST(ResolveDosName, ExactNameWinsElseFirstMatchInByteOrder) {
  FakeDisk disk = project_disk();
  expect_resolved({{"Makefile", "Makefile"},
                   {"MAKEFILE", "MAKEFILE"},
                   {"makefile", "MAKEFILE"},
                   {"Src/other.c", "SRC/other.c"},
                   // "SRC" comes before "src", and the walk does not go back.
                   {"Src/main.c", nullptr}},
                  disk, false);
  // Now "Makefile" is listed before "MAKEFILE", so taking the first match met would give the wrong
  // one.
  disk.list_backwards();
  expect_resolved({{"makefile", "MAKEFILE"}}, disk, false);
}

// The dot is dropped only from the name asked for, never from the entry, so "notes" does not find
// "notes.". "DIR./sub/x.c" fails because "DIR." is not the last component.
TEST(ResolveDosName, LastComponentEndingInOneDotAlsoMatchesWithoutIt) {
  FakeDisk disk = project_disk();
  expect_resolved({{"CUSTREC.", "CUSTREC"},
                   {"custrec.", "CUSTREC"},
                   {"a.", "A."},
                   {"A..", nullptr},
                   {"notes", nullptr},
                   {"NOTES.", "notes."},
                   {"DIR./sub/x.c", nullptr}},
                  disk, false);
}

// "LOCKED" is still matched in the listable current directory; only "inner.h" is taken as written,
// giving a path that names no entry.
TEST(ResolveDosName, NameInUnlistableDirectoryIsTakenAsWritten) {
  FakeDisk disk{"locked/Inner.h"};
  disk.set_unlistable("locked");
  expect_resolved({{"locked/Inner.h", "locked/Inner.h"},
                   {"LOCKED/inner.h", "locked/inner.h"},
                   {"Locked\\Inner.h", "locked/Inner.h"}},
                  disk, false);
}

// "custrec." reuses the existing entry, while "newrec." matches none and keeps its dot. "MISSING\"
// splits into "MISSING" and an empty last component, so the unmatched part is a directory and
// nothing is returned.
TEST(ResolveDosNameForWriting, ExistingMatchElseLastComponentAsWritten) {
  FakeDisk disk = project_disk();
  expect_resolved({{"makefile", "MAKEFILE"},
                   {"custrec.", "CUSTREC"},
                   {"New.mk", "New.mk"},
                   {"INC\\New.h", "inc/New.h"},
                   {"newrec.", "newrec."},
                   {"/USR/new", "/usr/new"},
                   {"/x", "/x"},
                   {"missing/new.h", nullptr},
                   {"MISSING\\", nullptr}},
                  disk, true);
}

TEST(DosNames, EqualIgnoresAsciiCaseAndSeparatorKind) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  // Bytes C4 and E4, like "[" and "{", differ by 0x20 just as "A" and "a" do, so they catch
  // folding that reaches beyond A to Z. "a.c." differs from "a.c" because the trailing dot rule
  // belongs to lookup alone.
  const Case cases[] = {{"Inc\\Defs.H", "inc/defs.h", true},
                        {"a/b", "a\\b", true},
                        {"x.bak", "X.BAK", true},
                        {"a.c", "a.c.", false},
                        {"a/./b", "a/b", false},
                        {"\xc4.c", "\xe4.c", false},
                        {"[", "{", false},
                        {"", "", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(dos_names_equal(c.a, c.b), c.equal);
  }
}

TEST(DosNames, HiddenNamesHaveLastComponentBeginningWithDot) {
  struct Case {
    const char* name;
    bool hidden;
  };
  const Case cases[] = {{".profile", true},  {"dir\\.git", true}, {".", true},    {"a/..", true},
                        {".dir/x.c", false}, {"dir/", false},     {"a.c", false}, {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_hidden_name(c.name), c.hidden);
  }
}

// An empty directory must add no separator, or "f" would become "/f" and move to the root. Joining
// leaves backslashes already there alone; only to_host_separators converts them.
TEST(DosNames, JoinAddsOneSeparatorOnlyWhereNeeded) {
  EXPECT_EQ(join_dos_name("tmp", "f"), "tmp/f");
  EXPECT_EQ(join_dos_name("c:\\tmp\\", "f"), "c:\\tmp\\f");
  EXPECT_EQ(join_dos_name("/", "f"), "/f");
  EXPECT_EQ(join_dos_name("", "f"), "f");
  EXPECT_EQ(to_host_separators("c:\\a\\b/c"), "c:/a/b/c");
}

} // namespace
} // namespace vesk
