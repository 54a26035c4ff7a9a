// The name pool across its growth and its arena's blocks, and the pair table
// across its growth.
#include "scan/names.h"

#include <gtest/gtest.h>
#include <string>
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
