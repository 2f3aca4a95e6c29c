// What the replayer does to the pixels of an image it already drew: moving
// a rectangle's content for a pan, and copying a rectangle out in the byte
// order a caller uploads.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <span>

#include "mirvane/scene/damage.hpp"

namespace mirvane::scene::detail {

// Moves what `within` holds of `image` by (dx, dy); what would come from
// outside `within` is left as it was. Nothing moves when the move is as
// large as `within` on either side.
void shift_pixels(cairo_surface_t* image, std::int32_t dx, std::int32_t dy, PixelRect within);

// `r` of `image` into `out`, rows packed, as BGRA words (cairo's own) or as
// R, G, B, A bytes; `r` must lie inside the image and `out` hold it.
void copy_rect(cairo_surface_t* image, std::span<std::uint8_t> out, bool bgra, const PixelRect& r);

}  // namespace mirvane::scene::detail
