// Interrupts and concurrent runs on the real binary. A signal that ends the
// run from outside (an interrupt, a request to end, a closed terminal, a quit)
// may come at any moment of a long run: the run then says "aborted." and ends
// with status 8, and the makefile or its backup holds the previous makefile,
// with no new file of a replacement left beside it; each backup, the
// makefile's and the response file's, is the one before the run or a complete
// copy. A --check run so ended leaves the project as it was and nothing in TMP.
// Sixteen runs in different projects that share one TMP never meet in a work
// file.
#include "process.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <memory>
#include <signal.h>
#include <thread>

namespace vesk::robustness {
namespace {

constexpr std::chrono::seconds hang_bound{120};

// A project whose run takes a while: many sources and headers, and a makefile
// of many lines before and after its marker, so that backing up, copying,
// scanning and rewriting each take their share. LF only, so its backup
// equals it.
void make_long_project(const fs::path& dir, int source_count, int comment_lines) {
  // Short chains of headers, so the scan's share grows with the sources alone.
  constexpr int header_count = 100;
  for (int index = 0; index < header_count; ++index) {
    std::string guard = numbered("H", index);
    std::string text = "#ifndef " + guard + "\n#define " + guard + "\n";
    if ((index + 1) % 5 != 0) {
      text += numbered("#include \"inc/h", index + 1, ".h\"\n");
    }
    text += "#include <stdio.h>\n#endif\n";
    write_file(dir / "inc" / (numbered("h", index, ".h")), text);
  }
  std::string makefile = "CFLAGS = -O -Iinc\nSRCS =\nOBJS =\nHDRS =\nEXTHDRS =\n";
  for (int line = 0; line < comment_lines; ++line) {
    makefile += numbered("# ", line) + std::string(90, '.') + "\n";
  }
  makefile += "PROGRAM = long.exe\n\n$(PROGRAM): $(OBJS)\n\tcl $(OBJS)\n###\n";
  for (int index = 0; index < source_count; ++index) {
    std::string name = numbered("src", index);
    std::string text;
    for (int include = 0; include < 3; ++include) {
      text += numbered("#include \"inc/h", (index + include * 31) % header_count) + ".h\"\n";
    }
    text += "int " + name + ";\n";
    write_file(dir / (name + ".c"), text);
    makefile += name + ".obj: " + std::string(200, 'x') + ".h\n";
  }
  write_file(dir / "Makefile", makefile);
  write_file(dir.parent_path() / "sys" / "stdio.h", "");
}

std::vector<std::string> environment_for(const fs::path& root) {
  return {"PATH=/usr/bin:/bin", "TMP=" + (root / "tmp").string(),
          "INCLUDE=" + (root / "sys").string()};
}

RunRequest request_for(const fs::path& root, const fs::path& dir) {
  RunRequest request;
  request.dir = dir;
  request.environment = environment_for(root);
  request.time_bound = hang_bound;
  return request;
}

// The signals that end a run from outside; the attempts of each test go to
// them in turn, so that each comes at moments spread over the whole run.
struct EndingSignal {
  int number;
  const char* name;
};
constexpr EndingSignal ending_signals[] = {
    {SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGQUIT, "SIGQUIT"}};

const EndingSignal& signal_for(int attempt) {
  return ending_signals[static_cast<std::size_t>(attempt) % std::size(ending_signals)];
}

struct Interrupted {
  RunResult result;
  std::string moment; // the signal and its delay, for failure messages
};

// Starts the run and sends it the signal after the delay.
Interrupted interrupt(const RunRequest& request, const EndingSignal& ending,
                      std::chrono::duration<double> delay) {
  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(delay);
  Process process(request);
  std::this_thread::sleep_for(micros);
  ::kill(process.pid(), ending.number);
  return {process.finish(), numbered(std::string(ending.name) + " after ", micros.count(), " us")};
}

// Names that begin with '.': the new files of a replacement under way.
std::vector<std::string> hidden_names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (name[0] == '.') {
      names.push_back(name);
    }
  }
  return names;
}

// The project as before a run: the makefile, no backup, an empty TMP.
void restore_makefile(const Scratch& scratch, const fs::path& dir, const std::string& original) {
  write_file(dir / "Makefile", original);
  fs::remove(dir / "Makefile.bak");
  fs::remove_all(scratch / "tmp");
  fs::create_directories(scratch / "tmp");
}

