// Hostile inputs, end to end on the real binary: binary bytes, huge lines and
// files, include cycles, endless macros, unreadable and odd files, links.
// Every run must end within its bound, with the documented message and
// status, and never lose the previous makefile.
#include "process.h"

#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::robustness {
namespace {

// A run that hung or was killed by a signal fails here whatever its status field holds, so the
// callers need no check of their own for either.
bool ended_with(const RunResult& result, int status) {
  return !result.hung && result.exited && result.status == status;
}

// Stricter than status 0: one byte on standard error fails it. Standard output is not looked at,
// so a test that cares about messages compares result.out itself.
bool completed(const RunResult& result) { return ended_with(result, 0) && result.err.empty(); }

// Standard error must hold this one line and nothing else. The reason for the abort is expected on
// standard output, which the tests check separately.
bool aborted(const RunResult& result) {
  return ended_with(result, 8) && result.err == "aborted.\n";
}

// The dependency line the run wrote for the object, or "<none>".
std::string dependency_line(const std::string& makefile, std::string_view object) {
  // The search starts at the marker line, so a rule for the same object that stands above it is
  // not mistaken for the one the run wrote.
  std::size_t section = makefile.find("\n###\n");
  if (section == std::string::npos) {
    return "<none>";
  }
  // The newline in front ties the name to the start of a line: "main.obj" is not found inside
  // "xmain.obj:". The first line after the marker matches too, through the newline that ends the
  // marker.
  std::string head = "\n";
  head += object;
  head += ':';
  std::size_t start = makefile.find(head, section);
  if (start == std::string::npos) {
    return "<none>";
  }
  // start is the newline before the line, hence the + 1 and the - 1. With start at 10 and
  // "main.obj: a.h" after it, the next newline is at 24 and the length is 24 - 10 - 1 = 13. If no
  // newline follows, the length is huge and substr cuts it at the end of the text.
  return makefile.substr(start + 1, makefile.find('\n', start + 1) - start - 1);
}

// The standard fixes the sequence of mt19937 for a given seed, so each run of the test sees the
// same bytes and a failure can be repeated. A different seed for each file keeps their contents
// different.
std::string random_bytes(std::size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) {
    c = static_cast<char>(generator() & 0xff);
  }
  return bytes;
}

// Three empty macros and the marker, with nothing after it. Tests that expect an untouched
// makefile or a faithful backup compare with these very bytes, so a change here must be matched by
// the rewritten texts spelled out below.
const char* const plain_makefile = "SRCS =\nOBJS =\nHDRS =\n###\n";

TEST(HostileInput, BinaryBytesAndNulsInEveryFileEndNormally) {
  Project project;
  // The length is given because a string made from a plain literal would stop at the first NUL: 7
  // characters of "NUL = a", two NULs, "b" and the newline make 11.
  const std::string nul_line("NUL = a\0\0b\n", 11);
  // The newline before the marker ends whatever unfinished line the random bytes leave, so "###"
  // stands on a line of its own.
  std::string makefile =
      "CFLAGS = -O\n" + nul_line + "SRCS = x\n" + random_bytes(20000, 1) + "\n###\n";
  project.add("Makefile", makefile);
  // Counted by hand for its NULs: 24 bytes for the first line and 17 for the second make 41. The
  // first #include must be found although a NUL follows it; the NUL inside the second breaks the
  // directive, so no.h must not be listed.
  project.add("main.c", std::string("#include \"defs.h\"\0 junk\n#incl\0ude \"no.h\"\n", 41) +
                            random_bytes(100000, 2));
  project.add("defs.h", "#include \"more.h\"\n" + random_bytes(50000, 3));
  project.add("more.h", std::string(1000, '\0'));
  project.add("blob.asm", random_bytes(100000, 4));
  project.add("blob.cbl", random_bytes(100000, 5));

  RunResult result = project.run();
  ASSERT_TRUE(completed(result)) << describe(result);
  EXPECT_EQ(project.file("Makefile.bak"), line_copy(makefile));
  std::string written = project.file("Makefile");
  EXPECT_NE(written.find(nul_line), std::string::npos) << "a line with NUL bytes is copied whole";
  // more.h is reached only through defs.h, so this also shows that headers are scanned past their
  // first line's neighbours of random bytes without anything being added from those bytes.
  EXPECT_EQ(dependency_line(written, "main.obj"), "main.obj: defs.h more.h");
}

