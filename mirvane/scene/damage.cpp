#include "mirvane/scene/damage.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <variant>

#include "mirvane/scene/decode_p.hpp"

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

// One pass over an encoding in the replay's order, with the replay's
// decisions (which paths draw, which strokes join one batch, which layers are
// composited as groups), handing every drawing to `emit`.
class Walker {
 public:
  Walker(const Encoding& e, std::uint32_t width, std::uint32_t height)
      : e_(e), image_{0, 0, static_cast<double>(width), static_cast<double>(height)} {}

  // False when the scene cannot be compared tile by tile.
  template <class Emit>
  bool run(Emit&& emit) {
    // Layers that directly hold a luminance mask are groups, as the replay
    // composites them.
    with_mask_ = detail::layers_with_masks(e_);
    for (std::size_t i = 0; i < e_.draw_tags.size(); ++i) {
      at_ = i;
      const std::uint32_t tag = e_.draw_tags[i];
      const std::uint32_t kind = tag & draw_tag::KIND_MASK;
      if (!detail::valid_tag(tag)) return false;
      const std::size_t n = detail::data_words(e_, tag, dd_);
      if (n > e_.draw_data.size() - dd_) return false;
      if (kind != draw_tag::COLOR) batch_open_ = false;
      switch (kind) {
        case draw_tag::COLOR:
        case draw_tag::LINEAR:
        case draw_tag::RADIAL:
        case draw_tag::SWEEP:
        case draw_tag::IMAGE:
          draw_object(tag, n, emit);
          break;
        case draw_tag::BEGIN_CLIP:
          open_layer(i);
          break;
        case draw_tag::END_CLIP:
          if (layers_.empty()) return false;
          close_layer(emit);
          break;
        case draw_tag::BLUR_RRECT:
          shadow(n, emit);
          break;
        case draw_tag::GLYPH_RUN:
          glyph_run(emit);
          break;
        default:
          break;
      }
      if (bad_) return false;
      dd_ += n;
    }
    at_ = e_.draw_tags.size();
    while (!layers_.empty()) close_layer(emit);
    return !bad_;
  }

  // Draw tags of the plain clips: a partial replay opens and closes them all.
  const std::vector<std::uint32_t>& clip_tags() const { return clip_tags_; }

 private:
  struct Layer {
    bool group = false;
    Box clip;
    std::uint64_t context = 0;
  };
  std::size_t at_ = 0;           // the draw tag being read
  std::size_t group_first_ = 0;  // the outermost open group's BEGIN_CLIP
  std::vector<std::uint32_t> clip_tags_;
  // The last path's segments (local boxes), unless a point was wild.
  std::vector<Box> segments_;
  bool wild_ = false;

  const Encoding& e_;
  Box image_;
  std::size_t pt_ = 0, pd_ = 0, dd_ = 0, patch_ = 0, xf_ = 0, st_ = 0;
  Affine current_;
  StyleWords style_;
  bool bad_ = false;
  // The open layers; a group's content folds into `group_` until it closes.
  std::vector<Layer> layers_;
  std::size_t groups_open_ = 0;
  WordHash group_;
  Box group_box_;
  std::vector<bool> with_mask_;
  bool batch_open_ = false;
  std::uint32_t batch_tag_ = 0, batch_colour_ = 0, batch_ = 0, batches_ = 0;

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

