#include "mirvane/scene/damage.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include "mirvane/scene/reader_p.hpp"

namespace mirvane::scene {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Folds one drawing's hash into its tile's. Strokes of one batch are drawn as
// one path: whether this one joins the tile's last drawing in one pass
// changes its pixels, so that is folded in too.
void fold_tile(std::uint64_t& acc, std::uint32_t& last_batch, std::uint64_t hash,
               std::uint32_t batch) {
  const std::uint64_t v = hash ^ (batch != 0 && last_batch == batch ? 0x5bd1e995u : 0u);
  acc = std::rotl((acc ^ v) * 0x94d049bb133111ebull, 29) + 1;
  last_batch = batch;
}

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
  detail::PanLook pan;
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

std::uint64_t mixed(std::uint64_t h, std::uint64_t w) {
  WordHash x;
  x.word(h);
  x.word(w);
  return x.value();
}

// a - b, when it is exact (no bit lost to rounding).
bool exact_difference(double a, double b, double& out) {
  const double s = a - b;
  const double bb = s - a;
  out = s;
  return (a - (s - bb)) + (-b - bb) == 0.0;
}

// Whether cairo maps a point under `t` by adding its translation alone: then
// a point's pixel position is the sum, as computed here.
bool translation_only(const Affine& t) {
  return t.a == 1.0 && t.b == 0.0 && t.c == 0.0 && t.d == 1.0 && std::isfinite(t.e) &&
         std::isfinite(t.f);
}

// The points of one drawing in pixels, relative to the whole pixel of the
// first one, hashed with what else it draws: two drawings of equal hashes
// draw the same, one moved from the other by the difference of their anchors.
// A path's points are hashed twice: as they are, which must then be exact
// differences, and as cairo keeps them, on its grid of 1/256 pixel (a path
// of lines and cubics goes there before anything else is done with it, and
// drawn from there it comes out the same wherever it lies by whole pixels).
struct Anchored {
  bool ok = true, started = false;
  // The points are hashed on cairo's grid (a path without quadratics).
  bool grid = false;
  bool inexact = false;  // some point's difference to the anchor lost bits
  double ax = 0, ay = 0;
  struct Hashes {
    WordHash exact, grid;
    void word(std::uint64_t w) {
      exact.word(w);
      grid.word(w);
    }
    void f64(double d) { word(std::bit_cast<std::uint64_t>(d)); }
    void f32(float f) { word(std::bit_cast<std::uint32_t>(f)); }
  } h;
  Box dev;  // the points' box, in pixels
  bool valid() const { return ok && started && (grid || !inexact); }
  std::uint64_t value() const { return grid ? h.grid.value() : h.exact.value(); }
  void point(double x, double y) {
    if (!ok) return;
    if (!started) {
      started = true;
      ax = std::floor(x);
      ay = std::floor(y);
      if (!(std::abs(ax) < 1e9) || !(std::abs(ay) < 1e9)) ok = false;
    }
    if (!ok) return;
    if (!(std::abs(x) < 1e9) || !(std::abs(y) < 1e9)) {
      ok = false;
      return;
    }
    double rx = 0, ry = 0;
    if (!exact_difference(x, ax, rx) || !exact_difference(y, ay, ry)) inexact = true;
    h.exact.f64(rx);
    h.exact.f64(ry);
    // Rounded to the nearest 1/256, ties to even, as cairo rounds.
    h.grid.f64(std::nearbyint(x * 256.0) - ax * 256.0);
    h.grid.f64(std::nearbyint(y * 256.0) - ay * 256.0);
    dev.add({x, y});
    if (corners.size() < 8) corners.push_back({x, y});
  }
  // The first points, to tell an upright rectangle.
  std::vector<Point> corners;
  std::size_t moves = 0, lines = 0, others = 0;
  void tag(std::uint8_t t) {
    moves += t == path_tag::MOVE_TO;
    lines += t == path_tag::LINE_TO;
    others += t != path_tag::MOVE_TO && t != path_tag::LINE_TO && t != path_tag::CLOSE;
  }
  // Whether the points go once round an upright rectangle, one side a line:
  // every pixel inside it is covered whole, whatever the fill rule.
  bool upright_box() const {
    if (!valid() || moves != 1 || others != 0 || lines < 3 || lines > 5 || corners.size() < 4)
      return false;
    std::vector<Point> seen;
    for (std::size_t i = 0; i < corners.size(); ++i) {
      const Point p = corners[i];
      if (p.x != dev.x0 && p.x != dev.x1) return false;
      if (p.y != dev.y0 && p.y != dev.y1) return false;
      if (i > 0 && p.x != corners[i - 1].x && p.y != corners[i - 1].y) return false;
      if (std::find(seen.begin(), seen.end(), p) == seen.end()) seen.push_back(p);
    }
    return seen.size() == 4;
  }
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
    // What holds the layer's drawings in place for a pan: every clip up to
    // it an upright rectangle of whole pixels, their intersection `whole`.
    bool upright = false;
    Box whole;
  };
  const Encoding& e_;
  detail::SceneReader r_;
  Box image_;
  std::size_t at_ = 0;           // the draw tag being read
  std::size_t group_first_ = 0;  // the outermost open group's BEGIN_CLIP
  std::vector<std::uint32_t> clip_tags_;
  // The last path's segments (local boxes), unless a point was wild.
  std::vector<Box> segments_;
  // The last path's points in pixels, for a pan, and whether they go round
  // an upright rectangle.
  Anchored anchored_;
  bool upright_box_read_ = false;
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
  // The whole pixels its drawings are cut to, when only upright rectangles
  // of whole pixels cut them (and no group holds them); else none.
  std::optional<Box> upright_clip() const {
    if (layers_.empty()) return image_;
    if (!layers_.back().upright) return std::nullopt;
    return layers_.back().whole;
  }
  // The current object's look for a pan: movable when it is drawn in
  // whole-pixel arithmetic under upright clips of whole pixels; cut when it
  // reaches past them.
  detail::PanLook look_;
  void settle_look(const Anchored& a, const Box& reach) {
    look_ = {};
    const auto c = upright_clip();
    if (!a.valid() || !c || reach.empty() || groups_open_ > 0) return;
    look_.cut = reach.x0 < c->x0 || reach.y0 < c->y0 || reach.x1 > c->x1 || reach.y1 > c->y1;
    look_.movable = true;
    look_.clip = {static_cast<std::int32_t>(c->x0), static_cast<std::int32_t>(c->y0),
                  static_cast<std::int32_t>(c->x1), static_cast<std::int32_t>(c->y1)};
    look_.rel = a.value();
    look_.ax = static_cast<std::int64_t>(a.ax);
    look_.ay = static_cast<std::int64_t>(a.ay);
  }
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
    // Clips of upright rectangles on whole pixels cut exactly, at their edge.
    const auto c = upright_clip();
    emit(Drawing{c ? box & *c : box & clip(), h.value(), batch, at_, at_, look_});
  }

  // A stroke of the last path read, segment by segment when it has a few.
  template <class Emit>
  void out_stroke(const detail::DrawObject& o, const Affine& under, const Box& local,
                  std::uint64_t hash, std::uint32_t batch, bool joined, Emit& emit) {
    const double margin = stroke_margin(under);
    // cairo strokes from its own grid too, but works out a miter's point
    // from where it lies, and strokes a curve its clip leaves out as a line
    // (whose joins reach back in): a stroke moves only cut by nothing, and
    // one that may have miters (or dashes) only with its points moved
    // exactly.
    const auto join =
        static_cast<Join>((r_.style().flags_and_miter_limit >> style_flag::JOIN_SHIFT) & 3u);
    if (join == Join::Miter || o.dashed()) anchored_.grid = false;
    settle_look(anchored_, transformed(under, local).grown(margin));
    if (look_.cut) look_ = {};
    if (look_.movable) {
      look_.rel = mixed(look_.rel, joined ? 1 : 2);
    }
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
    anchored_ = Anchored{};
    anchored_.grid = true;
    bool placed = false, moves = false;
    Affine u;
    Point at, start;
    Box seg;
    auto point = [&](const detail::PathElement& el, std::size_t k) {
      const std::uint32_t x = el.words[2 * k], y = el.words[2 * k + 1];
      h.word(std::uint64_t{x} << 32 | y);
      const double fx = bits_f32(x), fy = bits_f32(y);
      if (!placed) {
        placed = true;
        u = r_.under();
        moves = translation_only(u);
        if (!moves) anchored_.ok = false;
      }
      if (moves) anchored_.point(fx + u.e, fy + u.f);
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
      anchored_.h.word(el.tag);
      anchored_.tag(el.tag);
      switch (el.tag) {
        case path_tag::MOVE_TO:
          point(el, 0);
          start = at;
          break;
        case path_tag::LINE_TO:
          segment(el, 1);
          break;
        case path_tag::QUAD_TO:
          // Its control points are worked out from cairo's current point.
          anchored_.grid = false;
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
    if (!placed) anchored_.ok = false;
    upright_box_read_ = anchored_.upright_box();
    return detail::valid_matrix(under);
  }

  // Words that go into both hashes of the object.
  void both(WordHash& h, std::uint64_t w) {
    h.word(w);
    anchored_.h.word(w);
  }

  template <class Hash>
  void words(Hash& h, std::span<const std::uint32_t> w) const {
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
    // What the object draws but for where: into both hashes.
    const auto rest = [&](std::span<const std::uint32_t> data) {
      anchored_.h.word(o.tag);
      words(h, data);
      words(anchored_.h, data);
      both(h, r_.style().flags_and_miter_limit);
      h.f32(r_.style().line_width);
      anchored_.h.f32(r_.style().line_width);
    };
    if (pass_.joins(o, r_)) {
      // Stroked in one pass with the drawings before it.
      if (!read_path(h, local, under) && r_.fault()) return;
      rest(o.data);
      out_stroke(o, under, local, h.value(), batch_, true, emit);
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
    // A gradient or an image is sampled where it lies: it stays where it is.
    if (o.kind != draw_tag::COLOR) anchored_.ok = false;
    // An image's first word is an atlas slot, not what it draws.
    rest(o.data.subspan(o.kind == draw_tag::IMAGE ? 1 : 0));
    const StyleWords& style = r_.style();
    const bool stroke = detail::stroked(style);
    std::uint32_t batch = 0;
    if (stroke && pass_.start(o, r_)) batch = batch_ = ++batches_;
    if (stroke) {
      out_stroke(o, under, local, h.value(), batch, false, emit);
      return;
    }
    const Box box = transformed(under, local).grown(1.0);
    settle_look(anchored_, box);
    if (o.kind == draw_tag::COLOR && anchored_.valid() && upright_box_read_) flat(o);
    out(box, h.value(), batch, false, emit);
  }

  // A fill of one colour over an upright rectangle: whatever its place, the
  // pixels it covers whole take the same colour over what lies below.
  void flat(const detail::DrawObject& o) {
    const auto c = upright_clip();
    if (!c || groups_open_ > 0) return;
    const Box& d = anchored_.dev;
    const Box in{std::max(std::ceil(d.x0), c->x0), std::max(std::ceil(d.y0), c->y0),
                 std::min(std::floor(d.x1), c->x1), std::min(std::floor(d.y1), c->y1)};
    if (in.empty()) return;
    look_.flat = true;
    look_.inner = {static_cast<std::int32_t>(in.x0), static_cast<std::int32_t>(in.y0),
                   static_cast<std::int32_t>(in.x1), static_cast<std::int32_t>(in.y1)};
    WordHash f;
    f.word(o.tag);
    f.word(o.word(0));
    look_.flat_hash = f.value();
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
    // Its mask lands where the transform puts it: moved with it, a mask
    // only moved by whole pixels.
    anchored_ = Anchored{};
    // Moved only, it is placed on cairo's grid (as the replay places it).
    anchored_.grid = true;
    if (translation_only(current))
      anchored_.point(current.e, current.f);
    else
      anchored_.ok = false;
    anchored_.h.word(draw_tag::BLUR_RRECT);
    words(anchored_.h, o.data);
    settle_look(anchored_, box.grown(2.0));
    out(box.grown(2.0), h.value(), 0, false, emit);
  }

  template <class Emit>
  void glyph_run(const detail::DrawObject& o, Emit& emit) {
    const GlyphRun& run = *o.run;
    if (o.glyphs.empty() || !run.font.data) return;
    const auto& res = e_.resources;
    WordHash h;
    h.word(draw_tag::GLYPH_RUN);
    h.transform(run.transform);
    if (run.glyph_transform) h.transform(*run.glyph_transform);
    // The rest into both hashes; the glyphs' places go into the pan's
    // as pixels: cairo adds a translation to each glyph's origin.
    anchored_ = Anchored{};
    const Affine t = run.transform.to_affine();
    if (!translation_only(t) || run.glyph_transform) anchored_.ok = false;
    both(h, o.word(1));  // colour; the run's index is only where it is kept
    both(h, run.font.data->id());
    both(h, run.font.index);
    h.f32(run.font_size);
    anchored_.h.f32(run.font_size);
    both(h, run.hint ? 1 : 0);
    double extra = 0.0;
    if (const auto* s = std::get_if<Stroke>(&run.style)) {
      h.f64(s->width);
      anchored_.h.f64(s->width);
      both(h, static_cast<std::uint64_t>(s->join));
      extra = std::abs(s->width);
    } else {
      both(h, static_cast<std::uint64_t>(std::get<Fill>(run.style)) + 16);
    }
    for (std::uint32_t k = run.coords_begin; k < run.coords_end; ++k)
      both(h, static_cast<std::uint16_t>(res.normalized_coords[k]));
    Box origins;
    for (const Glyph& g : o.glyphs) {
      both(h, g.id);
      h.f32(g.x);
      h.f32(g.y);
      if (anchored_.ok)
        anchored_.point(static_cast<double>(g.x) + t.e, static_cast<double>(g.y) + t.f);
      origins.add({g.x, g.y});
    }
    // A glyph's outline stays within a few ems of its origin, slanted or not.
    const double g = run.glyph_transform ? stretch(run.glyph_transform->to_affine()) : 1.0;
    const double em = std::abs(static_cast<double>(run.font_size)) * 2.5 * std::max(g, 1.0);
    const Box local{origins.x0 - em - extra, origins.y0 - em - extra, origins.x1 + em + extra,
                    origins.y1 + em + extra};
    const Box box = transformed(t, local).grown(2.0);
    settle_look(anchored_, box);
    out(box, h.value(), 0, false, emit);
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
    Layer l{group, box, 0, false, Box{}};
    // A plain clip of an upright rectangle on whole pixels cuts nothing
    // drawn inside it.
    const Box& d = anchored_.dev;
    if (const auto c = upright_clip();
        c && ok && !group && groups_open_ == 0 && upright_box_read_ && d.x0 == std::floor(d.x0) &&
        d.y0 == std::floor(d.y0) && d.x1 == std::floor(d.x1) && d.y1 == std::floor(d.y1)) {
      l.upright = true;
      l.whole = d & *c;
      l.clip = l.whole;  // it cuts exactly there
    }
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
      emit(Drawing{group_box_ & clip(), h.value(), 0, group_first_, at_, detail::PanLook{}});
    }
  }
};

}  // namespace

