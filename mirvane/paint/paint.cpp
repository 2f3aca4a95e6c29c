/*
 * Works out where the parts of a node are drawn, and draws its masks and its text. Node transforms
 * are resolved about a pivot, sticky nodes are moved against the innermost viewport on a stack,
 * and images and mask tiles get matrices from their pixels to layout coordinates. Text goes
 * through two steps, layout for a width and then placement by the resulting height, which painting
 * and other users of placed text share. Node transforms, sticky offsets and mask placements that
 * are not finite are dropped before they reach the scene. paint_mask_close needs the masked
 * content's layer to be open still.
 */
#include "mirvane/paint/paint.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "mirvane/paint/text_memo.hpp"
#include "mirvane/text/draw.hpp"
#include "mirvane/text/typesetter.hpp"

namespace mirvane::paint {

std::optional<scene::Affine> resolve_node_transform(
    const std::optional<scene::Affine>& transform, const std::optional<view::Vec2>& translate_frac,
    const std::optional<view::TransformOrigin>& origin, float x, float y, float w, float h) {
  if (!transform && !translate_frac) return std::nullopt;
  scene::Affine m = transform.value_or(scene::Affine::identity());
  if (translate_frac) {
    // The fractions are of the node's own size: 0.5 on a width of 200 moves it by 100. This is
    // added outside the linear part, so a scale or rotation in the transform does not change the
    // distance.
    m.e += double{w} * translate_frac->x;
    m.f += double{h} * translate_frac->y;
  }
  const view::TransformOrigin o = origin.value_or(view::TransformOrigin{});
  // The pivot in layout coordinates: a fraction of the size plus a fixed offset, both from the
  // node's corner.
  const double px = double{x} + o.offset.x + o.fraction.x * w;
  const double py = double{y} + o.offset.y + o.fraction.y * h;
  // Adds p - L(p), where L is the linear part, which equals moving the pivot to the origin,
  // applying the matrix and moving back. For a scale of 2 about x = 50 this adds 50 - 100 = -50,
  // and 50 maps to 2 * 50 - 50 = 50, so the pivot stays put.
  m.e += px - (m.a * px + m.c * py);
  m.f += py - (m.b * px + m.d * py);
  return m;
}

std::optional<scene::Affine> drawn_node_transform(
    const std::optional<scene::Affine>& transform, const std::optional<view::Vec2>& translate_frac,
    const std::optional<view::TransformOrigin>& origin, const layout::Rect& r) {
  auto t = resolve_node_transform(transform, translate_frac, origin, r.x, r.y, r.w, r.h);
  // One bad coefficient rejects the whole matrix, since the walk multiplies it into the transform
  // of the complete subtree.
  if (!t || !(std::isfinite(t->a) && std::isfinite(t->b) && std::isfinite(t->c) &&
              std::isfinite(t->d) && std::isfinite(t->e) && std::isfinite(t->f)))
    return std::nullopt;
  return t;
}

scene::Affine image_placement(const layout::Rect& r, double iw, double ih,
                              std::optional<view::ImageFit> fit_or) {
  // Both pixel sizes are divisors and must not be zero; paint_range checks that before it calls.
  const double sx = r.w / iw, sy = r.h / ih;
  const view::ImageFit fit = fit_or.value_or(view::ImageFit::Contain);
  if (fit == view::ImageFit::Fill) return {sx, 0, 0, sy, r.x, r.y};
  // A fit other than Fill, Contain and Cover keeps this scale of 1, so the image is centred at its
  // pixel size.
  double s = 1.0;
  if (fit == view::ImageFit::Contain) s = std::isnan(std::min(sx, sy)) ? sx : std::min(sx, sy);
  if (fit == view::ImageFit::Cover) s = std::isnan(std::max(sx, sy)) ? sx : std::max(sx, sy);
  // Centres the scaled image. A 100 × 50 image in a 200 × 200 box has sx 2 and sy 4: Contain takes
  // 2 and leaves 50 above and below, while Cover takes 4 and starts 100 left of the box. Cover
  // therefore relies on the caller to clip.
  return {s, 0, 0, s, r.x + (r.w - s * iw) * 0.5, r.y + (r.h - s * ih) * 0.5};
}

void StickyViewports::open(std::size_t end, const layout::Rect& r) {
  // The far edges are summed in double, as in offset, so that both sides of its comparisons are
  // rounded alike.
  entries_.push({end, r.x, r.y, double{r.x} + r.w, double{r.y} + r.h});
}

void StickyViewports::open_plane(std::size_t end) {
  constexpr double big = std::numeric_limits<float>::max();
  entries_.push({end, 0.0, 0.0, big, big});
}

view::Vec2 StickyViewports::offset(const view::Sticky& s, const layout::Rect& r) const {
  constexpr double big = std::numeric_limits<float>::max();
  // An empty stack acts like the plane that open_plane pushes, so top and left still hold a node
  // against the origin.
  Entry v{0, 0.0, 0.0, big, big};
  if (!entries_.empty()) v = entries_.back();
  const double x0 = r.x, y0 = r.y, x1 = double{r.x} + r.w, y1 = double{r.y} + r.h;
  double dx = 0, dy = 0;
  // With the viewport's top at 100 and a top inset of 10, a node at y 60 moves by 50 to stand at
  // 110. The bottom inset is looked at only if the top one did not move the node: with the
  // viewport's bottom at 500 and an inset of 20, a node ending at 530 moves by -50.
  if (s.top && v.y0 + *s.top > y0) {
    dy = v.y0 + *s.top - y0;
  } else if (s.bottom && y1 > v.y1 - *s.bottom) {
    dy = (v.y1 - *s.bottom) - y1;
  }
  if (s.left && v.x0 + *s.left > x0) {
    dx = v.x0 + *s.left - x0;
  } else if (s.right && x1 > v.x1 - *s.right) {
    dx = (v.x1 - *s.right) - x1;
  }
  if (!std::isfinite(dx)) dx = 0;
  if (!std::isfinite(dy)) dy = 0;
  return {dx, dy};
}

namespace {

// Percentages are of extent, so 25 on 200 gives 50. Auto counts as 0, which suits positions; the
// size code tests for Auto before it calls this.
double length_value(const view::MaskLength& l, double extent) {
  switch (l.kind) {
    case view::MaskLengthKind::Auto:
      return 0.0;
    case view::MaskLengthKind::Px:
      return l.value;
    case view::MaskLengthKind::Percent:
      return l.value * extent / 100.0;
  }
  return 0.0;
}

// The tile positions along one axis: the offset alone, or, repeated, every
// position from the first one at or before 0 up to the extent.
void positions(double offset, double tile, double extent, bool repeat, std::vector<double>& out) {
  out.clear();
  if (!repeat) {
    out.push_back(offset);
    return;
  }
  // The first column in one step: stepping back a tile at a time never ends
  // for a huge offset and a small tile.
  const double start = offset > 0.0 ? offset - std::ceil(offset / tile) * tile : offset;
  // For offset 25 and tile 10 the start is 25 - 3 * 10 = -5, and with extent 30 the positions are
  // -5, 5, 15 and 25. An offset at or below 0 is used as the start unchanged.
  if (!std::isfinite(start)) return;
  // The limit holds per axis and bounds the output when the tile is tiny against the extent.
  for (int k = 0; k < kMaxMaskTiles; ++k) {
    const double v = start + k * tile;
    // Written as a negation so that a NaN extent ends the loop too.
    if (!(v < extent)) break;
    out.push_back(v);
  }
}

}  // namespace

void draw_mask_layer(scene::Scene& scene, const scene::ImageBrush& image, double x0, double y0,
                     double x1, double y1, const scene::Affine& transform,
                     const std::optional<view::MaskPlacement>& placement) {
  // An empty image counts as one pixel wide or high, which keeps the divisions below from dividing
  // by zero.
  const double iw = image.image.width == 0 ? 1.0 : image.image.width;
  const double ih = image.image.height == 0 ? 1.0 : image.image.height;
  const double bw = x1 - x0, bh = y1 - y0;
  if (!placement) {
    const scene::Affine m{bw / iw, 0, 0, bh / ih, x0, y0};
    if (std::isfinite(m.a) && std::isfinite(m.d) && std::isfinite(x0) && std::isfinite(y0))
      scene.draw_image(image, transform * m);
    return;
  }
  // The natural size is the starting value: the Natural case and a size with both lengths Auto
  // leave it as it is.
  double tw = iw, th = ih;
  std::visit(
      [&](const auto& k) {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, view::MaskSize::Natural>) {
        } else if constexpr (std::is_same_v<K, view::MaskSize::Cover> ||
                             std::is_same_v<K, view::MaskSize::Contain>) {
          const double sx = bw / iw, sy = bh / ih;
          double s = std::is_same_v<K, view::MaskSize::Cover> ? std::max(sx, sy) : std::min(sx, sy);
          if (std::isnan(s)) s = sx;
          tw = s * iw;
          th = s * ih;
        } else {
          const bool aw = k.width.kind == view::MaskLengthKind::Auto;
          const bool ah = k.height.kind == view::MaskLengthKind::Auto;
          if (!aw) tw = length_value(k.width, bw);
          if (!ah) th = length_value(k.height, bh);
          // A single Auto length follows the image's proportions. A 100 × 50 image with a width of
          // 50 percent in a box 300 wide becomes 150 × 75.
          if (!aw && ah) th = tw * ih / iw;
          if (aw && !ah) tw = th * iw / ih;
        }
      },
      placement->size.kind);
  // The comparison is false for NaN, so that returns here too. Past this point the tile size is a
  // valid divisor for positions.
  if (!(tw > 0.5 && th > 0.5) || !std::isfinite(tw) || !std::isfinite(th)) return;
  // A percentage lines up the same fraction of the tile and of the box, so it applies to the free
  // space: for extent 200 and tile 50, 100 percent gives 150, flush with the far edge, and 50
  // percent gives 75, centred.
  const auto offset = [](const view::MaskLength& l, double extent, double tile) {
    return l.kind == view::MaskLengthKind::Percent ? l.value * (extent - tile) / 100.0
                                                   : length_value(l, extent);
  };
  const double ox = offset(placement->position_x, bw, tw);
  const double oy = offset(placement->position_y, bh, th);
  if (!std::isfinite(ox) || !std::isfinite(oy) || !std::isfinite(x0) || !std::isfinite(y0)) return;
  std::vector<double> cols, rows;
  positions(ox, tw, bw, placement->repeat_x, cols);
  positions(oy, th, bh, placement->repeat_y, rows);
  for (double c : cols)
    for (double r : rows)
      scene.draw_image(image, transform * scene::Affine{tw / iw, 0, 0, th / ih, x0 + c, y0 + r});
}

