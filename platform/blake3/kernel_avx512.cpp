// Sixteen inputs at once in 512-bit registers; built with -mavx512f.

// GCC 12 warns inside its own AVX-512 intrinsics, whose unused result lanes
// start undefined on purpose (GCC bug 105593).
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <immintrin.h>

#include "platform/blake3/lanes_p.hpp"

namespace platform::blake3::detail {
namespace {

struct Avx512 {
  using Reg = __m512i;
  static constexpr std::size_t kWidth = 16;

  static Reg set1(std::uint32_t x) { return _mm512_set1_epi32(static_cast<int>(x)); }
  static Reg add(Reg a, Reg b) { return _mm512_add_epi32(a, b); }
  static Reg xor_(Reg a, Reg b) { return _mm512_xor_si512(a, b); }
  static Reg rotr16(Reg x) { return _mm512_ror_epi32(x, 16); }
  static Reg rotr12(Reg x) { return _mm512_ror_epi32(x, 12); }
  static Reg rotr8(Reg x) { return _mm512_ror_epi32(x, 8); }
  static Reg rotr7(Reg x) { return _mm512_ror_epi32(x, 7); }

  static Reg load(const void* p) { return _mm512_loadu_si512(p); }
  static Reg load_counters(const std::uint32_t* w) { return load(w); }

  // Rows of sixteen words in, the columns out in place.
  static void transpose(Reg (&r)[16]) {
    Reg t[16];
    for (std::size_t i = 0; i < 8; ++i) {
      t[2 * i] = _mm512_unpacklo_epi32(r[2 * i], r[2 * i + 1]);
      t[2 * i + 1] = _mm512_unpackhi_epi32(r[2 * i], r[2 * i + 1]);
    }
    // s[4 * g + k]: in each 128-bit lane L, word 4L + k of rows 4g to 4g + 3.
    Reg s[16];
    for (std::size_t g = 0; g < 4; ++g) {
      s[4 * g] = _mm512_unpacklo_epi64(t[4 * g], t[4 * g + 2]);
      s[4 * g + 1] = _mm512_unpackhi_epi64(t[4 * g], t[4 * g + 2]);
      s[4 * g + 2] = _mm512_unpacklo_epi64(t[4 * g + 1], t[4 * g + 3]);
      s[4 * g + 3] = _mm512_unpackhi_epi64(t[4 * g + 1], t[4 * g + 3]);
    }
    // Then a 4x4 transpose of 128-bit lanes for each k.
    for (std::size_t k = 0; k < 4; ++k) {
      const Reg x0 = _mm512_shuffle_i32x4(s[k], s[4 + k], _MM_SHUFFLE(1, 0, 1, 0));
      const Reg x1 = _mm512_shuffle_i32x4(s[k], s[4 + k], _MM_SHUFFLE(3, 2, 3, 2));
      const Reg x2 = _mm512_shuffle_i32x4(s[8 + k], s[12 + k], _MM_SHUFFLE(1, 0, 1, 0));
      const Reg x3 = _mm512_shuffle_i32x4(s[8 + k], s[12 + k], _MM_SHUFFLE(3, 2, 3, 2));
      r[k] = _mm512_shuffle_i32x4(x0, x2, _MM_SHUFFLE(2, 0, 2, 0));
      r[4 + k] = _mm512_shuffle_i32x4(x0, x2, _MM_SHUFFLE(3, 1, 3, 1));
      r[8 + k] = _mm512_shuffle_i32x4(x1, x3, _MM_SHUFFLE(2, 0, 2, 0));
      r[12 + k] = _mm512_shuffle_i32x4(x1, x3, _MM_SHUFFLE(3, 1, 3, 1));
    }
  }

  static void load_message(const std::uint8_t* const (&rows)[kWidth], std::size_t at,
                           Reg (&m)[16]) {
    for (std::size_t j = 0; j < 16; ++j) m[j] = load(rows[j] + at);
    transpose(m);
  }

  // Eight rows of words padded to sixteen: after the transpose, the low half
  // of row j is input j's chaining value.
  static void store_cvs(const Reg (&h)[8], std::uint8_t* out) {
    Reg r[16];
    for (std::size_t i = 0; i < 8; ++i) {
      r[i] = h[i];
      r[8 + i] = _mm512_setzero_si512();
    }
    transpose(r);
    for (std::size_t j = 0; j < 16; ++j) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32 * j), _mm512_castsi512_si256(r[j]));
    }
  }
};

}  // namespace

void hash16_avx512(const Batch& batch, std::size_t count, std::uint8_t* out) noexcept {
  Lanes<Avx512>::hash(batch, count, out);
}

}  // namespace platform::blake3::detail
