// The repaint cache of the main window: subtrees marked as repaint
// boundaries are recorded once into a scene of their own, relative to their
// origin, and appended again while nothing they paint has changed.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mirvane/layout/computed_layout.hpp"
#include "mirvane/mount/id_map.hpp"
#include "mirvane/mount/mount.hpp"
#include "mirvane/paint/range.hpp"
#include "mirvane/paint/text_memo.hpp"
#include "mirvane/scene/fingerprint.hpp"
#include "mirvane/scene/scene.hpp"
#include "platform/fatal/fatal.hpp"

namespace mirvane::paint::cache {

struct CachedBoundary {
  scene::Scene scene;  // painted with the boundary's origin at (0, 0)
  std::uint64_t hash = 0;
};

class RepaintCache;

// Paints the whole list. With a window (scene coordinates), subtrees that
// show nothing in it are passed over, a boundary among them too: it is
// neither painted nor counted, and a recording it has is kept for when it
// shows again. Recordings are always made whole, since a hit may append one
// anywhere.
template <view::Message Msg>
void paint_cached(scene::Scene& scene, const std::vector<mount::MountedNode<Msg>>& nodes,
                  const layout::ComputedLayout& computed, text::TypesetterParley& ts,
                  std::optional<std::size_t> hovered, std::optional<std::size_t> drop_target,
                  RepaintCache& cache, std::optional<scene::Rect> window = std::nullopt);

class RepaintCache {
 public:
  static RepaintCache new_() { return RepaintCache{}; }
  void begin_frame() {
    used_.clear();
    texts_.begin_frame();
  }
  // Drops every entry whose key was not used this frame.
  void gc() {
    entries_.retain([&](std::uint64_t k, const CachedBoundary&) { return used_.contains(k); });
  }
  void clear() {
    entries_.clear();
    used_.clear();
    texts_.clear();
  }
  std::uint64_t hits() const { return hits_; }
  std::uint64_t misses() const { return misses_; }
  std::size_t size() const { return entries_.size(); }
  // The plain texts of the last frames, so unchanged texts are not laid out
  // again however many a frame paints.
  const TextMemo& texts() const { return texts_; }

