// A program with the counting allocator installed, as a perf-alloc build links it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "mirvane/runtime/diag/alloc.hpp"

namespace alloc = mirvane::runtime::alloc;

namespace {

struct alignas(128) Wide {
  char c[128];
};

// The pointer as the optimiser must take it: used by code it cannot see into.
// Without this an optimised build may drop a new paired with its delete, and
// then nothing is counted.
template <class T>
T* seen(T* p) {
  asm volatile("" : "+r"(p) : : "memory");
  return p;
}

TEST(AllocInstalled, NewAndDeleteCount) {
  const auto a0 = alloc::allocations();
  const auto l0 = alloc::deallocations();
  const auto b0 = alloc::bytes();
  auto* p = seen(new std::uint64_t(5));
  delete p;
  EXPECT_EQ(alloc::allocations() - a0, 1u);
  EXPECT_EQ(alloc::deallocations() - l0, 1u);
  EXPECT_EQ(alloc::bytes() - b0, sizeof(std::uint64_t));
  EXPECT_TRUE(alloc::installed());
}

TEST(AllocInstalled, EveryForm) {
  const auto a0 = alloc::allocations();
  const auto l0 = alloc::deallocations();
  delete[] seen(new int[10]);
  delete seen(new (std::nothrow) int(1));
  auto* w = seen(new Wide);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(w) % 128, 0u);
  delete w;
  delete[] seen(new Wide[3]);
  ::operator delete(seen(::operator new(0)));  // zero bytes still gives a pointer
  EXPECT_EQ(alloc::allocations() - a0, 5u);
  EXPECT_EQ(alloc::deallocations() - l0, 5u);
}

TEST(AllocInstalled, MallocDoesNotCount) {
  const auto a0 = alloc::allocations();
  std::free(std::malloc(64));
  EXPECT_EQ(alloc::allocations(), a0);
}

TEST(AllocInstalled, ConcurrentThreadsLoseNoCounts) {
  const auto a0 = alloc::allocations();
  std::vector<std::thread> threads;
  constexpr int kThreads = 4, kTimes = 1000;
  for (int h = 0; h < kThreads; ++h) {
    threads.emplace_back([] {
      const auto own = alloc::this_thread().allocations;
      for (int i = 0; i < kTimes; ++i) delete seen(new int(i));
      EXPECT_EQ(alloc::this_thread().allocations - own, static_cast<std::uint64_t>(kTimes));
    });
  }
  for (auto& t : threads) t.join();
  // The threads' own start-up may allocate too.
  EXPECT_GE(alloc::allocations() - a0, static_cast<std::uint64_t>(kThreads * kTimes));
}

}  // namespace
