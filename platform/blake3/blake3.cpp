#include "platform/blake3/blake3.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace platform::blake3 {

namespace {

using Words = std::array<std::uint32_t, 8>;
using Block = std::array<std::uint32_t, 16>;

constexpr Words kIv = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
                       0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};

constexpr std::uint32_t kChunkStart = 1u << 0;
constexpr std::uint32_t kChunkEnd = 1u << 1;
constexpr std::uint32_t kParent = 1u << 2;
constexpr std::uint32_t kRoot = 1u << 3;

// The message schedule of each of the seven rounds, the permutation applied
// round after round and written out once.
constexpr std::array<std::array<std::uint8_t, 16>, 7> kSchedule = {{
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {2, 6, 3, 10, 7, 0, 4, 13, 1, 11, 12, 5, 9, 14, 15, 8},
    {3, 4, 10, 12, 13, 2, 7, 14, 6, 5, 9, 0, 11, 15, 8, 1},
    {10, 7, 12, 9, 14, 3, 13, 15, 4, 0, 11, 2, 5, 8, 1, 6},
    {12, 13, 9, 11, 15, 10, 14, 8, 7, 2, 5, 3, 0, 1, 6, 4},
    {9, 14, 11, 5, 8, 12, 15, 1, 13, 3, 0, 10, 2, 6, 4, 7},
    {11, 15, 5, 0, 1, 9, 8, 6, 14, 10, 2, 12, 3, 4, 7, 13},
}};

#define PLATFORM_BLAKE3_G(a, b, c, d, x, y) \
  do {                                      \
    a = a + b + (x);                        \
    d = std::rotr(d ^ a, 16);               \
    c = c + d;                              \
    b = std::rotr(b ^ c, 12);               \
    a = a + b + (y);                        \
    d = std::rotr(d ^ a, 8);                \
    c = c + d;                              \
    b = std::rotr(b ^ c, 7);                \
  } while (0)

// The compression function: all 16 output words. The state lives in named
// locals and the rounds are unrolled so that it stays in registers.
std::array<std::uint32_t, 16> compress(const Words& cv, const Block& m, std::uint64_t counter,
                                       std::uint32_t block_len, std::uint32_t flags) {
  std::uint32_t s0 = cv[0], s1 = cv[1], s2 = cv[2], s3 = cv[3], s4 = cv[4], s5 = cv[5], s6 = cv[6],
                s7 = cv[7], s8 = kIv[0], s9 = kIv[1], s10 = kIv[2], s11 = kIv[3],
                s12 = static_cast<std::uint32_t>(counter),
                s13 = static_cast<std::uint32_t>(counter >> 32), s14 = block_len, s15 = flags;
#pragma GCC unroll 7
  for (std::size_t r = 0; r < kSchedule.size(); ++r) {
    const auto& p = kSchedule[r];
    PLATFORM_BLAKE3_G(s0, s4, s8, s12, m[p[0]], m[p[1]]);
    PLATFORM_BLAKE3_G(s1, s5, s9, s13, m[p[2]], m[p[3]]);
    PLATFORM_BLAKE3_G(s2, s6, s10, s14, m[p[4]], m[p[5]]);
    PLATFORM_BLAKE3_G(s3, s7, s11, s15, m[p[6]], m[p[7]]);
    PLATFORM_BLAKE3_G(s0, s5, s10, s15, m[p[8]], m[p[9]]);
    PLATFORM_BLAKE3_G(s1, s6, s11, s12, m[p[10]], m[p[11]]);
    PLATFORM_BLAKE3_G(s2, s7, s8, s13, m[p[12]], m[p[13]]);
    PLATFORM_BLAKE3_G(s3, s4, s9, s14, m[p[14]], m[p[15]]);
  }
  return {s0 ^ s8,     s1 ^ s9,     s2 ^ s10,    s3 ^ s11,   s4 ^ s12,    s5 ^ s13,
          s6 ^ s14,    s7 ^ s15,    s8 ^ cv[0],  s9 ^ cv[1], s10 ^ cv[2], s11 ^ cv[3],
          s12 ^ cv[4], s13 ^ cv[5], s14 ^ cv[6], s15 ^ cv[7]};
}

#undef PLATFORM_BLAKE3_G

Words first_eight(const std::array<std::uint32_t, 16>& w) {
  Words cv;
  std::copy_n(w.begin(), 8, cv.begin());
  return cv;
}

