// The painter of view nodes: a contiguous range of the flat mounted list
// becomes drawing commands of a scene, in one pass front to back. Layers,
// clips, transforms and sticky viewports nest in explicit stacks whose
// entries close at a subtree end, so depth costs no call stack.
#pragma once

#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "mirvane/geometry/rects.hpp"
#include "mirvane/layout/computed_layout.hpp"
#include "mirvane/mount/entry.hpp"
#include "mirvane/mount/shapes.hpp"
#include "mirvane/paint/bounds.hpp"
#include "mirvane/paint/census.hpp"
#include "mirvane/paint/paint.hpp"
#include "mirvane/scene/scene.hpp"
#include "platform/fatal/fatal.hpp"

namespace mirvane::paint::range {

using paint::kMaxClipDepth;

struct PaintOptions {
  std::optional<std::size_t> hovered;
  std::optional<std::size_t> drop_target;
  scene::Affine base = scene::Affine::identity();
  // The over layer paints an over-layer subtree whole, nested ones included.
  bool nested_over = false;
  // Plain texts painted in the frame before, kept by the caller's retained
  // data; none: every text goes to the typesetter.
  TextMemo* texts = nullptr;
  // The window in scene coordinates: a subtree that draws nothing inside it
  // is passed over. None: every node is painted.
  std::optional<scene::Rect> window = std::nullopt;
  // The subtree boxes of a range that holds this one, when the caller has
  // them; none: the walk works them out when it has a window.
  const bounds::SubtreeBounds* bounds = nullptr;
};

namespace detail {

struct MaskOpen {
  scene::ImageBrush image;
  std::vector<view::MaskLayer> layers;
  double x0, y0, x1, y1;
  scene::Affine transform;
  std::optional<view::MaskPlacement> placement;
};

struct LayerEntry {
  std::size_t end;
  std::optional<MaskOpen> mask;
  bool clip;
};

struct SavedTransform {
  std::size_t end;
  scene::Affine transform;
};

inline bool finite(const layout::Rect& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.w) && std::isfinite(r.h);
}
inline bool finite(const scene::Affine& t) {
  return std::isfinite(t.a) && std::isfinite(t.b) && std::isfinite(t.c) && std::isfinite(t.d) &&
         std::isfinite(t.e) && std::isfinite(t.f);
}

// Bytes an image needs: 4 per pixel, rows packed.
inline bool image_complete(const scene::Image& im) {
  if (!im.data) return false;
  const auto need = std::uint64_t{im.width} * im.height * 4u;
  return im.data->data().size() >= need;
}

// One pass over [0, n) of a node's subtree ends: a corrupt end would make
// the walk read past the list or stand still.
[[noreturn]] inline void bad_subtree_end(std::size_t j, std::size_t end, std::size_t len) {
  platform::fatal::error("paint_range: subtree_end " + std::to_string(end) + " of node " +
                         std::to_string(j) + " lies outside (" + std::to_string(j) + ", " +
                         std::to_string(len) + "]");
}

inline void shadow_rrect(scene::Scene& scene, const scene::Affine& t, const layout::Rect& r,
                         double radius, const view::Shadow& s) {
  if (!(s.color.a > 0.0f) || !(r.w > 0.0f) || !(r.h > 0.0f)) return;
  const double x0 = r.x + s.offset.x - s.spread, y0 = r.y + s.offset.y - s.spread;
  const double x1 = r.x + r.w + s.offset.x + s.spread, y1 = r.y + r.h + s.offset.y + s.spread;
  const double rad = std::fmax(radius + s.spread, 0.0);
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1) ||
      !std::isfinite(rad) || !std::isfinite(s.blur))
    return;
  scene.draw_blurred_rounded_rect(t, {x0, y0, x1, y1}, s.color, rad, s.blur);
}

}  // namespace detail

// Paints nodes [start, end) of `nodes` into `scene`. An `over_layer` subtree
// is passed over unless its root is `start`; a node without a rectangle is
// passed over alone; with a window, so is a subtree that shows nothing in
// it. `end` past the list ends the process.
void paint_range(scene::Scene& scene, mount::MountedList nodes,
                 const layout::ComputedLayout& computed, text::TypesetterParley& typesetter,
                 std::size_t start, std::size_t end, const PaintOptions& opt = {});

}  // namespace mirvane::paint::range
