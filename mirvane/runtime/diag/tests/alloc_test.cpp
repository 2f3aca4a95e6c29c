/*
 * Calls the counting functions directly and compares the process totals and the calling thread's
 * own counts after each step. The size and alignment passed to realloc and dealloc repeat those
 * the block was obtained with. Expected values are absolute, not differences, so a test holds only
 * if nothing was counted before it starts.
 */
#include "mirvane/runtime/diag/alloc.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

namespace alloc = mirvane::runtime::alloc;
using alloc::ContadorAlloc;

namespace {

// Without the replacements linked nothing counts until ContadorAlloc is
// called by hand; each test is its own process.

TEST(Alloc, NotInstalledAllZero) {
  std::vector<int> v(1000, 1);  // an ordinary allocation
  EXPECT_EQ(alloc::allocations(), 0u);
  EXPECT_EQ(alloc::deallocations(), 0u);
  EXPECT_EQ(alloc::bytes(), 0u);
  EXPECT_EQ(alloc::this_thread(), alloc::ThreadCounts{});
  EXPECT_FALSE(alloc::installed());
}

TEST(Alloc, CountsAndDelegates) {
  void* p = ContadorAlloc::alloc(100, 0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(alloc::allocations(), 1u);
  EXPECT_EQ(alloc::bytes(), 100u);
  EXPECT_TRUE(alloc::installed());
  ContadorAlloc::dealloc(p, 100, 0);
  EXPECT_EQ(alloc::deallocations(), 1u);
  EXPECT_EQ(alloc::bytes(), 100u);  // frees never lower it
  EXPECT_EQ(alloc::this_thread(), (alloc::ThreadCounts{1, 1, 100}));
}

// Only growth adds bytes: 64 to 16 and 16 to 16 add 0, then 16 to 48 adds 32, giving 64 + 32 = 96.
TEST(Alloc, ReallocCountsOnlyTheGrowth) {
  void* p = ContadorAlloc::alloc(64, 0);
  p = ContadorAlloc::realloc(p, 64, 0, 16);  // shrink: one allocation, no bytes
  EXPECT_EQ(alloc::allocations(), 2u);
  EXPECT_EQ(alloc::bytes(), 64u);
  p = ContadorAlloc::realloc(p, 16, 0, 16);  // same size
  EXPECT_EQ(alloc::allocations(), 3u);
  EXPECT_EQ(alloc::bytes(), 64u);
  p = ContadorAlloc::realloc(p, 16, 0, 48);
  EXPECT_EQ(alloc::bytes(), 96u);
  ContadorAlloc::dealloc(p, 48, 0);
}

TEST(Alloc, LargeAlignmentAndZeroes) {
  auto* p = static_cast<unsigned char*>(ContadorAlloc::alloc_zeroed(100, 256));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 256, 0u);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], 0);
  p[0] = 7;
  p = static_cast<unsigned char*>(ContadorAlloc::realloc(p, 100, 256, 300));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 256, 0u);
  EXPECT_EQ(p[0], 7);
  ContadorAlloc::dealloc(p, 300, 256);
  // One zeroed allocation plus one realloc make 2; the bytes are 100 + (300 - 100) = 300.
  EXPECT_EQ(alloc::allocations(), 2u);
  EXPECT_EQ(alloc::bytes(), 300u);
}

TEST(Alloc, EachThreadKeepsItsOwnAndTheTotalAdds) {
  std::thread t([] {
    for (int i = 0; i < 10; ++i) ContadorAlloc::dealloc(ContadorAlloc::alloc(8, 0), 8, 0);
    // Checked inside the thread because this_thread() answers for its caller: ten rounds of 8
    // bytes give 80.
    EXPECT_EQ(alloc::this_thread(), (alloc::ThreadCounts{10, 10, 80}));
  });
  // Joining first makes the total below final.
  t.join();
  EXPECT_EQ(alloc::this_thread(), alloc::ThreadCounts{});
  EXPECT_EQ(alloc::allocations(), 10u);
}

}  // namespace
