/*
 * Measures, places and paints the drag ghost. The text is measured first, since the box's width,
 * and so whether it flips at a surface edge, depends on it; the view tree built around that box is
 * then mounted, laid out and painted. The paddings and gap set in the styles are also counted as
 * plain numbers in the width sums, so both must change together.
 */
#include "mirvane/runtime/overlay/ghost.hpp"

#include <algorithm>
#include <cmath>

#include "mirvane/text/draw.hpp"
#include "platform/fatal/fatal.hpp"
#include "platform/utf8/utf8.hpp"

namespace mirvane::runtime::ghost {

namespace {

// Bytes of label worth measuring: at size 12 even the narrowest glyphs fill
// the widest box long before this.
constexpr std::size_t kPrefixBytes = 1024;

// Pointer + 14, or flipped to the other side when the box would leave the
// surface on that axis; never negative, and 0 for a point that is not finite.
float axis(float p, float size, float surface) {
  float pos = p + kDistance;
  // With p = 790, size 26 and surface 800, 804 + 26 overruns, so the box goes to 790 - 14 - 26 =
  // 750.
  if (pos + size > surface) pos = std::max(p - kDistance - size, 0.0f);
  return std::isfinite(pos) ? pos : 0.0f;
}

}  // namespace

std::string visible_label(std::string_view label) {
  return platform::utf8::repair(label, kPrefixBytes);
}

float ancho_contenido(const CargaArrastre& payload) {
  float w = text::text_width(visible_label(payload.etiqueta), 12.0f);
  // 18 is the badge's two 5-pixel paddings plus the 8-pixel gap before it.
  if (payload.count >= 2) w += text::text_width(std::to_string(payload.count), 11.0f) + 18.0f;
  return w;
}

Box caja(float px, float py, float content_w, std::uint32_t surface_w, std::uint32_t surface_h) {
  // 20 is the box's left and right padding of 10 each.
  float w = content_w + 20.0f;
  // A NaN would pass through the clamp unchanged, as its comparisons are all false; an infinite
  // width needs no such check and becomes kMaxWidth.
  if (std::isnan(w)) w = kMinWidth;
  w = std::clamp(w, kMinWidth, kMaxWidth);
  return {axis(px, w, static_cast<float>(surface_w)),
          axis(py, kHeight, static_cast<float>(surface_h)), w, kHeight};
}

namespace detail {

using platform::flexlayout::Align;
using platform::flexlayout::Length;
using platform::flexlayout::Style;

Style box_style(const Box& c) {
  Style s;
  s.position = platform::flexlayout::Position::Absolute;
  s.inset.left = Length::px(c.x);
  s.inset.top = Length::px(c.y);
  s.size.width = Length::px(c.w);
  s.size.height = Length::px(c.h);
  s.flex_direction = platform::flexlayout::FlexDirection::Row;
  s.align_items = Align::Center;
  s.gap.width = Length::px(8.0f);
  s.padding.left = Length::px(10.0f);
  s.padding.right = Length::px(10.0f);
  s.border.left = s.border.right = s.border.top = s.border.bottom = Length::px(1.0f);
  return s;
}

Style label_style() {
  Style s;
  s.flex_grow = 1.0f;
  s.flex_shrink = 1.0f;
  // Without a zero minimum, the text's own width would stop the label shrinking to its ellipsis.
  s.min_size.width = Length::px(0.0f);
  return s;
}

Style badge_style() {
  Style s;
  // The label alone gives up width, so the count stays whole.
  s.flex_shrink = 0.0f;
  s.min_size.width = Length::px(18.0f);
  s.min_size.height = Length::px(18.0f);
  s.padding.left = Length::px(5.0f);
  s.padding.right = Length::px(5.0f);
  s.justify_content = platform::flexlayout::JustifyContent::Center;
  s.align_items = Align::Center;
  return s;
}

[[noreturn]] void layout_fatal(const layout::LayoutError& e) {
  platform::fatal::error("layout del fantasma: " + e.texto());
}

Style root_style() {
  // Fills the surface, so the absolute box's insets are surface coordinates.
  Style s;
  s.size.width = Length::percent(100.0f);
  s.size.height = Length::percent(100.0f);
  return s;
}

}  // namespace detail

namespace {
// The ghost's tree makes no message.
struct Quiet {};
}  // namespace

void draw_ghost(scene::Scene& scene, const CargaArrastre& payload, float px, float py,
                std::uint32_t w, std::uint32_t h, text::TypesetterParley& ts) {
  using Msg = Quiet;
  const Box c = caja(px, py, ancho_contenido(payload), w, h);
  layout::LayoutTree tree;
  mount::Mounted<Msg> m = mount::mount(tree, vista<Msg>(payload, c));
  auto l =
      tree.compute_with_measure_reciclando(m.root, static_cast<float>(w), static_cast<float>(h),
                                           mount::measure::leaf_measure(ts, m, false));
  // Does not return on failure, so the layout below is present when dereferenced.
  if (!l) detail::layout_fatal(l.error());
  paint::range::paint_range(scene, m.nodes, *l, ts, 0, m.nodes.size(), {});
}

}  // namespace mirvane::runtime::ghost
