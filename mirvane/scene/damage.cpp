#include "mirvane/scene/damage.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <variant>

#include "mirvane/scene/reader_p.hpp"

namespace mirvane::scene {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// A box in device pixels; empty when x0 >= x1 or y0 >= y1.
struct Box {
  double x0 = kInf, y0 = kInf, x1 = -kInf, y1 = -kInf;
  void add(Point p) {
    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
  }
  bool empty() const { return !(x0 < x1) || !(y0 < y1); }
  // A box of points on one line (a straight stroke) still grows.
  Box grown(double m) const {
    return !(x0 <= x1) || !(y0 <= y1) ? *this : Box{x0 - m, y0 - m, x1 + m, y1 + m};
  }
  Box operator&(const Box& o) const {
    return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
  }
};

// One drawing as the tiles see it: draw tags [first, last] (a whole group,
// or one object), and its batch of strokes drawn in one pass (0: none).
struct Drawing {
  Box box;
  std::uint64_t hash = 0;
  std::uint32_t batch = 0;
  std::size_t first = 0, last = 0;
};

// Segments past which a stroke is taken as one box.
constexpr std::size_t kMaxSegments = 64;

// Everything: what a box becomes when its numbers cannot be trusted.
constexpr Box kAll{-kInf, -kInf, kInf, kInf};

Box transformed(const Affine& t, const Box& local) {
  if (!(local.x0 <= local.x1) || !(local.y0 <= local.y1)) return local;
  const Rect r = corners_under(t, Rect{local.x0, local.y0, local.x1, local.y1});
  if (!std::isfinite(r.x0)) return kAll;
  return {r.x0, r.y0, r.x1, r.y1};
}

// A bound on how far the transform stretches a length.
using detail::stretch;

// A cheap order-sensitive 64-bit hash of words; compared only within a run.
struct WordHash {
  std::uint64_t h = 0x6a09e667f3bcc909ull;
  void word(std::uint64_t w) {
    h ^= w * 0x9e3779b97f4a7c15ull;
    h = std::rotl(h, 27) * 0xbf58476d1ce4e5b9ull;
  }
  void f64(double d) { word(std::bit_cast<std::uint64_t>(d)); }
  void f32(float f) { word(std::bit_cast<std::uint32_t>(f)); }
  void affine(const Affine& t) {
    for (double v : {t.a, t.b, t.c, t.d, t.e, t.f}) f64(v);
  }
  void transform(const Transform32& t) {
    for (float v : t.m) f32(v);
  }
  std::uint64_t value() const { return h ^ (h >> 31); }
};

// One pass over an encoding through the reader, with the replay's decisions
// (which paths draw, which strokes join one batch, which layers are
// composited as groups), handing every drawing to `emit`.
class TileWalk {
 public:
  TileWalk(const Encoding& e, std::uint32_t width, std::uint32_t height)
      : e_(e), r_(e), image_{0, 0, static_cast<double>(width), static_cast<double>(height)} {}

  // False when the scene cannot be compared tile by tile.
  template <class Emit>
  bool run(Emit&& emit) {
    // Layers that directly hold a luminance mask are groups, as the replay
    // composites them.
    with_mask_ = detail::layers_with_masks(e_);
    while (const detail::DrawObject* o = r_.next()) {
      at_ = o->index;
      if (o->kind != draw_tag::COLOR) pass_.close();
      switch (o->drawn) {
        case detail::Drawn::Brushed:
          draw_object(*o, emit);
          break;
        case detail::Drawn::LayerBegin:
          open_layer(*o);
          break;
        case detail::Drawn::LayerEnd:
          close_layer(emit);
          break;
        case detail::Drawn::Shadow:
          shadow(*o, emit);
          break;
        case detail::Drawn::Glyphs:
          glyph_run(*o, emit);
          break;
      }
      if (bad_) return false;
    }
    if (r_.fault()) return false;
    at_ = e_.draw_tags.size();
    while (!layers_.empty()) close_layer(emit);
    return true;
  }

  // Draw tags of the plain clips: a partial replay opens and closes them all.
  const std::vector<std::uint32_t>& clip_tags() const { return clip_tags_; }

