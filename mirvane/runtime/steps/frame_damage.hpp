// What a frame of the main window draws differently from the frame before
// it, for its present: the rectangles the renderer replayed, and the over
// layer's crop composited over them; the whole frame when the renderer
// redrew all of it or another GPU pass drew into the target.
#pragma once

#include <optional>
#include <vector>

#include "mirvane/gpu/surface.hpp"
#include "mirvane/gpu/upload/renderer.hpp"
#include "mirvane/scene/damage.hpp"

namespace mirvane::runtime::detail {

inline std::optional<std::vector<gpu::DamageRect>> frame_damage(
    const gpu::upload::Renderer& renderer, bool drawn_over,
    const std::optional<scene::PixelRect>& over_crop) {
  if (drawn_over || renderer.last_upload().whole) return std::nullopt;
  std::vector<gpu::DamageRect> out;
  out.reserve(renderer.last_rects().size() + 1);
  for (const scene::PixelRect& r : renderer.last_rects()) out.push_back({r.x0, r.y0, r.x1, r.y1});
  // The crop of the last frame's over layer is among the renderer's
  // rectangles (it was drawn over, so it is replayed); this frame's is new.
  if (over_crop && !over_crop->empty())
    out.push_back({over_crop->x0, over_crop->y0, over_crop->x1, over_crop->y1});
  return out;
}

// Set when the frame is the last one moved by whole pixels (a pan) under
// the damage above.
inline std::optional<gpu::FrameMove> frame_moved(const gpu::upload::Renderer& renderer,
                                                 bool drawn_over) {
  const auto& m = renderer.last_moved();
  if (drawn_over || renderer.last_upload().whole || !m) return std::nullopt;
  return gpu::FrameMove{m->dx, m->dy, {m->within.x0, m->within.y0, m->within.x1, m->within.y1}};
}

}  // namespace mirvane::runtime::detail
