#include "mirvane/runtime/steps/shrink.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace mirvane::runtime {

namespace {
constexpr int kLargeBlock = 256 * 1024;
}  // namespace

bool ShrinkWatch::presented(std::uint32_t width, std::uint32_t height) noexcept {
  const std::uint64_t area = std::uint64_t{width} * height;
  if (area == 0) return false;  // nothing drawn, nothing freed
  if (area > largest_) {
    largest_ = area;
    return false;
  }
  if (2 * area > largest_) return false;
  largest_ = area;
  return true;
}

void give_back_free_memory() noexcept {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

void map_large_blocks_apart() noexcept {
#if defined(__GLIBC__)
  // A fixed threshold also stops glibc from moving it.
  mallopt(M_MMAP_THRESHOLD, kLargeBlock);
#endif
}

}  // namespace mirvane::runtime
