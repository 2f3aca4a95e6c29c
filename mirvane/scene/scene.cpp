/*
 * Records drawing calls as compact parallel streams: path tags with their coordinates, draw tags
 * with their data words, transforms, styles, and side tables for stops, images and glyphs. A fill
 * or stroke writes its transform and style if they changed, then its path, then its brush, and
 * that order is what ties a draw to its path. Patches remember which draw data refers to a side
 * table. Appending one scene to another copies the streams and shifts the stored indices, then
 * undoes it all if the reader finds a fault.
 */
#include "mirvane/scene/scene.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>

#include "mirvane/scene/reader_p.hpp"

namespace mirvane::scene {

namespace {

// Relaxed order is enough for the counter: ids need to differ, and no other data is published
// through it.
std::atomic<std::uint64_t> next_blob{1};

// Control-point distance of a cubic quarter circle.
constexpr double KAPPA = 0.5522847498307936;

// The first test also sends NaN to 0, which lround could not handle. 0.5 gives 127.5 and rounds to
// 128.
std::uint32_t channel8(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 1.0f) return 255;
  return static_cast<std::uint32_t>(std::lround(v * 255.0f));
}

// Fixed point with 8 fraction bits: a limit of 4 becomes 1024. The cap at 65535 keeps it in the
// low 16 bits, out of the way of fields above them.
std::uint32_t fixed_miter(double m) {
  if (!(m > 0.0)) return 0;
  return static_cast<std::uint32_t>(std::min(m * 256.0, 65535.0));
}

StyleWords fill_style(Fill rule) {
  return {rule == Fill::EvenOdd ? style_flag::EVEN_ODD : 0u, 0.0f};
}

// Join and caps go in by their enumerator values, so renumbering those enums changes the encoding.
StyleWords stroke_style(const Stroke& s) {
  std::uint32_t w = style_flag::STROKE;
  w |= static_cast<std::uint32_t>(s.join) << style_flag::JOIN_SHIFT;
  w |= static_cast<std::uint32_t>(s.start_cap) << style_flag::START_CAP_SHIFT;
  w |= static_cast<std::uint32_t>(s.end_cap) << style_flag::END_CAP_SHIFT;
  w |= fixed_miter(s.miter_limit);
  return {w, static_cast<float>(s.width)};
}

}  // namespace

Blob::Blob(std::vector<std::uint8_t> data)
    : id_(next_blob.fetch_add(1, std::memory_order_relaxed)), data_(std::move(data)) {}

// The caller picks the id and the counter does not move. Caches such as the replay's image
// surfaces look data up by id, so different bytes under one id would be taken for the same.
std::shared_ptr<const Blob> Blob::from_raw_parts(std::vector<std::uint8_t> data, std::uint64_t id) {
  return std::shared_ptr<const Blob>(new Blob(std::move(data), id));
}

BlobRef make_blob(std::vector<std::uint8_t> data) {
  return std::make_shared<const Blob>(std::move(data));
}

std::uint32_t f32_bits(float f) { return std::bit_cast<std::uint32_t>(f); }
float bits_f32(std::uint32_t w) { return std::bit_cast<float>(w); }

// Red lands in the lowest byte and alpha in the highest. Colour (1, 0.5, 0) at alpha 0.5 gives
// channels 128, 64, 0 and 128, so the word is 0x80004080.
std::uint32_t pack_premul(const Color& c) {
  const float a = std::clamp(c.a, 0.0f, 1.0f);
  return channel8(c.r * a) | channel8(c.g * a) << 8 | channel8(c.b * a) << 16 | channel8(a) << 24;
}

Transform32 Transform32::from(const Affine& t) {
  return {{static_cast<float>(t.a), static_cast<float>(t.b), static_cast<float>(t.c),
           static_cast<float>(t.d), static_cast<float>(t.e), static_cast<float>(t.f)}};
}

Affine Transform32::to_affine() const { return {m[0], m[1], m[2], m[3], m[4], m[5]}; }

// ---- Scene ---------------------------------------------------------------------

