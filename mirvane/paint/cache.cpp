/*
 * Paints a mounted list into a scene while reusing the recorded drawing of repaint boundaries
 * whose contents have not changed. paint_cached collects the outermost boundaries, then goes
 * through the list in order, painting the stretches between them directly. A boundary is hashed
 * relative to its own corner; if the stored hash matches, its recording is appended, otherwise it
 * is recorded anew and then appended. The hash functions must cover what the recorded drawing
 * depends on, because a field left out would let an old recording be replayed. Nodes that cannot
 * be covered that way send their boundary to direct painting instead.
 */
#include "mirvane/paint/cache.hpp"

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "mirvane/paint/range.hpp"
#include "platform/fatal/fatal.hpp"

namespace mirvane::paint::cache {

using scene::Hasher;

// Bit patterns are hashed, not values: 0 and -0 count as different, which costs a repaint at
// worst.
void hash_color(const view::Color& c, Hasher& h) {
  h.word(std::bit_cast<std::uint32_t>(c.r));
  h.word(std::bit_cast<std::uint32_t>(c.g));
  h.word(std::bit_cast<std::uint32_t>(c.b));
  h.word(std::bit_cast<std::uint32_t>(c.a));
}

namespace detail {

void hash_string(std::string_view s, Hasher& h) {
  // The length comes first so that neighbouring strings cannot run together: "ab" then "c" differs
  // from "a" then "bc".
  h.word(s.size());
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    h.word(w);
  }
  // The last 0 to 7 bytes, padded with zeros. An 11-byte string gives its length, one whole word
  // and a tail of 3 bytes. The padding is not ambiguous because the length was hashed.
  std::uint64_t tail = 0;
  std::memcpy(&tail, s.data() + i, s.size() - i);
  h.word(tail);
}

namespace {
void hash_brush(const text::RunBrush& b, Hasher& h) { hash_color({b.r, b.g, b.b, b.a}, h); }
void hash_opt_string(const std::optional<std::string>& s, Hasher& h) {
  h.word(s.has_value());
  if (s) hash_string(*s, h);
}
// One word holds both presence and value: 0 for none, 1 for false, 2 for true.
template <class T>
void opt_bool(const std::optional<T>& v, Hasher& h) {
  h.word(v ? 1u + static_cast<unsigned>(*v) : 0u);
}
}  // namespace

void hash_text(const view::TextSpec& t, Hasher& h) {
  hash_string(t.text, h);
  h.f32(t.size);
  hash_color(t.color, h);
  h.f32(t.weight);
  h.f32(t.line_height);
  h.f32(t.letter_spacing);
  h.f32(t.word_spacing);
  h.f32(t.font_width);
  // The six flags take bits 0 to 5 and the alignment starts at bit 8, so they do not overlap.
  h.word(std::uint64_t{t.italic} | std::uint64_t{t.underline} << 1 |
         std::uint64_t{t.strikethrough} << 2 | std::uint64_t{t.no_wrap} << 3 |
         std::uint64_t{t.break_anywhere} << 4 | std::uint64_t{t.ellipsis} << 5 |
         std::uint64_t{t.align} << 8);
  // Shifted by one so that no limit (0) differs from a limit of 0 (1); a limit of 3 gives 4.
  h.word(t.max_lines ? 1u + std::uint64_t{*t.max_lines} : 0u);
  hash_opt_string(t.family, h);
  hash_string(t.features, h);
  hash_string(t.variations, h);
  // The presence word keeps absent spans apart from an empty list, and the count after it marks
  // where the spans end and the runs begin.
  h.word(t.spans.has_value());
  if (t.spans) {
    h.word(t.spans->size());
    for (const text::TextSpan& s : *t.spans) {
      h.word(s.start);
      h.word(s.end);
      hash_opt_string(s.family, h);
      opt_f(s.size, h);
      opt_f(s.weight, h);
      h.word(s.color.has_value());
      if (s.color) hash_brush(*s.color, h);
      opt_bool(s.italic, h);
      opt_bool(s.underline, h);
      opt_bool(s.strikethrough, h);
    }
  }
  h.word(t.runs.has_value());
  if (t.runs) {
    h.word(t.runs->size());
    for (const view::TextRun& r : *t.runs) {
      h.word(r.start);
      h.word(r.end);
      hash_brush(r.brush, h);
    }
  }
}

void hash_gradient(const scene::Gradient& g, Hasher& h) {
  // The kind goes first: without it a linear gradient and another kind could feed the same numbers
  // and pass for each other.
  h.word(g.kind.index());
  std::visit(
      [&](const auto& k) {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, scene::LinearGradient>) {
          h.f64(k.start.x), h.f64(k.start.y), h.f64(k.end.x), h.f64(k.end.y);
        } else if constexpr (std::is_same_v<K, scene::RadialGradient>) {
          h.f64(k.start_center.x), h.f64(k.start_center.y), h.f32(k.start_radius);
          h.f64(k.end_center.x), h.f64(k.end_center.y), h.f32(k.end_radius);
        } else {
          h.f64(k.center.x), h.f64(k.center.y), h.f32(k.start_angle), h.f32(k.end_angle);
        }
      },
      g.kind);
  h.word(static_cast<unsigned>(g.extend));
  h.word(g.stops.size());
  for (const auto& s : g.stops) {
    h.f32(s.offset);
    hash_color(s.color, h);
  }
}