TEST(Interrupt, AtAnyMomentLeavesTheMakefileOrItsBackup) {
  Scratch scratch;
  fs::path dir = scratch / "project";
  make_long_project(dir, 1000, 50000);
  fs::create_directories(scratch / "tmp");
  const std::string original = *read_file(dir / "Makefile");

  RunResult clean = run(request_for(scratch.path(), dir));
  ASSERT_TRUE(clean.exited && clean.status == 0) << describe(clean);
  const std::string rewritten = *read_file(dir / "Makefile");
  ASSERT_EQ(read_file(dir / "Makefile.bak"), original);
  ASSERT_NE(rewritten, original);

  // Delays spread over the whole of a clean run, from its very start.
  constexpr int attempts = 60;
  const auto run_time = std::chrono::duration<double>(clean.seconds);
  int interrupted = 0;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    restore_makefile(scratch, dir, original);
    const EndingSignal& ending = signal_for(attempt);
    Interrupted interrupted_run =
        interrupt(request_for(scratch.path(), dir), ending, run_time * attempt / attempts);
    SCOPED_TRACE(interrupted_run.moment);
    const RunResult& result = interrupted_run.result;
    std::optional<std::string> makefile = read_file(dir / "Makefile");
    std::optional<std::string> backup = read_file(dir / "Makefile.bak");

    ASSERT_FALSE(result.hung) << describe(result);
    EXPECT_EQ(hidden_names(dir), std::vector<std::string>{}) << "a new file was left behind";
    if (result.exited && result.status == 0) {
      // The signal came after the run had ended.
      EXPECT_EQ(makefile, rewritten);
      EXPECT_EQ(result.err, "");
    } else if (result.exited) {
      ++interrupted;
      EXPECT_EQ(result.status, 8) << describe(result);
      EXPECT_EQ(result.err, "aborted.\n");
      EXPECT_TRUE(makefile == original || backup == original)
          << "neither the makefile nor its backup holds the previous makefile";
    } else {
      // Only before the handler is installed may the signal end the process
      // itself; nothing has been written then.
      EXPECT_EQ(result.signal_number, ending.number) << describe(result);
      EXPECT_EQ(makefile, original);
      EXPECT_FALSE(backup.has_value());
    }
  }
  std::printf("interrupted %d of %d runs; a clean run took %.3f s\n", interrupted, attempts,
              clean.seconds);
  EXPECT_GT(interrupted, 0) << "no attempt interrupted the run";
}

// A project whose run spends much of its time making backups: a large
// makefile and a large response file, each with a .bak from an earlier run,
// and only a few sources.
void make_backup_project(const fs::path& dir, int makefile_lines, int respfile_lines) {
  std::string makefile = "CFLAGS = -O\nSRCS =\nOBJS =\nHDRS =\nEXTHDRS =\n";
  for (int line = 0; line < makefile_lines; ++line) {
    makefile += numbered("# ", line) + std::string(90, '.') + "\n";
  }
  makefile += "PROGRAM = long.exe\n\n$(PROGRAM): $(OBJS)\n\tlink @long.rsp\n###\n";
  for (int index = 0; index < 20; ++index) {
    std::string name = numbered("src", index);
    write_file(dir / (name + ".c"), "#include \"defs.h\"\nint " + name + ";\n");
  }
  write_file(dir / "defs.h", "#define DEFS\n");
  write_file(dir / "Makefile", makefile);
  std::string respfile;
  for (int line = 0; line < respfile_lines; ++line) {
    respfile += numbered("old", line, ".obj+") + std::string(90, ' ') + "\n";
  }
  write_file(dir / "long.rsp", respfile + "old.exe\n\n");
  write_file(dir / "Makefile.bak", "# the makefile before the previous run\n");
  write_file(dir / "long.bak", "the response file before the previous run\n");
}

