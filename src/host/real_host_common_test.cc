// Reading a whole file: short reads, a file that grew or shrank after its
// size was taken, a read error, and bytes that stay whole when the storage
// grows or a prefix is dropped. The byte order of a directory's names.
#include "host/real_host_common.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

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

// Names that share long beginnings, that begin others, that differ only past
// eight or sixteen bytes, in bytes above 127 or in zero bytes, many and few
// at a time: their order is that of a sort of the names themselves.
TEST(ByteOrder, OrdersNamesAsTheirBytesCompare) {
  std::mt19937 random(7);
  const std::string pieces[] = {"acct0", "0",    "9",    ".c",
                                ".h",    "",     "x",    std::string(1, '\0'),
                                "\xE4",  "\x7F", "\xFF", "12345678"};
  for (std::size_t count : {0, 1, 2, 15, 17, 40, 300, 3000}) {
    SCOPED_TRACE(count);
    std::vector<std::string> names;
    for (std::size_t index = 0; index < count; ++index) {
      std::string name;
      std::size_t length = random() % 8;
      for (std::size_t piece = 0; piece < length; ++piece) {
        name += pieces[random() % std::size(pieces)];
      }
      names.push_back(name);
    }
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::string> ordered;
    for (std::uint32_t index : byte_order(names)) {
      ordered.push_back(names[index]);
    }
    EXPECT_EQ(ordered, sorted);
  }
}

} // namespace
} // namespace vesk