void Scene::reset() {
  // The methods that change the encoding drop this flag, since it says the streams were read
  // through without a fault. `append` relies on it to skip that reading, so a new mutating method
  // must drop it too.
  read_whole_ = false;
  enc_.path_tags.clear();
  enc_.path_data.clear();
  enc_.draw_tags.clear();
  enc_.draw_data.clear();
  enc_.transforms.clear();
  enc_.styles.clear();
  enc_.resources.patches.clear();
  enc_.resources.color_stops.clear();
  enc_.resources.glyphs.clear();
  enc_.resources.glyph_runs.clear();
  enc_.resources.normalized_coords.clear();
  enc_.n_paths = enc_.n_path_segments = enc_.n_clips = enc_.n_open_clips = enc_.flags = 0;
  // With the streams empty the identity and the default style apply again; a remembered value
  // would make the next equal one skip its marker.
  last_transform_.reset();
  last_style_.reset();
}

void Scene::encode_transform(const Affine& t) {
  // Compared after narrowing to float, so transforms that differ only beyond float precision share
  // one marker.
  const Transform32 t32 = Transform32::from(t);
  // Before the first marker the identity applies.
  if (last_transform_ ? *last_transform_ == t32 : t32 == Transform32{}) return;
  enc_.path_tags.push_back(path_tag::TRANSFORM);
  enc_.transforms.push_back(t32);
  last_transform_ = t32;
}

void Scene::encode_style(StyleWords s) {
  // As for transforms, a marker is written only on a change, and each STYLE tag stands for one
  // entry in `styles`.
  if (last_style_ ? *last_style_ == s : s == StyleWords{}) return;
  enc_.path_tags.push_back(path_tag::STYLE);
  enc_.styles.push_back(s);
  last_style_ = s;
}