namespace {
// The far edges never pass the near ones: a span from 0 to 10 with insets of 8 and 5 becomes empty
// at 8 instead of turning inside out.
scene::Rect shrunk(double x0, double y0, double x1, double y1,
                   const std::optional<view::Insets>& in) {
  if (!in) return {x0, y0, x1, y1};
  const double nx = x0 + in->left, ny = y0 + in->top;
  return {nx, ny, std::max(x1 - in->right, nx), std::max(y1 - in->bottom, ny)};
}
}  // namespace

void paint_mask_close(scene::Scene& scene, const scene::ImageBrush& mask,
                      std::span<const view::MaskLayer> layers, double x0, double y0, double x1,
                      double y1, const scene::Affine& transform,
                      const std::optional<view::MaskPlacement>& placement) {
  // The area limits where the mask layer has effect, while the box below sizes and positions the
  // images; their insets are independent.
  const scene::Rect area =
      placement ? shrunk(x0, y0, x1, y1, placement->area_inset) : scene::Rect{x0, y0, x1, y1};
  const scene::Rect box =
      placement ? shrunk(x0, y0, x1, y1, placement->image_inset) : scene::Rect{x0, y0, x1, y1};
  if (placement && placement->alpha_mode) {
    // DestIn keeps the content already drawn in proportion to the mask's alpha; the other branch
    // takes the mask's luminance instead.
    scene.push_layer({scene::Mix::Normal, scene::Compose::DestIn}, 1.0f, transform, area);
  } else {
    scene.push_luminance_mask_layer(1.0f, transform, area);
  }
  // The first image is the base that the further layers are combined with, in list order.
  draw_mask_layer(scene, mask, box.x0, box.y0, box.x1, box.y1, transform, placement);
  for (const view::MaskLayer& l : layers) {
    scene::Compose compose = scene::Compose::SrcOver;
    switch (l.compose) {
      case view::MaskCompose::Add:
        // Adding is ordinary painting over the mask so far, so it needs no layer of its own and
        // skips the push below.
        draw_mask_layer(scene, l.brush, box.x0, box.y0, box.x1, box.y1, transform, placement);
        continue;
      case view::MaskCompose::Subtract:
        compose = scene::Compose::SrcOut;
        break;
      case view::MaskCompose::Intersect:
        compose = scene::Compose::SrcIn;
        break;
      case view::MaskCompose::Exclude:
        compose = scene::Compose::Xor;
        break;
    }
    // The layer is the source and the mask so far the destination, so SrcOut keeps the new image
    // where the mask is empty. Collecting the tiles first applies the operator once to the whole
    // tiling.
    scene.push_layer({scene::Mix::Normal, compose}, 1.0f, transform, area);
    draw_mask_layer(scene, l.brush, box.x0, box.y0, box.x1, box.y1, transform, placement);
    scene.pop_layer();
  }
  // Applies the finished mask to the content beneath; the content's own layer stays open for the
  // caller to pop.
  scene.pop_layer();
}

