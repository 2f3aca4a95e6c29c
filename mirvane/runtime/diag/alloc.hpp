// Allocation counts for the frame statistics. `ContadorAlloc` counts each call
// and then delegates to the C allocator. It only counts when a build installs
// it as the process's `operator new`/`delete` family: link the target
// `mirvane_runtime_diag_alloc_installed`, which carries the replacements when CMake is
// configured with -DMIRVANE_PERF_ALLOC=ON (the `perf-alloc` option) and is
// empty otherwise. C `malloc` and friends are never counted.
//
// The counters are constant-initialised, so they are valid before any static
// constructor runs; counting never allocates.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mirvane::runtime::alloc {

// Process-wide, cumulative (wrapping at 2^64).
std::uint64_t allocations() noexcept;    // allocate, allocate-zeroed and reallocate calls
std::uint64_t deallocations() noexcept;  // deallocate calls
std::uint64_t bytes() noexcept;          // bytes requested, never lowered by frees

// The calling thread's own counts.
struct ThreadCounts {
  std::uint64_t allocations = 0;
  std::uint64_t deallocations = 0;
  std::uint64_t bytes = 0;
  friend bool operator==(const ThreadCounts&, const ThreadCounts&) = default;
};
ThreadCounts this_thread() noexcept;

// True once anything has been counted: the counting allocator is installed.
bool installed() noexcept;

// Count first, then delegate with the same size and alignment (0 = the
// platform's natural alignment). Results are what the C allocator gives: null
// on failure, and a refused request is counted too.
struct ContadorAlloc {
  static void* alloc(std::size_t size, std::size_t alignment) noexcept;
  static void* alloc_zeroed(std::size_t size, std::size_t alignment) noexcept;
  // Counts one allocation and only the growth in bytes; shrinking adds none.
  static void* realloc(void* block, std::size_t old_size, std::size_t alignment,
                       std::size_t new_size) noexcept;
  static void dealloc(void* block, std::size_t size, std::size_t alignment) noexcept;
};

}  // namespace mirvane::runtime::alloc