TEST(HostileInput, MegabyteLinesAreCopiedWhole) {
  Project project;
  std::string comment = "# " + std::string(1 << 20, 'c');
  std::string definition = "BIG = " + std::string(1 << 20, 'v');
  // One macro over three physical lines with the megabyte in the middle, so both the long line and
  // its continuations have to come through.
  std::string continued = "LONG = a \\\n" + std::string(1 << 20, 'w') + " \\\n  end";
  std::string makefile = comment + "\n" + definition + "\n" + continued +
                         "\nSRCS = " + std::string(1 << 20, 's') + "\n###\n";
  project.add("Makefile", makefile);
  project.add("main.c", "#include \"" + std::string(1 << 20, 'h') + ".h\"\n");

  RunResult result = project.run();
  // Only the status is required here, so messages about the header with the huge name do not fail
  // the test.
  ASSERT_TRUE(ended_with(result, 0)) << describe(result);
  std::string written = project.file("Makefile");
  // Only the value of SRCS changes. The makefile has no OBJS or HDRS line and gets none, and the
  // header that does not exist leaves no dependency line after the marker.
  EXPECT_EQ(written, comment + "\n" + definition + "\n" + continued + "\nSRCS = main.c\n###\n");
  EXPECT_EQ(project.file("Makefile.bak"), makefile);
}

// Directive lines of tens of megabytes. Past the expansion's bound a line is
// never made into tokens (some dozens of bytes each), so the compiler rules
// take at most twice the memory of the classic rules on the same tree, and
// the #if is reported as one that cannot be evaluated.
TEST(HostileInput, LongDirectivesTakeAtMostTwiceTheClassicMemory) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer reserves terabytes of shadow address space at start, so no
  // address space bound can be set, and its peaks say nothing of the program's.
  GTEST_SKIP() << "memory is not measurable on a sanitizer build";
#endif
  // Gives 2 * terms + 1 bytes: sum(3) is "1+1+1+1", 7 bytes. The value is not zero, so a run that
  // did evaluate the #if would take its branch and list a.h.
  auto sum = [](std::size_t terms) {
    std::string text;
    text.reserve(2 * terms + 1);
    for (std::size_t term = 0; term < terms; ++term) {
      text += "1+";
    }
    return text + "1";
  };
  // line is where the message must place the #if: 1 when the #if itself is long, 2 when the long
  // #define comes before it.
  struct Case {
    const char* name;
    std::string source;
    int line;
  };
  // The leading newline ends the long directive that is put in front of this text.
  const std::string guarded = "\n#include \"a.h\"\n#endif\n";
  const Case cases[] = {
      {"a 20 MB #if", "#if " + sum(10'000'000) + guarded, 1},
      {"a 50 MB #if", "#if " + sum(25'000'000) + guarded, 1},
      {"a 50 MB #define used in an #if", "#define BIG " + sum(25'000'000) + "\n#if BIG" + guarded,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Project project;
    project.add("main.c", c.source);
    project.add("a.h", "");
    // Index 0 is the classic run and index 1 the compiler run; the checks after the loop rely on
    // this order.
    RunResult runs[2];
    const char* modes[] = {"DEPMODE=classic", "DEPMODE=compiler"};
    for (int mode = 0; mode < 2; ++mode) {
      // Written afresh for each mode, since the run before has rewritten it and both must start
      // from the same tree.
      project.add("Makefile", plain_makefile);
      RunRequest request = project.request({modes[mode]});
      // Far below the gigabytes that tokens of the whole line would take.
      request.address_space_limit = std::size_t{1} << 30;
      // The bound is 1 GiB, or 1,073,741,824 bytes. A sum of 25,000,000 terms has 50,000,001
      // tokens, which at only 24 bytes each would take 1,200,000,024 bytes and pass it.
      runs[mode] = run(request);
      ASSERT_TRUE(ended_with(runs[mode], 0)) << modes[mode] << ": " << describe(runs[mode]);
    }
    EXPECT_EQ(runs[1].out, numbered("vesk: \"main.c\", line ", c.line, ": can't evaluate #if\n"));
    // The makefile on disk is the compiler run's, as that mode ran last. An #if that cannot be
    // evaluated counts as false, so a.h is not listed.
    EXPECT_EQ(dependency_line(project.file("Makefile"), "main.obj"), "<none>");
    // The classic run on the same tree is the yardstick, so no fixed figure has to suit each
    // machine.
    EXPECT_LE(runs[1].peak_kib, 2 * runs[0].peak_kib)
        << "classic " << runs[0].peak_kib << " KiB, compiler " << runs[1].peak_kib << " KiB";
  }
}