 private:
  template <view::Message Msg>
  friend void paint_cached(scene::Scene&, const std::vector<mount::MountedNode<Msg>>&,
                           const layout::ComputedLayout&, text::TypesetterParley&,
                           std::optional<std::size_t>, std::optional<std::size_t>, RepaintCache&,
                           std::optional<scene::Rect>);
  mount::IdMap<CachedBoundary> entries_;
  mount::IdMap<bool> used_;
  TextMemo texts_;
  std::uint64_t hits_ = 0;
  std::uint64_t misses_ = 0;
};

void hash_color(const view::Color& c, scene::Hasher& h);

namespace detail {
void hash_text(const view::TextSpec& t, scene::Hasher& h);
void hash_gradient(const scene::Gradient& g, scene::Hasher& h);
void hash_image(const scene::ImageBrush& b, scene::Hasher& h);
void hash_scene(const scene::Scene& s, scene::Hasher& h);
void hash_string(std::string_view s, scene::Hasher& h);

template <class T>
void opt_f(const std::optional<T>& v, scene::Hasher& h) {
  h.word(v.has_value());
  if (v) h.f64(static_cast<double>(*v));
}

void hash_insets(const std::optional<view::Insets>& i, scene::Hasher& h);
void hash_shadow(const view::Shadow& s, scene::Hasher& h);
void hash_affine(const scene::Affine& a, scene::Hasher& h);
void hash_clips(const std::optional<view::ClipEllipse>& e,
                const std::optional<view::ClipPolygon>& p,
                const std::optional<view::ClipPath>& path, scene::Hasher& h);
void hash_mask(const std::optional<scene::ImageBrush>& image,
               const std::vector<view::MaskLayer>& layers,
               const std::optional<view::MaskPlacement>& placement, scene::Hasher& h);
void hash_filters(const std::vector<view::FilterOp>& filters, scene::Hasher& h);

// Every rare field the paint walk reads.
template <view::Message Msg>
void hash_rare(const view::ViewRare<Msg>& r, scene::Hasher& h) {
  h.word(r.corner_radii.has_value());
  if (r.corner_radii)
    for (double v : *r.corner_radii) h.f64(v);
  h.word(r.shadow.has_value());
  if (r.shadow) hash_shadow(*r.shadow, h);
  h.word(r.border.has_value());
  if (r.border) {
    h.f64(r.border->width);
    hash_color(r.border->color, h);
  }
  h.word(r.gradient.has_value());
  if (r.gradient) hash_gradient(*r.gradient, h);
  h.word(r.gradient_absolute);
  h.word(r.image.has_value());
  if (r.image) hash_image(*r.image, h);
  h.word(r.image_fit ? 1u + static_cast<unsigned>(*r.image_fit) : 0u);
  hash_filters(r.filters, h);
  h.word(r.blend_mode ? 1u + (static_cast<unsigned>(r.blend_mode->mix) << 8) +
                            static_cast<unsigned>(r.blend_mode->compose)
                      : 0u);
  h.word(r.drop_hover_fill.has_value());
  if (r.drop_hover_fill) hash_color(*r.drop_hover_fill, h);
  h.word(r.transform.has_value());
  if (r.transform) hash_affine(*r.transform, h);
  h.word(r.translate_frac.has_value());
  if (r.translate_frac) {
    h.f64(r.translate_frac->x);
    h.f64(r.translate_frac->y);
  }
  h.word(r.transform_origin.has_value());
  if (r.transform_origin) {
    h.f64(r.transform_origin->offset.x);
    h.f64(r.transform_origin->offset.y);
    h.f64(r.transform_origin->fraction.x);
    h.f64(r.transform_origin->fraction.y);
  }
  h.word(r.sticky.has_value());
  if (r.sticky) {
    opt_f(r.sticky->top, h);
    opt_f(r.sticky->right, h);
    opt_f(r.sticky->bottom, h);
    opt_f(r.sticky->left, h);
  }
  hash_insets(r.clip_inset, h);
  hash_insets(r.clip_adjust, h);
  hash_clips(r.clip_ellipse, r.clip_polygon, r.clip_path, h);
  hash_mask(r.mask_image, r.mask_layers, r.mask_placement, h);
}

// Opens a layer, a transform or a sticky offset when painted.
template <view::Message Msg>
bool layered(const mount::MountedNode<Msg>& n) {
  if (n.clip || n.opacity || n.over_layer) return true;
  if (!n.rare_block) return false;
  const auto& r = *n.rare_block;
  return r.blend_mode || r.transform || r.translate_frac || r.mask_image || r.sticky ||
         r.clip_inset || r.clip_ellipse || r.clip_polygon || r.clip_path || r.clip_adjust;
}

// Paints differently from frame to frame with the same properties.
template <view::Message Msg>
bool live(const mount::MountedNode<Msg>& n) {
  if (n.paint_with) return true;
  if (!n.rare_block) return false;
  const auto& r = *n.rare_block;
  return r.gpu_painter || r.paint_over || r.mask_image || r.anim || r.hero || r.ripple;
}

// Paints [s, e) into the main scene, passing over over-layer subtrees at its
// start (paint_range would paint those; the over layer does).
template <view::Message Msg>
void paint_main(scene::Scene& scene, const std::vector<mount::MountedNode<Msg>>& nodes,
                const layout::ComputedLayout& computed, text::TypesetterParley& ts, std::size_t s,
                std::size_t e, const paint::range::PaintOptions& opt) {
  while (s < e && nodes[s].over_layer) s = std::max(s + 1, nodes[s].subtree_end);
  // Over-layer roots further in are passed over by paint_range itself.
  if (s < e) paint::range::paint_range(scene, nodes, computed, ts, s, e, opt);
}
}  // namespace detail

namespace detail {
// Two floats' bit patterns in one word.
inline std::uint64_t pair_bits(float lo, float hi) {
  return std::uint64_t{std::bit_cast<std::uint32_t>(lo)} |
         std::uint64_t{std::bit_cast<std::uint32_t>(hi)} << 32;
}

// Whether [s, e) may be recorded: no node of it paints live, and none is
// sticky with no clipping ancestor in the range (placed by its absolute
// position, its drawing would not move with the boundary).
template <view::Message Msg>
bool may_record(const std::vector<mount::MountedNode<Msg>>& nodes, std::size_t s, std::size_t e) {
  std::vector<std::size_t> clip_ends;
  for (std::size_t k = s; k < e && k < nodes.size(); ++k) {
    while (!clip_ends.empty() && clip_ends.back() <= k) clip_ends.pop_back();
    const auto& n = nodes[k];
    if (live(n) || (n.rare_block && n.rare_block->sticky && clip_ends.empty())) return false;
    if (n.clip) clip_ends.push_back(n.subtree_end);
  }
  return true;
}

// The walk of boundary_hash. With `checked`, it gives nothing as soon as it
// meets what keeps the range from being recorded (above), in the same one pass.
//
// Each node opens with one word of presence flags and its subtree length, so
// the words after it, read in that order, stand for one set of fields only.
// Floats go two to a word; the rectangles come a chunk at a time, so their
// look-ups overlap; edges and a radius whose bits are all zero, as most
// are, are a flag each.
template <bool checked, view::Message Msg>
std::optional<std::uint64_t> walk_hash(const std::vector<mount::MountedNode<Msg>>& nodes,
                                       const layout::ComputedLayout& computed, std::size_t start,
                                       std::size_t end, float ox, float oy) {
  scene::Hasher h;
  h.word(end - start);
  constexpr std::size_t kChunk = 64;
  std::uint64_t ids[kChunk];
  std::optional<layout::Placement> placed[kChunk];
  std::vector<std::size_t> clip_ends;
  const std::size_t stop = std::min(end, nodes.size());
  for (std::size_t from = start; from < stop; from += kChunk) {
    const std::size_t m = std::min(kChunk, stop - from);
    for (std::size_t k = 0; k < m; ++k) ids[k] = nodes[from + k].id;
    computed.placements({ids, m}, {placed, m});
    for (std::size_t k = 0; k < m; ++k) {
      const std::size_t i = from + k;
      const auto& n = nodes[i];
      if constexpr (checked) {
        while (!clip_ends.empty() && clip_ends.back() <= i) clip_ends.pop_back();
        if (live(n) || (n.rare_block && n.rare_block->sticky && clip_ends.empty()))
          return std::nullopt;
        if (n.clip) clip_ends.push_back(n.subtree_end);
      }
      const auto& p = placed[k];
      const std::uint64_t radius = std::bit_cast<std::uint64_t>(n.radius);
      const std::uint64_t lr = p ? pair_bits(p->edges.left, p->edges.right) : 0,
                          tb = p ? pair_bits(p->edges.top, p->edges.bottom) : 0;
      const bool edged = (lr | tb) != 0;
      // The plain fields, at most eleven words, written in the hasher's buffer.
      std::uint64_t* w = h.room(11);
      std::size_t c = 0;
      // A subtree is far shorter than 2^53 entries.
      w[c++] = std::uint64_t{p.has_value()} | std::uint64_t{n.background.has_value()} << 1 |
               std::uint64_t{n.hover_fill.has_value()} << 2 |
               std::uint64_t{n.opacity.has_value()} << 3 | std::uint64_t{n.clip} << 4 |
               std::uint64_t{n.over_layer} << 5 | std::uint64_t{static_cast<bool>(n.text)} << 6 |
               std::uint64_t{static_cast<bool>(n.rare_block)} << 7 |
               std::uint64_t{static_cast<bool>(n.underlay)} << 8 | std::uint64_t{edged} << 9 |
               std::uint64_t{radius != 0} << 10 |
               static_cast<std::uint64_t>(n.subtree_end - i) << 11;
      if (p) {
        w[c++] = pair_bits(p->rect.x - ox, p->rect.y - oy);
        w[c++] = pair_bits(p->rect.w, p->rect.h);
        if (edged) w[c++] = lr, w[c++] = tb;
      }
      if (const auto& b = n.background)
        w[c++] = pair_bits(b->r, b->g), w[c++] = pair_bits(b->b, b->a);
      if (const auto& f = n.hover_fill)
        w[c++] = pair_bits(f->r, f->g), w[c++] = pair_bits(f->b, f->a);
      if (radius != 0) w[c++] = radius;
      if (n.opacity) w[c++] = std::bit_cast<std::uint32_t>(*n.opacity);
      h.wrote(c);
      if (n.text) hash_text(*n.text, h);
      // Most nodes have no rare block: its flag stands for all its defaults.
      if (n.rare_block) hash_rare(*n.rare_block, h);
      if (n.underlay) hash_scene(*n.underlay, h);
    }
  }
  return h.finish();
}
}  // namespace detail

// The hash of what nodes [start, end) paint, rectangles relative to (ox, oy).
template <view::Message Msg>
std::uint64_t boundary_hash(const std::vector<mount::MountedNode<Msg>>& nodes,
                            const layout::ComputedLayout& computed, std::size_t start,
                            std::size_t end, float ox, float oy) {
  return *detail::walk_hash<false>(nodes, computed, start, end, ox, oy);
}

template <view::Message Msg>
void paint_cached(scene::Scene& scene, const std::vector<mount::MountedNode<Msg>>& nodes,
                  const layout::ComputedLayout& computed, text::TypesetterParley& ts,
                  std::optional<std::size_t> hovered, std::optional<std::size_t> drop_target,
                  RepaintCache& cache, std::optional<scene::Rect> window) {
  cache.begin_frame();
  paint::range::PaintOptions direct{hovered, drop_target};
  direct.texts = &cache.texts_;
  std::optional<paint::bounds::SubtreeBounds> reach;
  if (window) {
    reach = paint::bounds::SubtreeBounds::of(nodes, computed, 0, nodes.size());
    direct.window = window;
    direct.bounds = &*reach;
  }
  struct Record {
    std::size_t s, e;
    std::uint64_t key;
  };
  std::vector<Record> records;
  std::vector<std::size_t> layered_ends;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    while (!layered_ends.empty() && layered_ends.back() <= i) layered_ends.pop_back();
    const auto& n = nodes[i];
    const bool under_layer = !layered_ends.empty();
    if (detail::layered(n)) layered_ends.push_back(n.subtree_end);
    if (under_layer || !n.rare_block || !n.rare_block->repaint_boundary) continue;
    records.push_back({i, n.subtree_end, *n.rare_block->repaint_boundary});
    // What lies inside is the boundary's: a boundary in it is passed over
    // with it, and a layered node in it covers nothing after it.
    if (n.subtree_end > i + 1) i = n.subtree_end - 1;
  }
  if (records.empty()) {
    cache.gc();
    detail::paint_main(scene, nodes, computed, ts, 0, nodes.size(), direct);
    return;
  }
  std::size_t painted = 0;
  for (const Record& rec : records) {
    if (rec.s < painted) continue;
    if (painted < rec.s) detail::paint_main(scene, nodes, computed, ts, painted, rec.s, direct);
    if (rec.s >= nodes.size() || rec.e < rec.s || rec.e > nodes.size())
      platform::fatal::error("paint_cached: boundary " + std::to_string(rec.s) + ".." +
                             std::to_string(rec.e) + " outside a list of " +
                             std::to_string(nodes.size()));
    const auto origin = computed.get(nodes[rec.s].id);
    const float ox = origin ? origin->x : 0.0f, oy = origin ? origin->y : 0.0f;
    const auto inside = [&](std::optional<std::size_t> k) {
      return k && rec.s <= *k && *k < rec.e;
    };
    const auto paint_direct = [&] {
      detail::paint_main(scene, nodes, computed, ts, rec.s, rec.e, direct);
      painted = rec.e;
    };
    if (inside(hovered) || inside(drop_target)) {
      paint_direct();
      continue;
    }
    // Boundaries have no layered ancestor: they are drawn untransformed.
    if (reach && !reach->may_show(rec.s, scene::Affine::identity(), *window)) {
      // Painted directly all the same when it could not be recorded.
      if (!detail::may_record(nodes, rec.s, rec.e)) {
        paint_direct();
        continue;
      }
      if (cache.entries_.find(rec.key)) cache.used_.insert_or_assign(rec.key, true);
      painted = rec.e;
      continue;
    }
    const std::optional<std::uint64_t> h =
        detail::walk_hash<true>(nodes, computed, rec.s, rec.e, ox, oy);
    if (!h) {
      paint_direct();
      continue;
    }
    CachedBoundary* entry = cache.entries_.find(rec.key);
    if (entry && entry->hash == *h) {
      ++cache.hits_;
    } else {
      ++cache.misses_;
      CachedBoundary fresh;
      fresh.hash = *h;
      paint::range::PaintOptions rel{hovered, drop_target, scene::Affine::translate(-ox, -oy)};
      rel.texts = &cache.texts_;
      detail::paint_main(fresh.scene, nodes, computed, ts, rec.s, rec.e, rel);
      entry = &cache.entries_.insert_or_assign(rec.key, std::move(fresh));
    }
    cache.used_.insert_or_assign(rec.key, true);
    scene.append(entry->scene, scene::Affine::translate(ox, oy));
    painted = rec.e;
  }
  if (painted < nodes.size())
    detail::paint_main(scene, nodes, computed, ts, painted, nodes.size(), direct);
  cache.gc();
}

}  // namespace mirvane::paint::cache