void hash_image(const scene::ImageBrush& b, Hasher& h) {
  // The pixels are not read. The data's id stands for them, so the cost does not grow with the
  // image, and new pixels must come with a new id to be noticed.
  h.word(b.image.data ? b.image.data->id() : 0);
  h.word(std::uint64_t{b.image.width} << 32 | b.image.height);
  // Each field has its own bits: format from 0, alpha type from 8, the extends from 16 and 20,
  // quality from 24. An extend of 16 or more would spill into the next field.
  h.word(static_cast<unsigned>(b.image.format) | static_cast<unsigned>(b.image.alpha_type) << 8 |
         static_cast<unsigned>(b.x_extend) << 16 | static_cast<unsigned>(b.y_extend) << 20 |
         static_cast<unsigned>(b.quality) << 24);
  h.f32(b.alpha);
}

void hash_scene(const scene::Scene& s, Hasher& h) { h.word(scene::huella_escena(s).value_or(0)); }

void hash_insets(const std::optional<view::Insets>& i, Hasher& h) {
  h.word(i.has_value());
  if (i) h.f32(i->top), h.f32(i->right), h.f32(i->bottom), h.f32(i->left);
}

void hash_shadow(const view::Shadow& s, Hasher& h) {
  hash_color(s.color, h);
  h.f64(s.blur);
  h.f64(s.spread);
  h.f64(s.offset.x);
  h.f64(s.offset.y);
}

void hash_affine(const scene::Affine& a, Hasher& h) {
  h.f64(a.a), h.f64(a.b), h.f64(a.c), h.f64(a.d), h.f64(a.e), h.f64(a.f);
}

namespace {
void hash_pct(const view::PctLength& p, Hasher& h) { h.f32(p.px), h.f32(p.pct); }
// The kind is a float and is hashed unrounded, so 1.0 and 1.9 hash apart even where truncation
// makes them the same kind. That costs a repaint, not a wrong picture.
void hash_radius(const view::ShapeRadius& r, Hasher& h) {
  h.f32(r.px), h.f32(r.pct_width), h.f32(r.pct_height), h.f32(r.pct_diagonal), h.f32(r.kind);
}
void hash_length(const view::MaskLength& l, Hasher& h) {
  h.word(static_cast<std::uint32_t>(l.kind));
  h.f32(l.value);
}
}  // namespace

// The path goes in as its text, without parsing it. Two spellings of one outline hash apart, and a
// string that does not parse needs no special case.
void hash_clips(const std::optional<view::ClipEllipse>& e,
                const std::optional<view::ClipPolygon>& p,
                const std::optional<view::ClipPath>& path, Hasher& h) {
  h.word(e.has_value());
  if (e) hash_pct(e->cx, h), hash_pct(e->cy, h), hash_radius(e->rx, h), hash_radius(e->ry, h);
  h.word(p.has_value());
  if (p) {
    h.word(static_cast<unsigned>(p->rule));
    h.word(p->points.size());
    for (const view::ClipPoint& q : p->points) hash_pct(q.x, h), hash_pct(q.y, h);
  }
  h.word(path.has_value());
  if (path) {
    h.word(static_cast<unsigned>(path->rule));
    hash_string(path->data, h);
  }
}

