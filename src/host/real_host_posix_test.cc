// What only the real host shows, in a scratch directory that each test enters.
#include "host/host.h"
#include "host/real_host_common.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk {
namespace {

namespace fs = std::filesystem;

// The stream is a temporary, so it is flushed and closed before the function returns, and the host
// then sees the full contents. A failed write goes unreported here and shows up only in the
// caller's expectations.
void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Keeps the order of the entries, so comparing the result checks the sorting too. The slash folds
// the directory flag into the name: a directory "sub" becomes "sub/".
std::vector<std::string> names_of(const std::vector<DirEntry>& entries) {
  std::vector<std::string> names;
  for (const DirEntry& entry : entries) {
    names.push_back(entry.name + (entry.is_directory ? "/" : ""));
  }
  return names;
}

// Changes ASCII letters only and ignores the locale; other bytes pass through as they are.
std::string upper_case(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return text;
}

// Moves the whole process into a new directory for each test, so relative names in the tests mean
// the same to the host and to the direct system calls.
class RealHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmpdir = std::getenv("TMPDIR");
    // A TMPDIR that is set but empty counts as unset.
    std::string pattern = std::string(tmpdir != nullptr && *tmpdir ? tmpdir : "/tmp");
    pattern += "/vesk_host_test.XXXXXX";
    // mkdtemp overwrites the X's in place, so from here on pattern holds the real path.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    scratch_ = pattern;
    char cwd[PATH_MAX];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    old_cwd_ = cwd;
    ASSERT_EQ(::chdir(scratch_.c_str()), 0);
    host_ = make_real_host();
  }

  void TearDown() override {
    // Undoes SetUp in reverse. The process must leave the scratch directory before it is removed,
    // or the next test would start in a directory that no longer exists.
    host_.reset();
    EXPECT_EQ(::chdir(old_cwd_.c_str()), 0);
    fs::remove_all(scratch_);
  }

  std::string scratch_;
  std::string old_cwd_;
  std::unique_ptr<Host> host_;
};

TEST_F(RealHostTest, CaseFoldingFindsFilesOnCaseSensitiveDisk) {
  fs::create_directory("Inc");
  write_file("Inc/Defs.H", "#define X\n");
  write_file("CUSTREC", "record");
  // On a disk that ignores case the lookups below would succeed without any folding by the host,
  // so the test would prove nothing.
  if (fs::exists("inc/defs.h")) {
    GTEST_SKIP() << "the scratch disk ignores case by itself";
  }

  std::optional<FileContent> content = host_->read_file("INC\\defs.h");
  ASSERT_TRUE(content);
  EXPECT_EQ(content->bytes.view(), "#define X\n");
  EXPECT_TRUE(host_->is_ordinary_file("inc/DEFS.H"));
  // A trailing dot stands for an empty extension, so this finds CUSTREC.
  EXPECT_TRUE(host_->is_ordinary_file("custrec."));
  // Relative and absolute spellings, with either slash, must lead to one id.
  EXPECT_EQ(host_->directory_id("INC"), host_->directory_id(scratch_ + "\\inc"));

  // Must open the existing Inc/Defs.H rather than create a second file beside it. The listing
  // below would show the extra name, and the last read shows that the old bytes were replaced.
  std::unique_ptr<HostFile> existing = host_->open_write("inc\\defs.h");
  ASSERT_NE(existing, nullptr);
  EXPECT_TRUE(existing->write("#define Y\n"));
  EXPECT_TRUE(existing->close());
  // The directory is matched to Inc, while the new file keeps the case it was asked for.
  std::unique_ptr<HostFile> created = host_->open_write("INC/New.h");
  ASSERT_NE(created, nullptr);
  EXPECT_TRUE(created->close());

  std::optional<std::vector<DirEntry>> entries = host_->list_directory("inc");
  ASSERT_TRUE(entries);
  EXPECT_EQ(names_of(*entries), (std::vector<std::string>{"Defs.H", "New.h"}));
  EXPECT_EQ(host_->read_file("Inc/Defs.H")->bytes.view(), "#define Y\n");
}

