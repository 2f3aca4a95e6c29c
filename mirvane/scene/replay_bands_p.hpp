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
//
// Within any partial replay, banded or not, a thin solid open stroke of
// curves leaves out the pieces that come near no rectangle: what a piece
// left out would change lies outside them.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <span>
#include <vector>

#include "mirvane/scene/damage.hpp"
#include "mirvane/scene/geometry.hpp"
#include "mirvane/scene/scene.hpp"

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

// The rectangles of `scratch`, where a pass drew, copied into `image`, an
// image of the same size and stride: only they are kept.
void keep_rects(cairo_surface_t* image, cairo_surface_t* scratch, std::span<const PixelRect> rects);

// What a drawing in a banded pass is clipped to: None, the pass's own clip
// (thin strokes: the rows from the top of the image down to the band's
// margin); Rows, the band's rows with their margin; Tiles, the band's
// rectangles; Box, the box around them.
enum class Cut { None, Rows, Tiles, Box };

// The clip of one pass over a band, set on the pass's cairo context as its
// drawings ask. Outside a banded pass it clips nothing.
class BandClip {
 public:
  // Starts a pass over `band` of an image width × height: sets the pass's
  // own clip on `cr`, under every other.
  void begin(cairo_t* cr, const Band& band, std::uint32_t width, std::uint32_t height);
  // Ends the pass: what follows is not banded.
  void end() { band_ = nullptr; }
  bool banded() const { return band_ != nullptr; }

  // Clips what follows as `c` says, in a banded pass: the clip in force is
  // replaced. Only with no path pending; the transform in force is kept
  // across.
  void set(cairo_t* cr, Cut c);

 private:
  const Band* band_ = nullptr;
  double y0_ = 0, y1_ = 0;  // the band's rows with their margin
  std::uint32_t width_ = 0;
  Cut clip_ = Cut::None;  // the clip of the innermost saved state, if one of those
};

// One piece of a path as the scene holds it, before it goes to cairo: a
// move, a line, a quad or a cubic with its points, or a close.
struct PathPiece {
  std::uint8_t tag;
  Point a, b, c;
};

// Whether `pieces`, under `under`, fill one upright rectangle: cairo fills
// it as a box, each pixel by its own cover, and cuts it exactly (against
// one box: against two, its rounding changes).
bool upright_box(std::span<const PathPiece> pieces, const Affine& under);

// The pieces of a path to hand to cairo in a partial replay of `within`, in
// an image width × height, drawn in `style` under `current`: a thin solid
// (`solid`: one colour, no dashes) open stroke of curves keeps only the
// pieces that reach a rectangle, maybe none, in `kept`; every other path
// keeps all of `pieces`. A piece left out changes only pixels near itself
// (its stroke, and the join or cap where it met a kept piece), which lie
// outside every rectangle and are not copied back, while what reaches the
// rectangles is stroked from the very same points. Only thin strokes: the
// finer scan converter of wider ones samples a row by what every edge in it
// does, so a piece left out changes pixels along its rows. Straight lines
// are never cut: cairo strokes a path of only level and upright lines
// another way, and merges lines that continue one another.
std::span<const PathPiece> pieces_to_hand(std::span<const PathPiece> pieces, bool solid,
                                          const StyleWords& style, const Affine& current,
                                          std::span<const PixelRect> within, std::uint32_t width,
                                          std::uint32_t height, std::vector<PathPiece>& kept);

}  // namespace mirvane::scene::detail
