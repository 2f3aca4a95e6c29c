#include <algorithm>
#include <cmath>
#include <span>

#include "mirvane/scene/replay_brushes_p.hpp"

namespace mirvane::scene::detail {

namespace {

cairo_extend_t extension(Extend e) {
  switch (e) {
    case Extend::Repeat:
      return CAIRO_EXTEND_REPEAT;
    case Extend::Reflect:
      return CAIRO_EXTEND_REFLECT;
    case Extend::Pad:
      break;
  }
  return CAIRO_EXTEND_PAD;
}

// The colour of a ramp at t (extend already applied), interpolated in
// straight alpha between the neighbouring stops.
Color color_at(std::span<const ColorStop> stops, float t) {
  if (t <= stops.front().offset) return stops.front().color;
  if (t >= stops.back().offset) return stops.back().color;
  for (std::size_t i = 1; i < stops.size(); ++i) {
    if (t <= stops[i].offset) {
      const ColorStop& a = stops[i - 1];
      const ColorStop& b = stops[i];
      const float span = b.offset - a.offset;
      const float k = span > 0 ? (t - a.offset) / span : 1.0f;
      return {a.color.r + (b.color.r - a.color.r) * k, a.color.g + (b.color.g - a.color.g) * k,
              a.color.b + (b.color.b - a.color.b) * k, a.color.a + (b.color.a - a.color.a) * k};
    }
  }
  return stops.back().color;
}

float apply_extend(float t, Extend e) {
  switch (e) {
    case Extend::Pad:
      return std::clamp(t, 0.0f, 1.0f);
    case Extend::Repeat:
      return t - std::floor(t);
    case Extend::Reflect: {
      const float m = t - 2.0f * std::floor(t / 2.0f);
      return m > 1.0f ? 2.0f - m : m;
    }
  }
  return t;
}

// The brush transform of a gradient or an image: six words from `at`.
Affine brush_transform(const DrawObject& o, std::size_t at) {
  return {o.f32(at), o.f32(at + 1), o.f32(at + 2), o.f32(at + 3), o.f32(at + 4), o.f32(at + 5)};
}

// Sets `p` as the source under the brush transform `bx`; none (and `p`
// released) when `bx` cannot be drawn under.
std::optional<BrushSource> with_matrix(cairo_t* cr, cairo_pattern_t* p, const Affine& bx,
                                       float alpha = 1.0f) {
  if (!valid_matrix(bx)) {
    cairo_pattern_destroy(p);
    return std::nullopt;
  }
  const cairo_matrix_t m = to_cairo(bx.inverse());
  cairo_pattern_set_matrix(p, &m);
  cairo_set_source(cr, p);
  return BrushSource{p, alpha};
}

// cairo has no sweep gradient: it is built as a mesh of thin wedges around
// the centre, each interpolating the ramp between its two edge angles,
// reaching just past the area being drawn.
std::optional<BrushSource> sweep_source(cairo_t* cr, std::span<const ColorStop> stops, Extend ext,
                                        Point c, float t0, float t1, const Affine& bx) {
  if (!valid_matrix(bx)) return std::nullopt;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  cairo_fill_extents(cr, &x0, &y0, &x1, &y1);
  double sx0 = 0, sy0 = 0, sx1 = 0, sy1 = 0;
  cairo_stroke_extents(cr, &sx0, &sy0, &sx1, &sy1);
  x0 = std::min(x0, sx0), y0 = std::min(y0, sy0), x1 = std::max(x1, sx1), y1 = std::max(y1, sy1);
  // cairo rasterises the whole mesh, so only what can show is covered: the
  // path within the clip, and wedges of at most a few times the clip's area
  // (a far centre or a near-singular brush would ask for millions of
  // pixels).
  double cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
  cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
  x0 = std::max(x0, cx0), y0 = std::max(y0, cy0), x1 = std::min(x1, cx1), y1 = std::min(y1, cy1);
  if (!(x0 < x1) || !(y0 < y1)) return std::nullopt;
  const Affine inv = bx.inverse();
  double radius = 1.0;
  for (Point p : {Point{x0, y0}, Point{x1, y0}, Point{x0, y1}, Point{x1, y1}}) {
    const Point q = inv.apply(p);
    radius = std::max(radius, std::hypot(q.x - c.x, q.y - c.y));
  }
  constexpr double kAreaMeshMax = 16.0;  // times the clip's area
  const double max_radius =
      std::sqrt(kAreaMeshMax * (cx1 - cx0) * (cy1 - cy0) / (M_PI * std::abs(bx.determinant())));
  radius = std::min(radius * 1.1 + 2.0, std::max(max_radius, 1.0));
  const float span = t1 - t0;
  auto color_at_angle = [&](double angle) {
    float u = span != 0.0f ? static_cast<float>((angle - t0) / span) : 0.0f;
    return color_at(stops, apply_extend(u, ext));
  };
  constexpr int kWedges = 128;
  cairo_pattern_t* p = cairo_pattern_create_mesh();
  // Wedges start at the ramp's start so its seam falls on a wedge edge.
  const double base = t0;
  for (int i = 0; i < kWedges; ++i) {
    const double a0 = base + 2.0 * M_PI * i / kWedges, a1 = base + 2.0 * M_PI * (i + 1) / kWedges;
    // The pad seam: the last wedge must not blend end into start.
    const Color c0 = color_at_angle(a0 + 1e-6), c1 = color_at_angle(a1 - 1e-6);
    cairo_mesh_pattern_begin_patch(p);
    cairo_mesh_pattern_move_to(p, c.x, c.y);
    cairo_mesh_pattern_line_to(p, c.x + radius * std::cos(a0), c.y + radius * std::sin(a0));
    cairo_mesh_pattern_line_to(p, c.x + radius * std::cos(a1), c.y + radius * std::sin(a1));
    cairo_mesh_pattern_line_to(p, c.x, c.y);
    cairo_mesh_pattern_set_corner_color_rgba(p, 0, c0.r, c0.g, c0.b, c0.a);
    cairo_mesh_pattern_set_corner_color_rgba(p, 1, c0.r, c0.g, c0.b, c0.a);
    cairo_mesh_pattern_set_corner_color_rgba(p, 2, c1.r, c1.g, c1.b, c1.a);
    cairo_mesh_pattern_set_corner_color_rgba(p, 3, c1.r, c1.g, c1.b, c1.a);
    cairo_mesh_pattern_end_patch(p);
  }
  const cairo_matrix_t m = to_cairo(inv);
  cairo_pattern_set_matrix(p, &m);
  cairo_set_source(cr, p);
  return BrushSource{p, 1.0f};
}

}  // namespace

Color unpremultiply(std::uint32_t w) {
  const float a = static_cast<float>(w >> 24) / 255.0f;
  if (a <= 0.0f) return {0, 0, 0, 0};
  auto c = [&](int shift) {
    return std::min(static_cast<float>((w >> shift) & 0xFF) / 255.0f / a, 1.0f);
  };
  return {c(0), c(8), c(16), a};
}

cairo_operator_t blend_operator(BlendMode b) {
  switch (b.mix) {
    case Mix::Normal:
    case Mix::Clip:
      break;
    // cairo's separable and non-separable blend operators all composite
    // source-over; a non-normal mix with another composition keeps the mix
    // and composites source-over (the nearest cairo has).
    case Mix::Multiply:
      return CAIRO_OPERATOR_MULTIPLY;
    case Mix::Screen:
      return CAIRO_OPERATOR_SCREEN;
    case Mix::Overlay:
      return CAIRO_OPERATOR_OVERLAY;
    case Mix::Darken:
      return CAIRO_OPERATOR_DARKEN;
    case Mix::Lighten:
      return CAIRO_OPERATOR_LIGHTEN;
    case Mix::ColorDodge:
      return CAIRO_OPERATOR_COLOR_DODGE;
    case Mix::ColorBurn:
      return CAIRO_OPERATOR_COLOR_BURN;
    case Mix::HardLight:
      return CAIRO_OPERATOR_HARD_LIGHT;
    case Mix::SoftLight:
      return CAIRO_OPERATOR_SOFT_LIGHT;
    case Mix::Difference:
      return CAIRO_OPERATOR_DIFFERENCE;
    case Mix::Exclusion:
      return CAIRO_OPERATOR_EXCLUSION;
    case Mix::Hue:
      return CAIRO_OPERATOR_HSL_HUE;
    case Mix::Saturation:
      return CAIRO_OPERATOR_HSL_SATURATION;
    case Mix::Color:
      return CAIRO_OPERATOR_HSL_COLOR;
    case Mix::Luminosity:
      return CAIRO_OPERATOR_HSL_LUMINOSITY;
  }
  switch (b.compose) {
    case Compose::Clear:
      return CAIRO_OPERATOR_CLEAR;
    case Compose::Copy:
      return CAIRO_OPERATOR_SOURCE;
    case Compose::Dest:
      return CAIRO_OPERATOR_DEST;
    case Compose::SrcOver:
      return CAIRO_OPERATOR_OVER;
    case Compose::DestOver:
      return CAIRO_OPERATOR_DEST_OVER;
    case Compose::SrcIn:
      return CAIRO_OPERATOR_IN;
    case Compose::DestIn:
      return CAIRO_OPERATOR_DEST_IN;
    case Compose::SrcOut:
      return CAIRO_OPERATOR_OUT;
    case Compose::DestOut:
      return CAIRO_OPERATOR_DEST_OUT;
    case Compose::SrcAtop:
      return CAIRO_OPERATOR_ATOP;
    case Compose::DestAtop:
      return CAIRO_OPERATOR_DEST_ATOP;
    case Compose::Xor:
      return CAIRO_OPERATOR_XOR;
    // cairo's ADD saturates, which is what plus-lighter asks for.
    case Compose::Plus:
    case Compose::PlusLighter:
      return CAIRO_OPERATOR_ADD;
  }
  return CAIRO_OPERATOR_OVER;
}

std::optional<BrushSource> set_source(cairo_t* cr, const DrawObject& o, ImageSurfaces& images) {
  switch (o.kind) {
    case draw_tag::COLOR: {
      const Color c = unpremultiply(o.word(0));
      cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
      return BrushSource{};
    }
    case draw_tag::LINEAR:
    case draw_tag::RADIAL: {
      if (o.stops.empty()) return std::nullopt;
      const auto ext = static_cast<Extend>(o.word(0));
      const bool linear = o.kind == draw_tag::LINEAR;
      cairo_pattern_t* p = linear
                               ? cairo_pattern_create_linear(o.f32(1), o.f32(2), o.f32(3), o.f32(4))
                               : cairo_pattern_create_radial(o.f32(1), o.f32(2), o.f32(3), o.f32(4),
                                                             o.f32(5), o.f32(6));
      for (const ColorStop& s : o.stops)
        cairo_pattern_add_color_stop_rgba(p, s.offset, s.color.r, s.color.g, s.color.b, s.color.a);
      cairo_pattern_set_extend(p, extension(ext));
      return with_matrix(cr, p, brush_transform(o, linear ? 5 : 7));
    }
    case draw_tag::SWEEP:
      if (o.stops.empty()) return std::nullopt;
      return sweep_source(cr, o.stops, static_cast<Extend>(o.word(0)), Point{o.f32(1), o.f32(2)},
                          o.f32(3), o.f32(4), brush_transform(o, 5));
    case draw_tag::IMAGE: {
      if (!o.image->data) return std::nullopt;
      cairo_surface_t* s = images.surface(*o.image);
      if (!s) return std::nullopt;
      const std::uint32_t mode = o.word(1);
      cairo_pattern_t* p = cairo_pattern_create_for_surface(s);
      // cairo has one extend for both axes: the horizontal one wins.
      cairo_pattern_set_extend(p, extension(static_cast<Extend>(mode & 0xFF)));
      const auto q = static_cast<ImageQuality>((mode >> 16) & 0xFF);
      cairo_pattern_set_filter(p, q == ImageQuality::Low    ? CAIRO_FILTER_NEAREST
                                  : q == ImageQuality::High ? CAIRO_FILTER_BEST
                                                            : CAIRO_FILTER_BILINEAR);
      return with_matrix(cr, p, brush_transform(o, 3), o.f32(2));
    }
    default:
      return std::nullopt;
  }
}

}  // namespace mirvane::scene::detail