// Each header has 200,000 lines; the run must take them in its stride.
TEST(HostileInput, HeadersOf200000LinesEndInBoundedTime) {
  constexpr int lines = 200000;
  auto repeat = [](std::string_view line, int count) {
    std::string text;
    for (int index = 0; index < count; ++index) {
      text += line;
    }
    return text;
  };
  auto numbered_lines = [](std::string_view prefix, int count) {
    std::string text;
    for (int index = 0; index < count; ++index) {
      text += numbered(prefix, index, "\n");
    }
    return text;
  };
  struct Case {
    const char* name;
    std::string header;
    const char* dependencies;
  };
  // In the case of tested symbols, S0 to S999 are defined and 100,000 #ifdef S999 are nested, all
  // of them true. small.h is listed only if the scan keeps track of the whole depth. In the
  // comment case no.h must not be seen at all.
  const Case cases[] = {
      {"the same include on every line", repeat("#include \"small.h\"\n", lines),
       "main.obj: big.h small.h"},
      {"an include of itself on every line", repeat("#include \"big.h\"\n", lines),
       "main.obj: big.h"},
      {"a different symbol defined on every line", numbered_lines("#define SYMBOL_", lines),
       "main.obj: big.h"},
      {"a different symbol tested on every line",
       numbered_lines("#define S", 1000) + repeat("#ifdef S999\n", lines / 2) +
           "#include \"small.h\"\n" + repeat("#endif\n", lines / 2),
       "main.obj: big.h small.h"},
      {"one comment over every line", "/*\n" + repeat("#include \"no.h\"\n", lines) + "*/\n",
       "main.obj: big.h"},
      {"a missing header on every line", numbered_lines("#include \"missing", lines),
       "main.obj: big.h"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Project project;
    project.add("Makefile", plain_makefile);
    project.add("main.c", "#include \"big.h\"\n");
    project.add("big.h", c.header);
    project.add("small.h", "int small;\n");
    RunResult result = project.run();
    // A run past its time bound comes back as hung and fails here, so no time is measured in the
    // test. ADD_FAILURE with continue lets the remaining cases run, where an ASSERT would leave
    // the whole test.
    if (!ended_with(result, 0)) {
      ADD_FAILURE() << describe(result);
      continue;
    }
    EXPECT_EQ(dependency_line(project.file("Makefile"), "main.obj"), c.dependencies);
  }
}

TEST(HostileInput, IncludeCyclesEndAndRecordEachHeaderOnce) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> files;
    const char* dependencies;
  };
  // The guarded and unguarded forms must give the same list, so ending a cycle may not depend on
  // guards. In the last case "./A.H" is listed as "./a.h" beside "a.h": the case of letters is
  // folded but the "./" is kept, and the file's second visit to itself adds no third entry.
  const Case cases[] = {
      {"a file including itself", {{"a.h", "#include \"a.h\"\n"}}, "main.obj: a.h"},
      {"a guarded file including itself",
       {{"a.h", "#ifndef A\n#define A\n#include \"a.h\"\n#endif\n"}},
       "main.obj: a.h"},
      {"two files including each other",
       {{"a.h", "#include \"b.h\"\n"}, {"b.h", "#include \"a.h\"\n"}},
       "main.obj: a.h b.h"},
      {"two guarded files including each other",
       {{"a.h", "#ifndef A\n#define A\n#include \"b.h\"\n#endif\n"},
        {"b.h", "#ifndef B\n#define B\n#include \"a.h\"\n#endif\n"}},
       "main.obj: a.h b.h"},
      {"a file reached under another name",
       {{"a.h", "#include \"./A.H\"\n"}},
       "main.obj: a.h ./a.h"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Project project;
    project.add("Makefile", plain_makefile);
    project.add("main.c", "#include \"a.h\"\n");
    for (const auto& [name, bytes] : c.files) {
      project.add(name, bytes);
    }
    RunResult result = project.run();
    if (!completed(result)) {
      ADD_FAILURE() << describe(result);
      continue;
    }
    // Meeting a header again is no error, so nothing is printed about it.
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(dependency_line(project.file("Makefile"), "main.obj"), c.dependencies);
  }
}

