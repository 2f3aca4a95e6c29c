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
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "mirvane/scene/scene.hpp"

namespace mirvane::scene {

// Whole pixels [x0, x1) × [y0, y1).
struct PixelRect {
  std::uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// What `DamageTracker::update` found.
struct Damage {
  bool full = false;             // everything must be redrawn
  std::vector<PixelRect> rects;  // otherwise these, disjoint; none: nothing changed
  // The rows the rectangles span, [first_row, end_row); empty when none.
  std::uint32_t first_row = 0, end_row = 0;
};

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
  // Per drawing of the last scene: its tiles and draw tags.
  struct Drawn {
    PixelRect tiles;
    std::uint32_t first = 0, last = 0;
  };
  std::vector<Drawn> drawings_;
  std::vector<std::uint8_t> skip_;
  std::uint32_t width_ = 0, height_ = 0;
  Color base_{};
  bool valid_ = false;
  Damage damage_;
};

}  // namespace mirvane::scene
