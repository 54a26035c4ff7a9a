// The in-memory twin: name matching, writing, listing, injected failures,
// created files, the console and the environment, and replacement.
#include "host/memory_host.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

using Operation = MemoryHost::Operation;

// Each test builds its own host, seeds it by exact path, acts on it through DOS names and then
// checks the tree by exact path again. Failures are injected by operation number, so the order of
// calls within a test matters. The helpers here turn results into comparable values: one reads
// through a four-byte buffer, so that longer content takes several reads, and gives a marker text
// on failure, while the other flattens directory entries into names.
std::string read_all(HostFile& file) {
  std::string bytes;
  char buffer[4];
  long got = 0;
  while ((got = file.read(buffer, sizeof buffer)) > 0) {
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return got == 0 ? bytes : "<read error>";
}

// Directories get a trailing slash, so one comparison checks both names and kinds.
std::vector<std::string> names_of(const std::vector<DirEntry>& entries) {
  std::vector<std::string> names;
  for (const DirEntry& entry : entries) {
    names.push_back(entry.name + (entry.is_directory ? "/" : ""));
  }
  return names;
}

TEST(MemoryHost, NamesMatchLikeDosNames) {
  MemoryHost host;
  host.add_file("Inc/Defs.H", "#define X\n");
  host.add_file("CUSTREC", "record");
  host.add_file(".hidden", "h");

  std::optional<FileContent> content = host.read_file("INC\\defs.h");
  ASSERT_TRUE(content);
  EXPECT_EQ(content->bytes.view(), "#define X\n");
  EXPECT_TRUE(host.is_ordinary_file("inc/DEFS.H"));
  // The stored name has no extension, and a trailing dot in the request still matches it.
  EXPECT_TRUE(host.is_ordinary_file("custrec."));
  EXPECT_FALSE(host.is_ordinary_file("Inc"));
  // A trailing "/" or "/." asks for a directory, so the file must not match.
  EXPECT_FALSE(host.is_ordinary_file("custrec/"));
  EXPECT_FALSE(host.is_ordinary_file("custrec/."));
  EXPECT_FALSE(host.is_ordinary_file(".HIDDEN"));
  // Shows that the name does resolve, case aside; the refusal just above comes from the
  // hidden-name check alone.
  EXPECT_TRUE(host.is_ordinary_file_or_hidden(".HIDDEN"));
  EXPECT_FALSE(host.is_ordinary_file_or_hidden("Inc"));
  EXPECT_TRUE(host.read_file(".HIDDEN"));
  EXPECT_EQ(host.open_read("inc"), nullptr);
}

TEST(MemoryHost, WritingFindsExistingFileElseCreatesNameAsWritten) {
  MemoryHost host;
  host.add_file("Makefile", "old");
  host.add_directory("Obj");

  // Must reach the existing "Makefile"; a second entry in capitals would show up in file_paths
  // below.
  std::unique_ptr<HostFile> makefile = host.open_write("MAKEFILE");
  ASSERT_NE(makefile, nullptr);
  EXPECT_TRUE(makefile->write("new"));
  EXPECT_TRUE(makefile->close());
  // The directory is matched to "Obj", while the new file keeps the spelling given here.
  std::unique_ptr<HostFile> response = host.open_write("obj\\Link.Rsp");
  ASSERT_NE(response, nullptr);
  // Nothing is written, yet the file exists, because open_write creates it at the open.
  EXPECT_TRUE(response->close());
  // Unlike add_file, open_write does not create the directories above the file.
  EXPECT_EQ(host.open_write("missing/x"), nullptr);

  EXPECT_EQ(host.file_paths(), (std::vector<std::string>{"Makefile", "Obj/Link.Rsp"}));
  EXPECT_EQ(host.file("Makefile"), "new");
  EXPECT_TRUE(host.remove_file("OBJ/LINK.RSP"));
  EXPECT_FALSE(host.has_file("Obj/Link.Rsp"));
}

TEST(MemoryHost, ListsProjectDirectoryInByteOrderWithoutHiddenEntries) {
  MemoryHost host;
  host.add_file("b.c", "");
  host.add_file("B.c", "");
  host.add_file(".profile", "");
  host.add_directory("sub");
  host.add_file("/tmp/t", "");

  std::optional<std::vector<DirEntry>> entries = host.list_directory("");
  ASSERT_TRUE(entries);
  EXPECT_EQ(names_of(*entries), (std::vector<std::string>{"B.c", "b.c", "sub/"}));
  // Names that differ only in case are separate files with their own inode numbers.
  EXPECT_NE((*entries)[0].id, (*entries)[1].id);
  EXPECT_EQ(host.directory_id("SUB"), (*entries)[2].id);
  EXPECT_EQ(host.directory_id("sub/.."), host.directory_id(""));
  EXPECT_EQ(host.directory_id("b.c"), std::nullopt);
  // In byte order '.' (46) comes before '/' (47), and that before 'B' (66) and 'b' (98).
  EXPECT_EQ(host.file_paths(), (std::vector<std::string>{".profile", "/tmp/t", "B.c", "b.c"}));

  host.set_unlistable("sub");
  host.add_file("sub/Exact.h", "");
  EXPECT_EQ(host.list_directory("sub"), std::nullopt);
  // "SUB" still matches "sub" because the project directory above it can be listed; inside "sub"
  // only the exact spelling is found, as the next check shows.
  EXPECT_TRUE(host.is_ordinary_file("SUB/Exact.h"));
  EXPECT_FALSE(host.is_ordinary_file("sub/exact.h"));
}

TEST(MemoryHost, FailedWriteLeavesWhatWasWrittenAndKeepsFailing) {
  MemoryHost host;
  host.fail_at(Operation::kWrite, 2);
  std::unique_ptr<HostFile> file = host.open_write("Makefile");
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->write("SRCS = a.c\n"));
  EXPECT_FALSE(file->write("OBJS = a.obj\n"));
  // Write 3 was not chosen to fail; it fails because the file remembers write 2, and it is counted
  // all the same.
  EXPECT_FALSE(file->write("HDRS =\n"));
  // No close was chosen to fail either: the earlier failed write is enough.
  EXPECT_FALSE(file->close());
  EXPECT_EQ(host.file("Makefile"), "SRCS = a.c\n");
  EXPECT_EQ(host.operation_count(Operation::kWrite), 3);
  EXPECT_EQ(host.operation_count(Operation::kClose), 1);
}