const Damage& DamageTracker::update(const Scene& scene, std::uint32_t width, std::uint32_t height,
                                    const Color& base, std::span<const PixelRect> also) {
  damage_.rects.clear();
  damage_.first_row = damage_.end_row = 0;
  damage_.moved.reset();
  const std::uint32_t tw = (width + kTile - 1) / kTile, th = (height + kTile - 1) / kTile;
  const std::size_t count = static_cast<std::size_t>(tw) * th;
  next_.assign(count, 0);
  last_batch_.assign(count, 0);
  TileWalk walker(scene.encoding(), width, height);
  std::swap(drawings_, last_drawings_);
  drawings_.clear();
  cut_batches_.clear();
  const bool readable = walker.run([&](const Drawing& d) {
    const Box& box = d.box;
    if (d.batch != 0 && !d.pan.movable) cut_batches_.push_back(d.batch);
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
                         static_cast<std::uint32_t>(d.last),
                         static_cast<std::int32_t>(x0),
                         static_cast<std::int32_t>(y0),
                         static_cast<std::int32_t>(x1),
                         static_cast<std::int32_t>(y1),
                         d.hash,
                         d.batch,
                         d.pan});
    for (std::uint32_t ty = ty0; ty <= ty1; ++ty) {
      for (std::uint32_t tx = tx0; tx <= tx1; ++tx) {
        const std::size_t t = static_cast<std::size_t>(ty) * tw + tx;
        fold_tile(next_[t], last_batch_[t], d.hash, d.batch);
      }
    }
  });
  // Strokes drawn in one pass with one that does not move as pixels do
  // are one shape with it: none of them moves.
  if (!cut_batches_.empty()) {
    std::sort(cut_batches_.begin(), cut_batches_.end());
    for (Drawn& d : drawings_)
      if (d.batch != 0 && std::binary_search(cut_batches_.begin(), cut_batches_.end(), d.batch))
        d.look.movable = false;
  }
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
  // Much of the image changed: a pan may bring most of it.
  const auto damaged_tiles =
      static_cast<std::size_t>(std::count(damaged_.begin(), damaged_.end(), std::uint8_t{1}));
  const bool panned = moves_ && damaged_tiles * 8 >= count && pan(width, height, also);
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
  if (panned) return damage_;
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

