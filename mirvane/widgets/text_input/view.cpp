/*
 * Holds the drawing side of the one-line field: the colour arithmetic for its sheen and shadow,
 * and the painters that run once the inner box has a size. The overlay painter measures text
 * prefixes, hands the widths to a purely geometric step that yields optional bands, and fills
 * whichever bands come back. Selection is filled before the caret, so the caret stays visible on
 * top of it.
 */
#include "mirvane/widgets/text_input/view.hpp"

#include <cmath>

#include "mirvane/widgets/text_input/measure.hpp"

namespace mirvane::widgets::text_input {

namespace {

void fill_rect(scene::Scene& scene, const Band& b, const Color& c) {
  scene.fill(scene::Fill::NonZero, scene::Affine::identity(), c, std::nullopt,
             scene::Rect{b.x0, b.y0, b.x1, b.y1});
}

}  // namespace

float sheen_strength(const Color& fill) {
  // The weights sum to 1, so a white fill gives 0.06 and a black one 0.16.
  const float luma = 0.2126f * fill.r + 0.7152f * fill.g + 0.0722f * fill.b;
  return std::min(0.18f, 0.06f + 0.1f * (1.0f - luma));
}

view::Shadow field_shadow(const TextInputPalette& p, bool focused) {
  // The sum is made in int and capped before the narrowing cast: 250 + 16 becomes 255, where eight
  // bits would wrap to 10.
  const int alpha = focused ? std::min(255, p.shadow_alpha + 16) : p.shadow_alpha;
  view::Shadow s;
  s.color = Color::rgba8(0, 0, 0, static_cast<std::uint8_t>(alpha));
  s.blur = focused ? p.shadow_blur * 1.5 : p.shadow_blur;
  s.offset = {0.0, p.shadow_dy};
  s.spread = -1.0;
  return s;
}

OverlayBands overlay_bands(PaintRect r, float scroll, float caret_w,
                           std::optional<std::pair<float, float>> selection_w, bool show_caret) {
  OverlayBands out;
  const float left = r.x + 10.0f;
  const float right = r.x + r.w - 10.0f;
  // Too narrow for the insets (or not a number): no room to draw in.
  if (!(right >= left)) return out;
  // Where the first character of the text falls once scrolled. With r.x = 0, scroll 30 and a caret
  // prefix of 50, the origin is −20 and the caret lands at 30.
  const float origin = r.x + 10.0f - scroll;
  const float centre = r.y + r.h / 2.0f;
  if (selection_w) {
    const float xs = std::clamp(origin + selection_w->first, left, right);
    const float xe = std::clamp(origin + selection_w->second, left, right);
    // A selection scrolled wholly out of sight has both ends clamped to the same edge, so it
    // leaves no band.
    if (xe > xs) out.selection = Band{xs, centre - 8.0f, xe, centre + 8.0f};
  }
  if (show_caret) {
    const float cx = std::clamp(origin + caret_w, left, right);
    out.caret = Band{cx, centre - 8.0f, cx + 1.5f, centre + 8.0f};
  }
  return out;
}

void paint_sheen(scene::Scene& scene, PaintRect r, float radius, float strength) {
  // Written as negations so that a NaN size is refused too.
  if (!(r.w > 0) || !(r.h > 0)) return;
  const double rad = std::min(std::fabs(static_cast<double>(radius)),
                              std::min(static_cast<double>(r.w), static_cast<double>(r.h)) / 2.0);
  scene::RoundedRect shape{scene::Rect::xywh(r.x, r.y, r.w, r.h), {rad, rad, rad, rad}};
  scene::Gradient g;
  g.kind = scene::LinearGradient{{r.x, r.y}, {r.x, r.y + r.h}};
  g.stops = {{0.0f, Color{1, 1, 1, strength}},
             {0.5f, Color{1, 1, 1, 0}},
             {1.0f, Color{0, 0, 0, 20.0f / 255.0f}}};
  scene.fill(scene::Fill::NonZero, scene::Affine::identity(), g, std::nullopt, shape);
}

void paint_overlay(scene::Scene& scene, text::TypesetterParley& ts, PaintRect r,
                   const OverlayInput& in) {
  // Recorded before any drawing, so the width is stored even when no band results.
  if (in.box_width) *in.box_width = r.w;
  // The prefix rule of the pointer mapping, so that a caret after a typed
  // blank is drawn after it.
  const float caret_w = in.show_caret ? prefix_width_ts(ts, in.display, in.caret) : 0.0f;
  std::optional<std::pair<float, float>> sel_w;
  if (in.selection)
    sel_w = std::make_pair(prefix_width_ts(ts, in.display, in.selection->first),
                           prefix_width_ts(ts, in.display, in.selection->second));
  const OverlayBands b = overlay_bands(r, in.scroll, caret_w, sel_w, in.show_caret);
  if (b.selection) {
    Color c = in.selection_color;
    // Replaces the palette colour's own alpha instead of scaling it.
    c.a = 0.4f;
    fill_rect(scene, *b.selection, c);
  }
  if (b.caret) fill_rect(scene, *b.caret, in.caret_color);
}

}  // namespace mirvane::widgets::text_input