layout::Rect text_box(const layout::Rect& b, const layout::BoxEdges& e) {
  return {b.x + e.left, b.y + e.top, std::max(b.w - e.left - e.right, 0.0f),
          std::max(b.h - e.top - e.bottom, 0.0f)};
}

namespace {
text::RunBrush brush_of(const view::Color& c) { return {c.r, c.g, c.b, c.a}; }
bool has_spans(const view::TextSpec& t) { return t.spans && !t.spans->empty(); }
}  // namespace

text::Layout layout_node_text(text::TypesetterParley& ts, const view::TextSpec& t, float box_w) {
  const float width = text_layout_width(box_w);
  // Spans win over runs. An empty span list counts as none, whereas runs only have to be present,
  // so an empty run list still takes the last path.
  if (has_spans(t))
    return ts.layout_spans(t.text, t.size, brush_of(t.color), t.weight, t.line_height, t.italic,
                           t.family, t.underline, t.strikethrough, *t.spans, width, t.align);
  if (!t.runs) {
    std::optional<std::size_t> lines;
    if (t.max_lines) lines = *t.max_lines;
    // Only this path is given the line limit, ellipsis, spacing and font features. For no_wrap it
    // gets no width at all.
    return ts.layout_clamped(
        t.text, t.size, t.no_wrap ? std::nullopt : std::optional(width), t.align, t.line_height,
        t.italic, t.family, t.weight, lines, t.ellipsis, t.underline, t.strikethrough,
        t.letter_spacing, t.word_spacing, t.break_anywhere, t.features, t.variations, t.font_width);
  }
  std::vector<text::TextRun> runs;
  runs.reserve(t.runs->size());
  for (const view::TextRun& r : *t.runs) runs.push_back({r.start, r.end, r.brush});
  return ts.layout_runs(t.text, t.size, brush_of(t.color), runs, t.align, t.line_height, t.weight,
                        t.underline, t.strikethrough, t.family);
}