 private:
  struct Layer {
    bool group = false;
    Box clip;
    std::uint64_t context = 0;
  };
  const Encoding& e_;
  detail::SceneReader r_;
  Box image_;
  std::size_t at_ = 0;           // the draw tag being read
  std::size_t group_first_ = 0;  // the outermost open group's BEGIN_CLIP
  std::vector<std::uint32_t> clip_tags_;
  // The last path's segments (local boxes), unless a point was wild.
  std::vector<Box> segments_;
  bool wild_ = false;
  // A scene drawn otherwise in part than whole (a sweep gradient).
  bool bad_ = false;
  // The open layers; a group's content folds into `group_` until it closes.
  std::vector<Layer> layers_;
  std::size_t groups_open_ = 0;
  WordHash group_;
  Box group_box_;
  std::vector<bool> with_mask_;
  detail::StrokeBatch pass_;               // strokes drawn in one pass
  std::uint32_t batch_ = 0, batches_ = 0;  // the open pass's number, and the last given

  Box clip() const { return layers_.empty() ? image_ : layers_.back().clip; }
  std::uint64_t context() const { return layers_.empty() ? 0 : layers_.back().context; }

  // Hands a drawing on, or folds it into the group being read.
  template <class Emit>
  void out(const Box& box, std::uint64_t hash, std::uint32_t batch, bool joined, Emit& emit) {
    if (groups_open_ > 0) {
      group_.word(hash);
      group_.word(joined ? 1 : 0);
      return;
    }
    WordHash h;
    h.word(hash);
    h.word(context());
    emit(Drawing{box & clip(), h.value(), batch, at_, at_});
  }

  // A stroke of the last path read, segment by segment when it has a few.
  template <class Emit>
  void out_stroke(const Affine& under, const Box& local, std::uint64_t hash, std::uint32_t batch,
                  bool joined, Emit& emit) {
    const double margin = stroke_margin(under);
    if (wild_ || segments_.size() < 2 || segments_.size() > kMaxSegments) {
      out(transformed(under, local).grown(margin), hash, batch, joined, emit);
      return;
    }
    for (const Box& seg : segments_)
      out(transformed(under, seg).grown(margin), hash, batch, joined, emit);
  }

  // The object's path, as the replay reads it: its points' bounds, and the
  // transform they are drawn under. False when it draws nothing or at a
  // fault.
  bool read_path(WordHash& h, Box& local, Affine& under) {
    segments_.clear();
    wild_ = false;
    Point at, start;
    Box seg;
    auto point = [&](const detail::PathElement& el, std::size_t k) {
      const std::uint32_t x = el.words[2 * k], y = el.words[2 * k + 1];
      h.word(std::uint64_t{x} << 32 | y);
      const double fx = bits_f32(x), fy = bits_f32(y);
      // A point no box holds may draw anywhere.
      if (std::isfinite(fx) && std::isfinite(fy)) {
        local.add({fx, fy});
        seg.add({fx, fy});
        at = {fx, fy};
      } else {
        local = kAll;
        wild_ = true;
      }
    };
    // Each segment's points with the point it starts from: a stroke stays
    // near them, so a long curved wire does not claim its whole box.
    auto segment = [&](const detail::PathElement& el, std::size_t points) {
      seg = Box{};
      seg.add(at);
      for (std::size_t k = 0; k < points; ++k) point(el, k);
      segments_.push_back(seg);
    };
    const bool read = r_.path([&](const detail::PathElement& el) {
      h.word(el.tag);
      switch (el.tag) {
        case path_tag::MOVE_TO:
          point(el, 0);
          start = at;
          break;
        case path_tag::LINE_TO:
          segment(el, 1);
          break;
        case path_tag::QUAD_TO:
          segment(el, 2);
          break;
        case path_tag::CUBIC_TO:
          segment(el, 3);
          break;
        case path_tag::CLOSE:
          seg = Box{};
          seg.add(at);
          seg.add(start);
          segments_.push_back(seg);
          at = start;
          break;
        default:
          break;
      }
    });
    if (!read) return false;
    under = r_.under();
    h.affine(under);
    return detail::valid_matrix(under);
  }

  void words(WordHash& h, std::span<const std::uint32_t> w) const {
    for (std::uint32_t x : w) h.word(x);
  }

