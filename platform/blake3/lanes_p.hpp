// The compression function over W inputs at once, one input per vector lane:
// state word i of every input sits in one register, so each step of a round is
// one instruction for all W inputs. `V` supplies the register type and its
// operations for one instruction set:
//   Reg, kWidth, set1, add, xor_, rotr16/12/8/7, load_counters (from W words),
//   load_message (64 bytes at an offset in each of W inputs into 16 registers
//   of words) and store_cvs (8 registers of words into W chaining values of
//   32 bytes).
//
// Only the kernels' files include this, each built for its own instruction
// set. Everything here has internal linkage, so no copy compiled for one set
// can be linked in for another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "platform/blake3/blake3_p.hpp"

namespace platform::blake3::detail {
namespace {

template <class V>
struct Lanes {
  using Reg = typename V::Reg;
  static constexpr std::size_t kWidth = V::kWidth;

  static inline void g(Reg& a, Reg& b, Reg& c, Reg& d, Reg x, Reg y) {
    a = V::add(V::add(a, b), x);
    d = V::rotr16(V::xor_(d, a));
    c = V::add(c, d);
    b = V::rotr12(V::xor_(b, c));
    a = V::add(V::add(a, b), y);
    d = V::rotr8(V::xor_(d, a));
    c = V::add(c, d);
    b = V::rotr7(V::xor_(b, c));
  }

  // The schedule is a template argument so that every message index is a
  // constant and the message stays in registers.
  template <std::size_t R>
  static inline void round(Reg (&v)[16], const Reg (&m)[16]) {
    constexpr const std::uint8_t* p = kSchedule[R];
    g(v[0], v[4], v[8], v[12], m[p[0]], m[p[1]]);
    g(v[1], v[5], v[9], v[13], m[p[2]], m[p[3]]);
    g(v[2], v[6], v[10], v[14], m[p[4]], m[p[5]]);
    g(v[3], v[7], v[11], v[15], m[p[6]], m[p[7]]);
    g(v[0], v[5], v[10], v[15], m[p[8]], m[p[9]]);
    g(v[1], v[6], v[11], v[12], m[p[10]], m[p[11]]);
    g(v[2], v[7], v[8], v[13], m[p[12]], m[p[13]]);
    g(v[3], v[4], v[9], v[14], m[p[14]], m[p[15]]);
  }

  template <std::size_t... R>
  static inline void rounds(Reg (&v)[16], const Reg (&m)[16], std::index_sequence<R...>) {
    (round<R>(v, m), ...);
  }

  // Hashes the first `count` inputs of `batch`, 1 <= count <= W. With fewer
  // than W, the spare lanes hash the last input again and are not stored.
  static void hash(const Batch& batch, std::size_t count, std::uint8_t* out) {
    const std::size_t stride = batch.blocks * kBlockLen;
    const std::uint8_t* rows[kWidth];
    for (std::size_t j = 0; j < kWidth; ++j) {
      rows[j] = batch.input + (j < count ? j : count - 1) * stride;
    }
    std::uint32_t lo[kWidth];
    std::uint32_t hi[kWidth];
    for (std::size_t j = 0; j < kWidth; ++j) {
      const std::uint64_t c = batch.counter + j * batch.counter_step;
      lo[j] = static_cast<std::uint32_t>(c);
      hi[j] = static_cast<std::uint32_t>(c >> 32);
    }
    const Reg counter_lo = V::load_counters(lo);
    const Reg counter_hi = V::load_counters(hi);
    const Reg block_len = V::set1(static_cast<std::uint32_t>(kBlockLen));

    Reg h[8];
    for (std::size_t i = 0; i < 8; ++i) h[i] = V::set1(kIv[i]);
    for (std::size_t b = 0; b < batch.blocks; ++b) {
      std::uint32_t flags = batch.flags;
      if (b == 0) flags |= batch.first_flags;
      if (b + 1 == batch.blocks) flags |= batch.last_flags;
      // The same block of the next W inputs, which the caller most likely
      // hashes next: the prefetchers alone fall behind on W streams at once.
      const std::uint8_t* ahead = batch.input + kWidth * stride + b * kBlockLen;
      for (std::size_t j = 0; j < kWidth; ++j) __builtin_prefetch(ahead + j * stride);
      Reg m[16];
      V::load_message(rows, b * kBlockLen, m);
      Reg v[16] = {h[0],
                   h[1],
                   h[2],
                   h[3],
                   h[4],
                   h[5],
                   h[6],
                   h[7],
                   V::set1(kIv[0]),
                   V::set1(kIv[1]),
                   V::set1(kIv[2]),
                   V::set1(kIv[3]),
                   counter_lo,
                   counter_hi,
                   block_len,
                   V::set1(flags)};
      rounds(v, m, std::make_index_sequence<7>{});
      for (std::size_t i = 0; i < 8; ++i) h[i] = V::xor_(v[i], v[i + 8]);
    }
    if (count == kWidth) {
      V::store_cvs(h, out);
      return;
    }
    std::uint8_t cvs[kWidth * kDigestLen];
    V::store_cvs(h, cvs);
    __builtin_memcpy(out, cvs, count * kDigestLen);
  }
};

}  // namespace
}  // namespace platform::blake3::detail
