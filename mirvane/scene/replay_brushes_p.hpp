// How the scene's paint becomes cairo's: brushes (a colour, a gradient, an
// image) as sources, blend modes as operators, transforms as matrices.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <optional>

#include "mirvane/scene/reader_p.hpp"
#include "mirvane/scene/replay_images_p.hpp"
#include "mirvane/scene/scene.hpp"

namespace mirvane::scene::detail {

inline cairo_matrix_t to_cairo(const Affine& t) { return {t.a, t.b, t.c, t.d, t.e, t.f}; }

// A premultiplied RGBA8 word as a straight colour.
Color unpremultiply(std::uint32_t w);

cairo_operator_t blend_operator(BlendMode b);

// What a brush source asks of the drawing: the pattern to release after it
// (none for a colour) and the alpha an image is drawn with.
struct BrushSource {
  cairo_pattern_t* pattern = nullptr;
  float alpha = 1.0f;
};

// Sets `cr`'s source for the brush of the draw object `o`, a colour, a
// gradient or an image, over the path `cr` holds; none when it draws
// nothing. The brush transform maps brush space into the path's space, so
// the pattern's matrix is its inverse.
std::optional<BrushSource> set_source(cairo_t* cr, const DrawObject& o, ImageSurfaces& images);

}  // namespace mirvane::scene::detail
