// Every conversion between the framework's rectangle and point types, in one
// place: the layout tree's `layout::Rect` (x, y, w, h in f32), the scene's
// `scene::Rect` (corners x0, y0, x1, y1 in f64), and the flexbox engine's
// `Size`/`Point`. Call sites convert through these and never by hand.
#pragma once

#include "mirvane/layout/computed_layout.hpp"
#include "mirvane/scene/geometry.hpp"
#include "platform/flexlayout/geometry.hpp"

namespace mirvane::geometry {

using LayoutRect = layout::Rect;
using SceneRect = scene::Rect;
using ScenePoint = scene::Point;
using EngineSize = platform::flexlayout::Size<float>;
using EnginePoint = platform::flexlayout::Point<float>;

// Widening: exact.
constexpr SceneRect to_scene(LayoutRect r) {
  return SceneRect::xywh(double{r.x}, double{r.y}, double{r.w}, double{r.h});
}
constexpr ScenePoint to_scene(EnginePoint p) { return {double{p.x}, double{p.y}}; }

// Narrowing: each value rounds to the nearest f32; width and height are taken
// from the corners, so an inverted scene rectangle gives negative sizes.
constexpr LayoutRect to_layout(SceneRect r) {
  return {static_cast<float>(r.x0), static_cast<float>(r.y0), static_cast<float>(r.x1 - r.x0),
          static_cast<float>(r.y1 - r.y0)};
}

constexpr EnginePoint origin(LayoutRect r) { return {r.x, r.y}; }
constexpr EngineSize size(LayoutRect r) { return {r.w, r.h}; }
constexpr LayoutRect rect_at(EnginePoint p, EngineSize s) { return {p.x, p.y, s.width, s.height}; }

// The rectangle moved by (dx, dy).
constexpr LayoutRect translated(LayoutRect r, float dx, float dy) {
  return {r.x + dx, r.y + dy, r.w, r.h};
}
// The rectangle in coordinates whose origin is `o`'s corner.
constexpr LayoutRect relative_to(LayoutRect r, LayoutRect o) { return translated(r, -o.x, -o.y); }

}  // namespace mirvane::geometry
