// --check against the run, end to end on the real binary. Wherever a run ends
// with status 8 because a name it must write cannot be written (a directory,
// a FIFO, a name in a directory that does not exist), --check ends with 8 as
// well and prints the run's messages, on standard error; it changes nothing in
// the project and leaves nothing in TMP. Its standard output is a patch:
// patch -p0 and git apply take it in the project directory and leave there
// what the run would write, so that --check then finds nothing to change.
#include "process.h"

#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>

namespace vesk::robustness {
namespace {

// Every entry under the directory, by relative path: a regular file's bytes,
// the target of a link, else the kind of the entry. Git's own directory is
// left out.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> entries;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator();
       ++it) {
    std::string path = fs::relative(it->path(), dir).string();
    if (path == ".git") {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_symlink()) {
      entries[path] = "<link to " + fs::read_symlink(it->path()).string() + ">";
    } else if (it->is_regular_file()) {
      entries[path] = read_file(it->path()).value_or("<unreadable>");
    } else {
      entries[path] = it->is_directory() ? "<directory>" : "<not a regular file>";
    }
  }
  return entries;
}

// A program with a response file, whose SRCS misses b.c: a run changes the
// makefile and writes prog.lnk.
void add_stale_project(const fs::path& dir) {
  write_file(dir / "Makefile", "PROGRAM = prog.exe\nRESPFILE = prog.lnk\nSRCS = a.c\n"
                               "OBJS = a.obj\n\n$(PROGRAM): $(OBJS)\n\tlink @prog.lnk\n###\n");
  write_file(dir / "a.c", "int a;\n");
  write_file(dir / "b.c", "int b;\n");
}

void make_fifo(const fs::path& path) {
  fs::remove(path);
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
}

void make_directory(const fs::path& path) {
  fs::remove(path);
  fs::create_directory(path);
}

std::vector<std::string> with_check(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "--check");
  return arguments;
}

TEST(Check, EndsWith8AndTheRunsMessagesWhereTheRunCannotWriteAName) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> break_project;
    std::vector<std::string> arguments;
    int run_status;
    int check_status;
  };
  const Case cases[] = {
      {"the makefile is a directory",
       [](const fs::path& dir) { make_directory(dir / "Makefile"); },
       {},
       8,
       8},
      {"the makefile is a FIFO",
       [](const fs::path& dir) { make_fifo(dir / "Makefile"); },
       {},
       8,
       8},
      {"the makefile is a link to a directory",
       [](const fs::path& dir) {
         fs::create_directory(dir / "real");
         fs::remove(dir / "Makefile");
         fs::create_directory_symlink("real", dir / "Makefile");
       },
       {},
       8,
       8},
      {"Makefile.bak is a directory",
       [](const fs::path& dir) { fs::create_directory(dir / "Makefile.bak"); },
       {},
       8,
       8},
      {"Makefile.bak is a FIFO",
       [](const fs::path& dir) { make_fifo(dir / "Makefile.bak"); },
       {},
       8,
       8},
      {"the response file is a directory",
       [](const fs::path& dir) { fs::create_directory(dir / "prog.lnk"); },
       {},
       8,
       8},
      {"the response file is a FIFO",
       [](const fs::path& dir) { make_fifo(dir / "prog.lnk"); },
       {},
       8,
       8},
      {"the response file lies in a directory that does not exist",
       [](const fs::path&) {},
       {"-L", "none\\prog.lnk"},
       8,
       8},
      {"the response file's backup is a directory",
       [](const fs::path& dir) {
         write_file(dir / "prog.lnk", "a.obj\n");
         fs::create_directory(dir / "prog.bak");
       },
       {},
       8,
       8},
      {"the response file's backup is a FIFO",
       [](const fs::path& dir) {
         write_file(dir / "prog.lnk", "a.obj\n");
         make_fifo(dir / "prog.bak");
       },
       {},
       8,
       8},
      // The run writes through a link to a file not there yet, making it.
      {"Makefile.bak is a link into a directory that does not exist",
       [](const fs::path& dir) { fs::create_symlink("none/old.bak", dir / "Makefile.bak"); },
       {},
       8,
       8},
      {"the response file is a link into a link into a directory that does not exist",
       [](const fs::path& dir) {
         fs::create_directory(dir / "sub");
         fs::create_symlink("../none/prog.lnk", dir / "sub" / "hop.lnk");
         fs::create_symlink("sub/hop.lnk", dir / "prog.lnk");
       },
       {},
       8,
       8},
      {"-f names a file in a directory that does not exist",
       [](const fs::path&) {},
       {"-f", "none/prog.mak"},
       8,
       8},
      {"-f names a directory",
       [](const fs::path& dir) { fs::create_directory(dir / "sub"); },
       {"-f", "sub"},
       8,
       8},
      // Regular files and links to them are written as ever.
      {"every name is a regular file or free",
       [](const fs::path& dir) { write_file(dir / "Makefile.bak", "old\n"); },
       {},
       0,
       1},
      {"the makefile and the response file are links to regular files",
       [](const fs::path& dir) {
         fs::rename(dir / "Makefile", dir / "real.mak");
         fs::create_symlink("real.mak", dir / "Makefile");
         write_file(dir / "real.lnk", "a.obj\n");
         fs::create_symlink("real.lnk", dir / "prog.lnk");
       },
       {},
       0,
       1},
      {"Makefile.bak is a link to a file not there yet, in a directory that exists",
       [](const fs::path& dir) {
         fs::create_directory(dir / "old");
         fs::create_symlink("old/Makefile.bak", dir / "Makefile.bak");
       },
       {},
       0,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Project run_project;
    Project check_project;
    for (const Project* project : {&run_project, &check_project}) {
      add_stale_project(project->dir);
      c.break_project(project->dir);
    }
    RunResult run = run_project.run(c.arguments);
    ASSERT_TRUE(run.exited) << describe(run);
    EXPECT_EQ(run.status, c.run_status) << describe(run);

    std::map<std::string, std::string> before = snapshot(check_project.dir);
    RunResult check = check_project.run(with_check(c.arguments));
    ASSERT_TRUE(check.exited) << describe(check);
    EXPECT_EQ(check.status, c.check_status) << describe(check);
    if (run.status == 8) {
      EXPECT_EQ(check.err, run.out + run.err);
    }
    EXPECT_EQ(check.out.find("vesk: "), std::string::npos) << check.out;
    EXPECT_EQ(snapshot(check_project.dir), before);
    EXPECT_TRUE(fs::is_empty(check_project.tmp));
  }
}