TEST(Interrupt, AtAnyMomentLeavesEachBackupPreviousOrComplete) {
  Scratch scratch;
  fs::path dir = scratch / "project";
  make_backup_project(dir, 100000, 150000);
  fs::create_directories(scratch / "tmp");
  const std::vector<std::string> names = {"Makefile", "Makefile.bak", "long.rsp", "long.bak"};
  std::map<std::string, std::string> before;
  for (const std::string& name : names) {
    before[name] = *read_file(dir / name);
  }
  RunRequest request = request_for(scratch.path(), dir);
  request.arguments = {"-L", "long.rsp"};

  RunResult clean = run(request);
  ASSERT_TRUE(clean.exited && clean.status == 0) << describe(clean);
  const std::string rewritten = *read_file(dir / "Makefile");
  const std::string new_respfile = *read_file(dir / "long.rsp");
  ASSERT_EQ(read_file(dir / "Makefile.bak"), before["Makefile"]);
  ASSERT_EQ(read_file(dir / "long.bak"), before["long.rsp"]);
  ASSERT_NE(rewritten, before["Makefile"]);

  // Where each interrupted run had got to, by what its files hold.
  int before_the_backup = 0;
  int before_the_makefile = 0;
  int after_the_makefile = 0;
  constexpr int attempts = 60;
  // The moments after the makefile is replaced are few, and a run may take
  // longer or shorter than the clean one did: while a stage has no
  // interrupted run, more runs are interrupted between the latest delay that
  // stopped a run before the makefile was replaced and the earliest one that
  // let a run complete.
  constexpr int most_attempts = 120;
  double latest_before = 0;
  double earliest_complete = 1.5;
  const auto run_time = std::chrono::duration<double>(clean.seconds);
  for (int attempt = 0;
       attempt < attempts ||
       (attempt < most_attempts &&
        (before_the_backup == 0 || before_the_makefile == 0 || after_the_makefile == 0));
       ++attempt) {
    for (const std::string& name : names) {
      write_file(dir / name, before[name]);
    }
    fs::remove_all(scratch / "tmp");
    fs::create_directories(scratch / "tmp");
    const EndingSignal& ending = signal_for(attempt);
    double share = static_cast<double>(attempt) / attempts;
    if (attempt >= attempts) {
      double step = ((attempt - attempts) % 8 + 0.5) / 8;
      share = latest_before + (earliest_complete - latest_before) * step;
    }
    Interrupted interrupted_run = interrupt(request, ending, run_time * share);
    SCOPED_TRACE(interrupted_run.moment);
    const RunResult& result = interrupted_run.result;
    ASSERT_FALSE(result.hung) << describe(result);
    std::optional<std::string> makefile = read_file(dir / "Makefile");
    std::optional<std::string> makefile_backup = read_file(dir / "Makefile.bak");
    std::optional<std::string> respfile = read_file(dir / "long.rsp");
    std::optional<std::string> respfile_backup = read_file(dir / "long.bak");

    EXPECT_TRUE(makefile == before["Makefile"] || makefile == rewritten)
        << "the makefile is neither the previous nor the new one";
    EXPECT_TRUE(respfile == before["long.rsp"] || respfile == new_respfile)
        << "long.rsp is neither the previous nor the new response file";
    EXPECT_TRUE(makefile_backup == before["Makefile.bak"] || makefile_backup == before["Makefile"])
        << "Makefile.bak (" << (makefile_backup ? makefile_backup->size() : 0)
        << " bytes) is neither the previous backup nor a copy of the previous makefile";
    EXPECT_TRUE(respfile_backup == before["long.bak"] || respfile_backup == before["long.rsp"])
        << "long.bak (" << (respfile_backup ? respfile_backup->size() : 0)
        << " bytes) is neither the previous backup nor a copy of the previous response file";
    EXPECT_EQ(hidden_names(dir), std::vector<std::string>{}) << "a new file was left behind";
    if (result.exited && result.status == 0) {
      EXPECT_EQ(makefile, rewritten);
      earliest_complete = std::min(earliest_complete, share);
      continue;
    }
    if (result.exited) {
      EXPECT_EQ(result.status, 8) << describe(result);
      EXPECT_EQ(result.err, "aborted.\n");
    }
    if (makefile == rewritten) {
      ++after_the_makefile;
    } else {
      latest_before = std::max(latest_before, share);
      if (makefile_backup == before["Makefile"]) {
        ++before_the_makefile;
      } else {
        ++before_the_backup;
      }
    }
  }
  // The response file's backup is made after the makefile is replaced.
  std::printf("interrupted %d runs before the makefile's backup was complete, %d before the "
              "makefile was replaced, %d after; a clean run took %.3f s\n",
              before_the_backup, before_the_makefile, after_the_makefile, clean.seconds);
  EXPECT_GT(before_the_backup, 0);
  EXPECT_GT(before_the_makefile, 0);
  EXPECT_GT(after_the_makefile, 0);
}

// Every name in the tree, with the bytes of each file.
std::map<std::string, std::string> tree_of(const fs::path& dir) {
  std::map<std::string, std::string> tree;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
    std::string name = fs::relative(entry.path(), dir).string();
    tree[name] = entry.is_regular_file() ? *read_file(entry.path()) : std::string("(dir)");
  }
  return tree;
}