namespace mirvane::scene {

namespace {
std::uint64_t mixed3(std::uint64_t h, std::int64_t x, std::int64_t y) {
  WordHash w;
  w.word(h);
  w.word(static_cast<std::uint64_t>(x));
  w.word(static_cast<std::uint64_t>(y));
  return w.value();
}
}  // namespace

namespace {
// Adds to `rects` the part of `r` none of them covers, in pieces.
void add_uncovered(std::vector<PixelRect>& rects, const PixelRect& r) {
  std::vector<PixelRect> pieces{r}, next;
  for (const PixelRect& c : rects) {
    next.clear();
    for (const PixelRect& q : pieces) {
      if (q.x1 <= c.x0 || q.x0 >= c.x1 || q.y1 <= c.y0 || q.y0 >= c.y1) {
        next.push_back(q);
        continue;
      }
      const std::uint32_t y0 = std::max(q.y0, c.y0), y1 = std::min(q.y1, c.y1);
      if (q.y0 < c.y0) next.push_back({q.x0, q.y0, q.x1, c.y0});
      if (q.y1 > c.y1) next.push_back({q.x0, c.y1, q.x1, q.y1});
      if (q.x0 < c.x0) next.push_back({q.x0, y0, c.x0, y1});
      if (q.x1 > c.x1) next.push_back({c.x1, y0, q.x1, y1});
    }
    pieces.swap(next);
    if (pieces.empty()) return;
  }
  for (const PixelRect& q : pieces)
    if (!q.empty()) rects.push_back(q);
}
}  // namespace

bool DamageTracker::pan(std::uint32_t width, std::uint32_t height,
                        std::span<const PixelRect> also) {
  if (last_drawings_.empty() || drawings_.empty()) return false;
  // 1. The step: each look met at one place only in the last scene votes
  // for where it is now (a stroke's pieces share their look and place).
  constexpr std::size_t kMany = static_cast<std::size_t>(-1);
  std::unordered_map<std::uint64_t, std::size_t> once;
  once.reserve(last_drawings_.size());
  for (std::size_t i = 0; i < last_drawings_.size(); ++i) {
    const detail::PanLook& l = last_drawings_[i].look;
    if (!l.movable || l.cut) continue;
    auto [it, fresh] = once.try_emplace(l.rel, i);
    if (!fresh && it->second != kMany) {
      const detail::PanLook& o = last_drawings_[it->second].look;
      if (o.ax != l.ax || o.ay != l.ay) it->second = kMany;
    }
  }
  // Per step, its votes and the clips its voters are drawn under, together.
  struct Vote {
    Shift step;
    std::size_t n = 0;
    std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  };
  std::vector<Vote> votes;
  for (const Drawn& d : drawings_) {
    if (!d.look.movable || d.look.cut) continue;
    const auto it = once.find(d.look.rel);
    if (it == once.end() || it->second == kMany) continue;
    const detail::PanLook& o = last_drawings_[it->second].look;
    const std::int64_t dx = d.look.ax - o.ax, dy = d.look.ay - o.ay;
    if (std::abs(dx) >= width || std::abs(dy) >= height) continue;
    const Shift s{static_cast<std::int32_t>(dx), static_cast<std::int32_t>(dy)};
    const auto& c = d.look.clip;
    auto v = std::find_if(votes.begin(), votes.end(), [&](const Vote& p) { return p.step == s; });
    if (v != votes.end()) {
      ++v->n;
      v->x0 = std::min(v->x0, c.x0);
      v->y0 = std::min(v->y0, c.y0);
      v->x1 = std::max(v->x1, c.x1);
      v->y1 = std::max(v->y1, c.y1);
    } else if (votes.size() < 64) {
      votes.push_back({s, 1, c.x0, c.y0, c.x1, c.y1});
    }
  }
  std::size_t still = 0;
  const Vote* best = nullptr;
  for (const Vote& v : votes) {
    if (v.step == Shift{}) {
      still = v.n;
    } else if (!best || v.n > best->n) {
      best = &v;
    }
  }
  if (!best || best->n < 4 || best->n <= still) return false;
  const Shift step = best->step;
  // What moves: the pixels of the voters' clips; the rest stays where it is.
  const auto clamp = [](std::int64_t v, std::uint32_t least, std::uint32_t most) {
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(v, least, most));
  };
  const PixelRect area{clamp(best->x0, 0, width), clamp(best->y0, 0, height),
                       clamp(best->x1, 0, width), clamp(best->y1, 0, height)};
  if (area.empty()) return false;

