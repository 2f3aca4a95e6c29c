// For the benchmarks that measure how much memory a reading takes: a bench
// executable that links memoria_contada.cpp counts, through its own global
// `operator new` and `delete`, the bytes the allocator hands out.
#pragma once

#include <atomic>
#include <cstddef>

// The bytes that `new` holds now, and the most it held since `g_pico` was last
// set (set it to `g_vivos` before the work to measure).
extern std::atomic<std::size_t> g_vivos;
extern std::atomic<std::size_t> g_pico;
