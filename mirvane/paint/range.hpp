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
#include "mirvane/mount/mount.hpp"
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
template <view::Message Msg>
void paint_range(scene::Scene& scene, const std::vector<mount::MountedNode<Msg>>& nodes,
                 const layout::ComputedLayout& computed, text::TypesetterParley& typesetter,
                 std::size_t start, std::size_t end, const PaintOptions& opt = {}) {
  using namespace detail;
  if (end > nodes.size())
    platform::fatal::error("paint_range: index " + std::to_string(end) + " past a list of " +
                           std::to_string(nodes.size()));
  const std::size_t budget = paint::census::max_capas();
  const bool census = paint::census::sonda_capas_activa();
  std::size_t deepest = 0, images_drawn = 0, image_nodes = 0;

  std::vector<LayerEntry> layers;
  std::vector<SavedTransform> transforms;
  paint::StickyViewports viewports;
  std::size_t clip_depth = 0;
  scene::Affine current = opt.base;
  std::optional<bounds::SubtreeBounds> own_bounds;
  const bounds::SubtreeBounds* reach = opt.bounds;
  if (opt.window && !reach)
    reach = &own_bounds.emplace(
        bounds::SubtreeBounds::of(nodes, computed, start, end, opt.nested_over));
  if (!opt.window) reach = nullptr;
  // Painters draw in the coordinates of the base translation (an over layer
  // crops its scene), never under node transforms.
  const float painter_dx = static_cast<float>(opt.base.e);
  const float painter_dy = static_cast<float>(opt.base.f);

  const auto close_top = [&] {
    LayerEntry& e = layers.back();
    if (e.mask)
      paint::paint_mask_close(scene, e.mask->image, e.mask->layers, e.mask->x0, e.mask->y0,
                              e.mask->x1, e.mask->y1, e.mask->transform, e.mask->placement);
    scene.pop_layer();
    if (e.clip && clip_depth > 0) --clip_depth;
    layers.pop_back();
  };

  std::size_t j = start;
  while (j < end) {
    while (!layers.empty() && layers.back().end <= j) close_top();
    while (!transforms.empty() && transforms.back().end <= j) {
      current = transforms.back().transform;
      transforms.pop_back();
    }
    viewports.close_through(j);

    const mount::MountedNode<Msg>& n = nodes[j];
    const std::size_t sub_end = n.subtree_end;
    if (sub_end <= j || sub_end > nodes.size()) bad_subtree_end(j, sub_end, nodes.size());
    if (j != start && n.over_layer && !opt.nested_over) {
      j = sub_end;
      continue;
    }
    // Nothing of the subtree would show: its layers, clips and transforms
    // are not opened either, so the stacks stay as they are.
    if (reach && !reach->may_show(j, current, *opt.window)) {
      j = sub_end;
      continue;
    }
    const auto found = computed.get(n.id);
    // A rectangle that is not finite cannot be drawn: treated as none.
    if (!found || !finite(*found)) {
      ++j;
      continue;
    }
    const layout::Rect r = *found;
    const auto& rare = n.rare();
    const double x0 = r.x, y0 = r.y, x1 = double{r.x} + r.w, y1 = double{r.y} + r.h;
    const scene::Rect node_box{x0, y0, x1, y1};

    // Underlay.
    if (n.underlay) scene.append(*n.underlay, current);

    // Sticky offset within the nearest clipping ancestor.
    if (rare.sticky) {
      const view::Vec2 o = viewports.offset(*rare.sticky, r);
      if (o.x != 0 || o.y != 0) {
        transforms.push_back({sub_end, current});
        current = current * scene::Affine::translate(o.x, o.y);
      }
    }

    // The clip viewport of sticky descendants.
    if (n.clip) viewports.open(sub_end, r);

    // Node transform.
    if (auto t = paint::drawn_node_transform(rare.transform, rare.translate_frac,
                                             rare.transform_origin, r)) {
      transforms.push_back({sub_end, current});
      current = current * *t;
    }

    // Blend, opacity and mask layers; the budget bounds the first two.
    if (rare.blend_mode && layers.size() < budget) {
      scene.push_layer(*rare.blend_mode, 1.0f, current, node_box);
      layers.push_back({sub_end, std::nullopt, false});
    }
    if (n.opacity && layers.size() < budget) {
      const float a = std::fmax(0.0f, std::fmin(1.0f, *n.opacity));
      scene.push_layer({}, a, current, node_box);
      layers.push_back({sub_end, std::nullopt, false});
    }
    if (rare.mask_image) {
      scene.push_layer({}, 1.0f, current, node_box);
      layers.push_back({sub_end,
                        MaskOpen{*rare.mask_image, rare.mask_layers, x0, y0, x1, y1, current,
                                 rare.mask_placement},
                        false});
    }

    // Shadow, then drop shadows from the last.
    if (rare.shadow) shadow_rrect(scene, current, r, n.radius, *rare.shadow);
    for (auto it = rare.filters.rbegin(); it != rare.filters.rend(); ++it)
      if (const auto* d = std::get_if<view::DropShadow>(&*it))
        shadow_rrect(scene, current, r, n.radius, d->shadow);

    // Fill: in the hovered or drop state a plain colour beats the gradient.
    const scene::RoundedRect shape =
        mount::shapes::node_rrect(x0, y0, x1, y1, n.radius, rare.corner_radii, 0.0);
    std::optional<view::Color> fill;
    if (opt.drop_target == j) {
      fill = rare.drop_hover_fill ? rare.drop_hover_fill
             : n.hover_fill       ? n.hover_fill
                                  : n.background;
    } else if (opt.hovered == j) {
      fill = n.hover_fill ? n.hover_fill : n.background;
    }
    if (fill) {
      scene.fill(scene::Fill::NonZero, current, *fill, std::nullopt, shape);
    } else if (rare.gradient) {
      std::optional<scene::Affine> brush;
      if (!rare.gradient_absolute)
        brush = scene::Affine::translate(x0, y0) * scene::Affine::scale(r.w, r.h);
      scene.fill(scene::Fill::NonZero, current, *rare.gradient, brush, shape);
    } else if (n.background) {
      scene.fill(scene::Fill::NonZero, current, *n.background, std::nullopt, shape);
    }

    // Border, inside the rectangle.
    if (const auto& b = rare.border;
        b && b->width > 0 && r.h > 0 && r.w > 0 && b->color.a > 0 && std::isfinite(b->width)) {
      scene::Stroke st;
      st.width = b->width;
      scene.stroke(
          st, current, b->color, std::nullopt,
          mount::shapes::node_rrect(x0, y0, x1, y1, n.radius, rare.corner_radii, b->width * 0.5));
    }

    // Image, scaled into the box.
    if (rare.image) {
      ++image_nodes;
      const scene::ImageBrush& im = *rare.image;
      const double iw = im.image.width, ih = im.image.height;
      if (iw != 0 && ih != 0 && r.w > 0 && r.h > 0 && image_complete(im.image)) {
        const scene::Affine at = paint::image_placement(r, iw, ih, rare.image_fit);
        const bool own_clip = clip_depth < kMaxClipDepth;
        deepest = std::max(deepest, layers.size() + (own_clip ? 1 : 0));
        ++images_drawn;
        if (own_clip) scene.push_layer({}, 1.0f, current, shape);
        scene.draw_image(im, current * at);
        if (own_clip) scene.pop_layer();
      }
    }

    // Painter, in layout coordinates.
    if (n.paint_with)
      (*n.paint_with)(scene, typesetter, geometry::translated(r, painter_dx, painter_dy));

    // Text, inside the padding and border.
    if (n.text) {
      const layout::BoxEdges edges = computed.edges(n.id).value_or(layout::BoxEdges{});
      paint::paint_text(scene, typesetter, *n.text, paint::text_box(r, edges), current, opt.texts);
    }

    // Clip for the descendants, opened after the node's own content.
    if (n.clip && clip_depth < kMaxClipDepth) {
      const mount::shapes::ClipFields f{&rare.clip_adjust, &rare.clip_inset, &rare.clip_ellipse,
                                        &rare.clip_polygon, &rare.clip_path};
      if (auto c = mount::shapes::clip_shape(r, f)) {
        scene.push_layer({}, 1.0f, current, c->shape, c->rule);
        layers.push_back({sub_end, std::nullopt, true});
        ++clip_depth;
      }
    }

    // The deepest layer stack so far, for the census.
    deepest = std::max(deepest, layers.size());
    ++j;
  }
  if (census) paint::census::reportar_capas(deepest, images_drawn, image_nodes, end - start);
  while (!layers.empty()) close_top();
}

}  // namespace mirvane::paint::range