  // The path up to its PATH marker, as the replay reads it: its points'
  // bounds, and the transform they are drawn under (the one in force at the
  // first point). False when it draws nothing.
  bool read_path(WordHash& h, Box& local, Affine& under) {
    bool set = false;
    auto prepare = [&] {
      if (!set) {
        set = true;
        under = current_;
      }
    };
    segments_.clear();
    wild_ = false;
    Point at, start;
    Box seg;
    auto point = [&] {
      if (e_.path_data.size() - pd_ < 2) {
        bad_ = true;
        return;
      }
      const std::uint32_t x = e_.path_data[pd_], y = e_.path_data[pd_ + 1];
      pd_ += 2;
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
    auto segment = [&](int points) {
      seg = Box{};
      seg.add(at);
      for (int k = 0; k < points; ++k) point();
      segments_.push_back(seg);
    };
    while (pt_ < e_.path_tags.size() && !bad_) {
      const std::uint8_t t = e_.path_tags[pt_++];
      switch (t) {
        case path_tag::TRANSFORM:
          if (xf_ >= e_.transforms.size()) {
            bad_ = true;
            return false;
          }
          current_ = e_.transforms[xf_++].to_affine();
          break;
        case path_tag::STYLE:
          if (st_ >= e_.styles.size()) {
            bad_ = true;
            return false;
          }
          style_ = e_.styles[st_++];
          break;
        case path_tag::MOVE_TO:
          prepare();
          h.word(t);
          point();
          start = at;
          break;
        case path_tag::LINE_TO:
          prepare();
          h.word(t);
          segment(1);
          break;
        case path_tag::QUAD_TO:
          prepare();
          h.word(t);
          segment(2);
          break;
        case path_tag::CUBIC_TO:
          prepare();
          h.word(t);
          segment(3);
          break;
        case path_tag::CLOSE:
          h.word(t);
          seg = Box{};
          seg.add(at);
          seg.add(start);
          segments_.push_back(seg);
          at = start;
          break;
        case path_tag::PATH: {
          prepare();
          h.affine(under);
          return detail::valid_matrix(under);
        }
        default:
          bad_ = true;
          return false;
      }
    }
    bad_ = true;
    return false;
  }

  void words(WordHash& h, std::size_t from, std::size_t to) const {
    for (std::size_t k = from; k < to; ++k) h.word(e_.draw_data[k]);
  }

  // The brush's resource, into the hash; false when it draws nothing.
  bool brush(std::uint32_t kind, WordHash& h) {
    if (kind == draw_tag::COLOR) return true;
    if (patch_ >= e_.resources.patches.size()) {
      bad_ = true;
      return false;
    }
    const Patch& p = e_.resources.patches[patch_++];
    if (kind == draw_tag::IMAGE) {
      const auto* img = std::get_if<PatchImage>(&p);
      if (!img) {
        bad_ = true;
        return false;
      }
      if (!img->image.data) return false;
      h.word(img->image.data->id());
      h.word(img->image.width);
      h.word(img->image.height);
      h.word(static_cast<std::uint64_t>(img->image.format) << 8 |
             static_cast<std::uint64_t>(img->image.alpha_type));
      return true;
    }
    const auto* r = std::get_if<PatchRamp>(&p);
    if (!r || r->stops_end > e_.resources.color_stops.size() || r->stops_begin > r->stops_end) {
      bad_ = true;
      return false;
    }
    if (r->stops_begin == r->stops_end) return false;
    for (std::uint32_t k = r->stops_begin; k < r->stops_end; ++k) {
      const ColorStop& s = e_.resources.color_stops[k];
      h.f32(s.offset);
      h.f32(s.color.r);
      h.f32(s.color.g);
      h.f32(s.color.b);
      h.f32(s.color.a);
    }
    return true;
  }

  template <class Emit>
  void draw_object(std::uint32_t tag, std::size_t n, Emit& emit) {
    const std::uint32_t kind = tag & draw_tag::KIND_MASK;
    const std::uint32_t colour = e_.draw_data[dd_];
    WordHash h;
    h.word(tag);
    Box local;
    Affine under;
    if (batch_open_ && tag == batch_tag_ && colour == batch_colour_ && detail::unmarked(e_, pt_)) {
      // Stroked in one pass with the drawings before it.
      read_path(h, local, under);
      if (bad_) return;
      words(h, dd_, dd_ + n);
      h.word(style_.flags_and_miter_limit);
      h.f32(style_.line_width);
      out_stroke(under, local, h.value(), batch_, true, emit);
      return;
    }
    batch_open_ = false;
    const bool ok = read_path(h, local, under);
    if (bad_) return;
    if (!ok) {
      // The brush's resource is still consumed.
      if (kind != draw_tag::COLOR) ++patch_;
      return;
    }
    if (kind == draw_tag::SWEEP) {
      // A sweep's mesh is built to cover the clip: drawn under a smaller clip
      // its wedges differ. Such a scene is always redrawn whole.
      bad_ = true;
      return;
    }
    if (!brush(kind, h)) return;
    // An image's first word is an atlas slot, not what it draws.
    words(h, dd_ + (kind == draw_tag::IMAGE ? 1 : 0), dd_ + n);
    h.word(style_.flags_and_miter_limit);
    h.f32(style_.line_width);
    const bool stroke = (style_.flags_and_miter_limit & style_flag::STROKE) != 0;
    std::uint32_t batch = 0;
    if (stroke && detail::groupable(tag, colour, style_, current_)) {
      batch_open_ = true;
      batch_tag_ = tag;
      batch_colour_ = colour;
      batch = batch_ = ++batches_;
    }
    if (stroke)
      out_stroke(under, local, h.value(), batch, false, emit);
    else
      out(transformed(under, local).grown(1.0), h.value(), batch, false, emit);
  }

  // How far a stroke reaches past its path, in pixels, antialiasing included.
  double stroke_margin(const Affine& under) const {
    const double m = detail::stroke_reach(style_, under) + 2.0;
    return std::isfinite(m) ? m : kInf;
  }

  template <class Emit>
  void shadow(std::size_t n, Emit& emit) {
    WordHash h;
    h.word(draw_tag::BLUR_RRECT);
    Box local;
    Affine under;
    const bool ok = read_path(h, local, under);
    if (bad_ || !ok) return;
    const float w = bits_f32(e_.draw_data[dd_ + 1]), ht = bits_f32(e_.draw_data[dd_ + 2]),
                sigma = bits_f32(e_.draw_data[dd_ + 4]);
    if ((e_.draw_data[dd_] >> 24) == 0 || !(w > 0) || !(ht > 0)) return;
    words(h, dd_, dd_ + n);
    // Placed at the current transform, as the replay places its mask: the
    // rectangle centred on the origin, with three deviations of blur and the
    // mask's rounding around it.
    h.affine(current_);
    const double scale = std::clamp(std::sqrt(std::abs(current_.determinant())), 0.05, 8.0);
    const double reach = 3.0 * std::abs(static_cast<double>(sigma)) + 3.0 / scale;
    const Box box = transformed(
        current_, Box{-w / 2.0 - reach, -ht / 2.0 - reach, w / 2.0 + reach, ht / 2.0 + reach});
    out(box.grown(2.0), h.value(), 0, false, emit);
  }

  template <class Emit>
  void glyph_run(Emit& emit) {
    const auto& res = e_.resources;
    const std::uint32_t index = e_.draw_data[dd_];
    if (patch_ >= res.patches.size() ||
        !std::holds_alternative<PatchGlyphRun>(res.patches[patch_++]) ||
        index >= res.glyph_runs.size()) {
      bad_ = true;
      return;
    }
    const GlyphRun& run = res.glyph_runs[index];
    if (run.glyphs_end > res.glyphs.size() || run.glyphs_begin > run.glyphs_end) {
      bad_ = true;
      return;
    }
    if (run.glyphs_begin == run.glyphs_end || !run.font.data) return;
    WordHash h;
    h.word(draw_tag::GLYPH_RUN);
    h.word(e_.draw_data[dd_ + 1]);  // colour; the run's index is only where it is kept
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
    if (run.coords_end <= res.normalized_coords.size() && run.coords_begin <= run.coords_end)
      for (std::uint32_t k = run.coords_begin; k < run.coords_end; ++k)
        h.word(static_cast<std::uint16_t>(res.normalized_coords[k]));
    Box origins;
    for (std::uint32_t k = run.glyphs_begin; k < run.glyphs_end; ++k) {
      const Glyph& g = res.glyphs[k];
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

  void open_layer(std::size_t i) {
    WordHash h;
    h.word(draw_tag::BEGIN_CLIP);
    Box local;
    Affine under;
    const bool ok = read_path(h, local, under);
    if (bad_) return;
    words(h, dd_, dd_ + 3);
    h.word(style_.flags_and_miter_limit & style_flag::EVEN_ODD);
    h.word(ok ? 1 : 0);
    const std::uint32_t mode = e_.draw_data[dd_];
    const float a = bits_f32(e_.draw_data[dd_ + 1]);
    const float alpha = std::isnan(a) ? 1.0f : std::clamp(a, 0.0f, 1.0f);
    const auto mix = static_cast<Mix>(mode & 0xFF);
    const auto compose = static_cast<Compose>((mode >> 8) & 0xFF);
    const bool luminance = (e_.draw_data[dd_ + 2] & clip_flag::LUMINANCE_MASK) != 0;
    const bool normal = mix == Mix::Normal || mix == Mix::Clip;
    const bool group =
        with_mask_[i] || luminance || !normal || compose != Compose::SrcOver || alpha < 1.0f;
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
      group_first_ = i;
    } else {
      clip_tags_.push_back(static_cast<std::uint32_t>(i));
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
  Walker walker(scene.encoding(), width, height);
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