// Writes the shape as tags and float coordinates and returns whether it has a segment. The PATH
// marker is written even when it has none, so the caller must either keep the empty path, as
// layers do for a clip, or call `discard_path`.
bool Scene::encode_shape(const Shape& shape) {
  auto& tags = enc_.path_tags;
  auto& data = enc_.path_data;
  std::uint32_t segments = 0;
  auto pt = [&](double x, double y) {
    data.push_back(f32_bits(static_cast<float>(x)));
    data.push_back(f32_bits(static_cast<float>(y)));
  };
  auto move_to = [&](double x, double y) {
    tags.push_back(path_tag::MOVE_TO);
    pt(x, y);
  };
  auto line_to = [&](double x, double y) {
    tags.push_back(path_tag::LINE_TO);
    pt(x, y);
    ++segments;
  };
  auto cubic_to = [&](double x1, double y1, double x2, double y2, double x3, double y3) {
    tags.push_back(path_tag::CUBIC_TO);
    pt(x1, y1);
    pt(x2, y2);
    pt(x3, y3);
    ++segments;
  };
  // A close counts as a segment, so a move-to followed by a close is not treated as empty.
  auto close_path = [&] {
    tags.push_back(path_tag::CLOSE);
    ++segments;
  };

  if (const auto* r = std::get_if<Rect>(&shape)) {
    move_to(r->x0, r->y0);
    line_to(r->x1, r->y0);
    line_to(r->x1, r->y1);
    line_to(r->x0, r->y1);
    close_path();
  } else if (const auto* rr = std::get_if<RoundedRect>(&shape)) {
    // The corners are sorted first, as the radius offsets below assume x0 <= x1 and y0 <= y1.
    const double x0 = std::min(rr->rect.x0, rr->rect.x1), x1 = std::max(rr->rect.x0, rr->rect.x1);
    const double y0 = std::min(rr->rect.y0, rr->rect.y1), y1 = std::max(rr->rect.y0, rr->rect.y1);
    const double lim = std::min(x1 - x0, y1 - y0) / 2.0;
    std::array<double, 4> ra{};
    // Clamp would let a NaN radius through, so it is made 0 first. On a 100 × 40 rectangle the
    // limit is 20.
    for (std::size_t i = 0; i < 4; ++i)
      ra[i] = std::clamp(std::isnan(rr->radii[i]) ? 0.0 : rr->radii[i], 0.0, lim);
    // The control points are measured from the corner, not from the arc's ends: radius 10 puts
    // them about 4.48 from the corner, which is 5.52 from each end.
    const double k = 1.0 - KAPPA;
    move_to(x0 + ra[0], y0);
    // Radii run from the (x0, y0) corner to (x1, y0), (x1, y1) and (x0, y1). With a zero radius
    // the line reaches the corner itself and no cubic follows.
    line_to(x1 - ra[1], y0);
    if (ra[1] > 0) cubic_to(x1 - ra[1] * k, y0, x1, y0 + ra[1] * k, x1, y0 + ra[1]);
    line_to(x1, y1 - ra[2]);
    if (ra[2] > 0) cubic_to(x1, y1 - ra[2] * k, x1 - ra[2] * k, y1, x1 - ra[2], y1);
    line_to(x0 + ra[3], y1);
    if (ra[3] > 0) cubic_to(x0 + ra[3] * k, y1, x0, y1 - ra[3] * k, x0, y1 - ra[3]);
    line_to(x0, y0 + ra[0]);
    if (ra[0] > 0) cubic_to(x0, y0 + ra[0] * k, x0 + ra[0] * k, y0, x0 + ra[0], y0);
    close_path();
  } else if (const auto* e = std::get_if<Ellipse>(&shape)) {
    const double cx = e->center.x, cy = e->center.y, rx = e->rx, ry = e->ry;
    const double kx = rx * KAPPA, ky = ry * KAPPA;
    // Four quarter arcs start at the +x end and go through +y first, ending where they began.
    move_to(cx + rx, cy);
    cubic_to(cx + rx, cy + ky, cx + kx, cy + ry, cx, cy + ry);
    cubic_to(cx - kx, cy + ry, cx - rx, cy + ky, cx - rx, cy);
    cubic_to(cx - rx, cy - ky, cx - kx, cy - ry, cx, cy - ry);
    cubic_to(cx + kx, cy - ry, cx + rx, cy - ky, cx + rx, cy);
    close_path();
  } else if (const auto* l = std::get_if<Line>(&shape)) {
    move_to(l->p0.x, l->p0.y);
    line_to(l->p1.x, l->p1.y);
  } else if (const auto* p = std::get_if<BezPath>(&shape)) {
    const auto& pts = p->points();
    // `i` walks the points as the verbs use them up: one for a move or line, two for a quad, three
    // for a cubic, none for a close.
    std::size_t i = 0;
    bool open = false;
    for (PathVerb v : p->verbs()) {
      switch (v) {
        case PathVerb::MoveTo:
          move_to(pts[i].x, pts[i].y);
          i += 1;
          open = true;
          break;
        case PathVerb::LineTo:
          // A drawing verb with no open subpath, at the start or after a close, gets a move-to at
          // its own first point. For a line this makes a zero-length segment.
          if (!open) move_to(pts[i].x, pts[i].y);
          line_to(pts[i].x, pts[i].y);
          i += 1;
          open = true;
          break;
        case PathVerb::QuadTo:
          if (!open) move_to(pts[i].x, pts[i].y);
          tags.push_back(path_tag::QUAD_TO);
          pt(pts[i].x, pts[i].y);
          pt(pts[i + 1].x, pts[i + 1].y);
          ++segments;
          i += 2;
          open = true;
          break;
        case PathVerb::CubicTo:
          if (!open) move_to(pts[i].x, pts[i].y);
          cubic_to(pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y, pts[i + 2].x, pts[i + 2].y);
          i += 3;
          open = true;
          break;
        case PathVerb::Close:
          // A close with nothing open is dropped, so repeated closes add no segments.
          if (open) close_path();
          open = false;
          break;
      }
    }
  }
  tags.push_back(path_tag::PATH);
  enc_.n_paths += 1;
  enc_.n_path_segments += segments;
  return segments > 0;
}

