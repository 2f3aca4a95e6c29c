// The one-line field as a compositor view: a rounded box whose border is the
// outer box's fill showing round the inner box, the text or a placeholder,
// and while focused the selection band and the caret, drawn by an overlay
// painter that also records the painted inner width for the next frame's
// scroll and pointer mapping.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "mirvane/scene/scene.hpp"
#include "mirvane/text/typesetter.hpp"
#include "mirvane/view/view.hpp"
#include "mirvane/widgets/text_input/state.hpp"

namespace mirvane::widgets::text_input {

using view::Color;
using view::PaintRect;

struct TextInputPalette {
  Color bg = Color::rgba8(16, 20, 28);
  Color bg_focus = Color::rgba8(20, 26, 38);
  Color border = Color::rgba8(46, 54, 70);
  Color border_focus = Color::rgba8(110, 140, 220);
  Color text = Color::rgba8(214, 222, 232);
  Color placeholder = Color::rgba8(95, 105, 122);
  Color caret = Color::rgba8(214, 222, 232);
  Color selection = Color::rgba8(58, 78, 128);  // drawn at alpha 0.4
  double shadow_blur = 4.0;                     // × 1.5 when focused
  std::uint8_t shadow_alpha = 44;               // +16 when focused, at most 255
  double shadow_dy = 1.5;
  float radius = 8.0f;
  float height = 34.0f;
  bool show_caret = true;
  bool raised = true;  // sheen and drop shadow

