// Four inputs at once in 128-bit registers; built with -msse4.1.
#include <immintrin.h>

#include "platform/blake3/lanes_p.hpp"

namespace platform::blake3::detail {
namespace {

// The operation set that Lanes<Sse41> draws on. Lane j of every register belongs to input j, and
// the loads, the transposes and store_cvs must all keep that order.
struct Sse41 {
  using Reg = __m128i;
  static constexpr std::size_t kWidth = 4;

  static Reg set1(std::uint32_t x) { return _mm_set1_epi32(static_cast<int>(x)); }
  static Reg add(Reg a, Reg b) { return _mm_add_epi32(a, b); }
  static Reg xor_(Reg a, Reg b) { return _mm_xor_si128(a, b); }
  // Rotations by whole bytes are one byte shuffle.
  static Reg rotr16(Reg x) {
    // Each index names the source byte for that position, lowest first. Bytes 44 33 22 11 of
    // 0x11223344 become 22 11 44 33, which is 0x33441122.
    return _mm_shuffle_epi8(x, _mm_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13));
  }
  static Reg rotr8(Reg x) {
    return _mm_shuffle_epi8(x, _mm_setr_epi8(1, 2, 3, 0, 5, 6, 7, 4, 9, 10, 11, 8, 13, 14, 15, 12));
  }
  // SSE4.1 has no 32-bit rotate. The two shifts add up to 32, so their bits never overlap and the
  // OR joins them.
  static Reg rotr12(Reg x) { return _mm_or_si128(_mm_srli_epi32(x, 12), _mm_slli_epi32(x, 20)); }
  static Reg rotr7(Reg x) { return _mm_or_si128(_mm_srli_epi32(x, 7), _mm_slli_epi32(x, 25)); }

  static Reg load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
  static void store(void* p, Reg x) { _mm_storeu_si128(static_cast<__m128i*>(p), x); }
  static Reg load_counters(const std::uint32_t* w) { return load(w); }

  // Rows of four words in, the columns out in place.
  static void transpose(Reg (&r)[4]) {
    // With rows a, b, c, d, t0 is a0 b0 a1 b1 and t2 is c0 d0 c1 d1, so r[0] becomes a0 b0 c0 d0.
    // All four t values are taken before r is overwritten.
    const Reg t0 = _mm_unpacklo_epi32(r[0], r[1]);
    const Reg t1 = _mm_unpackhi_epi32(r[0], r[1]);
    const Reg t2 = _mm_unpacklo_epi32(r[2], r[3]);
    const Reg t3 = _mm_unpackhi_epi32(r[2], r[3]);
    r[0] = _mm_unpacklo_epi64(t0, t2);
    r[1] = _mm_unpackhi_epi64(t0, t2);
    r[2] = _mm_unpacklo_epi64(t1, t3);
    r[3] = _mm_unpackhi_epi64(t1, t3);
  }

  static void load_message(const std::uint8_t* const (&rows)[kWidth], std::size_t at,
                           Reg (&m)[16]) {
    for (std::size_t q = 0; q < 4; ++q) {
      Reg r[4];
      for (std::size_t j = 0; j < 4; ++j) r[j] = load(rows[j] + at + 16 * q);
      transpose(r);
      // After the transpose r[k] holds one message word of all four inputs: q = 2, k = 1 gives
      // word 9.
      for (std::size_t k = 0; k < 4; ++k) m[4 * q + k] = r[k];
    }
  }

  static void store_cvs(const Reg (&h)[8], std::uint8_t* out) {
    for (std::size_t half = 0; half < 2; ++half) {
      Reg r[4] = {h[4 * half], h[4 * half + 1], h[4 * half + 2], h[4 * half + 3]};
      transpose(r);
      // Input j owns 32 bytes of out, filled in two halves: j = 2 in the second half lands at
      // bytes 80 to 95.
      for (std::size_t j = 0; j < 4; ++j) store(out + 32 * j + 16 * half, r[j]);
    }
  }
};

}  // namespace

void hash4_sse41(const Batch& batch, std::size_t count, std::uint8_t* out) noexcept {
  Lanes<Sse41>::hash(batch, count, out);
}

}  // namespace platform::blake3::detail
