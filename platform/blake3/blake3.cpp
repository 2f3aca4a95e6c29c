#include "platform/blake3/blake3.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/blake3/blake3_p.hpp"

namespace platform::blake3 {

namespace {

using Words = std::array<std::uint32_t, 8>;
using Block = std::array<std::uint32_t, 16>;

using detail::kChunkEnd;
using detail::kChunkStart;
using detail::kParent;
using detail::kRoot;
using detail::kSchedule;

constexpr Words kIv = {detail::kIv[0], detail::kIv[1], detail::kIv[2], detail::kIv[3],
                       detail::kIv[4], detail::kIv[5], detail::kIv[6], detail::kIv[7]};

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
  for (std::size_t r = 0; r < std::size(kSchedule); ++r) {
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

// N little-endian words from bytes: a block, or a chaining value.
template <std::size_t N>
std::array<std::uint32_t, N> load_le(const std::uint8_t* bytes) {
  std::array<std::uint32_t, N> w;
  for (std::size_t i = 0; i < N; ++i) {
    const std::uint8_t* b = bytes + 4 * i;
    w[i] = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
  }
  return w;
}

Block load_block(const std::uint8_t* bytes) { return load_le<16>(bytes); }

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

void store_words(const Words& w, std::uint8_t* bytes) {
  for (std::size_t i = 0; i < 8; ++i) {
    for (std::size_t k = 0; k < 4; ++k)
      bytes[4 * i + k] = static_cast<std::uint8_t>(w[i] >> (8 * k));
  }
}

// Input `i` of a batch, hashed block by block in portable code.
void hash_one(const detail::Batch& batch, std::size_t i, std::uint8_t* out) {
  const std::uint8_t* input = batch.input + i * batch.blocks * kBlockLen;
  const std::uint64_t counter = batch.counter + i * batch.counter_step;
  Words cv = kIv;
  for (std::size_t b = 0; b < batch.blocks; ++b) {
    std::uint32_t flags = batch.flags;
    if (b == 0) flags |= batch.first_flags;
    if (b + 1 == batch.blocks) flags |= batch.last_flags;
    cv = first_eight(compress(cv, load_block(input + b * kBlockLen), counter,
                              static_cast<std::uint32_t>(kBlockLen), flags));
  }
  store_words(cv, out);
}

// The chunks hashed in one call of the wide path: the widest kernel fills its
// lanes many times over, and the parents of each batch's subtrees are hashed
// wide as well, level by level.
constexpr std::size_t kWideChunks = 256;

}  // namespace

namespace detail {

bool supported(Kernel kernel) noexcept {
  switch (kernel) {
    case Kernel::portable:
      return true;
#if defined(PLATFORM_BLAKE3_X86_KERNELS)
    case Kernel::sse41:
      return __builtin_cpu_supports("sse4.1");
    case Kernel::avx2:
      return __builtin_cpu_supports("avx2") && supported(Kernel::sse41);
    case Kernel::avx512:
      return __builtin_cpu_supports("avx512f") && supported(Kernel::avx2);
#else
    case Kernel::sse41:
    case Kernel::avx2:
    case Kernel::avx512:
      return false;
#endif
  }
  return false;
}

Kernel best_kernel() noexcept {
  static const Kernel best = [] {
    for (Kernel k : {Kernel::avx512, Kernel::avx2, Kernel::sse41}) {
      if (supported(k)) return k;
    }
    return Kernel::portable;
  }();
  return best;
}

void hash_many(Kernel kernel, const Batch& batch, std::size_t count, std::uint8_t* out) noexcept {
  std::size_t done = 0;
  // Full widths, then one call for a remainder of `least` or more inputs,
  // which costs a full width: for fewer, portable code is quicker (measured
  // here: one AVX-512 call takes 1.8 portable inputs' time, one of AVX2 or
  // SSE4.1 2.1 to 2.3).
  const auto run = [&](std::size_t width, std::size_t least,
                       void (*kernel_fn)(const Batch&, std::size_t, std::uint8_t*) noexcept) {
    Batch rest = batch;
    while (count - done >= least) {
      const std::size_t n = std::min(width, count - done);
      rest.input = batch.input + done * batch.blocks * kBlockLen;
      rest.counter = batch.counter + done * batch.counter_step;
      kernel_fn(rest, n, out + done * kDigestLen);
      done += n;
    }
  };
  switch (kernel) {
    case Kernel::portable:
      break;
#if defined(PLATFORM_BLAKE3_X86_KERNELS)
    case Kernel::sse41:
      run(4, 3, hash4_sse41);
      break;
    case Kernel::avx2:
      run(8, 3, hash8_avx2);
      break;
    case Kernel::avx512:
      run(16, 2, hash16_avx512);
      break;
#else
    case Kernel::sse41:
    case Kernel::avx2:
    case Kernel::avx512:
      static_cast<void>(run);
      break;
#endif
  }
  for (; done < count; ++done) hash_one(batch, done, out + done * kDigestLen);
}

Hasher Access::hasher(Kernel kernel) noexcept { return Hasher(kernel); }

}  // namespace detail

Hasher::Hasher() noexcept : Hasher(detail::best_kernel()) {}

Hasher::Hasher(detail::Kernel kernel) noexcept : kernel_(kernel) { chunk_.cv = kIv; }

std::size_t Hasher::update_wide(const std::uint8_t* input, std::size_t n) noexcept {
  alignas(64) std::uint8_t cvs[kWideChunks * kDigestLen];
  alignas(64) std::uint8_t parents[kWideChunks / 2 * kDigestLen];
  std::size_t done = 0;
  // At least one byte stays behind: the last chunk is left to the chunk state,
  // so no chunk hashed here is the root or the input's last.
  while (n - done > kChunkLen) {
    std::uint64_t counter = chunk_.counter;
    // Batches end on a multiple of their size, so that after the first one
    // every batch is a single complete subtree.
    const std::size_t count =
        std::min((n - done - 1) / kChunkLen, kWideChunks - counter % kWideChunks);
    const detail::Batch chunks{input + done, kChunkLen / kBlockLen, counter, 1, 0, kChunkStart,
                               kChunkEnd};
    detail::hash_many(kernel_, chunks, count, cvs);
    // Fold the batch into the largest complete subtrees it holds, left to
    // right: a subtree of 2^k chunks starts at a multiple of 2^k.
    for (std::size_t i = 0; i < count;) {
      std::size_t size = std::bit_floor(count - i);
      if (counter != 0) size = std::min(size, std::size_t{1} << std::countr_zero(counter));
      std::uint8_t* level = cvs + i * kDigestLen;
      for (std::size_t width = size; width > 1; width /= 2) {
        const detail::Batch pairs{level, 1, 0, 0, kParent, 0, 0};
        detail::hash_many(kernel_, pairs, width / 2, parents);
        std::memcpy(level, parents, width / 2 * kDigestLen);
      }
      // The subtree counts as one chunk at its own level of the tree.
      push_chunk_cv(load_le<8>(level), (counter >> std::countr_zero(size)) + 1);
      counter += size;
      i += size;
    }
    chunk_.counter = counter;
    done += count * kChunkLen;
  }
  return done;
}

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
    // Whole chunks straight from the input, many at once.
    if (kernel_ != detail::Kernel::portable && c.blocks_compressed == 0 && c.block_len == 0 &&
        n > kChunkLen) {
      const std::size_t done = update_wide(p, n);
      p += done;
      n -= done;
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