Block load_block(const std::uint8_t* bytes) {
  Block m;
  for (std::size_t i = 0; i < 16; ++i) {
    const std::uint8_t* b = bytes + 4 * i;
    m[i] = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
  }
  return m;
}

// What is left to compress for a node: its root form gives the output bytes,
// its plain form the chaining value its parent takes.
struct Output {
  Words cv;
  Block block;
  std::uint64_t counter;
  std::uint32_t block_len;
  std::uint32_t flags;

  Words chaining_value() const {
    return first_eight(compress(cv, block, counter, block_len, flags));
  }

  void root_bytes(std::span<std::uint8_t> out) const {
    std::uint64_t block_counter = 0;
    std::size_t at = 0;
    while (at < out.size()) {
      const auto w = compress(cv, block, block_counter++, block_len, flags | kRoot);
      for (std::size_t i = 0; i < 16 && at < out.size(); ++i) {
        for (std::size_t k = 0; k < 4 && at < out.size(); ++k) {
          out[at++] = static_cast<std::uint8_t>(w[i] >> (8 * k));
        }
      }
    }
  }
};

Output parent_output(const Words& left, const Words& right) {
  Block m;
  std::copy(left.begin(), left.end(), m.begin());
  std::copy(right.begin(), right.end(), m.begin() + 8);
  return {kIv, m, 0, static_cast<std::uint32_t>(kBlockLen), kParent};
}

}  // namespace

Hasher::Hasher() noexcept { chunk_.cv = kIv; }

void Hasher::push_chunk_cv(Words cv, std::uint64_t total_chunks) noexcept {
  // Each trailing zero bit of the chunk count closes one complete subtree.
  while ((total_chunks & 1) == 0) {
    cv = parent_output(stack_[--stack_len_], cv).chaining_value();
    total_chunks >>= 1;
  }
  stack_[stack_len_++] = cv;
}

void Hasher::update(std::span<const std::uint8_t> input) noexcept {
  const std::uint8_t* p = input.data();
  std::size_t n = input.size();
  while (n > 0) {
    Chunk& c = chunk_;
    const std::size_t chunk_len = std::size_t{c.blocks_compressed} * kBlockLen + c.block_len;
    // A full chunk is closed only once more input arrives: the last chunk of
    // the input must stay open for the root flag.
    if (chunk_len == kChunkLen) {
      const Output out{c.cv, load_block(c.block.data()), c.counter, c.block_len,
                       kChunkEnd | (c.blocks_compressed == 0 ? kChunkStart : 0)};
      const std::uint64_t total = c.counter + 1;
      push_chunk_cv(out.chaining_value(), total);
      c = Chunk{};
      c.cv = kIv;
      c.counter = total;
      continue;
    }
    if (c.block_len == kBlockLen) {
      c.cv = first_eight(compress(c.cv, load_block(c.block.data()), c.counter,
                                  static_cast<std::uint32_t>(kBlockLen),
                                  c.blocks_compressed == 0 ? kChunkStart : 0));
      ++c.blocks_compressed;
      c.block.fill(0);
      c.block_len = 0;
    }
    // Whole blocks straight from the input, keeping the last one buffered.
    while (c.block_len == 0 && n > kBlockLen && c.blocks_compressed < kChunkLen / kBlockLen - 1) {
      c.cv = first_eight(compress(c.cv, load_block(p), c.counter,
                                  static_cast<std::uint32_t>(kBlockLen),
                                  c.blocks_compressed == 0 ? kChunkStart : 0));
      ++c.blocks_compressed;
      p += kBlockLen;
      n -= kBlockLen;
    }
    const std::size_t take = std::min(kBlockLen - c.block_len, n);
    std::memcpy(c.block.data() + c.block_len, p, take);
    c.block_len = static_cast<std::uint8_t>(c.block_len + take);
    p += take;
    n -= take;
  }
}

void Hasher::finalize(std::span<std::uint8_t> out) const noexcept {
  const Chunk& c = chunk_;
  Output node{c.cv, load_block(c.block.data()), c.counter, c.block_len,
              kChunkEnd | (c.blocks_compressed == 0 ? kChunkStart : 0)};
  for (std::size_t i = stack_len_; i > 0; --i) {
    node = parent_output(stack_[i - 1], node.chaining_value());
  }
  node.root_bytes(out);
}

Digest Hasher::finalize() const noexcept {
  Digest d;
  finalize(std::span<std::uint8_t>(d));
  return d;
}

Digest hash(std::span<const std::uint8_t> input) noexcept {
  Hasher h;
  h.update(input);
  return h.finalize();
}

}  // namespace platform::blake3