void Scene::encode_brush(const Brush& brush, const std::optional<Affine>& brush_transform,
                         std::uint32_t extra_tag_bits) {
  auto& dd = enc_.draw_data;
  auto brush_xf = [&] {
    // A missing transform is written as the identity, so the record has the same length either
    // way.
    const Transform32 t = Transform32::from(brush_transform.value_or(Affine{}));
    for (float v : t.m) dd.push_back(f32_bits(v));
  };
  auto f = [&](double v) { dd.push_back(f32_bits(static_cast<float>(v))); };

  if (const auto* c = std::get_if<Color>(&brush)) {
    enc_.draw_tags.push_back(draw_tag::COLOR | extra_tag_bits);
    dd.push_back(pack_premul(*c));
    return;
  }
  if (const auto* g = std::get_if<Gradient>(&brush)) {
    // A ramp needs two stops; fewer degrade to a solid colour.
    if (g->stops.size() < 2) {
      const Color c = g->stops.empty() ? Color{0, 0, 0, 0} : g->stops.front().color;
      encode_brush(c, std::nullopt, extra_tag_bits);
      return;
    }
    auto& res = enc_.resources;
    PatchRamp ramp;
    // Taken before any word is pushed, so the patch points at the first word of this gradient's
    // record, the extend mode.
    ramp.draw_data_offset = static_cast<std::uint32_t>(dd.size());
    // The stops form a half-open range: three stops added after eight are 8 to 11.
    ramp.stops_begin = static_cast<std::uint32_t>(res.color_stops.size());
    res.color_stops.insert(res.color_stops.end(), g->stops.begin(), g->stops.end());
    ramp.stops_end = static_cast<std::uint32_t>(res.color_stops.size());
    ramp.extend = g->extend;
    res.patches.emplace_back(ramp);
    if (const auto* l = std::get_if<LinearGradient>(&g->kind)) {
      // Words per record, with the extend word and the six of the transform: 11 for linear and
      // sweep, 13 for radial.
      enc_.draw_tags.push_back(draw_tag::LINEAR | extra_tag_bits);
      dd.push_back(static_cast<std::uint32_t>(g->extend));
      f(l->start.x), f(l->start.y), f(l->end.x), f(l->end.y);
    } else if (const auto* r = std::get_if<RadialGradient>(&g->kind)) {
      enc_.draw_tags.push_back(draw_tag::RADIAL | extra_tag_bits);
      dd.push_back(static_cast<std::uint32_t>(g->extend));
      f(r->start_center.x), f(r->start_center.y), f(r->start_radius);
      f(r->end_center.x), f(r->end_center.y), f(r->end_radius);
    } else if (const auto* s = std::get_if<SweepGradient>(&g->kind)) {
      enc_.draw_tags.push_back(draw_tag::SWEEP | extra_tag_bits);
      dd.push_back(static_cast<std::uint32_t>(g->extend));
      f(s->center.x), f(s->center.y), f(s->start_angle), f(s->end_angle);
    }
    brush_xf();
    return;
  }
  const auto& img = std::get<ImageBrush>(brush);
  // The offset is that of the slot word pushed just below, so nothing may be pushed to the draw
  // data in between.
  enc_.resources.patches.emplace_back(PatchImage{static_cast<std::uint32_t>(dd.size()), img.image});
  enc_.draw_tags.push_back(draw_tag::IMAGE | extra_tag_bits);
  dd.push_back(0);  // atlas slot, filled by the renderer's own bookkeeping
  // One byte each for the x and y extend modes, with the quality above them.
  dd.push_back(static_cast<std::uint32_t>(img.x_extend) |
               static_cast<std::uint32_t>(img.y_extend) << 8 |
               static_cast<std::uint32_t>(img.quality) << 16);
  dd.push_back(f32_bits(img.alpha));
  brush_xf();
}

// Follows the brush record of a draw tagged DASHED. The count comes first so that a reader knows
// the length: pattern {4, 2} with offset 1 gives the words 2, 1.0, 4.0, 2.0.
void Scene::encode_dashes(const Stroke& s) {
  auto& dd = enc_.draw_data;
  dd.push_back(static_cast<std::uint32_t>(s.dash_pattern.size()));
  dd.push_back(f32_bits(static_cast<float>(s.dash_offset)));
  for (double d : s.dash_pattern) dd.push_back(f32_bits(static_cast<float>(d)));
}