  // 2. The tiles of the last image, and this scene's drawings taken back by
  // the step into the same tiles, each drawing by how it would look there.
  const std::uint32_t tw = (width + kTile - 1) / kTile, th = (height + kTile - 1) / kTile;
  const std::size_t count = static_cast<std::size_t>(tw) * th;
  // Backgrounds: fills of one colour over an upright rectangle found in both
  // scenes at the same place.
  std::unordered_set<std::uint64_t> flat_old, flat_new;
  for (const Drawn& d : last_drawings_)
    if (d.look.flat) flat_old.insert(d.hash);
  for (const Drawn& d : drawings_)
    if (d.look.flat) flat_new.insert(d.hash);
  // A cut drawing moves only when its clip holds the whole area; strokes
  // drawn in one pass with one that does not are one shape with it.
  const auto holds_area = [&](const detail::PanLook& l) {
    return !l.cut || (l.clip.x0 <= std::int64_t{area.x0} && l.clip.y0 <= std::int64_t{area.y0} &&
                      l.clip.x1 >= std::int64_t{area.x1} && l.clip.y1 >= std::int64_t{area.y1});
  };
  // (The batches of such strokes, for the list being folded.)
  const auto stuck_in = [&](const std::vector<Drawn>& list) {
    cut_batches_.clear();
    for (const Drawn& d : list)
      if (d.batch != 0 && d.look.movable && !holds_area(d.look)) cut_batches_.push_back(d.batch);
    std::sort(cut_batches_.begin(), cut_batches_.end());
  };
  const auto moving = [&](const Drawn& d) {
    return d.look.movable && holds_area(d.look) &&
           (d.batch == 0 || !std::binary_search(cut_batches_.begin(), cut_batches_.end(), d.batch));
  };
  // What lies across the area's edge at the same place in both scenes (as
  // a line's shadow over a canvas's edge): the tiles are compared without
  // it, and the pixels it covers inside the area, and those the move takes
  // them to, are redrawn.
  const auto across = [&](const Drawn& d) {
    const bool meets = d.x0 < std::int64_t{area.x1} && d.x1 > std::int64_t{area.x0} &&
                       d.y0 < std::int64_t{area.y1} && d.y1 > std::int64_t{area.y0};
    const bool inside = d.x0 >= std::int64_t{area.x0} && d.y0 >= std::int64_t{area.y0} &&
                        d.x1 <= std::int64_t{area.x1} && d.y1 <= std::int64_t{area.y1};
    return d.batch == 0 && !d.look.flat && meets && !inside;
  };
  std::unordered_set<std::uint64_t> across_old, stays;
  for (const Drawn& d : last_drawings_)
    if (across(d)) across_old.insert(d.hash);
  for (const Drawn& d : drawings_)
    if (across(d) && across_old.contains(d.hash)) stays.insert(d.hash);
  const auto staying = [&](const Drawn& d) { return across(d) && stays.contains(d.hash); };
  auto fold = [&](const std::vector<Drawn>& list, const std::unordered_set<std::uint64_t>& other,
                  std::int64_t sx, std::int64_t sy, std::vector<std::uint64_t>& tiles) {
    tiles.assign(count, 0);
    pan_batch_.assign(count, 0);
    stuck_in(list);
    for (const Drawn& d : list) {
      if (!stays.empty() && staying(d)) continue;
      // Only what it draws inside the area counts: the rest does not move.
      const std::int64_t x0 = std::max<std::int64_t>(std::max<std::int64_t>(d.x0, area.x0) - sx, 0);
      const std::int64_t y0 = std::max<std::int64_t>(std::max<std::int64_t>(d.y0, area.y0) - sy, 0);
      const std::int64_t x1 =
          std::min<std::int64_t>(std::min<std::int64_t>(d.x1, area.x1) - sx, width);
      const std::int64_t y1 =
          std::min<std::int64_t>(std::min<std::int64_t>(d.y1, area.y1) - sy, height);
      if (x0 >= x1 || y0 >= y1) continue;
      const bool still_flat = d.look.flat && other.contains(d.hash);
      const std::uint64_t here = mixed3(d.hash, sx, sy);
      const std::uint64_t moved =
          moving(d) ? mixed3(d.look.rel, d.look.ax - sx, d.look.ay - sy) : here;
      const auto& in = d.look.inner;
      for (auto ty = static_cast<std::uint32_t>(y0) / kTile;
           ty <= static_cast<std::uint32_t>(y1 - 1) / kTile; ++ty) {
        for (auto tx = static_cast<std::uint32_t>(x0) / kTile;
             tx <= static_cast<std::uint32_t>(x1 - 1) / kTile; ++tx) {
          std::uint64_t v = moved;
          if (still_flat) {
            // The tile's pixels inside the area where this scene has them.
            const std::int64_t px0 = std::max<std::int64_t>(std::int64_t{tx} * kTile + sx, area.x0);
            const std::int64_t py0 = std::max<std::int64_t>(std::int64_t{ty} * kTile + sy, area.y0);
            const std::int64_t px1 = std::min<std::int64_t>(
                std::min<std::int64_t>((tx + 1) * kTile, width) + sx, area.x1);
            const std::int64_t py1 = std::min<std::int64_t>(
                std::min<std::int64_t>((ty + 1) * kTile, height) + sy, area.y1);
            v = px0 >= in.x0 && py0 >= in.y0 && px1 <= in.x1 && py1 <= in.y1 ? d.look.flat_hash
                                                                             : here;
          }
          const std::size_t t = static_cast<std::size_t>(ty) * tw + tx;
          fold_tile(tiles[t], pan_batch_[t], v, d.batch);
        }
      }
    }
  };
  fold(last_drawings_, flat_new, 0, 0, pan_old_);
  fold(drawings_, flat_old, step.dx, step.dy, pan_new_);
  // Outside the area, the tiles as they are, each folding only the drawings
  // that reach its pixels outside the area: those pixels stay.
  auto fold_still = [&](const std::vector<Drawn>& list, std::vector<std::uint64_t>& tiles) {
    tiles.assign(count, 0);
    pan_batch_.assign(count, 0);
    for (const Drawn& d : list) {
      if (d.x0 >= std::int64_t{area.x0} && d.y0 >= std::int64_t{area.y0} &&
          d.x1 <= std::int64_t{area.x1} && d.y1 <= std::int64_t{area.y1})
        continue;
      for (std::uint32_t ty = d.tiles.y0; ty < d.tiles.y1; ++ty) {
        for (std::uint32_t tx = d.tiles.x0; tx < d.tiles.x1; ++tx) {
          const std::int64_t x0 = std::max<std::int64_t>(d.x0, std::int64_t{tx} * kTile);
          const std::int64_t y0 = std::max<std::int64_t>(d.y0, std::int64_t{ty} * kTile);
          const std::int64_t x1 = std::min<std::int64_t>(d.x1, std::int64_t{tx + 1} * kTile);
          const std::int64_t y1 = std::min<std::int64_t>(d.y1, std::int64_t{ty + 1} * kTile);
          if (x0 >= std::int64_t{area.x0} && y0 >= std::int64_t{area.y0} &&
              x1 <= std::int64_t{area.x1} && y1 <= std::int64_t{area.y1})
            continue;
          const std::size_t t = static_cast<std::size_t>(ty) * tw + tx;
          fold_tile(tiles[t], pan_batch_[t], d.hash, d.batch);
        }
      }
    }
  };
  fold_still(last_drawings_, still_old_);
  fold_still(drawings_, still_new_);
  // What was drawn over the last image since is not brought along, nor kept.
  for (const PixelRect& r : also) {
    const std::uint32_t x1 = std::min(r.x1, width), y1 = std::min(r.y1, height);
    if (r.x0 >= x1 || r.y0 >= y1) continue;
    for (std::uint32_t ty = r.y0 / kTile; ty <= (y1 - 1) / kTile; ++ty)
      for (std::uint32_t tx = r.x0 / kTile; tx <= (x1 - 1) / kTile; ++tx) {
        const std::size_t t = static_cast<std::size_t>(ty) * tw + tx;
        pan_new_[t] = ~pan_old_[t];
        still_new_[t] = ~still_old_[t];
      }
  }