TEST_F(RealHostTest, FilesWrittenOrRemovedDuringTheRunAreSeenAtOnce) {
  EXPECT_FALSE(host_->is_ordinary_file("MAKEFILE.BAK")); // the listing is now kept

  std::unique_ptr<HostFile> backup = host_->open_write("Makefile.bak");
  ASSERT_NE(backup, nullptr);
  EXPECT_TRUE(backup->close());
  // An answer from the listing kept above would still be no; the host has to account for the file
  // it has just created.
  EXPECT_TRUE(host_->is_ordinary_file("MAKEFILE.BAK"));

  EXPECT_TRUE(host_->remove_file("makefile.BAK"));
  EXPECT_FALSE(fs::exists("Makefile.bak"));
  EXPECT_FALSE(host_->is_ordinary_file("Makefile.bak"));
  // Removing a file that is already gone reports failure.
  EXPECT_FALSE(host_->remove_file("makefile.bak"));

  std::string name;
  std::unique_ptr<HostFile> response =
      host_->create_unique("", "link", ".rsp", name, CreatedFile::CREATED_KEPT);
  ASSERT_NE(response, nullptr);
  // The generated name comes back through the argument. Asking in upper case makes the answer
  // depend on the folded lookup rather than on an exact match on disk.
  EXPECT_TRUE(host_->is_ordinary_file(upper_case(name)));
}

TEST_F(RealHostTest, ListsOrdinaryFilesAndDirectoriesInByteOrder) {
  for (const char* name : {"b", "B", "a.c", ".hidden"}) {
    write_file(name, name);
  }
  fs::create_directory("sub");
  // A pipe exists but is neither an ordinary file nor a directory, so it must be missing from the
  // listing and fail both questions.
  ASSERT_EQ(::mkfifo("pipe", 0600), 0);
  fs::create_symlink("nowhere", "dangling");
  fs::create_symlink("a.c", "link");
  fs::create_symlink("sub", "sublink");

  // What the tests find, before a listing and from the listing's entries.
  struct Case {
    const char* name;
    bool ordinary;
    bool or_hidden; // a compiler could open it
  };
  // A trailing slash rules out a file even if the name exists, and a hidden file is found only by
  // the second question, whatever the case or a leading "./".
  const Case cases[] = {
      {"B", true, true},          {"b/", false, false},          {"LINK", true, true},
      {"link", true, true},       {"SUB\\..\\Link", true, true}, {"sub", false, false},
      {"sublink", false, false},  {"pipe", false, false},        {"dangling", false, false},
      {".HIDDEN", false, true},   {"none", false, false},        {"./.hidden", false, true},
      {".hidden/", false, false}, {"..", false, false}};
  // Runs once on a fresh host and once on host_ after it has listed the directory, so both ways of
  // answering must agree.
  auto check = [&](Host& host) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(host.is_ordinary_file(c.name), c.ordinary);
      EXPECT_EQ(host.is_ordinary_file_or_hidden(c.name), c.or_hidden);
    }
  };
  check(*make_real_host());

  std::optional<std::vector<DirEntry>> entries = host_->list_directory("");
  ASSERT_TRUE(entries);
  // In byte order capitals come before small letters, so "B" precedes "a.c". The hidden file, the
  // pipe and the dangling link are left out.
  EXPECT_EQ(names_of(*entries),
            (std::vector<std::string>{"B", "a.c", "b", "link", "sub/", "sublink/"}));
  // Links carry the id of their target: entries 1 and 3 are a.c and link, 4 and 5 are sub and
  // sublink.
  EXPECT_EQ((*entries)[1].id, (*entries)[3].id);
  EXPECT_EQ((*entries)[4].id, (*entries)[5].id);
  EXPECT_EQ(host_->directory_id("SUB"), (*entries)[4].id);
  EXPECT_EQ(host_->read_file("A.C")->id, (*entries)[1].id);
  check(*host_);
  // No listing at all, as opposed to an empty one, tells a missing directory or a plain file from
  // an empty directory.
  EXPECT_EQ(host_->list_directory("missing"), std::nullopt);
  EXPECT_EQ(host_->list_directory("a.c"), std::nullopt);
}

TEST_F(RealHostTest, DirectoryIsNotOpenedForReadingButHiddenFileIs) {
  fs::create_directory("sub");
  write_file(".hidden", "secret");

  EXPECT_EQ(host_->open_read("SUB"), nullptr);
  EXPECT_EQ(host_->read_file("sub"), std::nullopt);
  std::unique_ptr<HostFile> hidden = host_->open_read(".HIDDEN");
  ASSERT_NE(hidden, nullptr);
  char buffer[16];
  // "secret" is six bytes; the zero that follows means end of file, not an error.
  EXPECT_EQ(hidden->read(buffer, sizeof buffer), 6);
  EXPECT_EQ(hidden->read(buffer, sizeof buffer), 0);
  EXPECT_TRUE(hidden->close());
}