// A chain of headers, each including the next: as deep as the tree goes.
TEST(HostileInput, DeepIncludeChainEnds) {
  // At this depth a scan that called itself once for each header could run out of stack.
  constexpr int depth = 50000;
  Project project;
  project.add("Makefile", plain_makefile);
  project.add("main.c", "#include \"h0.h\"\n");
  // The last header, h49999.h, includes h50000.h, which is not made. The line is expected to end
  // with h49999.h, so the missing header is left out and the run still completes.
  for (int index = 0; index < depth; ++index) {
    project.add(numbered("h", index, ".h"), numbered("#include \"h", index + 1, ".h\"\n"));
  }
  RunResult result = project.run();
  ASSERT_TRUE(completed(result)) << describe(result);
  std::string line = dependency_line(project.file("Makefile"), "main.obj");
  EXPECT_TRUE(line.starts_with("main.obj: h0.h h1.h h2.h")) << line.substr(0, 100);
  EXPECT_TRUE(line.ends_with(" h49999.h")) << line.substr(line.size() - 100);
}

// Headers without guards, each including the next twice: the ways through
// them double at every level, the headers they reach do not.
TEST(HostileInput, HeadersIncludingTheNextTwiceEndInBoundedTime) {
  // 40 levels give 2^40 ways, about 1.1 million million, to the last header, but there are only 41
  // headers, h0.h to h40.h. A scan that followed each way would not end within the bound.
  constexpr int levels = 40;
  Project project;
  project.add("Makefile", plain_makefile);
  project.add("main.c", "#include \"h0.h\"\n");
  std::string expected = "main.obj:";
  for (int index = 0; index < levels; ++index) {
    std::string next = numbered("#include \"h", index + 1, ".h\"\n");
    project.add(numbered("h", index, ".h"), next + next);
    expected += numbered(" h", index, ".h");
  }
  // The empty last header closes the chain, so every name that is included exists.
  project.add(numbered("h", levels, ".h"), "");
  expected += numbered(" h", levels, ".h");
  RunResult result = project.run();
  ASSERT_TRUE(completed(result)) << describe(result);
  EXPECT_EQ(dependency_line(project.file("Makefile"), "main.obj"), expected);
}