  // The brush's resource, into the hash; false when it draws nothing.
  static bool brush(const detail::DrawObject& o, WordHash& h) {
    if (o.kind == draw_tag::COLOR) return true;
    if (o.kind == draw_tag::IMAGE) {
      const Image& img = *o.image;
      if (!img.data) return false;
      h.word(img.data->id());
      h.word(img.width);
      h.word(img.height);
      h.word(static_cast<std::uint64_t>(img.format) << 8 |
             static_cast<std::uint64_t>(img.alpha_type));
      return true;
    }
    if (o.stops.empty()) return false;
    for (const ColorStop& s : o.stops) {
      h.f32(s.offset);
      h.f32(s.color.r);
      h.f32(s.color.g);
      h.f32(s.color.b);
      h.f32(s.color.a);
    }
    return true;
  }

  template <class Emit>
  void draw_object(const detail::DrawObject& o, Emit& emit) {
    WordHash h;
    h.word(o.tag);
    Box local;
    Affine under;
    if (pass_.joins(o, r_)) {
      // Stroked in one pass with the drawings before it.
      if (!read_path(h, local, under) && r_.fault()) return;
      words(h, o.data);
      h.word(r_.style().flags_and_miter_limit);
      h.f32(r_.style().line_width);
      out_stroke(under, local, h.value(), batch_, true, emit);
      return;
    }
    pass_.close();
    if (!read_path(h, local, under)) return;
    if (o.kind == draw_tag::SWEEP) {
      // A sweep's mesh is built to cover the clip: drawn under a smaller clip
      // its wedges differ. Such a scene is always redrawn whole.
      bad_ = true;
      return;
    }
    if (!brush(o, h)) return;
    // An image's first word is an atlas slot, not what it draws.
    words(h, o.data.subspan(o.kind == draw_tag::IMAGE ? 1 : 0));
    const StyleWords& style = r_.style();
    h.word(style.flags_and_miter_limit);
    h.f32(style.line_width);
    const bool stroke = detail::stroked(style);
    std::uint32_t batch = 0;
    if (stroke && pass_.start(o, r_)) batch = batch_ = ++batches_;
    if (stroke)
      out_stroke(under, local, h.value(), batch, false, emit);
    else
      out(transformed(under, local).grown(1.0), h.value(), batch, false, emit);
  }

  // How far a stroke reaches past its path, in pixels, antialiasing included.
  double stroke_margin(const Affine& under) const {
    const double m = detail::stroke_reach(r_.style(), under) + 2.0;
    return std::isfinite(m) ? m : kInf;
  }

  template <class Emit>
  void shadow(const detail::DrawObject& o, Emit& emit) {
    WordHash h;
    h.word(draw_tag::BLUR_RRECT);
    Box local;
    Affine under;
    if (!read_path(h, local, under)) return;
    const detail::ShadowWords s = detail::shadow_words(o);
    if (!s.draws()) return;
    words(h, o.data);
    // Placed at the current transform, as the replay places its mask: the
    // rectangle centred on the origin, with three deviations of blur and the
    // mask's rounding around it.
    const Affine current = r_.transform();
    h.affine(current);
    const double reach =
        3.0 * std::abs(static_cast<double>(s.sigma)) + 3.0 / detail::shadow_scale(current);
    const double w = s.width, ht = s.height;
    const Box box = transformed(
        current, Box{-w / 2.0 - reach, -ht / 2.0 - reach, w / 2.0 + reach, ht / 2.0 + reach});
    out(box.grown(2.0), h.value(), 0, false, emit);
  }

  template <class Emit>
  void glyph_run(const detail::DrawObject& o, Emit& emit) {
    const GlyphRun& run = *o.run;
    if (o.glyphs.empty() || !run.font.data) return;
    const auto& res = e_.resources;
    WordHash h;
    h.word(draw_tag::GLYPH_RUN);
    h.word(o.word(1));  // colour; the run's index is only where it is kept
    h.word(run.font.data->id());
    h.word(run.font.index);
    h.transform(run.transform);
    if (run.glyph_transform) h.transform(*run.glyph_transform);
    h.f32(run.font_size);
    h.word(run.hint ? 1 : 0);
    double extra = 0.0;
    if (const auto* s = std::get_if<Stroke>(&run.style)) {
      h.f64(s->width);
      h.word(static_cast<std::uint64_t>(s->join));
      extra = std::abs(s->width);
    } else {
      h.word(static_cast<std::uint64_t>(std::get<Fill>(run.style)) + 16);
    }
    for (std::uint32_t k = run.coords_begin; k < run.coords_end; ++k)
      h.word(static_cast<std::uint16_t>(res.normalized_coords[k]));
    Box origins;
    for (const Glyph& g : o.glyphs) {
      h.word(g.id);
      h.f32(g.x);
      h.f32(g.y);
      origins.add({g.x, g.y});
    }
    // A glyph's outline stays within a few ems of its origin, slanted or not.
    const double g = run.glyph_transform ? stretch(run.glyph_transform->to_affine()) : 1.0;
    const double em = std::abs(static_cast<double>(run.font_size)) * 2.5 * std::max(g, 1.0);
    const Box local{origins.x0 - em - extra, origins.y0 - em - extra, origins.x1 + em + extra,
                    origins.y1 + em + extra};
    out(transformed(run.transform.to_affine(), local).grown(2.0), h.value(), 0, false, emit);
  }