TEST_F(RealHostTest, FileAndDirectoryIdsTellTheTwoApart) {
  fs::create_directory("sub");
  write_file("defs.h", "#define X\n");
  fs::create_symlink("defs.h", "link.h");

  std::optional<FileStamp> stamp = host_->file_stamp("DEFS.H");
  ASSERT_TRUE(stamp);
  // Nine characters and the newline.
  EXPECT_EQ(stamp->size, 10u);
  EXPECT_EQ(host_->file_id("defs.h"), stamp->id);
  EXPECT_EQ(host_->file_id("LINK.H"), stamp->id);
  ASSERT_TRUE(host_->directory_id("SUB"));
  EXPECT_NE(host_->directory_id("sub"), stamp->id);
  EXPECT_EQ(host_->file_id("sub"), std::nullopt);
  EXPECT_EQ(host_->file_stamp("sub"), std::nullopt);
  EXPECT_EQ(host_->directory_id("defs.h"), std::nullopt);
  EXPECT_EQ(host_->file_id("none.h"), std::nullopt);
}

TEST_F(RealHostTest, SymbolicLinkLoopsEndQuietly) {
  fs::create_directory("sub");
  // The target is relative to the link's own directory, so sub/loop is sub itself.
  fs::create_symlink(".", "sub/loop");
  // A link to itself never resolves; the system gives up with an error, which the host must turn
  // into "not there".
  fs::create_symlink("self", "self");

  std::optional<FileId> sub = host_->directory_id("sub");
  ASSERT_TRUE(sub);
  std::optional<std::vector<DirEntry>> entries = host_->list_directory("SUB");
  ASSERT_TRUE(entries);
  ASSERT_EQ(names_of(*entries), (std::vector<std::string>{"loop/"}));
  EXPECT_EQ((*entries)[0].id, *sub);
  // Each step through the loop lands in sub again, so any depth gives the same id.
  EXPECT_EQ(host_->directory_id("SUB/LOOP\\loop"), sub);

  EXPECT_EQ(names_of(*host_->list_directory("")), (std::vector<std::string>{"sub/"}));
  EXPECT_EQ(host_->directory_id("self"), std::nullopt);
  EXPECT_FALSE(host_->is_ordinary_file("SELF"));
  EXPECT_EQ(host_->open_read("self"), nullptr);
}