TEST(HostileInput, EndlessMacrosEndTheRunWithTheirMessage) {
  // Builds lines such as D1 = x$(D0)$(D0). With D0 = xy the lengths go 2, 5, 11 and so on, 3 * 2^n
  // - 1 for Dn, which is over 3 million million characters for D40. No macro refers to itself, so
  // a check for cycles alone would not stop it.
  std::string doubling;
  for (int level = 1; level <= 40; ++level) {
    std::string previous = numbered("$(D", level - 1, ")");
    doubling += numbered("D", level, " = x");
    doubling += previous;
    doubling += previous;
    doubling += "\n";
  }
  struct Case {
    const char* name;
    std::string definitions;
    const char* message_start;
  };
  // Where the run may stop at more than one macro, the expected start is cut off before the name
  // or its number. In the last case the open reference swallows the header name joined on behind
  // it, so the message shows "\stdio.h" as part of the reference.
  const Case cases[] = {
      {"a macro defined through itself", "INCDIR = x$(INCDIR)\n",
       "vesk: macro expansion does not end. '$(INCDIR)'\n"},
      {"two macros defined through each other", "INCDIR = x$(OTHER)\nOTHER = y$(INCDIR)\n",
       "vesk: macro expansion does not end. '$("},
      {"a chain whose expansion doubles at each step",
       "D0 = xy\n" + doubling + "INCDIR = x$(D40)\n", "vesk: macro expansion does not end. '$(D"},
      {"an unterminated reference", "INCDIR = x$(OPEN\n",
       "vesk: Not found term-parenthesis. '$(OPEN\\stdio.h'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Project project;
    // CFLAGS brings INCDIR into the header search, and the <stdio.h> in main.c makes the run
    // search, so the bad definition has to be expanded.
    std::string makefile = c.definitions + "CFLAGS = -I$(INCDIR)\nSRCS =\n###\n";
    project.add("Makefile", makefile);
    project.add("main.c", "#include <stdio.h>\n");
    RunResult result = project.run();
    if (!aborted(result)) {
      ADD_FAILURE() << describe(result);
      continue;
    }
    EXPECT_TRUE(result.out.starts_with(c.message_start)) << result.out;
    EXPECT_EQ(project.file("Makefile"), makefile);
    // The backup is already made when the expansion fails; the makefile itself has not been
    // replaced.
    EXPECT_EQ(project.file("Makefile.bak"), makefile);
  }
}

// Permission bits stop nothing for root: as root, these runs are made as an
// unprivileged user on a tree given to it.
class Unreadable : public ::testing::Test {
 protected:
  // A skip in SetUp keeps the test body from running at all, so no test of this class needs the
  // check itself.
  void SetUp() override {
    if (running_as_root() && !unprivileged_ids()) {
      GTEST_SKIP() << "running as root and cannot run as an unprivileged user: permission bits "
                      "would stop nothing";
    }
  }
  RunResult run_unprivileged(const Project& project, std::vector<std::string> arguments = {}) {
    // Call this after the tree is complete and its modes are set: as root, a file added later
    // would still belong to root.
    hand_over(project.scratch.path());
    RunRequest request = project.request(std::move(arguments));
    request.as_unprivileged_user = true;
    return run(request);
  }
};

// A header that is there but cannot be read would leave its own includes out of
// a makefile written as if all were well, so the run ends before the makefile
// is touched.
TEST_F(Unreadable, HeaderEndsTheRunBeforeTheMakefileIsTouched) {
  Project project;
  project.add("Makefile", plain_makefile);
  project.add("main.c", "#include \"secret.h\"\n");
  // inner.h exists, so the unreadable secret.h is the only thing that keeps it from being found.
  project.add("secret.h", "#include \"inner.h\"\n");
  project.add("inner.h", "");
  ::chmod((project.dir / "secret.h").c_str(), 0);
  RunResult result = run_unprivileged(project);
  ASSERT_TRUE(aborted(result)) << describe(result);
  EXPECT_EQ(result.out, "vesk: can't read 'secret.h'\n");
  EXPECT_EQ(project.file("Makefile"), plain_makefile);
}

TEST_F(Unreadable, SubdirectoryIsLeftOutOfTheListing) {
  Project project;
  project.add("Makefile", plain_makefile);
  project.add("main.c", "");
  // The source in the open directory is the control: it shows that -r did go into subdirectories,
  // so the absence of hidden.c comes from the mode of its directory.
  project.add("closed/hidden.c", "");
  project.add("open/seen.c", "");
  ::chmod((project.dir / "closed").c_str(), 0);
  RunResult result = run_unprivileged(project, {"-r"});
  ASSERT_TRUE(completed(result)) << describe(result);
  EXPECT_NE(project.file("Makefile").find("SRCS = main.c open/seen.c\n"), std::string::npos)
      << project.file("Makefile");
}

TEST_F(Unreadable, MakefileEndsTheRunUntouched) {
  Project project;
  project.add("Makefile", plain_makefile);
  project.add("main.c", "");
  ::chmod((project.dir / "Makefile").c_str(), 0200);
  RunResult result = run_unprivileged(project);
  ASSERT_TRUE(aborted(result)) << describe(result);
  // Said when the backup reads it, before anything is written.
  EXPECT_EQ(result.out, "vesk: can't read 'Makefile'\n");
  ::chmod((project.dir / "Makefile").c_str(), 0644);
  // Mode 0200 allows writing but not reading, so a test not running as root can read the file back
  // only once the mode is restored.
  EXPECT_EQ(project.file("Makefile"), plain_makefile);
  EXPECT_FALSE(fs::exists(project.dir / "Makefile.bak"));
}

// The file can be read, so the backup is made before the run stops. The directory is still
// writable and would allow a replacement by rename; the makefile's own mode has to prevent the
// rewrite.
TEST_F(Unreadable, ReadOnlyMakefileEndsTheRunUntouched) {
  Project project;
  project.add("Makefile", plain_makefile);
  project.add("main.c", "");
  ::chmod((project.dir / "Makefile").c_str(), 0444);
  RunResult result = run_unprivileged(project);
  ASSERT_TRUE(aborted(result)) << describe(result);
  EXPECT_EQ(result.out, "vesk: can't open 'Makefile'\n");
  EXPECT_EQ(project.file("Makefile"), plain_makefile);
  EXPECT_EQ(project.file("Makefile.bak"), plain_makefile);
}

// With no Makefile.bak to write into and no right to create one, the run stops at its first write.
// The next test differs only in having the backup there already.
TEST_F(Unreadable, ReadOnlyDirectoryEndsTheRunBeforeTheBackup) {
  Project project;
  project.add("Makefile", plain_makefile);
  project.add("main.c", "");
  ::chmod(project.dir.c_str(), 0555);
  RunResult result = run_unprivileged(project);
  ASSERT_TRUE(aborted(result)) << describe(result);
  EXPECT_EQ(result.out, "vesk: cannot open file 'Makefile.bak'\n");
  EXPECT_EQ(project.file("Makefile"), plain_makefile);
}

// Where no new file can be made beside them, the backup and the makefile are
// written in place, the backup complete before the makefile is touched.
TEST_F(Unreadable, ReadOnlyDirectoryWithWritableFilesIsRewrittenInPlace) {
  Project project;
  project.add("Makefile", plain_makefile);
  // This must exist before the directory loses its write permission, because after that only files
  // already in it can be written.
  project.add("Makefile.bak", "# an older makefile\n");
  project.add("main.c", "");
  ::chmod(project.dir.c_str(), 0555);
  RunResult result = run_unprivileged(project);
  ASSERT_TRUE(completed(result)) << describe(result);
  EXPECT_EQ(project.file("Makefile.bak"), plain_makefile);
  // main.c is empty, so no dependency line follows the marker; an empty macro is written with a
  // space after its "=".
  EXPECT_EQ(project.file("Makefile"), "SRCS = main.c\nOBJS = main.obj\nHDRS = \n###\n");
}

TEST(HostileInput, ReadOnlyMakefileIsRewrittenByRoot) {
  if (!running_as_root()) {
    GTEST_SKIP() << "only root writes a read-only file";
  }
  Project project;
  project.add("Makefile", plain_makefile);
  project.add("main.c", "");
  ::chmod((project.dir / "Makefile").c_str(), 0444);
  RunResult result = project.run();
  ASSERT_TRUE(completed(result)) << describe(result);
  EXPECT_EQ(project.file("Makefile"), "SRCS = main.c\nOBJS = main.obj\nHDRS = \n###\n");
}

TEST(HostileInput, MakefileThatIsADirectoryEndsTheRun) {
  Project project;
  // The inner directory makes "Makefile" a directory with contents, and finding it afterwards
  // shows that nothing was removed or replaced.
  fs::create_directories(project.dir / "Makefile" / "inside");
  project.add("main.c", "");
  RunResult result = project.run();
  ASSERT_TRUE(aborted(result)) << describe(result);
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(fs::is_directory(project.dir / "Makefile" / "inside"));
  EXPECT_FALSE(fs::exists(project.dir / "Makefile.bak"));
}

// Neither a FIFO nor a device is a makefile: nothing blocks on them or reads
// them without end, and they are left as they are.
TEST(HostileInput, MakefileThatIsNoOrdinaryFileEndsTheRun) {
  struct Case {
    const char* name;
    // Makes the makefile of the case at the path it is given. A failed ASSERT inside one of these
    // functions leaves only that function, not the test.
    std::function<void(const fs::path&)> make;
  };
  const Case cases[] = {
      {"a FIFO", [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }},
      {"a link to /dev/zero", [](const fs::path& path) { fs::create_symlink("/dev/zero", path); }},
      {"a link to /dev/null", [](const fs::path& path) { fs::create_symlink("/dev/null", path); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Project project;
    c.make(project.dir / "Makefile");
    project.add("main.c", "");
    RunResult result = project.run();
    if (!aborted(result)) {
      ADD_FAILURE() << describe(result);
      continue;
    }
    EXPECT_EQ(result.out, "");
    // This looks through links, so it fails if the run put an ordinary file in place of the FIFO
    // or of the link to a device.
    EXPECT_FALSE(fs::is_regular_file(project.dir / "Makefile"));
  }
}

TEST(HostileInput, MakefileThatIsALinkIsRewrittenThroughIt) {
  Project project;
  project.add("real/build.mk", plain_makefile);
  fs::create_symlink("real/build.mk", project.dir / "Makefile");
  project.add("main.c", "");
  RunResult result = project.run();
  ASSERT_TRUE(completed(result)) << describe(result);
  // A rename onto the link's name would turn the link into a plain file and leave real/build.mk
  // old, so both the link and its target are checked. The backup is a file of its own beside the
  // link, not beside the target.
  EXPECT_TRUE(fs::is_symlink(project.dir / "Makefile"));
  EXPECT_EQ(project.file("real/build.mk"), "SRCS = main.c\nOBJS = main.obj\nHDRS = \n###\n");
  EXPECT_FALSE(fs::is_symlink(project.dir / "Makefile.bak"));
  EXPECT_EQ(project.file("Makefile.bak"), plain_makefile);
}

TEST(HostileInput, FullDiskEndsTheRunWithoutLosingTheMakefile) {
  if (!fs::exists("/dev/full")) {
    GTEST_SKIP() << "no /dev/full";
  }
  struct Case {
    const char* link;
    std::vector<std::string> arguments;
    const char* message;
    bool makefile_rewritten;
  };
  // /dev/full refuses each write as if the disk were full. The backup comes before the makefile is
  // touched, so its failure leaves the makefile alone; the response file comes after, so the
  // makefile is already rewritten when that run aborts.
  const Case cases[] = {
      {"Makefile.bak", {}, "vesk: can't write 'Makefile.bak'\n", false},
      {"link.rsp", {"-L", "link.rsp"}, "vesk: can't write 'link.rsp'\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    Project project;
    project.add("Makefile", plain_makefile);
    project.add("main.c", "");
    fs::create_symlink("/dev/full", project.dir / c.link);
    RunResult result = project.run(c.arguments);
    if (!aborted(result)) {
      ADD_FAILURE() << describe(result);
      continue;
    }
    EXPECT_EQ(result.out, c.message);
    EXPECT_EQ(project.file("Makefile"), c.makefile_rewritten
                                            ? "SRCS = main.c\nOBJS = main.obj\nHDRS = \n###\n"
                                            : plain_makefile);
  }
}

TEST(HostileInput, WorkFileDirectoryMissingEndsTheRunWithItsMessage) {
  Project project;
  project.add("Makefile", plain_makefile);
  project.add("main.c", "");
  // The directory named in TMP is not created. The backup is checked below because it is made
  // before the work file is opened.
  RunResult result = project.run({}, {"TMP=" + (project.scratch / "gone").string()});
  ASSERT_TRUE(ended_with(result, 8)) << describe(result);
  EXPECT_EQ(result.out, "vesk: can't open working file '" + (project.scratch / "gone").string() +
                            "\\vesk.$$$'\n");
  EXPECT_EQ(project.file("Makefile"), plain_makefile);
  EXPECT_EQ(project.file("Makefile.bak"), plain_makefile);
}

TEST(HostileInput, LinksPlantedAtWorkFileNamesAreNotFollowed) {
  Project project;
  project.add("Makefile", plain_makefile);
  project.add("main.c", "");
  write_file(project.scratch / "victim", "precious\n");
  fs::create_symlink(project.scratch / "victim", project.tmp / "vesk.$$$");
  // With "vesk.$$$" this takes 101 names, vesk0.$$$ to vesk99.$$$ included. A run that opened one
  // of them for writing through its link would overwrite the victim.
  for (int index = 0; index < 100; ++index) {
    fs::create_symlink(project.scratch / "victim", project.tmp / (numbered("vesk", index, ".$$$")));
  }
  RunResult result = project.run();
  ASSERT_TRUE(completed(result)) << describe(result);
  EXPECT_EQ(read_file(project.scratch / "victim"), "precious\n");
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(project.tmp)) {
    // symlink_status looks at the entry itself; status would follow the link and report the
    // victim, an ordinary file.
    EXPECT_TRUE(fs::is_symlink(entry.symlink_status())) << entry.path();
    ++entries;
  }
  EXPECT_EQ(entries, 101) << "the work file is removed, the planted links are left";
}

TEST(HostileInput, LinkLoopsUnderRecursionAreEnteredOnce) {
  Project project;
  project.add("Makefile", plain_makefile);
  project.add("main.c", "");
  project.add("sub/deep/x.c", "");
  // Relative targets count from the directory of the link: "up" and "top" lead to the project,
  // "self" and "again" to sub. Each would offer x.c again under a longer path, such as
  // sub/self/deep/x.c.
  fs::create_directory_symlink("..", project.dir / "sub" / "up");
  fs::create_directory_symlink(".", project.dir / "sub" / "self");
  fs::create_directory_symlink("../..", project.dir / "sub" / "deep" / "top");
  fs::create_directory_symlink(project.dir / "sub", project.dir / "sub" / "deep" / "again");
  fs::create_symlink("nowhere", project.dir / "sub" / "dangling");
  // These two point at each other and, like the dangling link, lead to nothing; the listing must
  // pass over them without an error.
  fs::create_symlink("loop2", project.dir / "loop1");
  fs::create_symlink("loop1", project.dir / "loop2");
  RunResult result = project.run({"-r"});
  ASSERT_TRUE(completed(result)) << describe(result);
  // The full SRCS line is searched for, up to its newline, so a second path to either source would
  // fail the test.
  EXPECT_NE(project.file("Makefile").find("SRCS = main.c sub/deep/x.c\n"), std::string::npos)
      << project.file("Makefile");
}

} // namespace
} // namespace vesk::robustness