TEST(Interrupt, CheckAtAnyMomentLeavesTheProjectAndTmpAsTheyWere) {
  Scratch scratch;
  fs::path dir = scratch / "project";
  make_long_project(dir, 1000, 50000);
  write_file(dir / "long.rsp", "old.obj\nold.exe\n\n");
  fs::create_directories(scratch / "tmp");
  const std::map<std::string, std::string> before = tree_of(dir);
  RunRequest request = request_for(scratch.path(), dir);
  request.arguments = {"--check", "-L", "long.rsp"};

  RunResult clean = run(request);
  ASSERT_TRUE(clean.exited && clean.status == 1) << describe(clean);
  ASSERT_EQ(tree_of(dir), before);

  constexpr int attempts = 60;
  const auto run_time = std::chrono::duration<double>(clean.seconds);
  int interrupted = 0;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    const EndingSignal& ending = signal_for(attempt);
    Interrupted interrupted_run = interrupt(request, ending, run_time * attempt / attempts);
    SCOPED_TRACE(interrupted_run.moment);
    const RunResult& result = interrupted_run.result;
    ASSERT_FALSE(result.hung) << describe(result);
    if (result.exited && result.status == 8) {
      ++interrupted;
      EXPECT_EQ(result.err, "aborted.\n");
    } else if (result.exited) {
      EXPECT_EQ(result.status, 1) << describe(result);
    } else {
      EXPECT_EQ(result.signal_number, ending.number) << describe(result);
    }
    EXPECT_TRUE(tree_of(dir) == before) << "the check changed the project";
    EXPECT_TRUE(fs::is_empty(scratch / "tmp")) << "the check left a file in TMP";
  }
  std::printf("interrupted %d of %d checks; a clean check took %.3f s\n", interrupted, attempts,
              clean.seconds);
  EXPECT_GT(interrupted, 0) << "no attempt interrupted the check";
}

// A signal during a scan on one thread and on many: the run ends as it does
// anywhere else, and the messages it printed up to then (here the trace) are
// the beginning of those of a whole run, in their order. A run prints them on
// standard output, a check on standard error before its "aborted.".
struct ScanInterrupt {
  const char* jobs;
  bool check;
};

class InterruptDuringScan : public ::testing::TestWithParam<ScanInterrupt> {};

std::string scan_interrupt_name(const ::testing::TestParamInfo<ScanInterrupt>& test) {
  return std::string(test.param.jobs[7] == '1' ? "OneJob" : "EightJobs") +
         (test.param.check ? "Check" : "Run");
}

TEST_P(InterruptDuringScan, EndsTheRunWithTheMessagesSoFarInOrder) {
  const ScanInterrupt& param = GetParam();
  Scratch scratch;
  fs::path dir = scratch / "project";
  // Many sources and a makefile without comment lines: most of a run is its
  // scan.
  make_long_project(dir, 3000, 0);
  fs::create_directories(scratch / "tmp");
  const std::map<std::string, std::string> before = tree_of(dir);
  const std::string original = *read_file(dir / "Makefile");
  RunRequest request = request_for(scratch.path(), dir);
  request.arguments = {param.jobs, "-x"};
  if (param.check) {
    request.arguments.push_back("--check");
  }
  auto messages = [&](const RunResult& result) -> const std::string& {
    return param.check ? result.err : result.out;
  };

  RunResult clean = run(request);
  ASSERT_TRUE(clean.exited && clean.status == (param.check ? 1 : 0)) << describe(clean);
  const std::string all_messages = messages(clean);
  const std::string rewritten = *read_file(dir / "Makefile");
  ASSERT_FALSE(all_messages.empty());

  constexpr int attempts = 40;
  const auto run_time = std::chrono::duration<double>(clean.seconds);
  int during_scan = 0;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    restore_makefile(scratch, dir, original);
    const EndingSignal& ending = signal_for(attempt);
    Interrupted interrupted_run = interrupt(request, ending, run_time * attempt / attempts);
    SCOPED_TRACE(interrupted_run.moment);
    const RunResult& result = interrupted_run.result;
    ASSERT_FALSE(result.hung) << describe(result);
    EXPECT_EQ(hidden_names(dir), std::vector<std::string>{}) << "a new file was left behind";
    std::optional<std::string> makefile = read_file(dir / "Makefile");
    if (param.check) {
      EXPECT_TRUE(tree_of(dir) == before) << "the check changed the project";
      EXPECT_TRUE(fs::is_empty(scratch / "tmp")) << "the check left a file in TMP";
    }
    if (!result.exited) {
      // Only before the handler is installed may the signal end the process.
      EXPECT_EQ(result.signal_number, ending.number) << describe(result);
      EXPECT_EQ(makefile, original);
      continue;
    }
    if (result.status != 8) {
      // The signal came after the run had ended.
      EXPECT_EQ(result.status, clean.status) << describe(result);
      EXPECT_EQ(makefile, rewritten);
      EXPECT_EQ(messages(result), all_messages);
      continue;
    }
    std::string so_far = messages(result);
    if (param.check) {
      ASSERT_TRUE(so_far.ends_with("aborted.\n")) << describe(result);
      so_far.resize(so_far.size() - std::string_view("aborted.\n").size());
    } else {
      EXPECT_EQ(result.err, "aborted.\n");
      std::optional<std::string> backup = read_file(dir / "Makefile.bak");
      EXPECT_TRUE(makefile == original || backup == original)
          << "neither the makefile nor its backup holds the previous makefile";
    }
    EXPECT_TRUE(all_messages.starts_with(so_far))
        << "the messages before the signal are not the beginning of a whole run's: "
        << so_far.size() << " bytes";
    if (!so_far.empty() && so_far.size() < all_messages.size()) {
      ++during_scan;
    }
  }
  std::printf("%s%s: interrupted %d of %d runs during the scan; a clean run took %.3f s\n",
              param.jobs, param.check ? " --check" : "", during_scan, attempts, clean.seconds);
  EXPECT_GT(during_scan, 0) << "no attempt interrupted the scan";
}

