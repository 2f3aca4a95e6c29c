// Where a scene draws differently from the one drawn before it into the same
// image: the pixels a replay must redo, so that an unchanged part of a frame
// is neither replayed nor uploaded again.
//
// The image is cut into square tiles. Every drawing of the scene (a fill, a
// stroke, a shadow, a glyph run, or a whole compositing layer) gets a
// conservative box in pixels and a hash of all it depends on (geometry,
// transform, paint, the clips it is drawn under, and whether it is stroked
// in one pass with the drawing before it). A tile's value folds, in drawing
// order, the hashes of the drawings whose boxes touch it; a tile whose value
// changed is damaged. A pixel outside every damaged tile is covered by the
// same drawings in the same order as before, so it comes out the same.
//
// A pan moves most of the image by whole pixels: when most drawings are the
// last scene's moved by one such step, the tiles are compared again, the
// last scene's against this one's taken back by the step, each drawing by
// where its points fall in pixels. A drawing counts as moved only when
// cairo draws it the same there: of one colour, under a translation alone,
// its points moved exactly (a path's, to cairo's 1/256 pixel), under clips
// that are each an upright rectangle of whole pixels, in no group. One cut
// by those clips (or the image's edge) draws inside them what it would
// uncut: it moves only inside a part of the image they hold whole. A fill of one colour over an
// upright rectangle that stays where it was (a background) gives the pixels it covers whole the
// same colour wherever they come from. The move is limited to the clip the moved drawings are drawn
// under (a canvas pans while the lines around it stay): inside it the tiles are compared taken back
// by the step, outside it as they are. Then the clip's part of the image is moved and only what the
// move does not bring (what appears, and what changed besides) is redrawn.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "mirvane/scene/scene.hpp"

namespace mirvane::scene {

// Whole pixels [x0, x1) × [y0, y1).
struct PixelRect {
  std::uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// A move by whole pixels of what lies inside `within` (what leaves it is
// dropped, what lies outside it stays); an empty `within`: the whole image.
struct Shift {
  std::int32_t dx = 0, dy = 0;
  PixelRect within{};
  friend bool operator==(const Shift&, const Shift&) = default;
};

// What `DamageTracker::update` found.
struct Damage {
  bool full = false;             // everything must be redrawn
  std::vector<PixelRect> rects;  // otherwise these, disjoint; none: nothing changed
  // The rows the rectangles span, [first_row, end_row); empty when none.
  std::uint32_t first_row = 0, end_row = 0;
  // Set: the last image is first moved by it (inside its rectangle only),
  // then `rects` are redrawn; every row changed.
  std::optional<Shift> moved;
};

namespace detail {
// How a drawing would look moved (damage.cpp).
struct PanLook {
  bool movable = false;  // drawn the same when its points move by whole pixels
  // Movable, but cut by its clip: inside the clip it draws what it would
  // uncut, so it moves only within a part of the image its clip holds.
  bool cut = false;
  std::uint64_t rel = 0;  // what it draws, its points relative to (ax, ay)
  std::int64_t ax = 0, ay = 0;
  bool flat = false;  // one colour over an upright rectangle
  struct {
    std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  } inner;  // the pixels it covers whole
  std::uint64_t flat_hash = 0;
  struct {
    std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  } clip;  // when movable: the whole pixels its clips leave it
};
}  // namespace detail

class DamageTracker {
 public:
  static constexpr std::uint32_t kTile = 32;

  // Compares `scene`, to be drawn at width × height over `base`, with the
  // scene of the last call. Everything is damaged on the first call, after
  // `reset`, when the size or the base changed, and when the scene holds
  // something a partial replay would draw differently (a sweep gradient, whose
  // mesh follows the clip) or an encoding it cannot read.
  // `also`: rectangles damaged whatever the scene (drawn over since).
  const Damage& update(const Scene& scene, std::uint32_t width, std::uint32_t height,
                       const Color& base, std::span<const PixelRect> also = {});
  // Whether an update may find a pan (`Damage::moved`): only for a caller
  // that moves its image as the damage says. Off at first.
  void allow_moves(bool on) { moves_ = on; }
  // The next update damages everything: the image no longer holds the last
  // scene (a failed replay, or another scene drawn into it).
  void reset() { valid_ = false; }
  // After an update that is not full: per draw tag of its scene, 1 when a
  // replay of the damage may leave it out (it draws nothing there).
  std::span<const std::uint8_t> skip() const { return skip_; }

 private:
  std::vector<std::uint64_t> tiles_, next_;
  std::vector<std::uint32_t> last_batch_;  // per tile, the batch of its last drawing
  std::vector<std::uint8_t> damaged_;
  // Per drawing of the last scene: its tiles and draw tags, and for a pan
  // its pixels, hash, batch and look.
  struct Drawn {
    PixelRect tiles;
    std::uint32_t first = 0, last = 0;
    std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::uint64_t hash = 0;
    std::uint32_t batch = 0;
    detail::PanLook look;
  };
  std::vector<Drawn> drawings_, last_drawings_;
  std::vector<std::uint32_t> cut_batches_;  // passes of strokes one of which stays
  // The pan: the step most drawings moved by since the last scene, and the
  // damage it leaves; false when there is none or it saves too little.
  bool pan(std::uint32_t width, std::uint32_t height, std::span<const PixelRect> also);
  std::vector<std::uint64_t> pan_old_, pan_new_, still_old_, still_new_;
  std::vector<std::uint32_t> pan_batch_;
  std::vector<std::uint8_t> skip_;
  std::uint32_t width_ = 0, height_ = 0;
  Color base_{};
  bool valid_ = false;
  bool moves_ = false;
  Damage damage_;
};

}  // namespace mirvane::scene