void hash_mask(const std::optional<scene::ImageBrush>& image,
               const std::vector<view::MaskLayer>& layers,
               const std::optional<view::MaskPlacement>& pl, Hasher& h) {
  h.word(image.has_value());
  if (image) hash_image(*image, h);
  h.word(layers.size());
  for (const view::MaskLayer& l : layers) {
    hash_image(l.brush, h);
    h.word(static_cast<unsigned>(l.compose));
  }
  // Written before the early return, so that an absent placement is itself part of the hash.
  h.word(pl.has_value());
  if (!pl) return;
  hash_insets(pl->area_inset, h);
  hash_insets(pl->image_inset, h);
  hash_length(pl->position_x, h);
  hash_length(pl->position_y, h);
  // The kind's index separates the sizes that carry no lengths; the explicit one adds its width
  // and height.
  h.word(pl->size.kind.index());
  if (const auto* e = std::get_if<view::MaskSize::Explicit>(&pl->size.kind))
    hash_length(e->width, h), hash_length(e->height, h);
  h.word(std::uint64_t{pl->repeat_x} | std::uint64_t{pl->repeat_y} << 1 |
         std::uint64_t{pl->alpha_mode} << 2);
}

void hash_filters(const std::vector<view::FilterOp>& filters, Hasher& h) {
  h.word(filters.size());
  for (const view::FilterOp& f : filters) {
    // Filters are hashed in list order, each led by its kind, so swapping two of them changes the
    // hash.
    h.word(f.index());
    std::visit(
        [&](const auto& op) {
          using K = std::decay_t<decltype(op)>;
          if constexpr (std::is_same_v<K, view::Blur>) {
            h.f32(op.std_dev);
          } else if constexpr (std::is_same_v<K, view::ColorMatrix>) {
            for (float v : op.m) h.f32(v);
          } else {
            hash_shadow(op.shadow, h);
          }
        },
        f);
  }
}

}  // namespace detail

