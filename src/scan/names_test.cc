// The name pool across its growth and its arena's blocks.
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

} // namespace
} // namespace vesk
