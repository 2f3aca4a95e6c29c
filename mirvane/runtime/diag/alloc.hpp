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
std::uint64_t asignaciones() noexcept;  // allocate, allocate-zeroed and reallocate calls
std::uint64_t liberaciones() noexcept;  // deallocate calls
std::uint64_t bytes() noexcept;         // bytes requested, never lowered by frees

// The calling thread's own counts.
struct CuentaHilo {
  std::uint64_t asignaciones = 0;
  std::uint64_t liberaciones = 0;
  std::uint64_t bytes = 0;
  friend bool operator==(const CuentaHilo&, const CuentaHilo&) = default;
};
CuentaHilo hilo() noexcept;

// True once anything has been counted: the counting allocator is installed.
bool instalado() noexcept;

// Count first, then delegate with the same size and alignment (0 = the
// platform's natural alignment). Results are what the C allocator gives: null
// on failure, and a refused request is counted too.
struct ContadorAlloc {
  static void* alloc(std::size_t tam, std::size_t alineacion) noexcept;
  static void* alloc_zeroed(std::size_t tam, std::size_t alineacion) noexcept;
  // Counts one allocation and only the growth in bytes; shrinking adds none.
  static void* realloc(void* bloque, std::size_t tam_viejo, std::size_t alineacion,
                       std::size_t tam_nuevo) noexcept;
  static void dealloc(void* bloque, std::size_t tam, std::size_t alineacion) noexcept;
};

}  // namespace mirvane::runtime::alloc
