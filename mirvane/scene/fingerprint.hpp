// Scene fingerprints: 64-bit hashes of a scene's encoding that the UI
// runtime's caches compare frame to frame. Fixed-seed, so a scene without
// images or glyph runs (whose ids are per process) hashes the same in every
// run of the same build.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include "mirvane/scene/scene.hpp"

namespace mirvane::scene {

// A running fixed-seed XXH3 fed one 64-bit word at a time; words are
// gathered in a small buffer so the hash sees large updates.
class Hasher {
 public:
  Hasher();
  Hasher(const Hasher&) = delete;
  Hasher& operator=(const Hasher&) = delete;
  void word(std::uint64_t w) {
    buf_[n_++] = w;
    if (n_ == buf_.size()) flush();
  }
  // Room for n words (at most the buffer's 128) written in place, then
  // wrote(k) for the first k of them: as k word() calls, without a store
  // and a load of the count per word.
  std::uint64_t* room(std::size_t n) {
    if (n_ + n > buf_.size()) flush();
    return buf_.data() + n_;
  }
  void wrote(std::size_t k) {
    n_ += k;
    if (n_ == buf_.size()) flush();
  }
  void f32(float f) { word(f32_bits(f)); }
  void f64(double d);
  void i16(std::int16_t v) { word(static_cast<std::uint64_t>(static_cast<std::int64_t>(v))); }
  std::uint64_t finish();

 private:
  void flush();
  XXH3_state_t state_;
  std::array<std::uint64_t, 128> buf_{};
  std::size_t n_ = 0;
};

using PerStream = std::array<std::pair<const char*, std::uint64_t>, 6>;

// One fingerprint of the whole encoding; always a value.
std::optional<std::uint64_t> huella_escena(const Scene& scene);
// Six fingerprints, one per stream: "path_tags", "path_data", "draw_tags",
// "draw_data", "transforms", "resources".
PerStream huella_por_tramo(const Scene& scene);
// The path data words read as floats.
std::vector<float> coords_de_paths(const Scene& scene);

void hash_resources(const Resources& resources, Hasher& h);
void hash_transform(const Transform32& t, Hasher& h);

}  // namespace mirvane::scene