  // 3. What the move does not bring, band by band of the moved tiles' rows
  // within the area: the rows outside them whole, and in each the columns
  // of no kept tile. A kept pixel comes from inside the area too.
  std::vector<PixelRect> rects;
  std::uint64_t kept_px = 0;
  const std::uint32_t kx_lo = clamp(std::int64_t{area.x0} + step.dx, area.x0, area.x1);
  const std::uint32_t kx_hi = clamp(std::int64_t{area.x1} + step.dx, area.x0, area.x1);
  const std::uint32_t ky_lo = clamp(std::int64_t{area.y0} + step.dy, area.y0, area.y1);
  const std::uint32_t ky_hi = clamp(std::int64_t{area.y1} + step.dy, area.y0, area.y1);
  std::size_t above_begin = 0, above_end = 0;
  auto band = [&](std::uint32_t ya, std::uint32_t yb, std::int64_t row) {
    if (ya >= yb) return;
    std::vector<PixelRect> runs;
    std::uint32_t x = area.x0;
    if (row >= 0) {
      for (std::uint32_t tx = 0; tx < tw; ++tx) {
        if (pan_old_[static_cast<std::size_t>(row) * tw + tx] !=
            pan_new_[static_cast<std::size_t>(row) * tw + tx])
          continue;
        const std::uint32_t kx0 = clamp(std::int64_t{tx} * kTile + step.dx, kx_lo, kx_hi);
        const std::uint32_t kx1 =
            clamp(std::min<std::int64_t>((tx + 1) * kTile, width) + step.dx, kx_lo, kx_hi);
        if (kx0 >= kx1) continue;
        if (kx0 > x) runs.push_back({x, ya, kx0, yb});
        kept_px += std::uint64_t{kx1 - kx0} * (yb - ya);
        x = kx1;
      }
    }
    if (x < area.x1) runs.push_back({x, ya, area.x1, yb});
    // Merge into equal runs just above.
    const std::size_t begin = rects.size();
    std::size_t a = above_begin;
    for (const PixelRect& r : runs) {
      while (a < above_end && rects[a].x0 < r.x0) ++a;
      if (a < above_end && rects[a].x0 == r.x0 && rects[a].x1 == r.x1 && rects[a].y1 == r.y0) {
        PixelRect grown = rects[a];
        grown.y1 = r.y1;
        rects[a] = PixelRect{};
        rects.push_back(grown);
      } else {
        rects.push_back(r);
      }
    }
    above_begin = begin;
    above_end = rects.size();
  };
  std::uint32_t y = area.y0;
  for (std::uint32_t ty = 0; ty < th && y < area.y1; ++ty) {
    const std::uint32_t ya = clamp(std::int64_t{ty} * kTile + step.dy, ky_lo, ky_hi);
    const std::uint32_t yb =
        clamp(std::min<std::int64_t>((ty + 1) * kTile, height) + step.dy, ky_lo, ky_hi);
    if (ya >= yb) continue;
    band(y, ya, -1);
    band(ya, yb, ty);
    y = yb;
  }
  band(y, area.y1, -1);
  // Outside the area nothing moves: what changed there, as without a move.
  for (std::uint32_t ty = 0; ty < th; ++ty) {
    const std::uint32_t ya = ty * kTile, yb = std::min((ty + 1) * kTile, height);
    const std::size_t row = static_cast<std::size_t>(ty) * tw;
    const auto changed = [&](std::uint32_t tx) {
      return still_old_[row + tx] != still_new_[row + tx];
    };
    for (std::uint32_t tx = 0; tx < tw;) {
      if (!changed(tx)) {
        ++tx;
        continue;
      }
      std::uint32_t end = tx + 1;
      while (end < tw && changed(end)) ++end;
      const std::uint32_t xa = tx * kTile, xb = std::min(end * kTile, width);
      tx = end;
      // The run less the area: above it, below it, and beside it.
      if (ya < area.y0) rects.push_back({xa, ya, xb, std::min(yb, area.y0)});
      if (yb > area.y1) rects.push_back({xa, std::max(ya, area.y1), xb, yb});
      const std::uint32_t ma = std::max(ya, area.y0), mb = std::min(yb, area.y1);
      if (ma >= mb) continue;
      if (xa < area.x0) rects.push_back({xa, ma, std::min(xb, area.x0), mb});
      if (xb > area.x1) rects.push_back({std::max(xa, area.x1), ma, xb, mb});
    }
  }
  std::erase_if(rects, [](const PixelRect& r) { return r.empty(); });
  for (const Drawn& d : drawings_) {
    if (stays.empty() || !staying(d)) continue;
    const PixelRect here{clamp(d.x0, area.x0, area.x1), clamp(d.y0, area.y0, area.y1),
                         clamp(d.x1, area.x0, area.x1), clamp(d.y1, area.y0, area.y1)};
    if (here.empty()) continue;
    add_uncovered(rects, here);
    add_uncovered(rects, {clamp(std::int64_t{here.x0} + step.dx, area.x0, area.x1),
                          clamp(std::int64_t{here.y0} + step.dy, area.y0, area.y1),
                          clamp(std::int64_t{here.x1} + step.dx, area.x0, area.x1),
                          clamp(std::int64_t{here.y1} + step.dy, area.y0, area.y1)});
  }
  // Too little kept is no pan worth the move, nor one that redraws as much
  // as the tiles that changed.
  if (kept_px * 4 < std::uint64_t{width} * height) return false;
  std::erase_if(rects, [](const PixelRect& r) { return r.empty(); });
  std::uint64_t redrawn_px = 0, changed_px = 0;
  for (const PixelRect& r : rects) redrawn_px += std::uint64_t{r.x1 - r.x0} * (r.y1 - r.y0);
  for (std::uint32_t ty = 0; ty < th; ++ty)
    for (std::uint32_t tx = 0; tx < tw; ++tx)
      if (damaged_[static_cast<std::size_t>(ty) * tw + tx] != 0)
        changed_px += std::uint64_t{std::min((tx + 1) * kTile, width) - tx * kTile} *
                      (std::min((ty + 1) * kTile, height) - ty * kTile);
  if (redrawn_px >= changed_px) return false;
  std::sort(rects.begin(), rects.end(), [](const PixelRect& a, const PixelRect& b) {
    return a.y0 != b.y0 ? a.y0 < b.y0 : a.x0 < b.x0;
  });
  damage_.rects = std::move(rects);
  damage_.moved = step;
  if (!(area == PixelRect{0, 0, width, height})) damage_.moved->within = area;
  damage_.first_row = 0;
  damage_.end_row = height;
  // 4. The tiles of this scene the redraw touches, for what it may pass over.
  std::fill(damaged_.begin(), damaged_.end(), std::uint8_t{0});
  for (const PixelRect& r : damage_.rects)
    for (std::uint32_t ty = r.y0 / kTile; ty <= (r.y1 - 1) / kTile; ++ty)
      for (std::uint32_t tx = r.x0 / kTile; tx <= (r.x1 - 1) / kTile; ++tx)
        damaged_[static_cast<std::size_t>(ty) * tw + tx] = 1;
  return true;
}

}  // namespace mirvane::scene
