// BLAKE3 in its plain hashing mode: a portable implementation, one thread, no
// SIMD. Content hashes are taken of records of kilobytes, where this is plenty.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace platform::blake3 {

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
  using Words = std::array<std::uint32_t, 8>;

  struct Chunk {
    Words cv;
    std::uint64_t counter = 0;
    std::array<std::uint8_t, kBlockLen> block{};
    std::uint8_t block_len = 0;
    std::uint8_t blocks_compressed = 0;
  };

  void push_chunk_cv(Words cv, std::uint64_t total_chunks) noexcept;

  Chunk chunk_;
  // One chaining value per completed subtree; 54 levels cover 2^64 bytes.
  std::array<Words, 54> stack_{};
  std::size_t stack_len_ = 0;
};

// The 32-byte digest of `input`.
Digest hash(std::span<const std::uint8_t> input) noexcept;

}  // namespace platform::blake3
