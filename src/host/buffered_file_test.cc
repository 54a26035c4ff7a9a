// The buffered file over a raw file that logs what reaches it: bytes across
// buffer edges, what a read or rewind writes out first, and how a
// failed write fails the rest.
#include "host/buffered_file.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace vesk {
namespace {

// What reached the raw file, seen by the test after the file is gone.
struct RawLog {
  std::string bytes;
  std::vector<std::size_t> write_sizes;
  int writes = 0;
  int fail_at_write = 0; // the nth write fails; 0 for none
  bool checked_close = false;
  bool destroyed = false;
};

class LoggingRawFile : public RawFile {
 public:
  explicit LoggingRawFile(RawLog& log) : log_(log) {}
  ~LoggingRawFile() override { log_.destroyed = true; }
  long read(char* buffer, std::size_t size) override {
    std::size_t count = std::min(size, log_.bytes.size() - position_);
    log_.bytes.copy(buffer, count, position_);
    position_ += count;
    return static_cast<long>(count);
  }
  bool write(std::string_view bytes) override {
    if (++log_.writes == log_.fail_at_write) {
      return false;
    }
    log_.bytes.append(bytes);
    log_.write_sizes.push_back(bytes.size());
    return true;
  }
  bool seek_to_start() override {
    position_ = 0;
    return true;
  }
  bool close() override {
    log_.checked_close = true;
    return true;
  }

 private:
  RawLog& log_;
  std::size_t position_ = 0;
};

BufferedFile file_on(RawLog& log) { return BufferedFile(std::make_unique<LoggingRawFile>(log)); }

TEST(BufferedFile, BytesSurviveBufferEdgesAndLargeWritesAsTheyAre) {
  // Lines that straddle the buffer's edge, and one write far larger than it;
  // line ends of either kind reach the file unchanged.
  std::string lines;
  for (int line = 0; line < 5000; ++line) {
    lines += std::string(static_cast<std::size_t>(line % 37), 'a') + (line % 2 ? "\n" : "\r\n");
  }
  const std::string huge(3 * file_buffer_size, 'h');
  RawLog log;
  {
    BufferedFile file = file_on(log);
    EXPECT_TRUE(file.write("\n"));
    EXPECT_TRUE(file.write(lines));
    EXPECT_TRUE(file.write(huge + "\n"));
    EXPECT_TRUE(file.write("end"));
    EXPECT_TRUE(file.close());
  }
  EXPECT_EQ(log.bytes, "\n" + lines + huge + "\nend");
  EXPECT_TRUE(log.checked_close);
}

// A write that ends inside a page leaves the system that page to finish with
// the next write: every write but the last is whole buffers, whatever the
// sizes of the pieces written.
TEST(BufferedFile, WritesWholeBuffersButTheLast) {
  const std::size_t piece_sizes[] = {1, 875, file_buffer_size - 1, file_buffer_size,
                                     3 * file_buffer_size + 17};
  for (std::size_t piece_size : piece_sizes) {
    SCOPED_TRACE(piece_size);
    RawLog log;
    std::string written;
    {
      BufferedFile file = file_on(log);
      for (int piece = 0; written.size() < 5 * file_buffer_size; ++piece) {
        std::string bytes(piece_size, static_cast<char>('a' + piece % 26));
        ASSERT_TRUE(file.write(bytes));
        written += bytes;
      }
      ASSERT_TRUE(file.write("end"));
      written += "end";
      ASSERT_TRUE(file.close());
    }
    EXPECT_EQ(log.bytes, written);
    ASSERT_FALSE(log.write_sizes.empty());
    log.write_sizes.pop_back();
    for (std::size_t size : log.write_sizes) {
      EXPECT_EQ(size % file_buffer_size, 0u);
    }
  }
}

TEST(BufferedFile, ReadAndRewindWriteOutWhatIsBufferedFirst) {
  RawLog log;
  BufferedFile file = file_on(log);
  ASSERT_TRUE(file.write("work line\n"));
  EXPECT_EQ(log.bytes, "");
  ASSERT_TRUE(file.rewind());
  EXPECT_EQ(log.bytes, "work line\n");
  char buffer[64];
  EXPECT_EQ(file.read(buffer, sizeof buffer), 10);
  ASSERT_TRUE(file.write("more"));
  EXPECT_GE(file.read(buffer, sizeof buffer), 0);
  EXPECT_EQ(log.bytes, "work line\nmore");
}

// A replacement's raw close puts it in place of its target, so a file that
// lost a byte must never reach it.
TEST(BufferedFile, FailedWriteFailsEverythingAfterAndSkipsTheCheckedClose) {
  for (int failing = 1; failing <= 2; ++failing) {
    SCOPED_TRACE(failing);
    RawLog log;
    log.fail_at_write = failing;
    BufferedFile file = file_on(log);
    file.write(std::string(file_buffer_size, 'x'));
    file.write("tail");
    EXPECT_FALSE(file.rewind());
    EXPECT_FALSE(file.write("more"));
    char buffer[8];
    EXPECT_EQ(file.read(buffer, sizeof buffer), -1);
    EXPECT_FALSE(file.close());
    EXPECT_FALSE(log.checked_close);
    EXPECT_TRUE(log.destroyed);
    EXPECT_FALSE(file.close());
    EXPECT_FALSE(file.write("after close"));
  }
}

TEST(BufferedFile, FileNeverClosedWritesOutItsBufferWithoutTheCheckedClose) {
  RawLog log;
  {
    BufferedFile file = file_on(log);
    ASSERT_TRUE(file.write("a\nb"));
  }
  EXPECT_EQ(log.bytes, "a\nb");
  EXPECT_FALSE(log.checked_close);
  EXPECT_TRUE(log.destroyed);
}

} // namespace
} // namespace vesk