// Takes back a path without segments: its PATH marker and a lone move-to.
// The transform and style markers before it stay; they are harmless.
void Scene::discard_path() {
  // Must run straight after `encode_shape`, while the PATH marker is still the last tag.
  enc_.path_tags.pop_back();
  enc_.n_paths -= 1;
  while (!enc_.path_tags.empty() && enc_.path_tags.back() == path_tag::MOVE_TO) {
    enc_.path_tags.pop_back();
    // Each move-to owns two coordinate words, which must go with its tag or later paths would read
    // shifted points.
    enc_.path_data.resize(enc_.path_data.size() - 2);
  }
}

void Scene::push_layer(BlendMode blend, float alpha, const Affine& transform, const Shape& clip,
                       Fill clip_rule) {
  read_whole_ = false;
  encode_transform(transform);
  encode_style(fill_style(clip_rule));
  // The result is ignored on purpose: an empty clip keeps its path, so the layer still has one to
  // go with its tag.
  encode_shape(clip);
  enc_.draw_tags.push_back(draw_tag::BEGIN_CLIP);
  enc_.draw_data.push_back(static_cast<std::uint32_t>(blend.mix) |
                           static_cast<std::uint32_t>(blend.compose) << 8);
  enc_.draw_data.push_back(f32_bits(alpha));
  // The flags word, zero for a plain layer; `push_luminance_mask_layer` puts its flag in the same
  // place.
  enc_.draw_data.push_back(0);
  // Counts begins and ends alike, so a closed layer adds two, while `n_open_clips` is the current
  // depth.
  enc_.n_clips += 1;
  enc_.n_open_clips += 1;
}

void Scene::push_luminance_mask_layer(float alpha, const Affine& transform, const Shape& clip) {
  read_whole_ = false;
  encode_transform(transform);
  encode_style(fill_style(Fill::NonZero));
  encode_shape(clip);
  enc_.draw_tags.push_back(draw_tag::BEGIN_CLIP);
  enc_.draw_data.push_back(static_cast<std::uint32_t>(Mix::Normal) |
                           static_cast<std::uint32_t>(Compose::SrcOver) << 8);
  enc_.draw_data.push_back(f32_bits(alpha));
  enc_.draw_data.push_back(clip_flag::LUMINANCE_MASK);
  enc_.n_clips += 1;
  enc_.n_open_clips += 1;
}

void Scene::pop_layer() {
  read_whole_ = false;
  // An unmatched pop is dropped rather than closing a layer the caller
  // did not open.
  if (enc_.n_open_clips == 0) return;
  enc_.draw_tags.push_back(draw_tag::END_CLIP);
  enc_.n_clips += 1;
  enc_.n_open_clips -= 1;
}

void Scene::fill(Fill rule, const Affine& transform, const Brush& brush,
                 const std::optional<Affine>& brush_transform, const Shape& shape) {
  read_whole_ = false;
  encode_transform(transform);
  encode_style(fill_style(rule));
  if (!encode_shape(shape)) {
    // Without this the empty path would stay in the stream with no draw to match it.
    discard_path();
    return;
  }
  encode_brush(brush, brush_transform, 0);
}

void Scene::stroke(const Stroke& style, const Affine& transform, const Brush& brush,
                   const std::optional<Affine>& brush_transform, const Shape& shape) {
  read_whole_ = false;
  // Rejects zero, negative, NaN and infinite widths before anything is encoded.
  if (!(style.width > 0.0) || !std::isfinite(style.width)) return;
  encode_transform(transform);
  encode_style(stroke_style(style));
  if (!encode_shape(shape)) {
    discard_path();
    return;
  }
  const bool dashed = !style.dash_pattern.empty();
  encode_brush(brush, brush_transform, dashed ? draw_tag::DASHED : 0u);
  // Must come after the brush, whose record the dash words extend.
  if (dashed) encode_dashes(style);
}

