// The drag ghost: a small floating pill next to the pointer that shows the
// dragged payload's label and, for more than one item, a count badge. It is
// an ordinary view tree that the frame mounts apart and paints over the main
// scene; it takes no input.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mirvane/layout/layout_tree.hpp"
#include "mirvane/mount/measure.hpp"
#include "mirvane/mount/mount.hpp"
#include "mirvane/paint/range.hpp"
#include "mirvane/view/types.hpp"
#include "mirvane/view/view.hpp"

namespace mirvane::runtime::ghost {

using view::CargaArrastre;
using view::Color;
using view::View;

inline constexpr float kHeight = 26.0f;
inline constexpr float kDistance = 14.0f;
inline constexpr float kMinWidth = 64.0f, kMaxWidth = 260.0f;
inline constexpr Color kBackground{0.09412f, 0.09412f, 0.10980f, 0.92549f};
inline constexpr Color kBorder{1.0f, 1.0f, 1.0f, 0.18039f};
inline constexpr Color kText{0.93333f, 0.93333f, 0.94902f, 1.0f};
inline constexpr Color kBadge{0.33725f, 0.58039f, 0.96471f, 1.0f};

struct Box {
  float x = 0.0f, y = 0.0f, w = 0.0f, h = kHeight;
  friend bool operator==(const Box&, const Box&) = default;
};

// The label as the ghost shows it: invalid UTF-8 replaced, and cut to a
// prefix long enough to fill the widest box (the rest is under the
// ellipsis anyway), so a huge label costs no more than a short one.
std::string visible_label(std::string_view label);

// The label's width at size 12, plus the badge's when the count is 2 or more.
float ancho_contenido(const CargaArrastre& payload);

// The box near the pointer, flipped per axis when it would leave the surface.
Box caja(float px, float py, float content_w, std::uint32_t surface_w, std::uint32_t surface_h);

namespace detail {
platform::flexlayout::Style box_style(const Box& c);
platform::flexlayout::Style label_style();
platform::flexlayout::Style badge_style();
platform::flexlayout::Style root_style();
}  // namespace detail

template <view::Message Msg>
View<Msg> vista(const CargaArrastre& payload, const Box& c) {
  std::vector<View<Msg>> hijos;
  hijos.push_back(View<Msg>()
                      .text(visible_label(payload.etiqueta), 12.0f, kText)
                      .ellipsis(1)
                      .style(detail::label_style()));
  if (payload.count >= 2) {
    hijos.push_back(View<Msg>()
                        .text(std::to_string(payload.count), 11.0f, Color{1, 1, 1, 1})
                        .background(kBadge)
                        .radius(9.0)
                        .style(detail::badge_style()));
  }
  std::vector<View<Msg>> lone_box;
  lone_box.push_back(View<Msg>()
                         .style(detail::box_style(c))
                         .background(kBackground)
                         .radius(7.0)
                         .border(1.0, kBorder)
                         .children(std::move(hijos)));
  return View<Msg>().style(detail::root_style()).children(std::move(lone_box));
}

namespace detail {
[[noreturn]] void layout_fatal(const layout::LayoutError& e);
}

// The ghost over `scene` for a pointer at (px, py) on a surface of w × h:
// mounted into a throw-away layout tree, laid out at the surface size and
// painted with the identity transform, no hover and no drop target. The
// ghost carries no message, so one tree type serves every application.
void draw_ghost(scene::Scene& scene, const CargaArrastre& payload, float px, float py,
                std::uint32_t w, std::uint32_t h, text::TypesetterParley& ts);

template <view::Message Msg>
void draw(scene::Scene& scene, const CargaArrastre& payload, float px, float py, std::uint32_t w,
          std::uint32_t h, text::TypesetterParley& ts) {
  draw_ghost(scene, payload, px, py, w, h, ts);
}

}  // namespace mirvane::runtime::ghost
