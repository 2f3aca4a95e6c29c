/*
 * Strokes wire records in list order, so later wires lie over earlier ones. The stroke styles are
 * built once per call from the width and phase; each record's curve is then shifted by the origin
 * into one shared path, which the base stroke and the optional flow stroke both use.
 */
#include <algorithm>
#include <cmath>
#include <optional>
#include <variant>

#include "mirvane/widgets/nodegraph/wires.hpp"

namespace mirvane::widgets::nodegraph {

void paint_wires(scene::Scene& scene, Vec2f origin, std::span<const WirePainted> painted,
                 float width, float flow_phase) {
  if (painted.empty()) return;
  const double wd = width;
  scene::Stroke solid;
  solid.width = wd;
  solid.join = scene::Join::Round;
  solid.miter_limit = 4.0;
  solid.start_cap = scene::Cap::Round;
  solid.end_cap = scene::Cap::Round;
  scene::Stroke dashed = solid;
  // Dashes and gaps are equally long: 6.6 pixels at width 3, but the floor of 4 at width 1.
  const double d = std::max(2.2 * wd, 4.0);
  dashed.dash_pattern = {d, d};
  std::optional<scene::Stroke> flow;
  if (flow_phase > 0.0f) {
    flow = solid;
    flow->width = 0.9 * wd;
    // At width 2 a dash is 6 and its gap 14.4, so phase 0.25 shifts the pattern by 5.1 pixels, a
    // quarter of its period.
    const double e = std::max(3.0 * wd, 5.0);
    flow->dash_pattern = {e, 2.4 * e};
    // One pattern period per unit of phase.
    flow->dash_offset = -static_cast<double>(flow_phase) * (e + 2.4 * e);
  }
  // One path reused for every record: its storage is allocated once.
  scene::Shape shape = scene::BezPath{};
  // This reference stays valid because shape keeps holding the same path alternative throughout
  // the loop.
  auto& path = std::get<scene::BezPath>(shape);
  const double ox = origin.x;
  const double oy = origin.y;
  for (const WirePainted& p : painted) {
    const WireCurve curve = wire_curve(p);
    // A curve through a point that is not finite has no picture.
    bool finite = true;
    for (const WirePiece& c : curve.view())
      finite = finite && std::isfinite(c.from.x + c.from.y + c.c0.x + c.c0.y + c.c1.x + c.c1.y +
                                       c.to.x + c.to.y);
    if (!finite) continue;
    path.clear();
    path.move_to(ox + p.from.x, oy + p.from.y);
    for (const WirePiece& c : curve.view())
      path.curve_to(ox + c.c0.x, oy + c.c0.y, ox + c.c1.x, oy + c.c1.y, ox + c.to.x, oy + c.to.y);
    scene.stroke(p.dashed ? dashed : solid, scene::Affine::identity(), p.color, std::nullopt,
                 shape);
    if (flow) {
      // Each channel moves halfway to one, so 0.2 becomes 0.6; the fixed alpha replaces the
      // record's own.
      const Color c{(p.color.r + 1) / 2, (p.color.g + 1) / 2, (p.color.b + 1) / 2, 0.5f};
      scene.stroke(*flow, scene::Affine::identity(), c, std::nullopt, shape);
    }
  }
}

}  // namespace mirvane::widgets::nodegraph
