// Eight inputs at once in 256-bit registers; built with -mavx2.
#include <immintrin.h>

#include "platform/blake3/lanes_p.hpp"

namespace platform::blake3::detail {
namespace {

// The AVX2 operations that `Lanes` is instantiated with; 32-bit lane j of a register belongs to
// input j. Internal linkage keeps these functions, compiled for AVX2, from being linked into code
// that runs on other processors.
struct Avx2 {
  using Reg = __m256i;
  static constexpr std::size_t kWidth = 8;

  static Reg set1(std::uint32_t x) { return _mm256_set1_epi32(static_cast<int>(x)); }
  static Reg add(Reg a, Reg b) { return _mm256_add_epi32(a, b); }
  static Reg xor_(Reg a, Reg b) { return _mm256_xor_si256(a, b); }
  // Rotations by whole bytes are one byte shuffle within each 128-bit half.
  static Reg rotr16(Reg x) {
    // Each index names the source byte for its position, lowest first: 0x44332211 becomes
    // 0x22114433.
    return _mm256_shuffle_epi8(
        x, _mm256_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13, 2, 3, 0, 1, 6, 7,
                            4, 5, 10, 11, 8, 9, 14, 15, 12, 13));
  }
  static Reg rotr8(Reg x) {
    return _mm256_shuffle_epi8(
        x, _mm256_setr_epi8(1, 2, 3, 0, 5, 6, 7, 4, 9, 10, 11, 8, 13, 14, 15, 12, 1, 2, 3, 0, 5, 6,
                            7, 4, 9, 10, 11, 8, 13, 14, 15, 12));
  }
  static Reg rotr12(Reg x) {
    // AVX2 has no 32-bit rotate, so two shifts that add up to 32 are joined.
    return _mm256_or_si256(_mm256_srli_epi32(x, 12), _mm256_slli_epi32(x, 20));
  }
  static Reg rotr7(Reg x) {
    return _mm256_or_si256(_mm256_srli_epi32(x, 7), _mm256_slli_epi32(x, 25));
  }

  // The unaligned form, since input and output may start at any address.
  static Reg load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
  static void store(void* p, Reg x) { _mm256_storeu_si256(static_cast<__m256i*>(p), x); }
  static Reg load_counters(const std::uint32_t* w) { return load(w); }

  // Rows of eight words in, the columns out in place.
  static void transpose(Reg (&r)[8]) {
    Reg t[8];
    for (std::size_t i = 0; i < 4; ++i) {
      // Unpacking works within each 128-bit half, so t[0] holds words 0 and 1 of rows 0 and 1 low,
      // and words 4 and 5 high.
      t[2 * i] = _mm256_unpacklo_epi32(r[2 * i], r[2 * i + 1]);
      t[2 * i + 1] = _mm256_unpackhi_epi32(r[2 * i], r[2 * i + 1]);
    }
    // u[k] and u[4 + k]: words k and k + 4 of rows 0-3 and of rows 4-7.
    Reg u[8];
    for (std::size_t g = 0; g < 2; ++g) {
      u[4 * g] = _mm256_unpacklo_epi64(t[4 * g], t[4 * g + 2]);
      u[4 * g + 1] = _mm256_unpackhi_epi64(t[4 * g], t[4 * g + 2]);
      u[4 * g + 2] = _mm256_unpacklo_epi64(t[4 * g + 1], t[4 * g + 3]);
      u[4 * g + 3] = _mm256_unpackhi_epi64(t[4 * g + 1], t[4 * g + 3]);
    }
    for (std::size_t k = 0; k < 4; ++k) {
      // 0x20 joins the two low halves, giving word k of rows 0 to 7; 0x31 joins the high halves,
      // giving word k + 4.
      r[k] = _mm256_permute2x128_si256(u[k], u[4 + k], 0x20);
      r[k + 4] = _mm256_permute2x128_si256(u[k], u[4 + k], 0x31);
    }
  }

  static void load_message(const std::uint8_t* const (&rows)[kWidth], std::size_t at,
                           Reg (&m)[16]) {
    // A 64-byte block spans two registers, so each half is transposed separately: m[9] comes from
    // half 1, k = 1, bytes 36 to 39 of every row's block.
    for (std::size_t half = 0; half < 2; ++half) {
      Reg r[8];
      for (std::size_t j = 0; j < 8; ++j) r[j] = load(rows[j] + at + 32 * half);
      transpose(r);
      for (std::size_t k = 0; k < 8; ++k) m[8 * half + k] = r[k];
    }
  }

  static void store_cvs(const Reg (&h)[8], std::uint8_t* out) {
    // Copied because the transpose works in place. Register i holds word i of all inputs, so
    // transposing makes row j the chaining value of input j. All 256 bytes of `out` are written.
    Reg r[8] = {h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7]};
    transpose(r);
    for (std::size_t j = 0; j < 8; ++j) store(out + 32 * j, r[j]);
  }
};

}  // namespace

// `hash_many` also sends remainders of three or more here: 21 inputs go as 8, 8 and 5, while 18
// leave two for portable code.
void hash8_avx2(const Batch& batch, std::size_t count, std::uint8_t* out) noexcept {
  Lanes<Avx2>::hash(batch, count, out);
}

}  // namespace platform::blake3::detail
