#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <set>
#include <vector>

#include "platform/rope/pool_p.hpp"

namespace {

using platform::rope::detail::Pool;

TEST(Pool, BlocksAreAlignedApartAndReusedBySize) {
  Pool pool;
  EXPECT_EQ(pool.reserved(), 0u);
  std::vector<char*> small;
  std::vector<char*> large;
  // Enough of both sizes to need several chunks.
  for (int i = 0; i < 3000; ++i) {
    small.push_back(static_cast<char*>(pool.take(672)));
    large.push_back(static_cast<char*>(pool.take(1040)));
  }
  EXPECT_EQ(pool.live(), 3000u * (672 + 1040));
  EXPECT_GE(pool.reserved(), pool.live());
  EXPECT_LE(pool.reserved(), pool.live() + 2 * Pool::kChunk);
  // Every block is writable to its end without touching another.
  for (std::size_t i = 0; i < small.size(); ++i) {
    std::memset(small[i], 's', 672);
    std::memset(large[i], 'l', 1040);
  }
  std::set<char*> seen;
  for (std::size_t i = 0; i < small.size(); ++i) {
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(small[i]) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(large[i]) % 16, 0u);
    EXPECT_EQ(small[i][0], 's');
    EXPECT_EQ(small[i][671], 's');
    EXPECT_EQ(large[i][0], 'l');
    EXPECT_EQ(large[i][1039], 'l');
    EXPECT_TRUE(seen.insert(small[i]).second);
    EXPECT_TRUE(seen.insert(large[i]).second);
  }

  // A block given back serves the next request of its size, not another.
  const std::size_t reserved = pool.reserved();
  pool.give(small[5], 672);
  pool.give(large[7], 1040);
  EXPECT_EQ(pool.live(), 2999u * (672 + 1040));
  EXPECT_EQ(pool.take(1040), large[7]);
  EXPECT_EQ(pool.take(672), small[5]);
  EXPECT_EQ(pool.reserved(), reserved);
}

// Blocks that ask for cache-line alignment get it, also when they are cut
// between blocks of a size that is not a multiple of it, and keep it when
// they are given back and taken again.
TEST(Pool, AlignedBlocksAmongOthers) {
  Pool pool;
  std::vector<char*> lines;
  std::vector<char*> odd;
  for (int i = 0; i < 8000; ++i) {
    lines.push_back(static_cast<char*>(pool.take(320, 64)));
    odd.push_back(static_cast<char*>(pool.take(1040)));
  }
  std::set<char*> starts;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(lines[i]) % 64, 0u);
    std::memset(lines[i], 'a', 320);
    std::memset(odd[i], 'o', 1040);
    starts.insert(lines[i]);
    starts.insert(odd[i]);
  }
  EXPECT_EQ(starts.size(), lines.size() + odd.size());
  // No block runs into the next one.
  for (auto it = starts.begin(); std::next(it) != starts.end(); ++it) {
    const std::size_t size = (*it)[0] == 'a' ? 320 : 1040;
    EXPECT_EQ((*it)[size - 1], (*it)[0]);
    EXPECT_LE(*it + size, *std::next(it));
  }
  EXPECT_EQ(pool.live(), 8000u * (320 + 1040));
  pool.give(lines[3], 320);
  pool.give(lines[4000], 320);
  EXPECT_EQ(pool.take(320, 64), lines[4000]);
  EXPECT_EQ(pool.take(320, 64), lines[3]);
}

}  // namespace
