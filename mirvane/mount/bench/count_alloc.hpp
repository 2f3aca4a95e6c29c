// Counts allocations: count_alloc.cpp, linked into a benchmark binary,
// replaces the global operator new. Out of line, so that no caller inlines the
// replaced delete into a bare free() beside an operator new (GCC reports that
// as a mismatched pair).
#pragma once

#include <atomic>
#include <cstddef>

namespace mirvane::mount::bench {
inline std::atomic<std::size_t> g_allocs{0};
}  // namespace mirvane::mount::bench