void Scene::draw_blurred_rounded_rect(const Affine& transform, const Rect& rect, const Color& color,
                                      double radius, double std_dev) {
  read_whole_ = false;
  // A rectangle with swapped corners has negative sides; the absolute values and the midpoint
  // describe it the same way.
  const double w = std::abs(rect.width()), h = std::abs(rect.height());
  const double cx = (rect.x0 + rect.x1) / 2.0, cy = (rect.y0 + rect.y1) / 2.0;
  // The geometry is the rectangle grown by the blur's reach, centred on the
  // origin; the transform carries the centre.
  const double s = std::isfinite(std_dev) ? std::max(std_dev, 0.0) : 0.0;
  // A 100 × 40 rectangle with deviation 4 grows by 10 a side, to -60..60 by -30..30. The words
  // below still hold the ungrown 100 and 40.
  const double m = 2.5 * s;
  encode_transform(transform * Affine::translate(cx, cy));
  encode_style(fill_style(Fill::NonZero));
  encode_shape(Rect{-w / 2 - m, -h / 2 - m, w / 2 + m, h / 2 + m});
  enc_.draw_tags.push_back(draw_tag::BLUR_RRECT);
  enc_.draw_data.push_back(pack_premul(color));
  enc_.draw_data.push_back(f32_bits(static_cast<float>(w)));
  enc_.draw_data.push_back(f32_bits(static_cast<float>(h)));
  enc_.draw_data.push_back(f32_bits(static_cast<float>(std::max(radius, 0.0))));
  enc_.draw_data.push_back(f32_bits(static_cast<float>(s)));
}

void Scene::draw_image(const ImageBrush& image, const Affine& transform) {
  if (image.image.width == 0 || image.image.height == 0 || !image.image.data) return;
  // The rectangle is in image pixels, so `transform` alone decides the size and place on the
  // canvas.
  fill(Fill::NonZero, transform, image, std::nullopt,
       Rect{0, 0, static_cast<double>(image.image.width), static_cast<double>(image.image.height)});
}

GlyphRunBuilder Scene::draw_glyphs(const FontData& font) { return GlyphRunBuilder(*this, font); }