TEST(MemoryHost, FailedOpenReadAndCloseAreCountedFromTheStart) {
  MemoryHost host;
  host.add_file("a.c", "x");
  host.fail_at(Operation::kOpen, 2);
  host.fail_at(Operation::kRead, 2);
  host.fail_at(Operation::kClose, 1);

  std::unique_ptr<HostFile> first = host.open_read("a.c");
  ASSERT_NE(first, nullptr);
  // This is open 2, after open_read. It stops before the read, so the read count stays 0.
  EXPECT_EQ(host.read_file("a.c"), std::nullopt); // its open fails
  EXPECT_EQ(host.operation_count(Operation::kRead), 0);
  char byte = 0;
  EXPECT_EQ(first->read(&byte, 1), 1);
  // Open 3 succeeds here, and the read is number 2 after the one on the first file, so it is the
  // one chosen to fail.
  EXPECT_EQ(host.read_file("a.c"), std::nullopt); // its read fails
  EXPECT_FALSE(first->close());
  EXPECT_EQ(host.operation_count(Operation::kOpen), 3);
  EXPECT_EQ(host.operation_count(Operation::kRead), 2);
}

TEST(MemoryHost, CreateUniqueMakesNewFilesToWriteAndReadBack) {
  MemoryHost host;
  // Occupies number 1, so the first created file has to move on to 2.
  host.add_file("/tmp/vesk1.$$$", "planted");
  std::string first_name;
  std::string second_name;
  std::unique_ptr<HostFile> first =
      host.create_unique("/TMP", "vesk", ".$$$", first_name, CreatedFile::CREATED_KEPT);
  std::unique_ptr<HostFile> second =
      host.create_unique("", "vesk", ".$$$", second_name, CreatedFile::CREATED_SCRATCH);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first_name, "/TMP/vesk2.$$$");
  // Number 3 although the project directory has no such files, since numbering runs across
  // directories.
  EXPECT_EQ(second_name, "vesk3.$$$");
  EXPECT_EQ(host.file("/tmp/vesk1.$$$"), "planted");

  EXPECT_TRUE(first->write("line 1\nline 2\n"));
  // Without this the read would start at the end of the written text and give nothing.
  EXPECT_TRUE(first->rewind());
  EXPECT_EQ(read_all(*first), "line 1\nline 2\n");
  EXPECT_TRUE(first->close());
  EXPECT_EQ(host.file("/tmp/vesk2.$$$"), "line 1\nline 2\n");
  // Returns before the counter moves, which is why the next file created below is number 4.
  EXPECT_EQ(host.create_unique("missing", "vesk", ".$$$", first_name, CreatedFile::CREATED_KEPT),
            nullptr);

  // A scratch file is gone once closed, or once dropped unclosed.
  EXPECT_TRUE(second->write("scratch"));
  EXPECT_TRUE(host.has_file("/project/vesk3.$$$"));
  EXPECT_TRUE(second->close());
  EXPECT_FALSE(host.has_file("/project/vesk3.$$$"));
  std::unique_ptr<HostFile> dropped =
      host.create_unique("", "vesk", ".$$$", second_name, CreatedFile::CREATED_SCRATCH);
  ASSERT_TRUE(host.has_file("/project/vesk4.$$$"));
  // Goes through the destructor without a close, the other way a scratch file is removed.
  dropped.reset();
  EXPECT_FALSE(host.has_file("/project/vesk4.$$$"));
}

