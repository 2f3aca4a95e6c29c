// Shapes that painting, hit testing and ripples share: a node's rounded
// rectangle, the clip shape a clipping node opens, and SVG path data.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "mirvane/scene/geometry.hpp"
#include "mirvane/scene/scene.hpp"
#include "mirvane/view/types.hpp"

namespace mirvane::mount::shapes {

// The node's rectangle (x0, y0)–(x1, y1) inset by `inset`, with the corner
// radii (`corner_radii` when present, else `radius` four times) reduced by the
// inset and limited to half the shorter side.
scene::RoundedRect node_rrect(double x0, double y0, double x1, double y1, double radius,
                              const std::optional<std::array<double, 4>>& corner_radii,
                              double inset);

// SVG path data (every command, relative forms, arcs as cubics). None when the
// text does not parse, holds a non-finite number or more segments than
// `kMaxSvgSegments`.
inline constexpr std::size_t kMaxSvgSegments = 1u << 16;
std::optional<scene::BezPath> parse_svg_path(std::string_view data);

struct ClipShape {
  scene::Shape shape;
  scene::Fill rule = scene::Fill::NonZero;
};

// The clip a clipping node opens for its descendants, from its rectangle and
// clip fields; none when its path data does not parse.
struct ClipFields {
  const std::optional<view::Insets>* adjust;
  const std::optional<view::Insets>* inset;
  const std::optional<view::ClipEllipse>* ellipse;
  const std::optional<view::ClipPolygon>* polygon;
  const std::optional<view::ClipPath>* path;
};
std::optional<ClipShape> clip_shape(const layout::Rect& r, const ClipFields& f);

}  // namespace mirvane::mount::shapes
