// Reading a whole file: short reads, a file that grew or shrank after its
// size was taken, a read error, and bytes that stay whole when the storage
// grows or a prefix is dropped.
#include "host/real_host_common.h"

#include <gtest/gtest.h>
#include <string>

namespace vesk {
namespace {

TEST(ReadToEnd, ReadsEveryByteWhateverTheSizeTakenBefore) {
  const std::string big(3 * file_buffer_size + 17, 'x');
  struct Case {
    const char* what;
    std::string content;
    std::size_t expected_size;
    std::size_t most_per_read;
  } cases[] = {
      {"empty", "", 0, 4},
      {"as large as taken", "abcdef", 6, 100},
      {"short reads", "abcdef", 6, 1},
      {"grew by a byte", "abcdefg", 6, 100},
      {"grew far past the size", big, 10, file_buffer_size},
      {"shrank", "abc", 6, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::size_t position = 0;
    std::optional<FileBytes> bytes =
        read_to_end(c.expected_size, [&](char* buffer, std::size_t size) {
          std::size_t count = std::min({size, c.most_per_read, c.content.size() - position});
          c.content.copy(buffer, count, position);
          position += count;
          return static_cast<long>(count);
        });
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->view(), c.content);
  }
}

TEST(ReadToEnd, AReadErrorAfterSomeBytesGivesNothing) {
  int calls = 0;
  std::optional<FileBytes> bytes = read_to_end(10, [&](char* buffer, std::size_t) {
    buffer[0] = 'a';
    return ++calls == 1 ? 1L : -1L;
  });
  EXPECT_FALSE(bytes);
}

TEST(FileBytes, KeepsItsBytesAsTheStorageGrowsMovesAndLosesAPrefix) {
  FileBytes bytes(std::string_view("\xEF\xBB\xBFint x;\n"));
  bytes.reserve(1 << 20);
  EXPECT_EQ(bytes.view(), "\xEF\xBB\xBFint x;\n");
  FileBytes moved(std::move(bytes));
  EXPECT_EQ(bytes.view(), "");
  moved.remove_prefix(3);
  EXPECT_EQ(moved.view(), "int x;\n");
  moved.remove_prefix(100);
  EXPECT_EQ(moved.view(), "");
}

} // namespace
} // namespace vesk