namespace detail {
// Optional fields are led by a presence word, or folded into one word where 0 means none, which
// keeps a missing field from shifting the meaning of those after it. Painters, animations, heroes
// and ripples are not hashed: live() keeps a range holding them from being recorded. A new field
// that alters the drawing has to be added here or there.
void hash_rare(const view::RareData& r, scene::Hasher& h) {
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
  // The mix sits above bit 8 and the compose mode below it; the added 1 keeps the pair 0, 0 apart
  // from no blend mode.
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

// Whether the node puts its subtree under a clip, an opacity, a transform or the like. A recording
// is appended with a shift alone, so a boundary below such a node would lose that effect;
// paint_cached leaves it to the ordinary walk.
bool layered(const mount::MountedEntry& n) {
  if (n.clip || n.opacity || n.over_layer) return true;
  if (!n.rare_block) return false;
  const auto& r = *n.rare_block;
  return r.blend_mode || r.transform || r.translate_frac || r.mask_image || r.sticky ||
         r.clip_inset || r.clip_ellipse || r.clip_polygon || r.clip_path || r.clip_adjust;
}

// One such node anywhere in a boundary makes the whole boundary paint directly, without a
// recording.
bool live(const mount::MountedEntry& n) {
  if (n.paint_with) return true;
  if (!n.rare_block) return false;
  const auto& r = *n.rare_block;
  return r.gpu_painter || r.paint_over || r.mask_image || r.anim || r.hero || r.ripple;
}

// Paints [s, e) into the main scene, passing over over-layer subtrees at its
// start (paint_range would paint those; the over layer does).
void paint_main(scene::Scene& scene, mount::MountedList nodes,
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
  // Widened before the shift, as shifting a 32-bit value by 32 is undefined.
  return std::uint64_t{std::bit_cast<std::uint32_t>(lo)} |
         std::uint64_t{std::bit_cast<std::uint32_t>(hi)} << 32;
}

// Whether [s, e) may be recorded: no node of it paints live, and none is
// sticky with no clipping ancestor in the range (placed by its absolute
// position, its drawing would not move with the boundary).
bool may_record(mount::MountedList nodes, std::size_t s, std::size_t e) {
  std::vector<std::size_t> clip_ends;
  for (std::size_t k = s; k < e && k < nodes.size(); ++k) {
    while (!clip_ends.empty() && clip_ends.back() <= k) clip_ends.pop_back();
    const auto& n = nodes[k];
    // Tested before the node's own clip is pushed, so a sticky node that clips does not count as
    // its own clipping ancestor.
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
template <bool checked>
std::optional<std::uint64_t> walk_hash(mount::MountedList nodes,
                                       const layout::ComputedLayout& computed, std::size_t start,
                                       std::size_t end, float ox, float oy) {
  scene::Hasher h;
  h.word(end - start);
  // The last chunk may be shorter: 10,001 nodes take 156 full chunks and one of 17.
  constexpr std::size_t kChunk = 64;
  std::uint64_t ids[kChunk];
  std::optional<layout::Placement> placed[kChunk];
  std::vector<std::size_t> clip_ends;
  // A range running past the list is cut here, though the length hashed above stays as asked.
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
        // The same test as in may_record, in the same order against the clip stack. The two must
        // change together, or a boundary would be judged differently inside and outside the
        // window.
        if (live(n) || (n.rare_block && n.rare_block->sticky && clip_ends.empty()))
          return std::nullopt;
        if (n.clip) clip_ends.push_back(n.subtree_end);
      }
      const auto& p = placed[k];
      // Compared as bits further down, so a radius of -0 is not taken for the absent one and keeps
      // its own word.
      const std::uint64_t radius = std::bit_cast<std::uint64_t>(n.radius);
      // A node without a placement gets zero edges here; the placement flag tells it from a placed
      // node whose edges are zero.
      const std::uint64_t lr = p ? pair_bits(p->edges.left, p->edges.right) : 0,
                          tb = p ? pair_bits(p->edges.top, p->edges.bottom) : 0;
      const bool edged = (lr | tb) != 0;
      // The plain fields, at most eleven words, written in the hasher's buffer.
      std::uint64_t* w = h.room(11);
      // The limit of eleven is the flags, two words each for rectangle, edges, background and
      // hover fill, and one each for radius and opacity. Another plain field needs a larger room.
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
        // Taken from the boundary's corner, so that moving a boundary keeps its hash. A child at
        // 130, 167 in a boundary at 120, 160 is hashed as 10, 7, and is again when both move by
        // the same amount, as long as the float subtraction gives the same bits.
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
      // Says how many of the eleven words were filled, before the text, rare block and underlay
      // add their own.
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

std::uint64_t boundary_hash(mount::MountedList nodes, const layout::ComputedLayout& computed,
                            std::size_t start, std::size_t end, float ox, float oy) {
  // The unchecked walk has no early return, so there is a value to take.
  return *detail::walk_hash<false>(nodes, computed, start, end, ox, oy);
}

void paint_cached(scene::Scene& scene, mount::MountedList nodes,
                  const layout::ComputedLayout& computed, text::TypesetterParley& ts,
                  std::optional<std::size_t> hovered, std::optional<std::size_t> drop_target,
                  RepaintCache& cache, std::optional<scene::Rect> window) {
  cache.begin_frame();
  // The options for what is painted straight into the main scene. Recordings use a separate set,
  // below.
  paint::range::PaintOptions direct{hovered, drop_target};
  direct.texts = &cache.texts_;
  std::optional<paint::bounds::SubtreeBounds> reach;
  if (window) {
    // Kept in a variable of the whole function because direct.bounds points at it until the last
    // stretch is painted.
    reach = paint::bounds::SubtreeBounds::of(nodes, computed, 0, nodes.size());
    direct.window = window;
    direct.bounds = &*reach;
  }
  struct Record {
    std::size_t s, e;
    std::uint64_t key;
  };
  std::vector<Record> records;
  // Where the subtrees of the layered nodes still open end, innermost last; empty means no layered
  // ancestor.
  std::vector<std::size_t> layered_ends;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    while (!layered_ends.empty() && layered_ends.back() <= i) layered_ends.pop_back();
    const auto& n = nodes[i];
    // Read before the node itself is pushed: a boundary that clips or has an opacity can still be
    // recorded, since that layer lies within its own recording.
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
  // Everything before this index has been dealt with: painted, appended or passed over.
  std::size_t painted = 0;
  for (const Record& rec : records) {
    if (rec.s < painted) continue;
    // The stretch before the boundary goes first, because later drawing covers earlier drawing.
    if (painted < rec.s) detail::paint_main(scene, nodes, computed, ts, painted, rec.s, direct);
    if (rec.s >= nodes.size() || rec.e < rec.s || rec.e > nodes.size())
      platform::fatal::error("paint_cached: boundary " + std::to_string(rec.s) + ".." +
                             std::to_string(rec.e) + " outside a list of " +
                             std::to_string(nodes.size()));
    // A boundary without a placement uses 0, 0: it is then recorded and appended without a shift.
    const auto origin = computed.get(nodes[rec.s].id);
    const float ox = origin ? origin->x : 0.0f, oy = origin ? origin->y : 0.0f;
    const auto inside = [&](std::optional<std::size_t> k) {
      return k && rec.s <= *k && *k < rec.e;
    };
    // Paints in absolute coordinates and leaves the cache's entry and its used mark as they were.
    const auto paint_direct = [&] {
      detail::paint_main(scene, nodes, computed, ts, rec.s, rec.e, direct);
      painted = rec.e;
    };
    // The hash does not know which node is hovered or a drop target. A recording made in that
    // state could be replayed after the pointer had left.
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
      // Outside the window the contents are not hashed and nothing is recorded. An existing entry
      // is marked as used, and its hash is compared again once the boundary may show.
      if (cache.entries_.find(rec.key)) cache.used_.insert_or_assign(rec.key, true);
      painted = rec.e;
      continue;
    }
    // Decides whether the range may be recorded and hashes it in one pass; no value means it may
    // not.
    const std::optional<std::uint64_t> h =
        detail::walk_hash<true>(nodes, computed, rec.s, rec.e, ox, oy);
    if (!h) {
      paint_direct();
      continue;
    }
    CachedBoundary* entry = cache.entries_.find(rec.key);
    // The key finds the entry, but the hash decides: the same boundary with changed contents is a
    // miss and its recording is replaced.
    if (entry && entry->hash == *h) {
      ++cache.hits_;
    } else {
      ++cache.misses_;
      CachedBoundary fresh;
      fresh.hash = *h;
      // Shifted so that the boundary's corner lands at 0, 0. The window and its bounds are left
      // out on purpose: a recording cut to today's window would lack parts when replayed after the
      // boundary has moved.
      paint::range::PaintOptions rel{hovered, drop_target, scene::Affine::translate(-ox, -oy)};
      rel.texts = &cache.texts_;
      detail::paint_main(fresh.scene, nodes, computed, ts, rec.s, rec.e, rel);
      // Points at the stored entry, not at the moved-from local, so that hit and miss share the
      // append below.
      entry = &cache.entries_.insert_or_assign(rec.key, std::move(fresh));
    }
    cache.used_.insert_or_assign(rec.key, true);
    // Undoes the recording's shift with the present corner: a boundary recorded at 120, 160 and
    // now at 240, 160 is appended at 240, 160 without a repaint.
    scene.append(entry->scene, scene::Affine::translate(ox, oy));
    painted = rec.e;
  }
  // What follows the last boundary. When the list ends with one, nothing is left.
  if (painted < nodes.size())
    detail::paint_main(scene, nodes, computed, ts, painted, nodes.size(), direct);
  // Runs after the last use of an entry, when the used marks of this frame are complete.
  cache.gc();
}

}  // namespace mirvane::paint::cache