INSTANTIATE_TEST_SUITE_P(Jobs, InterruptDuringScan,
                         ::testing::Values(ScanInterrupt{"--jobs=1", false},
                                           ScanInterrupt{"--jobs=8", false},
                                           ScanInterrupt{"--jobs=1", true},
                                           ScanInterrupt{"--jobs=8", true}),
                         scan_interrupt_name);

// `vesk --check | head`: the reader goes away while the diff is still being
// written, and the run, which still holds its work file, ends as a signal
// from outside ends it.
TEST(Interrupt, CheckWhoseOutputIsNoLongerReadLeavesNothingInTmp) {
  Scratch scratch;
  fs::path dir = scratch / "project";
  // Every line of the dependency section changes: a diff of many pieces.
  make_long_project(dir, 200, 10);
  fs::create_directories(scratch / "tmp");
  const std::map<std::string, std::string> before = tree_of(dir);
  RunRequest request = request_for(scratch.path(), dir);
  request.arguments = {"--check"};
  request.output_unread = true;

  RunResult result = run(request);
  ASSERT_FALSE(result.hung) << describe(result);
  EXPECT_TRUE(result.exited && result.status == 8) << describe(result);
  EXPECT_EQ(result.err, "aborted.\n");
  EXPECT_TRUE(tree_of(dir) == before) << "the check changed the project";
  EXPECT_TRUE(fs::is_empty(scratch / "tmp")) << "the check left a file in TMP";
}

TEST(Concurrency, SixteenRunsSharingTmpNeverMeet) {
  constexpr int runs = 16;
  Scratch scratch;
  fs::create_directories(scratch / "tmp");
  for (int index = 0; index <= runs; ++index) {
    make_long_project(scratch / (numbered("p", index)), 200, 1000);
  }
  // The last project, run alone, gives the makefile every run must write.
  fs::path alone = scratch / (numbered("p", runs));
  RunResult reference = run(request_for(scratch.path(), alone));
  ASSERT_TRUE(reference.exited && reference.status == 0) << describe(reference);
  const std::string expected = *read_file(alone / "Makefile");

  std::vector<std::unique_ptr<Process>> processes;
  for (int index = 0; index < runs; ++index) {
    processes.push_back(
        std::make_unique<Process>(request_for(scratch.path(), scratch / (numbered("p", index)))));
  }
  for (int index = 0; index < runs; ++index) {
    SCOPED_TRACE(numbered("run ", index));
    RunResult result = processes[static_cast<std::size_t>(index)]->finish();
    ASSERT_TRUE(result.exited && result.status == 0) << describe(result);
    EXPECT_EQ(result.out, reference.out);
    EXPECT_EQ(read_file(scratch / (numbered("p", index)) / "Makefile"), expected);
  }
  EXPECT_TRUE(fs::is_empty(scratch / "tmp")) << "a work file was left behind";
}

} // namespace
} // namespace vesk::robustness
