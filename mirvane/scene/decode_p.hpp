// What the replay and the damage tracker must decide alike when they read an
// encoding: which transforms draw, how many draw-data words an object has,
// and which strokes the replay strokes together.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "mirvane/scene/scene.hpp"

namespace mirvane::scene::detail {

// Device width (pixels) under which a stroke counts as thin.
inline constexpr double kThinWidth = 3.0;

// A transform cairo can draw under: finite and invertible.
inline bool valid_matrix(const Affine& t) {
  const double det = t.determinant();
  return std::isfinite(t.a) && std::isfinite(t.b) && std::isfinite(t.c) && std::isfinite(t.d) &&
         std::isfinite(t.e) && std::isfinite(t.f) && std::isfinite(det) && std::abs(det) > 1e-12;
}

// Draw-data words of the object tagged `tag` at `at`: its kind's words and
// any dash pattern; SIZE_MAX when a dash count is missing.
inline std::size_t data_words(const Encoding& e, std::uint32_t tag, std::size_t at) {
  std::size_t n = draw_tag::words(tag & draw_tag::KIND_MASK);
  if (tag & draw_tag::DASHED) {
    if (e.draw_data.size() - at <= n) return std::numeric_limits<std::size_t>::max();
    n += 2 + std::size_t{e.draw_data[at + n]};
  }
  return n;
}

// Whether a stroke in `style` under `current` is thin: cairo scan-converts
// it with 4 × 4 samples a pixel, each pixel from the edges that cross it.
inline bool thin(const StyleWords& style, const Affine& current) {
  return style.line_width * std::sqrt(std::abs(current.determinant())) < kThinWidth;
}

// The largest stretch of `t`, or more: the root of its squares' sum.
inline double stretch(const Affine& t) {
  return std::sqrt(t.a * t.a + t.b * t.b + t.c * t.c + t.d * t.d);
}

// How far a stroke in `style` under `t` reaches past its path, in pixels,
// before antialiasing: half its width stretched, times its miter limit (at
// least 1.5, which covers round and square ends and joins).
inline double stroke_reach(const StyleWords& style, const Affine& t) {
  const double miter =
      static_cast<double>(style.flags_and_miter_limit & style_flag::MITER_MASK) / 256.0;
  return 0.5 * std::abs(static_cast<double>(style.line_width)) * stretch(t) * std::max(miter, 1.5);
}

// Whether a solid stroke of `colour` (premultiplied RGBA8), tagged `tag`, in
// `style` under `current` may join a batch: plain, opaque and thin.
inline bool groupable(std::uint32_t tag, std::uint32_t colour, const StyleWords& style,
                      const Affine& current) {
  if ((tag & ~draw_tag::KIND_MASK) != 0 || (tag & draw_tag::KIND_MASK) != draw_tag::COLOR)
    return false;
  if ((style.flags_and_miter_limit & style_flag::STROKE) == 0) return false;
  if ((colour >> 24) != 0xFF) return false;
  return thin(style, current);
}

// Whether the path at `pt` starts with no transform or style change.
inline bool unmarked(const Encoding& e, std::size_t pt) {
  return pt < e.path_tags.size() && e.path_tags[pt] != path_tag::TRANSFORM &&
         e.path_tags[pt] != path_tag::STYLE;
}

// A draw tag the encoding can hold: a known kind, no flag but DASHED.
inline bool valid_tag(std::uint32_t tag) {
  const std::uint32_t kind = tag & draw_tag::KIND_MASK;
  return (tag & ~(draw_tag::KIND_MASK | draw_tag::DASHED)) == 0 && kind >= draw_tag::COLOR &&
         kind <= draw_tag::GLYPH_RUN;
}

// Per draw tag, whether it opens a layer that directly holds a luminance
// mask layer: the mask cuts what such a layer holds, so it is a group even
// when it only clips.
inline std::vector<bool> layers_with_masks(const Encoding& e) {
  std::vector<bool> with_mask(e.draw_tags.size(), false);
  std::vector<std::size_t> open;
  std::size_t d = 0;
  for (std::size_t i = 0; i < e.draw_tags.size(); ++i) {
    const std::uint32_t tag = e.draw_tags[i];
    const std::size_t n = data_words(e, tag, d);
    if (n > e.draw_data.size() - d) break;
    const std::uint32_t kind = tag & draw_tag::KIND_MASK;
    if (kind == draw_tag::BEGIN_CLIP) {
      if ((e.draw_data[d + 2] & clip_flag::LUMINANCE_MASK) && !open.empty())
        with_mask[open.back()] = true;
      open.push_back(i);
    } else if (kind == draw_tag::END_CLIP && !open.empty()) {
      open.pop_back();
    }
    d += n;
  }
  return with_mask;
}

}  // namespace mirvane::scene::detail
