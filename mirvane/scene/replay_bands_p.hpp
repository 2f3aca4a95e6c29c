// How a partial replay is cut so that every pixel it keeps comes out as a
// whole replay draws it, byte for byte.
//
// cairo's value for a pixel depends on more than the drawings over it:
//  - A clip that does not hold a shape makes cairo cut the shape's polygon
//    against it, with new edges and rounded crossings, and its scan
//    converter decides each row by every edge the row holds: cutting a shape
//    sideways changes pixels anywhere along its rows, far inside the clip.
//    A clip across the image's whole width adds no edge: it only ends rows.
//  - Its converters carry state from row to row. The coarse one of thin
//    strokes draws the rows after a cut above differently, several rows
//    deep; the fine one does not. Either may differ in the last row before
//    a cut below.
//  - Image sampling with a filter and masks under a scale follow the area
//    cairo samples, which the clip sets.
//  - What cairo composites pixel by pixel from a source it does not sample
//    between pixels (a glyph's image, a mask only moved, an upright
//    rectangle of one colour) comes out the same under any clip of whole
//    pixels; only a rectangle's cover changes against more than one box.
// So a partial replay draws band by band, a band being whole rows around
// rectangles: each drawing clipped to the band's rows a margin beyond its
// rectangles, a thin stroke to the rows from the top of the image down to
// that margin, glyphs and moved masks to the rectangles, an upright
// rectangle to the box around them; a band that meets an image or a turned
// or stretched shadow is drawn unclipped. Only the rectangles are kept.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "mirvane/scene/damage.hpp"

namespace mirvane::scene::detail {

// Rows kept between a band's rectangles and the clip's edges.
inline constexpr std::uint32_t kBandMargin = 4;

// Rectangles near enough in rows that one pass draws them.
struct Band {
  std::uint32_t y0 = 0, y1 = 0;  // the rows the rectangles span
  std::vector<PixelRect> rects;  // within the image, none empty
};

// `rects` clamped to width × height and grouped into bands, top to bottom;
// rectangles whose rows overlap or lie within `gap` rows of each other share
// one.
std::vector<Band> bands_of(std::span<const PixelRect> rects, std::uint32_t width,
                           std::uint32_t height, std::uint32_t gap);

}  // namespace mirvane::scene::detail
