// BLAKE3 in its plain hashing mode, one thread. Whole chunks are hashed many at
// once with the widest SIMD kernel this processor has (SSE4.1, AVX2, AVX-512),
// chosen at run time; the portable code is the fallback and the reference.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace platform::blake3 {

namespace detail {
enum class Kernel : std::uint8_t;
struct Access;
}  // namespace detail

inline constexpr std::size_t kDigestLen = 32;
inline constexpr std::size_t kBlockLen = 64;
inline constexpr std::size_t kChunkLen = 1024;

using Digest = std::array<std::uint8_t, kDigestLen>;

// Hashes input fed in any number of pieces; the digest depends only on the
// concatenation of the pieces.
class Hasher {
 public:
  Hasher() noexcept;

  void update(std::span<const std::uint8_t> input) noexcept;
  // The default 32-byte digest. The hasher is left as it was, so more input may
  // follow and a later digest covers all of it.
  Digest finalize() const noexcept;
  // Extended output of any length; its first 32 bytes are `finalize()`.
  void finalize(std::span<std::uint8_t> out) const noexcept;

 private:
  friend struct detail::Access;
  explicit Hasher(detail::Kernel kernel) noexcept;

  using Words = std::array<std::uint32_t, 8>;

  struct Chunk {
    Words cv;
    std::uint64_t counter = 0;
    std::array<std::uint8_t, kBlockLen> block{};
    std::uint8_t block_len = 0;
    std::uint8_t blocks_compressed = 0;
  };

  void push_chunk_cv(Words cv, std::uint64_t total_chunks) noexcept;
  // Hashes whole chunks of `input` while more than a chunk's bytes remain, from
  // an empty chunk state; returns how many bytes it took.
  std::size_t update_wide(const std::uint8_t* input, std::size_t n) noexcept;

  detail::Kernel kernel_;

  Chunk chunk_;
  // One chaining value per completed subtree; 54 levels cover 2^64 bytes.
  std::array<Words, 54> stack_{};
  std::size_t stack_len_ = 0;
};

// The 32-byte digest of `input`.
Digest hash(std::span<const std::uint8_t> input) noexcept;

}  // namespace platform::blake3