  void open_layer(const detail::DrawObject& o) {
    WordHash h;
    h.word(draw_tag::BEGIN_CLIP);
    Box local;
    Affine under;
    const bool ok = read_path(h, local, under);
    if (r_.fault()) return;
    words(h, o.data);
    h.word(r_.style().flags_and_miter_limit & style_flag::EVEN_ODD);
    h.word(ok ? 1 : 0);
    const bool group = detail::layer_words(o).group(with_mask_[o.index]);
    // Nothing the layer draws, nor its compositing, leaves its clip.
    const Box box = (ok ? transformed(under, local).grown(1.0) : Box{}) & clip();
    Layer l{group, box, 0};
    if (groups_open_ > 0) {
      group_.word(h.value());
      l.clip = clip();
      l.context = context();
    } else if (group) {
      group_ = WordHash{};
      group_.word(h.value());
      group_box_ = box;
      group_first_ = o.index;
    } else {
      clip_tags_.push_back(static_cast<std::uint32_t>(o.index));
      WordHash c;
      c.word(context());
      c.word(h.value());
      l.context = c.value();
    }
    if (group || groups_open_ > 0) ++groups_open_;
    layers_.push_back(l);
  }

  template <class Emit>
  void close_layer(Emit& emit) {
    layers_.pop_back();
    if (groups_open_ == 0) {
      if (at_ < e_.draw_tags.size()) clip_tags_.push_back(static_cast<std::uint32_t>(at_));
      return;
    }
    group_.word(draw_tag::END_CLIP);
    if (--groups_open_ == 0) {
      WordHash h;
      h.word(group_.value());
      h.word(context());
      emit(Drawing{group_box_ & clip(), h.value(), 0, group_first_, at_});
    }
  }
};

}  // namespace