  // `default` is a keyword.
  static TextInputPalette default_() { return {}; }
};

// Strength of the inner box's sheen: darker fills get more.
float sheen_strength(const Color& fill);
// The outer box's drop shadow for a palette and focus.
view::Shadow field_shadow(const TextInputPalette& p, bool focused);

// A filled band from (x0, y0) to (x1, y1).
struct Band {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  friend bool operator==(const Band&, const Band&) = default;
};

// Where the overlay draws in an inner box `r`, given the displayed text's
// scroll and the measured widths of the caret prefix and of the selection's
// two ends. A box narrower than its two 10 px insets has no room between
// them: nothing is drawn there.
struct OverlayBands {
  std::optional<Band> selection;
  std::optional<Band> caret;
};
OverlayBands overlay_bands(PaintRect r, float scroll, float caret_w,
                           std::optional<std::pair<float, float>> selection_w, bool show_caret);

// What the view hands to its painters: copies of what they draw, and the
// state's shared width cell.
struct OverlayInput {
  std::string display;
  std::size_t caret = 0;  // characters of `display` before the caret
  std::optional<std::pair<std::size_t, std::size_t>> selection;  // s < e
  float scroll = 0;
  std::shared_ptr<float> box_width;
  Color caret_color;
  Color selection_color;
  bool show_caret = true;
};

void paint_sheen(scene::Scene& scene, PaintRect r, float radius, float strength);
void paint_overlay(scene::Scene& scene, text::TypesetterParley& ts, PaintRect r,
                   const OverlayInput& in);

// The field for `state`. `wrap` turns a field event into the application's
// message; the pointer handlers share one copy of it.
template <view::Message Msg, class F>
view::View<Msg> text_input_view_full(const TextInputState& state, std::string_view placeholder,
                                     bool focused, const TextInputPalette& pal, F wrap) {
  using view::View;
  namespace fl = platform::flexlayout;
  using Opt = std::optional<Msg>;

  const std::string text = state.text();
  const bool empty = text.empty();
  const std::string display = empty ? std::string(placeholder) : state.display_text();
  const Color text_color = empty ? pal.placeholder : pal.text;

  OverlayInput ov;
  ov.display = display;
  if (focused) {
    const auto& b = state.editor.buffer;
    const auto [s, e] = state.editor.cursor.selection_range(b);
    ov.caret = state.editor.cursor.caret.col;
    if (s != e) ov.selection = std::make_pair(s, e);
    ov.scroll = state.scroll_x(display);
  }
  ov.box_width = state.box_width;
  ov.caret_color = pal.caret;
  ov.selection_color = pal.selection;
  ov.show_caret = pal.show_caret;
  const float scroll = ov.scroll;

  const Color fill = focused ? pal.bg_focus : pal.bg;
  const Color border = focused ? pal.border_focus : pal.border;

  View<Msg> leaf = View<Msg>().text_aligned(display, 13.0f, text_color, 0);
  // One line that runs on past the box, which clips it; the scroll brings
  // the caret's part into sight. Wrapped, a long line would grow out of the
  // field and the scroll would no longer match what is drawn.
  leaf.fields.text->no_wrap = true;
  leaf.fields.style.flex_shrink = 0.0f;
  if (scroll > 0) leaf = std::move(leaf).transform(scene::Affine::translate(-scroll, 0));

  fl::Style inner_style;
  inner_style.size = {fl::Length::percent(100), fl::Length::percent(100)};
  inner_style.padding = {fl::Length::px(10), fl::Length::px(10), fl::Length::px(0),
                         fl::Length::px(0)};
  inner_style.align_items = fl::Align::Center;
  View<Msg> inner =
      View<Msg>().style(inner_style).background(fill).radius(pal.radius - 1.0f).clip(true);
  if (pal.raised) {
    const float inner_radius = pal.radius - 1.0f;
    const float m = sheen_strength(fill);
    inner = std::move(inner).paint_with(
        [inner_radius, m](scene::Scene& sc, text::TypesetterParley&, PaintRect r) {
          paint_sheen(sc, r, inner_radius, m);
        });
  }
  std::vector<View<Msg>> inner_children;
  inner_children.push_back(std::move(leaf));
  inner = std::move(inner).children(std::move(inner_children));
  if (focused) {
    inner = std::move(inner).paint_over(
        [ov = std::move(ov)](scene::Scene& sc, text::TypesetterParley& ts, PaintRect r) {
          paint_overlay(sc, ts, r, ov);
        });
  }

  const float pad = focused ? 2.0f : 1.0f;
  fl::Style outer_style;
  outer_style.size = {fl::Length::percent(100), fl::Length::px(pal.height)};
  outer_style.padding = {fl::Length::px(pad), fl::Length::px(pad), fl::Length::px(pad),
                         fl::Length::px(pad)};

  auto send = std::make_shared<const F>(std::move(wrap));
  // The caret and selection as screen readers read them, in characters.
  const auto& cur = state.editor.cursor;
  const auto caret = static_cast<std::uint32_t>(cur.caret.col);
  const auto anchor = cur.anchor ? static_cast<std::uint32_t>(cur.anchor->col) : caret;
  View<Msg> outer =
      View<Msg>()
          .style(outer_style)
          .background(border)
          .radius(pal.radius)
          .role(view::Role::TextInput)
          .aria_focused(focused)
          .aria_value(state.masked ? std::string_view() : std::string_view(text))
          .aria_description(empty ? placeholder : std::string_view())
          .aria_text_selection(view::TextSelection{anchor, caret})
          .a11y_text_edit([send](const view::TextEdit& e) -> Opt {
            if (e.text) return (*send)(TextInputEvent{event::Replace{e.from, e.to, *e.text}});
            return (*send)(TextInputEvent{event::Select{e.from, e.to}});
          })
          .cursor(view::CursorKind::Text)
          .on_click_at([send](float x, float, float, float) -> Opt {
            return (*send)(TextInputEvent{event::Click{x}});
          })
          .draggable_at([send](view::DragPhase ph, float dx, float, float x, float) -> Opt {
            if (ph == view::DragPhase::End) return (*send)(TextInputEvent{event::DragEnd{}});
            return (*send)(TextInputEvent{event::Drag{x, dx}});
          })
          .on_right_click_at([send](float x, float y, float, float) -> Opt {
            return (*send)(TextInputEvent{event::RightClick{x, y}});
          });
  if (pal.raised) outer = std::move(outer).shadow(field_shadow(pal, focused));
  std::vector<View<Msg>> kids;
  kids.push_back(std::move(inner));
  return std::move(outer).children(std::move(kids));
}

}  // namespace mirvane::widgets::text_input
