/*
 * Feeds a scene's encoding, word by word, through a seeded XXH3 state and returns 64-bit digests.
 * Hasher gathers words in a buffer that flush() hands to the state, and finish() flushes the
 * remainder before it digests. huella_escena runs the streams through one Hasher, so their order
 * shapes the value, while huella_por_tramo gives each stream it reports its own. Both go through
 * hash_transform and hash_resources, so a change to either helper moves both results.
 */
#include "mirvane/scene/fingerprint.hpp"

#include <bit>
#include <cstring>

namespace mirvane::scene {

namespace {
constexpr XXH64_hash_t SEED =
    0x6d697276616e6521ull;  // fixed: equal scenes, equal values, every run
}

// A state on the stack must be zeroed before a seeded reset, or the reset may
// keep a stale secret.
Hasher::Hasher() {
  XXH3_INITSTATE(&state_);
  XXH3_64bits_reset_withSeed(&state_, SEED);
}

// Hashes the bit pattern, so 0.0 and -0.0 give different words although they compare equal.
void Hasher::f64(double d) { word(std::bit_cast<std::uint64_t>(d)); }

// How the words are split into updates does not alter the digest, so a flush may come at any fill
// level.
void Hasher::flush() {
  if (n_ == 0) return;
  // Little-endian words, so the value does not depend on the host.
  if constexpr (std::endian::native == std::endian::little) {
    XXH3_64bits_update(&state_, buf_.data(), n_ * sizeof(std::uint64_t));
  } else {
    for (std::size_t i = 0; i < n_; ++i) {
      std::uint8_t b[8];
      // Lowest byte first: 0x0102 gives 02, 01, then six zeros, as a little-endian host holds it
      // in memory.
      for (int k = 0; k < 8; ++k) b[k] = static_cast<std::uint8_t>(buf_[i] >> (8 * k));
      XXH3_64bits_update(&state_, b, 8);
    }
  }
  n_ = 0;
}

// The digest leaves the state as it is, so a second call with no words in between returns the same
// value.
std::uint64_t Hasher::finish() {
  flush();
  return XXH3_64bits_digest(&state_);
}

void hash_transform(const Transform32& t, Hasher& h) {
  for (float v : t.m) h.f32(v);
}

namespace {

// The leading 0 or 1 tells an absent transform from a present one whose values are all zero.
void hash_optional(const std::optional<Transform32>& t, Hasher& h) {
  if (!t) {
    h.word(0);
    return;
  }
  h.word(1);
  hash_transform(*t, h);
}

void hash_style(const Style& s, Hasher& h) {
  if (const auto* f = std::get_if<Fill>(&s)) {
    h.word(0);
    h.word(static_cast<std::uint64_t>(*f));
    return;
  }
  const auto& st = std::get<Stroke>(s);
  h.word(1);
  h.f64(st.width);
  h.word(static_cast<std::uint64_t>(st.join));
  h.f64(st.miter_limit);
  h.word(static_cast<std::uint64_t>(st.start_cap));
  h.word(static_cast<std::uint64_t>(st.end_cap));
  // The count marks where the lengths stop: {4, 2} with offset 1 feeds 2, 4, 2, 1, while {4} with
  // offset 2 feeds 1, 4, 2.
  h.word(st.dash_pattern.size());
  for (double d : st.dash_pattern) h.f64(d);
  h.f64(st.dash_offset);
}

}  // namespace

void hash_resources(const Resources& r, Hasher& h) {
  h.word(r.patches.size());
  for (const Patch& p : r.patches) {
    if (const auto* ramp = std::get_if<PatchRamp>(&p)) {
      h.word(0);
      h.word(ramp->draw_data_offset);
      h.word(ramp->stops_begin);
      h.word(ramp->stops_end);
      h.word(static_cast<std::uint64_t>(ramp->extend));
    } else if (const auto* run = std::get_if<PatchGlyphRun>(&p)) {
      h.word(1);
      h.word(run->index);
    } else {
      // std::get throws on any other alternative, so a new patch type needs its own branch and
      // number.
      const auto& img = std::get<PatchImage>(p);
      h.word(2);
      h.word(img.draw_data_offset);
      // Pixels are not read: the data's id stands for them, and an image without data feeds 0.
      h.word(img.image.data ? img.image.data->id() : 0);
      h.word(static_cast<std::uint64_t>(img.image.format));
      h.word(static_cast<std::uint64_t>(img.image.alpha_type));
      h.word(img.image.width);
      h.word(img.image.height);
    }
  }
  // Stops: offset, then the colour (colour space sRGB = 0, no flags, the
  // four components), each by its bits.
  h.word(r.color_stops.size());
  for (const ColorStop& s : r.color_stops) {
    h.f32(s.offset);
    h.word(0);
    h.word(0);
    h.f32(s.color.r);
    h.f32(s.color.g);
    h.f32(s.color.b);
    h.f32(s.color.a);
  }
  h.word(r.glyphs.size());
  for (const Glyph& g : r.glyphs) {
    h.word(g.id);
    h.f32(g.x);
    h.f32(g.y);
  }
  h.word(r.glyph_runs.size());
  for (const GlyphRun& run : r.glyph_runs) {
    h.word(run.font.data ? run.font.data->id() : 0);
    h.word(run.font.index);
    hash_transform(run.transform, h);
    hash_optional(run.glyph_transform, h);
    hash_optional(run.brush_transform, h);
    h.f32(run.font_size);
    // This renderer's only further run parameter.
    h.word(run.hint ? 1 : 0);
    // Ranges are fed as indices, so a run whose glyphs sit elsewhere in the list hashes
    // differently.
    h.word(run.coords_begin);
    h.word(run.coords_end);
    hash_style(run.style, h);
    h.word(run.glyphs_begin);
    h.word(run.glyphs_end);
    for (std::uint64_t o : run.offsets.at) h.word(o);
  }
  h.word(r.normalized_coords.size());
  for (std::int16_t c : r.normalized_coords) h.i16(c);
}

// Each list follows its length, or words could slide between neighbours unnoticed: tags {1, 2}
// with data {3} feed 2, 1, 2, 1, 3, but {1} with {2, 3} feed 1, 1, 2, 2, 3.
std::optional<std::uint64_t> huella_escena(const Scene& scene) {
  const Encoding& e = scene.encoding();
  Hasher h;
  h.word(e.path_tags.size());
  for (std::uint8_t t : e.path_tags) h.word(t);
  h.word(e.path_data.size());
  for (std::uint32_t w : e.path_data) h.word(w);
  h.word(e.draw_tags.size());
  for (std::uint32_t w : e.draw_tags) h.word(w);
  h.word(e.draw_data.size());
  for (std::uint32_t w : e.draw_data) h.word(w);
  h.word(e.transforms.size());
  for (const Transform32& t : e.transforms) hash_transform(t, h);
  h.word(e.styles.size());
  for (const StyleWords& s : e.styles) {
    h.word(s.flags_and_miter_limit);
    h.f32(s.line_width);
  }
  hash_resources(e.resources, h);
  h.word(e.n_paths);
  h.word(e.n_path_segments);
  h.word(e.n_clips);
  h.word(e.n_open_clips);
  h.word(e.flags);
  return h.finish();
}

// The streams hashed here need no length in front, since each has a Hasher to itself; empty ones
// share one value, that of the seed alone.
PerStream huella_por_tramo(const Scene& scene) {
  const Encoding& e = scene.encoding();
  Hasher tags, data, dtags, ddata, xf, res;
  for (std::uint8_t t : e.path_tags) tags.word(t);
  for (std::uint32_t w : e.path_data) data.word(w);
  for (std::uint32_t w : e.draw_tags) dtags.word(w);
  for (std::uint32_t w : e.draw_data) ddata.word(w);
  for (const Transform32& t : e.transforms) hash_transform(t, xf);
  hash_resources(e.resources, res);
  return {{{"path_tags", tags.finish()},
           {"path_data", data.finish()},
           {"draw_tags", dtags.finish()},
           {"draw_data", ddata.finish()},
           {"transforms", xf.finish()},
           {"resources", res.finish()}}};
}

// Keeps the stored order, two floats a point, x before y.
std::vector<float> coords_de_paths(const Scene& scene) {
  const auto& d = scene.encoding().path_data;
  std::vector<float> r(d.size());
  for (std::size_t i = 0; i < d.size(); ++i) r[i] = bits_f32(d[i]);
  return r;
}

}  // namespace mirvane::scene
