/*
 * Keeps for each image a list of the rectangles it is behind by, where no list means everything.
 * take() settles one image's debt and charges the new damage to the others, so reset() must first
 * set the image count.
 */
#include "mirvane/gpu/image_damage_p.hpp"

namespace mirvane::gpu::detail {

void ImageDamage::reset(std::size_t images) { owed_.assign(images, std::nullopt); }

bool ImageDamage::current(std::uint32_t index) const {
  return index < owed_.size() && owed_[index] && owed_[index]->empty();
}

std::optional<std::vector<DamageRect>> ImageDamage::take(
    std::uint32_t index, const std::optional<std::vector<DamageRect>>& damage, std::size_t most) {
  if (index >= owed_.size()) return std::nullopt;
  std::optional<std::vector<DamageRect>> out = std::move(owed_[index]);
  if (out) {
    if (damage) {
      out->insert(out->end(), damage->begin(), damage->end());
    } else {
      out.reset();
    }
  }
  owed_[index] = std::vector<DamageRect>{};
  for (std::size_t i = 0; i < owed_.size(); ++i) {
    if (i == index || !owed_[i]) continue;
    // With 60 rectangles owed and 5 new, 65 passes 64 and the list is dropped.
    if (!damage || owed_[i]->size() + damage->size() > most) {
      owed_[i].reset();
    } else {
      owed_[i]->insert(owed_[i]->end(), damage->begin(), damage->end());
    }
  }
  if (out && out->size() > most) out.reset();
  return out;
}

}  // namespace mirvane::gpu::detail
