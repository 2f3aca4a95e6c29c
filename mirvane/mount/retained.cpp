/*
 * Hashes what measuring a text leaf reads into a 64-bit signature, and can fold an intrinsic size
 * into it. The mount compares signatures with last frame's by list index and marks a layout node
 * dirty where they differ.
 */
#include "mirvane/mount/retained.hpp"

#define XXH_STATIC_LINKING_ONLY  // XXH3_state_t on the stack
#include <xxhash.h>

#include <bit>
#include <string_view>

namespace mirvane::mount::detail {

namespace {

// Signatures are compared within one process only: a fixed seed serves.
constexpr std::uint64_t kSignatureSeed = 0x6d6972766e6d6564ULL;

class Hasher {
 public:
  Hasher() { XXH3_64bits_reset_withSeed(&state_, kSignatureSeed); }
  void bytes(const void* p, std::size_t n) { XXH3_64bits_update(&state_, p, n); }
  template <class T>
  void value(T v) {
    // Hashes the raw bytes, so T must have no padding.
    bytes(&v, sizeof v);
  }
  // Compares by bit pattern: 0.0 and -0.0 differ, which costs only an extra measure.
  void f32(float f) { value(std::bit_cast<std::uint32_t>(f)); }
  // Length first, so that adjacent strings cannot trade bytes.
  void str(std::string_view s) {
    value(static_cast<std::uint64_t>(s.size()));
    bytes(s.data(), s.size());
  }
  std::uint64_t digest() const { return XXH3_64bits_digest(&state_); }

 private:
  XXH3_state_t state_;
};

}  // namespace

// A field that affects measuring must be hashed here, or changing it leaves the old measured size
// in use.
std::uint64_t text_signature(const view::TextSpec& t) {
  Hasher h;
  h.str(t.text);
  h.f32(t.size);
  h.f32(t.weight);
  h.f32(t.line_height);
  h.value(t.align);
  h.value(static_cast<std::uint8_t>(t.italic));
  // The flag keeps an absent limit apart from a limit of 0.
  h.value(static_cast<std::uint8_t>(t.max_lines.has_value()));
  h.value(t.max_lines.value_or(0));
  h.value(static_cast<std::uint8_t>(t.family.has_value()));
  if (t.family) h.str(*t.family);
  h.value(static_cast<std::uint8_t>(t.ellipsis));
  h.f32(t.letter_spacing);
  h.f32(t.word_spacing);
  h.value(static_cast<std::uint8_t>(t.no_wrap));
  h.value(static_cast<std::uint8_t>(t.break_anywhere));
  h.str(t.features);
  h.str(t.variations);
  h.f32(t.font_width);
  return h.digest();
}

std::uint64_t fold_intrinsic(std::uint64_t base, const IntrinsicSize& s) {
  Hasher h;
  h.value(base);
  h.f32(s.width);
  h.f32(s.height);
  return h.digest();
}

}  // namespace mirvane::mount::detail
