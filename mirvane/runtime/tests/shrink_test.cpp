#include "mirvane/runtime/steps/shrink.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace mirvane::runtime {
namespace {

// Memory is given back once the window is at half its largest area or less,
// and the largest area then starts again from there: a window that grows
// and shrinks by small steps gives back now and then, never at every frame.
TEST(ShrinkWatch, GivesBackAtHalfTheLargestAreaAndStartsAgain) {
  struct Paso {
    std::uint32_t w, h;
    bool gives_back;
  };
  const std::vector<Paso> pasos = {
      {1200, 800, false},  {1200, 800, false},  {2000, 2000, false},
      {1500, 1500, false}, {1400, 1400, true},                  // 1.96 M of 4 M
      {1300, 800, false},                                       // 1.04 M of 1.96 M: not yet half
      {1000, 900, true},   {2000, 2000, false}, {0, 0, false},  // a minimised window draws nothing
      {1, 1, true},        {1, 1, false},
  };
  ShrinkWatch s;
  for (const auto& p : pasos) EXPECT_EQ(s.presented(p.w, p.h), p.gives_back) << p.w << "x" << p.h;
}

#if defined(__GLIBC__)
// Where the blocks go, so that the compiler keeps them.
void* volatile g_block = nullptr;

// Once a large block was freed, a smaller one that is still large has a
// mapping of its own, as the first one had: left to itself, glibc would have
// raised its threshold to the freed block's size and cut this one from a heap.
TEST(MapLargeBlocksApart, ALargeBlockFreedDoesNotPullTheNextOnesIntoTheHeap) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator stands in for glibc's here";
#endif
  map_large_blocks_apart();
  g_block = std::malloc(8u << 20);
  ASSERT_NE(g_block, nullptr);
  std::free(g_block);
  const auto antes = mallinfo2().hblks;
  g_block = std::malloc(1u << 20);
  ASSERT_NE(g_block, nullptr);
  EXPECT_EQ(mallinfo2().hblks, antes + 1);
  std::free(g_block);
}
#endif

}  // namespace
}  // namespace mirvane::runtime