TEST_F(RealHostTest, CreateUniqueMakesNewPrivateFilesAndNeverReusesOne) {
  fs::create_directory("work");
  fs::create_directory("real");
  fs::create_symlink("real", "worklink");

  std::string first;
  std::string second;
  std::string third;
  std::unique_ptr<HostFile> first_file =
      host_->create_unique("work", "vesk", ".$$$", first, CreatedFile::CREATED_KEPT);
  // The directory already ends in a separator, so none is added, and the returned name keeps the
  // caller's spelling although the file lands in work.
  std::unique_ptr<HostFile> second_file =
      host_->create_unique("WORK\\", "vesk", ".$$$", second, CreatedFile::CREATED_KEPT);
  std::unique_ptr<HostFile> third_file =
      host_->create_unique("worklink", "vesk", ".$$$", third, CreatedFile::CREATED_KEPT);
  ASSERT_NE(first_file, nullptr);
  ASSERT_NE(second_file, nullptr);
  ASSERT_NE(third_file, nullptr);
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(first.rfind("work/vesk", 0), 0u) << first;
  EXPECT_EQ(second.rfind("WORK\\vesk", 0), 0u) << second;
  EXPECT_EQ(first.substr(first.size() - 4), ".$$$");
  // Both directory prefixes are five characters long, so this compares just the file names.
  EXPECT_NE(first.substr(5), second.substr(5));

  // lstat knows nothing of folding or backslashes, so the paths are rebuilt as they are on disk;
  // "worklink/" is nine characters.
  for (const std::string& host_path :
       {first, "work/" + second.substr(5), "real/" + third.substr(9)}) {
    SCOPED_TRACE(host_path);
    struct stat status;
    ASSERT_EQ(::lstat(host_path.c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    // Only the owner may read or write the new file.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(status.st_size, 0);
  }

  // One handle serves for writing and, after a rewind, for reading back the same seven bytes.
  EXPECT_TRUE(first_file->write("line 1\n"));
  EXPECT_TRUE(first_file->rewind());
  char buffer[16];
  EXPECT_EQ(first_file->read(buffer, sizeof buffer), 7);
  EXPECT_TRUE(first_file->close());
  EXPECT_EQ(host_->create_unique("missing", "vesk", ".$$$", third, CreatedFile::CREATED_KEPT),
            nullptr);
}

// Reads around the host, so its own view of the file cannot hide a mistake. A missing file gives
// an empty string.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(RealHostTest, ReplacedFileStaysWholeUntilTheNewOneIsClosed) {
  write_file("target.mk", "old\n");
  // A mode unlike the 0600 of a private new file, so the check at the end shows that the old mode
  // was carried over.
  ASSERT_EQ(::chmod("target.mk", 0640), 0);
  ASSERT_EQ(::symlink("target.mk", "Makefile"), 0);
  {
    // Destroyed without close, which must drop the new text and leave the target alone.
    std::unique_ptr<HostFile> abandoned = host_->open_replace("MAKEFILE");
    ASSERT_NE(abandoned, nullptr);
    ASSERT_TRUE(abandoned->write("half"));
  }
  EXPECT_EQ(read_text("target.mk"), "old\n");
  std::unique_ptr<HostFile> file = host_->open_replace("Makefile");
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(file->write("new\n"));
  EXPECT_EQ(read_text("target.mk"), "old\n");
  ASSERT_TRUE(file->close());
  EXPECT_EQ(read_text("target.mk"), "new\n");
  struct stat status;
  // lstat looks at the link itself: the replacement must go to target.mk and not put a plain file
  // in place of the link.
  ASSERT_EQ(::lstat("Makefile", &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode));
  ASSERT_EQ(::stat("target.mk", &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  std::vector<std::string> left;
  for (const fs::directory_entry& entry : fs::directory_iterator(scratch_)) {
    left.push_back(entry.path().filename().string());
  }
  // Directory iteration has no set order. Any leftover working file, from the abandoned attempt or
  // the finished one, would appear here.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"Makefile", "target.mk"}));
}

TEST_F(RealHostTest, WriteErrorsAreReportedAndStay) {
  if (!fs::exists("/dev/full")) {
    GTEST_SKIP() << "no /dev/full";
  }
  // This device accepts an open but fails every write for lack of space.
  std::unique_ptr<HostFile> small = host_->open_write("/dev/full");
  ASSERT_NE(small, nullptr);
  // The bytes are only buffered, so the error cannot appear until close has to write them out.
  EXPECT_TRUE(small->write("fits in the buffer"));
  EXPECT_FALSE(small->close());

  std::unique_ptr<HostFile> large = host_->open_write("/DEV/FULL");
  ASSERT_NE(large, nullptr);
  // 204800 bytes do not fit in the buffer, so the failure surfaces in the write itself, and every
  // later call must keep reporting it.
  EXPECT_FALSE(large->write(std::string(200 * 1024, 'x')));
  EXPECT_FALSE(large->write("x"));
  EXPECT_FALSE(large->rewind());
  EXPECT_FALSE(large->close());
}

// Points fd at another file for the life of the object.
class Redirect {
 public:
  // saved_ is a duplicate taken before dup2 closes the original, which lets the destructor put it
  // back.
  Redirect(int fd, int target) : fd_(fd), saved_(::dup(fd)) { ::dup2(target, fd); }
  ~Redirect() {
    ::dup2(saved_, fd_);
    ::close(saved_);
  }

 private:
  int fd_;
  int saved_;
};

// Stops at end of file or at an error. On a pipe whose write end is still open it needs a
// non-blocking descriptor, or it would wait forever.
std::string drain(int fd) {
  std::string bytes;
  char buffer[256];
  ssize_t got = 0;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

TEST(RealHostConsole, OutputIsWrittenBeforeErrorsAndPrompts) {
  int input[2];
  int output[2];
  ASSERT_EQ(::pipe(input), 0);
  ASSERT_EQ(::pipe(output), 0);
  ASSERT_EQ(::fcntl(output[0], F_SETFL, O_NONBLOCK), 0);
  // One line ending in CR LF and one with no ending; once the write end is closed, a third read
  // finds end of input.
  std::string answer = "yes\r\nlast";
  ASSERT_EQ(::write(input[1], answer.data(), answer.size()), static_cast<ssize_t>(answer.size()));
  ::close(input[1]);

  std::optional<std::string> lines[3];
  std::string before_answer;
  // Text still buffered by the test framework would otherwise end up in the pipe.
  std::fflush(stdout);
  {
    Redirect in(0, input[0]);
    Redirect out(1, output[1]);
    // Output and errors share one pipe, so the order of the bytes shows the order of writing.
    Redirect err(2, output[1]);
    // Declared after the redirections and therefore destroyed before they are undone, so anything
    // it writes on the way out still reaches the pipe.
    std::unique_ptr<Host> host = make_real_host();
    host->write_out("Continue? ");
    lines[0] = host->read_console_line();
    // Drained before anything else is written, to show that the prompt was out by the time the
    // answer had been read.
    before_answer = drain(output[0]);
    lines[1] = host->read_console_line();
    lines[2] = host->read_console_line();
    host->write_out("a");
    host->write_err("b");
    host->write_out("c");
  }
  ::close(input[0]);
  ::close(output[1]);

  // Checked only after the real descriptors are back, so that failure messages do not go into the
  // pipe.
  EXPECT_EQ(before_answer, "Continue? ");
  EXPECT_EQ(lines[0], "yes");
  EXPECT_EQ(lines[1], "last");
  EXPECT_EQ(lines[2], std::nullopt);
  EXPECT_EQ(drain(output[0]), "abc");
  ::close(output[0]);
}

TEST(RealHostDeathTest, InterruptWritesAbortedAndEndsWithStatus8) {
  // The block runs in a child process, so the signal ends the child and not the test run. The
  // pattern is anchored to allow no other error output.
  EXPECT_EXIT(
      {
        make_real_host()->install_interrupt_handler();
        ::raise(SIGINT);
      },
      ::testing::ExitedWithCode(8), "^aborted\\.\n$");
  // An interrupt ignored at the start must stay ignored: raise then returns and the child leaves
  // with 0.
  EXPECT_EXIT(
      {
        ::signal(SIGINT, SIG_IGN);
        make_real_host()->install_interrupt_handler();
        ::raise(SIGINT);
        ::_exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(RealHostEnvironment, ExactNamesAndTemporaryDirectory) {
  const char* saved = std::getenv("TMPDIR");
  // Copied because setenv may invalidate the pointer that getenv returned.
  std::optional<std::string> saved_tmpdir =
      saved ? std::optional<std::string>(saved) : std::nullopt;
  std::unique_ptr<Host> host = make_real_host();

  ::setenv("VESK_HOST_TEST_Name", "value", 1);
  // Unlike file names, environment names are matched with their exact case.
  EXPECT_EQ(host->get_env("VESK_HOST_TEST_Name"), "value");
  EXPECT_EQ(host->get_env("VESK_HOST_TEST_NAME"), std::nullopt);
  ::unsetenv("VESK_HOST_TEST_Name");

  ::setenv("TMPDIR", "/scratch/here", 1);
  EXPECT_EQ(host->temp_directory(), "/scratch/here");
  ::setenv("TMPDIR", "", 1);
  EXPECT_EQ(host->temp_directory(), "/tmp");
  ::unsetenv("TMPDIR");
  EXPECT_EQ(host->temp_directory(), "/tmp");
  // If TMPDIR was not set at first, the unsetenv above has already restored that state.
  if (saved_tmpdir) {
    ::setenv("TMPDIR", saved_tmpdir->c_str(), 1);
  }
}

TEST(RealHostProcessors, CountIsBetweenOneAndTheThreadLimit) {
  int count = make_real_host()->processor_count();
  EXPECT_GE(count, 1);
  EXPECT_LE(count, max_thread_count);
  // A system that gives no count leaves the standard library's guess.
  EXPECT_GE(bounded_processor_count(0), 1);
  EXPECT_GE(bounded_processor_count(-1), 1);
  EXPECT_EQ(bounded_processor_count(3), 3);
  // Counts above the limit are cut down to it, while 3 passes unchanged.
  EXPECT_EQ(bounded_processor_count(100000), max_thread_count);
}

#ifdef CPU_COUNT
// A process held to one processor (taskset, a container's CPU set) scans on
// one thread, whatever the machine has.
TEST(RealHostProcessors, CountIsThatOfTheAffinityMask) {
  // Runs in a child because the narrowed mask would otherwise stay with the rest of the tests.
  // Exit codes 2 and 3 mark a failed setup, 1 a wrong count.
  EXPECT_EXIT(
      {
        cpu_set_t processors;
        CPU_ZERO(&processors);
        if (::sched_getaffinity(0, sizeof(processors), &processors) != 0) {
          ::_exit(2);
        }
        int first = 0;
        while (!CPU_ISSET(first, &processors)) {
          // Looks for a processor the process may already use, since number 0 need not be in its
          // mask.
          ++first;
        }
        CPU_ZERO(&processors);
        CPU_SET(first, &processors);
        if (::sched_setaffinity(0, sizeof(processors), &processors) != 0) {
          ::_exit(3);
        }
        ::_exit(make_real_host()->processor_count() == 1 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
#endif

} // namespace
} // namespace vesk
