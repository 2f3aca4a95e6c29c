// What each swap-chain image lacks of the frames presented since it was last
// written, so that a present blits only that: a frame's damage is owed to
// every other image, and an image is brought up to date when it is
// presented. An image never written owes everything.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "mirvane/gpu/surface.hpp"

namespace mirvane::gpu::detail {

class ImageDamage {
 public:
  // `images` images, each owing everything.
  void reset(std::size_t images);
  std::size_t images() const { return owed_.size(); }
  // Nothing owed: the image already shows the last frame presented.
  bool current(std::uint32_t index) const;
  // What image `index` must be given for a frame of `damage` (none: whole)
  // to show: none, the whole frame. Afterwards the frame's damage is owed to
  // every other image and nothing to this one. Past `most` rectangles an
  // image owes everything.
  std::optional<std::vector<DamageRect>> take(std::uint32_t index,
                                              const std::optional<std::vector<DamageRect>>& damage,
                                              std::size_t most = 64);

 private:
  std::vector<std::optional<std::vector<DamageRect>>> owed_;  // none: everything
};

}  // namespace mirvane::gpu::detail