TEST(MemoryHost, ConsoleAndEnvironment) {
  MemoryHost host;
  host.set_console_input("yes\r\n\nlast");
  host.set_env("TMP", "c:\\temp");
  host.write_out("out ");
  host.write_err("err");

  EXPECT_EQ(host.read_console_line(), "yes");
  EXPECT_EQ(host.read_console_line(), "");
  EXPECT_EQ(host.read_console_line(), "last");
  EXPECT_EQ(host.read_console_line(), std::nullopt);
  EXPECT_EQ(host.get_env("TMP"), "c:\\temp");
  // Environment names are matched exactly, unlike file names.
  EXPECT_EQ(host.get_env("tmp"), std::nullopt);
  EXPECT_EQ(host.out(), "out ");
  EXPECT_EQ(host.err(), "err");
  EXPECT_EQ(host.temp_directory(), "/tmp");
  // The default temporary directory exists because the constructor makes "/tmp".
  EXPECT_TRUE(host.directory_id(host.temp_directory()));
}

} // namespace
} // namespace vesk

namespace vesk {
namespace {

TEST(MemoryHostReplace, OldContentStaysUntilASuccessfulClose) {
  MemoryHost host;
  host.add_file("Makefile", "old\n");
  {
    // Dropped at the end of the block without a close, so "half" must never reach the target.
    std::unique_ptr<HostFile> abandoned = host.open_replace("makefile");
    ASSERT_TRUE(abandoned->write("half"));
  }
  EXPECT_EQ(host.file("Makefile"), "old\n");
  std::unique_ptr<HostFile> failing = host.open_replace("Makefile");
  // Taken relative to the current count because the abandoned file's write was already number 1;
  // this picks number 2.
  host.fail_at(MemoryHost::Operation::kWrite,
               host.operation_count(MemoryHost::Operation::kWrite) + 1);
  EXPECT_FALSE(failing->write("new\n"));
  // A close after a failed write copies nothing, so the old content is still there.
  EXPECT_FALSE(failing->close());
  EXPECT_EQ(host.file("Makefile"), "old\n");
  std::unique_ptr<HostFile> file = host.open_replace("Makefile");
  ASSERT_TRUE(file->write("new\n"));
  ASSERT_TRUE(file->close());
  EXPECT_EQ(host.file("Makefile"), "new\n");
}

// As on the real host, a new name stays free until the file is complete.
TEST(MemoryHostReplace, NewFileAppearsOnlyAtASuccessfulClose) {
  MemoryHost host;
  {
    std::unique_ptr<HostFile> abandoned = host.open_replace("Makefile.bak");
    ASSERT_TRUE(abandoned->write("half"));
  }
  EXPECT_FALSE(host.has_file("Makefile.bak"));
  std::unique_ptr<HostFile> file = host.open_replace("Makefile.bak");
  ASSERT_TRUE(file->write("whole\n"));
  EXPECT_FALSE(host.has_file("Makefile.bak"));
  ASSERT_TRUE(file->close());
  EXPECT_EQ(host.file("Makefile.bak"), "whole\n");
  // A missing parent directory is refused at the open, before anything can be written.
  EXPECT_EQ(host.open_replace("missing/Makefile.bak"), nullptr);
}

} // namespace
} // namespace vesk