void Scene::append(const Scene& other, const std::optional<Affine>& transform) {
  const Encoding& o = other.enc_;
  if (o.draw_tags.empty()) return;
  read_whole_ = false;
  const Affine t = transform.value_or(Affine{});
  auto& res = enc_.resources;

  // Where this scene's streams end: an encoding the reader refuses is taken
  // back to here, so that what is appended is whole or nothing.
  const std::array<std::size_t, 11> before{
      enc_.path_tags.size(), enc_.path_data.size(),       enc_.draw_tags.size(),
      enc_.draw_data.size(), enc_.transforms.size(),      enc_.styles.size(),
      res.patches.size(),    res.color_stops.size(),      res.glyphs.size(),
      res.glyph_runs.size(), res.normalized_coords.size()};

  // The appended streams start from their own identity transform and default
  // style; restate both so they do not inherit this scene's current ones.
  enc_.path_tags.push_back(path_tag::TRANSFORM);
  enc_.transforms.push_back(Transform32::from(t));
  enc_.path_tags.push_back(path_tag::STYLE);
  enc_.styles.push_back(StyleWords{});

  const auto base_dd = static_cast<std::uint32_t>(enc_.draw_data.size());
  const auto base_stops = static_cast<std::uint32_t>(res.color_stops.size());
  const auto base_glyphs = static_cast<std::uint32_t>(res.glyphs.size());
  const auto base_runs = static_cast<std::uint32_t>(res.glyph_runs.size());
  const auto base_coords = static_cast<std::uint32_t>(res.normalized_coords.size());
  // Taken after the two markers above, since glyph runs store positions in these streams: with 20
  // path tags before, the base is 22 and a run's position 5 becomes 27.
  const std::array<std::uint64_t, 6> base_streams{enc_.path_tags.size(),  enc_.path_data.size(),
                                                  enc_.draw_tags.size(),  enc_.draw_data.size(),
                                                  enc_.transforms.size(), enc_.styles.size()};

  enc_.path_tags.insert(enc_.path_tags.end(), o.path_tags.begin(), o.path_tags.end());
  enc_.path_data.insert(enc_.path_data.end(), o.path_data.begin(), o.path_data.end());
  enc_.draw_tags.insert(enc_.draw_tags.end(), o.draw_tags.begin(), o.draw_tags.end());
  enc_.draw_data.insert(enc_.draw_data.end(), o.draw_data.begin(), o.draw_data.end());
  // `t` goes on the left, so it applies after the appended scene's own transform.
  for (const auto& x : o.transforms)
    enc_.transforms.push_back(Transform32::from(t * x.to_affine()));
  enc_.styles.insert(enc_.styles.end(), o.styles.begin(), o.styles.end());

  // Patches hold positions in the draw data and side tables, so each kind is shifted by the old
  // length of what it points into.
  for (const Patch& p : o.resources.patches) {
    if (const auto* r = std::get_if<PatchRamp>(&p)) {
      PatchRamp q = *r;
      q.draw_data_offset += base_dd;
      q.stops_begin += base_stops;
      q.stops_end += base_stops;
      res.patches.emplace_back(q);
    } else if (const auto* g = std::get_if<PatchGlyphRun>(&p)) {
      res.patches.emplace_back(PatchGlyphRun{g->index + base_runs});
    } else {
      PatchImage q = std::get<PatchImage>(p);
      q.draw_data_offset += base_dd;
      res.patches.emplace_back(std::move(q));
    }
  }
  res.color_stops.insert(res.color_stops.end(), o.resources.color_stops.begin(),
                         o.resources.color_stops.end());
  res.glyphs.insert(res.glyphs.end(), o.resources.glyphs.begin(), o.resources.glyphs.end());
  res.normalized_coords.insert(res.normalized_coords.end(), o.resources.normalized_coords.begin(),
                               o.resources.normalized_coords.end());
  for (GlyphRun run : o.resources.glyph_runs) {
    run.transform = Transform32::from(t * run.transform.to_affine());
    run.glyphs_begin += base_glyphs;
    run.glyphs_end += base_glyphs;
    run.coords_begin += base_coords;
    run.coords_end += base_coords;
    for (std::size_t i = 0; i < 6; ++i) run.offsets.at[i] += base_streams[i];
    res.glyph_runs.push_back(std::move(run));
  }
  // Glyph-run draw data holds run indices: shift them with the runs, as the
  // reader finds them in `other`. It reads `other` whole once after its last
  // change; a scene appended again and again (a cached part of a frame) is
  // then read only for its glyph runs, if it has any.
  const bool sound = other.read_whole_;
  detail::SceneReader reader(o, !sound);
  if (!sound || !o.resources.glyph_runs.empty()) {
    // `d->at` is a position in the other scene's draw data; adding `base_dd` finds the copied word
    // that holds the run index.
    while (const detail::DrawObject* d = reader.next())
      if (d->kind == draw_tag::GLYPH_RUN) enc_.draw_data[base_dd + d->at] += base_runs;
  }
  // The flag is set on `other`, the scene that was read, not on this one. A scene marked as
  // written outside does not get it here.
  if (!sound && !reader.fault() && !other.written_outside_) other.read_whole_ = true;
  // Everything above was added at the ends, so cutting the streams to their old lengths undoes it
  // exactly.
  if (reader.fault()) {
    enc_.path_tags.resize(before[0]);
    enc_.path_data.resize(before[1]);
    enc_.draw_tags.resize(before[2]);
    enc_.draw_data.resize(before[3]);
    enc_.transforms.resize(before[4]);
    enc_.styles.resize(before[5]);
    res.patches.resize(before[6]);
    res.color_stops.resize(before[7]);
    res.glyphs.resize(before[8]);
    res.glyph_runs.resize(before[9]);
    res.normalized_coords.resize(before[10]);
    return;
  }

  // Counts and remembered state change only past the fault check, so a refused append has none of
  // them to restore.
  enc_.n_paths += o.n_paths;
  enc_.n_path_segments += o.n_path_segments;
  enc_.n_clips += o.n_clips;
  enc_.n_open_clips += o.n_open_clips;
  enc_.flags |= o.flags;
  // The last marker now in the stream is the other's last transform under `t`, or the restated `t`
  // if it had none. Keeping anything else would make the next draw skip a marker it needs.
  last_transform_ =
      other.last_transform_
          ? std::optional<Transform32>(Transform32::from(t * other.last_transform_->to_affine()))
          : std::optional<Transform32>(Transform32::from(t));
  last_style_ = other.last_style_ ? other.last_style_ : std::optional<StyleWords>(StyleWords{});
}

