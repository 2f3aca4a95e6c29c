// What the hasher and the SIMD kernels share: the constants of the
// compression function and the batch interface the kernels implement.
//
// This header is also compiled into the kernels' files, which are built for
// wider instruction sets than the rest of the program: it must hold no inline
// function, or the linker could keep a copy compiled for AVX-512 and call it on
// a machine without it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/blake3/blake3.hpp"

namespace platform::blake3::detail {

inline constexpr std::uint32_t kIv[8] = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
                                         0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};

inline constexpr std::uint32_t kChunkStart = 1u << 0;
inline constexpr std::uint32_t kChunkEnd = 1u << 1;
inline constexpr std::uint32_t kParent = 1u << 2;
inline constexpr std::uint32_t kRoot = 1u << 3;

// The message schedule of each of the seven rounds, the permutation applied
// round after round and written out once.
inline constexpr std::uint8_t kSchedule[7][16] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {2, 6, 3, 10, 7, 0, 4, 13, 1, 11, 12, 5, 9, 14, 15, 8},
    {3, 4, 10, 12, 13, 2, 7, 14, 6, 5, 9, 0, 11, 15, 8, 1},
    {10, 7, 12, 9, 14, 3, 13, 15, 4, 0, 11, 2, 5, 8, 1, 6},
    {12, 13, 9, 11, 15, 10, 14, 8, 7, 2, 5, 3, 0, 1, 6, 4},
    {9, 14, 11, 5, 8, 12, 15, 1, 13, 3, 0, 10, 2, 6, 4, 7},
    {11, 15, 5, 0, 1, 9, 8, 6, 14, 10, 2, 12, 3, 4, 7, 13},
};

// The ways to hash many inputs at once, each wider one a superset of the one
// before on every processor that has it.
enum class Kernel : std::uint8_t { portable, sse41, avx2, avx512 };

// Inputs of `blocks` 64-byte blocks each, back to back from `input`, each
// hashed from the IV into a 32-byte chaining value. Input i takes the counter
// `counter + i * counter_step`; each of its blocks takes `flags`, its first
// also `first_flags` and its last also `last_flags`. Whole chunks are 16
// blocks with a counter step of 1; parents are one block with a step of 0.
struct Batch {
  const std::uint8_t* input;
  std::size_t blocks;
  std::uint64_t counter;
  std::uint64_t counter_step;
  std::uint32_t flags;
  std::uint32_t first_flags;
  std::uint32_t last_flags;
};

// Whether this processor and its operating system can run `kernel`.
bool supported(Kernel kernel) noexcept;
// The widest supported kernel, found once.
Kernel best_kernel() noexcept;

// Hashes `count` inputs of `batch` into `out`, 32 bytes each, with `kernel`
// where the inputs fill its width and narrower kernels for the rest.
void hash_many(Kernel kernel, const Batch& batch, std::size_t count, std::uint8_t* out) noexcept;

// The kernels proper, each hashing the first `count` inputs of `batch`, at
// most 4, 8 or 16, in the time of a full width; built only for x86-64, each in
// its own file with its own instruction set.
void hash4_sse41(const Batch& batch, std::size_t count, std::uint8_t* out) noexcept;
void hash8_avx2(const Batch& batch, std::size_t count, std::uint8_t* out) noexcept;
void hash16_avx512(const Batch& batch, std::size_t count, std::uint8_t* out) noexcept;

// Tests force a kernel: a hasher that hashes whole chunks with `kernel` (which
// must be supported), or chunk by chunk in portable code for `portable`.
struct Access {
  static Hasher hasher(Kernel kernel) noexcept;
};

}  // namespace platform::blake3::detail
