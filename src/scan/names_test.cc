// The name pool across its growth and its arena's blocks, shared with threads
// that find names while it grows, a text arena cleared for reuse, and the pair
// table across its growth.
#include "scan/names.h"

#include <atomic>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace vesk {
namespace {

TEST(NamePool, IdsAndTextsSurviveGrowthAndNewBlocks) {
  NamePool pool;
  std::vector<std::string> names{""};
  for (int index = 0; index < 5000; ++index) {
    // Names of every length around the hash's word size, and some longer
    // than an arena block.
    names.push_back(std::string(static_cast<std::size_t>(index % 19), 'x') + std::to_string(index));
  }
  names.push_back(std::string(70 * 1024, 'L'));
  for (std::size_t index = 0; index < names.size(); ++index) {
    ASSERT_EQ(pool.intern(names[index]), static_cast<int>(index));
  }
  ASSERT_EQ(pool.size(), names.size());
  for (std::size_t index = 0; index < names.size(); ++index) {
    EXPECT_EQ(pool.intern(names[index]), static_cast<int>(index));
    EXPECT_EQ(pool.name(static_cast<int>(index)), names[index]);
  }
}

// Threads that find names without the lock while the pool grows, and frees
// the tables it replaced, find every name revealed before their find, with
// its id, and no name not added (a table freed under a find shows under the
// thread sanitizer, and as wrong answers without it).
TEST(NamePool, SharedPoolIsFoundWhileItGrows) {
  NamePool pool;
  pool.share();
  constexpr int count = 200000;
  std::vector<std::string> names;
  for (int index = 0; index < count; ++index) {
    names.push_back("name" + std::to_string(index));
  }
  std::atomic<int> revealed{0};
  std::atomic<bool> wrong{false};
  std::vector<std::thread> readers;
  for (int reader = 0; reader < 4; ++reader) {
    readers.emplace_back([&, reader = static_cast<unsigned>(reader)] {
      for (unsigned round = 0; revealed.load() < count; ++round) {
        int known = revealed.load();
        int index = known == 0 ? 0 : static_cast<int>((round * 7919 + reader) % known);
        if ((known > 0 && pool.find(names[static_cast<std::size_t>(index)]) != index) ||
            pool.find("absent") != -1) {
          wrong = true;
        }
        // Now and then no reader is in a find, so that replaced tables go.
        if (round % 64 == 0) {
          std::this_thread::yield();
        }
      }
    });
  }
  for (int index = 0; index < count; ++index) {
    pool.intern(names[static_cast<std::size_t>(index)]);
    revealed.store(index + 1);
  }
  for (std::thread& reader : readers) {
    reader.join();
  }
  EXPECT_FALSE(wrong.load());
}

// A cleared arena fills its first block again, whatever that block's size
// and the arena's: every copy made since holds its bytes, none overlaps
// another, and aligned ones are aligned.
TEST(TextArena, ClearedArenaReusesItsFirstBlock) {
  for (auto [block_size, first_size] : {std::pair<std::size_t, std::size_t>{64 * 1024, 3},
                                        {64 * 1024, 100000},
                                        {16, 3},
                                        {16, 40}}) {
    TextArena arena(block_size);
    arena.keep(std::string(first_size, 'f'));
    for (int round = 0; round < 3; ++round) {
      arena.clear();
      std::vector<std::pair<std::string, std::string_view>> kept;
      for (int index = 0; index < 3000; ++index) {
        std::size_t size = static_cast<std::size_t>(index % 7 == 0 ? 70000 : index % 61 + 1);
        std::string text(size, static_cast<char>('a' + (index + round) % 26));
        text += std::to_string(index);
        if (index % 2 == 0) {
          kept.emplace_back(text, arena.keep(text));
        } else {
          const void* copy = arena.keep_aligned(text.data(), text.size());
          ASSERT_EQ(reinterpret_cast<std::uintptr_t>(copy) % 8, 0u);
          kept.emplace_back(text, std::string_view(static_cast<const char*>(copy), text.size()));
        }
      }
      for (const auto& [text, copy] : kept) {
        ASSERT_EQ(copy, text) << "blocks " << block_size << ", first " << first_size << ", round "
                              << round;
      }
    }
  }
}

// Pairs that differ only by order, or share a half, are kept apart; a value
// stays found as the table grows, and a second add keeps the first value.
TEST(IdPairTable, KeepsEveryPairApartAcrossGrowth) {
  IdPairTable table;
  EXPECT_EQ(table.find(0, 0), nullptr);
  for (int first = 0; first < 60; ++first) {
    for (int second = 0; second < 60; ++second) {
      table.add(first, second, first * 1000 + second);
    }
  }
  table.add(3, 4, -7);
  table.add(0x7ffffffe, 0, 5);
  for (int first = 0; first < 60; ++first) {
    for (int second = 0; second < 60; ++second) {
      const int* found = table.find(first, second);
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(*found, first * 1000 + second);
    }
  }
  EXPECT_EQ(table.find(60, 0), nullptr);
  EXPECT_EQ(table.find(0, 60), nullptr);
  ASSERT_NE(table.find(0x7ffffffe, 0), nullptr);
  EXPECT_EQ(*table.find(0x7ffffffe, 0), 5);
}

} // namespace
} // namespace vesk