bool have_command(const char* name) {
  return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs the shell command in the directory; true when it succeeds.
bool run_shell_in(const fs::path& dir, const std::string& command) {
  return std::system(("cd '" + dir.string() + "' && " + command).c_str()) == 0;
}

TEST(Check, DiffAppliedByPatchOrGitLeavesWhatTheRunWrites) {
  if (!have_command("patch") || !have_command("git")) {
    GTEST_SKIP() << "patch or git is not installed";
  }
  // Names as the host finds them: "makefile" in lower case, the response
  // file named in upper case but stored in lower case, a makefile named with
  // '\' and in another case than on disk, and a response file not yet there.
  struct Case {
    const char* name;
    std::map<std::string, std::string> files;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {"the makefile and the response file in their own case",
       {{"makefile", "PROGRAM = prog.exe\nRESPFILE = PROG.LNK\nSRCS = a.c\nOBJS = a.obj\n###\n"},
        {"prog.lnk", "a.obj\nprog.exe\n\n\n"},
        {"a.c", "#include \"a.h\"\n#include \"gone.h\"\n"},
        {"a.h", ""},
        {"b.c", "int b;\n"}},
       {}},
      {"-f naming a makefile in a subdirectory, and a new response file",
       {{"sub/prog.mak", "PROGRAM = prog.exe\nSRCS = a.c b.c\nOBJS = a.obj b.obj\n###\n"
                         "a.obj: old.h\n"},
        {"a.c", "#include \"a.h\"\n"},
        {"a.h", ""},
        {"b.c", "int b;\n"}},
       {"-f", "SUB\\Prog.MAK", "-L", "new.lnk"}},
  };
  for (const Case& c : cases) {
    for (const char* apply : {"patch -p0 --batch --silent <", "git init -q && git apply -p0"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + apply);
      Project run_project;
      Project check_project;
      for (const Project* project : {&run_project, &check_project}) {
        for (const auto& [path, bytes] : c.files) {
          write_file(project->dir / path, bytes);
        }
      }
      RunResult run = run_project.run(c.arguments);
      ASSERT_TRUE(run.exited && run.status == 0) << describe(run);
      std::map<std::string, std::string> written = snapshot(run_project.dir);
      std::erase_if(written, [](const auto& entry) { return entry.first.ends_with(".bak"); });

      RunResult check = check_project.run(with_check(c.arguments));
      ASSERT_TRUE(check.exited && check.status == 1) << describe(check);
      EXPECT_EQ(check.err, run.out);
      fs::path patch = check_project.scratch / "fix.patch";
      write_file(patch, check.out);
      ASSERT_TRUE(run_shell_in(check_project.dir, std::string(apply) + " '" + patch.string() + "'"))
          << check.out;
      EXPECT_EQ(snapshot(check_project.dir), written) << check.out;

      RunResult again = check_project.run(with_check(c.arguments));
      EXPECT_TRUE(again.exited && again.status == 0 && again.out.empty()) << describe(again);
    }
  }
}

} // namespace
} // namespace vesk::robustness
