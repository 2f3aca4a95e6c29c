#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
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

}  // namespace