const Damage& DamageTracker::update(const Scene& scene, std::uint32_t width, std::uint32_t height,
                                    const Color& base, std::span<const PixelRect> also) {
  damage_.rects.clear();
  damage_.first_row = damage_.end_row = 0;
  const std::uint32_t tw = (width + kTile - 1) / kTile, th = (height + kTile - 1) / kTile;
  const std::size_t count = static_cast<std::size_t>(tw) * th;
  next_.assign(count, 0);
  last_batch_.assign(count, 0);
  TileWalk walker(scene.encoding(), width, height);
  drawings_.clear();
  const bool readable = walker.run([&](const Drawing& d) {
    const Box& box = d.box;
    if (box.empty()) return;
    // Whole pixels the box touches, then the tiles they lie in.
    const double w = width, h = height;
    const double x0 = std::clamp(std::floor(box.x0), 0.0, w);
    const double x1 = std::clamp(std::ceil(box.x1), 0.0, w);
    const double y0 = std::clamp(std::floor(box.y0), 0.0, h);
    const double y1 = std::clamp(std::ceil(box.y1), 0.0, h);
    if (!(x0 < x1) || !(y0 < y1)) return;
    const auto tx0 = static_cast<std::uint32_t>(x0) / kTile;
    const auto tx1 = (static_cast<std::uint32_t>(x1) - 1) / kTile;
    const auto ty0 = static_cast<std::uint32_t>(y0) / kTile;
    const auto ty1 = (static_cast<std::uint32_t>(y1) - 1) / kTile;
    drawings_.push_back({{tx0, ty0, tx1 + 1, ty1 + 1},
                         static_cast<std::uint32_t>(d.first),
                         static_cast<std::uint32_t>(d.last)});
    for (std::uint32_t ty = ty0; ty <= ty1; ++ty) {
      for (std::uint32_t tx = tx0; tx <= tx1; ++tx) {
        const std::size_t t = static_cast<std::size_t>(ty) * tw + tx;
        // Strokes of one batch are drawn as one path: whether this one joins
        // the tile's last drawing in one pass changes its pixels.
        const std::uint64_t v =
            d.hash ^ (d.batch != 0 && last_batch_[t] == d.batch ? 0x5bd1e995u : 0u);
        std::uint64_t& acc = next_[t];
        acc = std::rotl((acc ^ v) * 0x94d049bb133111ebull, 29) + 1;
        last_batch_[t] = d.batch;
      }
    }
  });
  const bool full = !valid_ || !readable || width != width_ || height != height_ ||
                    !(base == base_) || tiles_.size() != count;
  std::swap(tiles_, next_);
  width_ = width;
  height_ = height;
  base_ = base;
  valid_ = readable;
  damage_.full = full;
  if (full) {
    damage_.rects.push_back({0, 0, width, height});
    damage_.first_row = 0;
    damage_.end_row = height;
    return damage_;
  }
  damaged_.assign(count, 0);
  for (std::size_t t = 0; t < count; ++t) damaged_[t] = tiles_[t] != next_[t] ? 1 : 0;
  for (const PixelRect& r : also) {
    const std::uint32_t x1 = std::min(r.x1, width), y1 = std::min(r.y1, height);
    if (r.x0 >= x1 || r.y0 >= y1) continue;
    for (std::uint32_t ty = r.y0 / kTile; ty <= (y1 - 1) / kTile; ++ty)
      for (std::uint32_t tx = r.x0 / kTile; tx <= (x1 - 1) / kTile; ++tx)
        damaged_[static_cast<std::size_t>(ty) * tw + tx] = 1;
  }
  // What a partial replay leaves out: every drawing that touches no damaged
  // tile, but for the plain clips (a stroke left out of a batch keeps the
  // batch open for the others: the replay sees to that).
  skip_.assign(scene.encoding().draw_tags.size(), 1);
  for (std::uint32_t k : walker.clip_tags()) skip_[k] = 0;
  for (const auto& d : drawings_) {
    bool touched = false;
    for (std::uint32_t ty = d.tiles.y0; ty < d.tiles.y1 && !touched; ++ty)
      for (std::uint32_t tx = d.tiles.x0; tx < d.tiles.x1 && !touched; ++tx)
        touched = damaged_[static_cast<std::size_t>(ty) * tw + tx] != 0;
    if (touched) std::fill(skip_.begin() + d.first, skip_.begin() + d.last + 1, 0);
  }
  // Row by row, as runs; a run equal to the one just above extends it
  // downwards.
  std::size_t row_start = 0;  // first rectangle of the row above
  for (std::uint32_t ty = 0; ty < th; ++ty) {
    const std::size_t above_begin = row_start, above_end = damage_.rects.size();
    row_start = damage_.rects.size();
    std::size_t above = above_begin;
    const auto* row = &damaged_[static_cast<std::size_t>(ty) * tw];
    for (std::uint32_t tx = 0; tx < tw;) {
      if (!row[tx]) {
        ++tx;
        continue;
      }
      std::uint32_t end = tx + 1;
      while (end < tw && row[end]) ++end;
      const PixelRect r{tx * kTile, ty * kTile, std::min(end * kTile, width),
                        std::min((ty + 1) * kTile, height)};
      while (above < above_end && damage_.rects[above].x0 < r.x0) ++above;
      if (above < above_end && damage_.rects[above].x0 == r.x0 && damage_.rects[above].x1 == r.x1 &&
          damage_.rects[above].y1 == r.y0) {
        // Moved to this row: taken out of the row above, pushed as this one's.
        PixelRect grown = damage_.rects[above];
        grown.y1 = r.y1;
        damage_.rects[above] = PixelRect{};
        damage_.rects.push_back(grown);
      } else {
        damage_.rects.push_back(r);
      }
      tx = end;
    }
  }
  std::erase_if(damage_.rects, [](const PixelRect& r) { return r.empty(); });
  std::sort(damage_.rects.begin(), damage_.rects.end(), [](const PixelRect& a, const PixelRect& b) {
    return a.y0 != b.y0 ? a.y0 < b.y0 : a.x0 < b.x0;
  });
  if (!damage_.rects.empty()) {
    damage_.first_row = height;
    for (const PixelRect& r : damage_.rects) {
      damage_.first_row = std::min(damage_.first_row, r.y0);
      damage_.end_row = std::max(damage_.end_row, r.y1);
    }
  }
  return damage_;
}

}  // namespace mirvane::scene