scene::Affine text_placement(const view::TextSpec& t, const layout::Rect& box,
                             float layout_height) {
  double dy = 0.0;
  // The condition picks out the texts that layout_node_text does not lay out as runs. In a box 40
  // high a layout of 20 moves down by 10; one taller than the box stays at the top and overflows
  // below.
  if (t.align == text::ALIGN_CENTER && (has_spans(t) || !t.runs))
    dy = std::fmax((double{box.h} - layout_height) * 0.5, 0.0);
  return scene::Affine::translate(box.x, double{box.y} + dy);
}

PlacedText place_node_text(text::TypesetterParley& ts, const view::TextSpec& t,
                           const layout::Rect& box) {
  text::Layout l = layout_node_text(ts, t, box.w);
  const scene::Affine at = text_placement(t, box, l.height());
  // The height was read for the placement before the layout is moved out; the order must stay so.
  return {std::move(l), at};
}

void paint_text(scene::Scene& scene, text::TypesetterParley& ts, const view::TextSpec& t,
                const layout::Rect& box, const scene::Affine& current, TextMemo* memo) {
  const bool plain = !has_spans(t) && !t.runs;
  if (plain && memo) {
    // Only the layout comes from the memo. The placement is computed anew, since it depends on the
    // box's position and height.
    const text::Layout l = memo->plain(ts, t, box.w);
    text::draw_layout_xf(scene, l, t.color, current * text_placement(t, box, l.height()));
    return;
  }
  const auto [l, at] = place_node_text(ts, t, box);
  const scene::Affine xf = current * at;
  if (plain) {
    // Plain text is drawn in the single colour of the spec; spans and runs are drawn with the
    // brushes held in their layout.
    text::draw_layout_xf(scene, l, t.color, xf);
  } else {
    text::draw_layout_runs_xf(scene, l, xf);
  }
}

}  // namespace mirvane::paint
