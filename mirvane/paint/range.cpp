/*
 * Paints an index range of the node list into a scene in one forward walk without recursion. Open
 * layers, saved transforms and sticky viewports sit on stacks whose entries carry the subtree end
 * at which they close, and the walk closes what is due before it looks at a node. A node first
 * updates the current transform and opens its layers, then draws from its shadows up to its text,
 * and last opens the clip for its descendants. Later steps rely on that order, because layers and
 * content use the transform as it stands when they are reached.
 */
#include "mirvane/paint/range.hpp"

#include <algorithm>

namespace mirvane::paint::range {

void paint_range(scene::Scene& scene, mount::MountedList nodes,
                 const layout::ComputedLayout& computed, text::TypesetterParley& typesetter,
                 std::size_t start, std::size_t end, const PaintOptions& opt) {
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
  // Bounds serve only to skip subtrees outside the window. Those of the caller are preferred;
  // otherwise they are computed for this range and kept in own_bounds, which must outlive the loop
  // because reach points into it.
  const bounds::SubtreeBounds* reach = opt.bounds;
  if (opt.window && !reach)
    reach = &own_bounds.emplace(
        bounds::SubtreeBounds::of(nodes, computed, start, end, opt.nested_over));
  if (!opt.window) reach = nullptr;
  // Painters draw in the coordinates of the base translation (an over layer
  // crops its scene), never under node transforms.
  const float painter_dx = static_cast<float>(opt.base.e);
  const float painter_dy = static_cast<float>(opt.base.f);

  // A mask has to be drawn before the pop, while the layer with the content it applies to is still
  // open. Only clip layers lower clip_depth, as only they raised it.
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
  // Entries that end with the range are not closed in here, as the loop stops at end; the layers
  // among them are popped after it, which keeps pushes and pops on the scene balanced.
  while (j < end) {
    while (!layers.empty() && layers.back().end <= j) close_top();
    // A node with both a sticky offset and a transform saved two entries with the same end.
    // Popping both leaves the older one, the transform from before the node.
    while (!transforms.empty() && transforms.back().end <= j) {
      current = transforms.back().transform;
      transforms.pop_back();
    }
    viewports.close_through(j);

    const mount::MountedEntry& n = nodes[j];
    const std::size_t sub_end = n.subtree_end;
    // The skips below set j to sub_end, so they advance only if it lies past j.
    if (sub_end <= j || sub_end > nodes.size()) bad_subtree_end(j, sub_end, nodes.size());
    // The first node is exempt, so a range may start at an over layer and paint it.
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
      // Only the node itself is passed over; its descendants are still visited, without any clip,
      // layer or transform from it.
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
      // The node's own clip rectangle is opened after this, so the node is held within an
      // ancestor's viewport and not its own.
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
      // Multiplied on the right, so the node's transform acts first, in layout coordinates, and
      // those of its ancestors after it.
      current = current * *t;
    }

    // Blend, opacity and mask layers; the budget bounds the first two.
    if (rare.blend_mode && layers.size() < budget) {
      // The budget is compared with the whole stack, masks and clips included. Once it is reached,
      // the blend mode is ignored and the subtree is painted normally, as is the opacity below.
      scene.push_layer(*rare.blend_mode, 1.0f, current, node_box);
      layers.push_back({sub_end, std::nullopt, false});
    }
    if (n.opacity && layers.size() < budget) {
      // Clamps to 0 to 1, and NaN becomes 1, because fmin returns its other argument for it.
      const float a = std::fmax(0.0f, std::fmin(1.0f, *n.opacity));
      scene.push_layer({}, a, current, node_box);
      layers.push_back({sub_end, std::nullopt, false});
    }
    if (rare.mask_image) {
      scene.push_layer({}, 1.0f, current, node_box);
      // Keeps the box and transform for close_top, since current may belong to a descendant by the
      // time the mask is drawn.
      layers.push_back({sub_end,
                        MaskOpen{*rare.mask_image, rare.mask_layers, x0, y0, x1, y1, current,
                                 rare.mask_placement},
                        false});
    }

    // Shadow, then drop shadows from the last.
    if (rare.shadow) shadow_rrect(scene, current, r, n.radius, *rare.shadow);
    // Going backwards puts the first shadow of the list on top. Filters of other kinds are not
    // handled here.
    for (auto it = rare.filters.rbegin(); it != rare.filters.rend(); ++it)
      if (const auto* d = std::get_if<view::DropShadow>(&*it))
        shadow_rrect(scene, current, r, n.radius, d->shadow);

    // Fill: in the hovered or drop state a plain colour beats the gradient.
    const scene::RoundedRect shape =
        mount::shapes::node_rrect(x0, y0, x1, y1, n.radius, rare.corner_radii, 0.0);
    std::optional<view::Color> fill;
    // An empty optional never equals an index. The drop target is tested first and so wins over
    // hovering; if its colours are all absent, fill stays empty and the gradient is used.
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
      // A relative gradient is defined on the unit square, which this maps onto the node: in a 200
      // × 100 box at (10, 20) the point (1, 0.5) lands at (210, 70).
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
      // A stroke is centred on its path, so the outline is moved in by half the width: a border of
      // 4 runs 2 inside the edge and covers 0 to 4.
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
        // Images share the limit on clip depth with the node clips. At the limit the image is
        // drawn without its own clip and may reach outside the shape.
        const bool own_clip = clip_depth < kMaxClipDepth;
        // This clip is pushed and popped on the spot without an entry in layers, so it is added by
        // hand: with 3 layers open the depth counts as 4.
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
      // Without a shape no layer is pushed and the depth stays as it was.
      if (auto c = mount::shapes::clip_shape(r, f)) {
        scene.push_layer({}, 1.0f, current, c->shape, c->rule);
        // The true marks a clip, which tells close_top to lower clip_depth again.
        layers.push_back({sub_end, std::nullopt, true});
        ++clip_depth;
      }
    }

    // The deepest layer stack so far, for the census.
    deepest = std::max(deepest, layers.size());
    ++j;
  }
  // The last argument is the length of the range, so skipped nodes are counted too.
  if (census) paint::census::reportar_capas(deepest, images_drawn, image_nodes, end - start);
  while (!layers.empty()) close_top();
}

}  // namespace mirvane::paint::range