// ---- glyph runs -------------------------------------------------------------------

GlyphRunBuilder& GlyphRunBuilder::font_size(float size) {
  size_ = size;
  return *this;
}
GlyphRunBuilder& GlyphRunBuilder::transform(const Affine& t) {
  transform_ = t;
  return *this;
}
GlyphRunBuilder& GlyphRunBuilder::glyph_transform(const std::optional<Affine>& t) {
  glyph_transform_ = t;
  return *this;
}
GlyphRunBuilder& GlyphRunBuilder::hint(bool h) {
  hint_ = h;
  return *this;
}
GlyphRunBuilder& GlyphRunBuilder::brush(const Color& c) {
  color_ = c;
  return *this;
}
GlyphRunBuilder& GlyphRunBuilder::brush_transform(const std::optional<Affine>& t) {
  brush_transform_ = t;
  return *this;
}
GlyphRunBuilder& GlyphRunBuilder::normalized_coords(std::span<const std::int16_t> coords) {
  // The coordinates are copied, so the caller's span need not outlive the call.
  coords_.assign(coords.begin(), coords.end());
  return *this;
}

void GlyphRunBuilder::draw(const Style& style, std::span<const Glyph> glyphs) {
  scene_.read_whole_ = false;
  // No glyphs or no font data adds nothing to the scene.
  if (glyphs.empty() || !font_.data) return;
  Encoding& enc = scene_.enc_;
  auto& res = enc.resources;
  GlyphRun run;
  run.font = font_;
  run.transform = Transform32::from(transform_);
  if (glyph_transform_) run.glyph_transform = Transform32::from(*glyph_transform_);
  if (brush_transform_) run.brush_transform = Transform32::from(*brush_transform_);
  run.font_size = size_;
  run.hint = hint_;
  // Begin and end are taken around the insert; without coordinates they are equal and the range is
  // empty.
  run.coords_begin = static_cast<std::uint32_t>(res.normalized_coords.size());
  res.normalized_coords.insert(res.normalized_coords.end(), coords_.begin(), coords_.end());
  run.coords_end = static_cast<std::uint32_t>(res.normalized_coords.size());
  run.style = style;
  run.glyphs_begin = static_cast<std::uint32_t>(res.glyphs.size());
  res.glyphs.insert(res.glyphs.end(), glyphs.begin(), glyphs.end());
  run.glyphs_end = static_cast<std::uint32_t>(res.glyphs.size());
  // Recorded before this run's own tag and words are pushed, so the draw positions point at them.
  // The order of the six must match `base_streams` in `append`.
  run.offsets.at = {enc.path_tags.size(), enc.path_data.size(),  enc.draw_tags.size(),
                    enc.draw_data.size(), enc.transforms.size(), enc.styles.size()};
  const auto index = static_cast<std::uint32_t>(res.glyph_runs.size());
  res.glyph_runs.push_back(std::move(run));
  res.patches.emplace_back(PatchGlyphRun{index});
  enc.draw_tags.push_back(draw_tag::GLYPH_RUN);
  // The index must be the first of the two words, where `append` shifts it. No path or transform
  // marker is written, as the run carries its own transform.
  enc.draw_data.push_back(index);
  enc.draw_data.push_back(pack_premul(color_));
}

}  // namespace mirvane::scene
