// The replay's fonts: FreeType faces read from a glyph run's font data, as
// cairo font faces, kept by font data id and face index.
#pragma once

#include <cairo.h>

#include <cstddef>

#include "mirvane/scene/replay_cache_p.hpp"
#include "mirvane/scene/scene.hpp"

namespace mirvane::scene::detail {

class FontFaces {
 public:
  // The face of `font`, made the first time it is asked for; null when
  // FreeType cannot read it. Owned by the cache.
  cairo_font_face_t* face(const FontData& font);
  std::size_t size() const { return faces_.size(); }

 private:
  static void release(cairo_font_face_t* f) { cairo_font_face_destroy(f); }
  Lru<cairo_font_face_t*, release> faces_;
};

}  // namespace mirvane::scene::detail
