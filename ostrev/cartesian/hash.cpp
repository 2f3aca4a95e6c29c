/*
 * Computes a 64-bit SipHash-1-3 by mixing eight-byte words, then a final word with the leftover
 * bytes and the length, into four state words that are folded together at the end.
 */
#include "ostrev/cartesian/hash.hpp"

#include <bit>

namespace ostrev::cartesian {

namespace {

struct State {
  std::uint64_t v0 = 0x736f6d6570736575ull;
  std::uint64_t v1 = 0x646f72616e646f6dull;
  std::uint64_t v2 = 0x6c7967656e657261ull;
  std::uint64_t v3 = 0x7465646279746573ull;

  void round() noexcept {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }
  // The word enters v3 before the single round and v0 after it; swapping the two would change the
  // hashes.
  void block(std::uint64_t m) noexcept {
    v3 ^= m;
    round();
    v0 ^= m;
  }
};

}  // namespace

std::uint64_t siphash13(std::span<const std::uint8_t> bytes) noexcept {
  State s;
  const std::size_t whole = bytes.size() / 8 * 8;
  for (std::size_t i = 0; i < whole; i += 8) {
    std::uint64_t m = 0;
    for (std::size_t k = 0; k < 8; ++k) m |= std::uint64_t{bytes[i + k]} << (8 * k);
    s.block(m);
  }
  // The low eight bits of the length fill the top byte, above at most seven leftover bytes: "abc"
  // gives 0x0300000000636261.
  std::uint64_t last = std::uint64_t{static_cast<std::uint8_t>(bytes.size())} << 56;
  for (std::size_t k = whole; k < bytes.size(); ++k)
    last |= std::uint64_t{bytes[k]} << (8 * (k - whole));
  s.block(last);
  s.v2 ^= 0xff;
  s.round();
  s.round();
  s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace ostrev::cartesian
