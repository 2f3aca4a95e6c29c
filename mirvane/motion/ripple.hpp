// Ripples: the touch feedback of a pressed node, a circle in the ripple's
// colour that grows from the press point to cover the node while it fades,
// clipped to the node's rounded shape. A splash is bound to its node by
// ripple key, so it follows the node when the list or the layout changes;
// it is drawn at the node's layout rect, ignoring node transforms.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "mirvane/hit/hit.hpp"
#include "mirvane/motion/anim.hpp"
#include "mirvane/motion/hero.hpp"
#include "mirvane/mount/mount.hpp"
#include "mirvane/mount/shapes.hpp"

namespace mirvane::motion::ripple {

using motion::anim::Instant;

struct Splash {
  Instant start;
  view::Duration duration{};
  view::Easing easing = motion::anim::ease_out_cubic;
  std::uint64_t key = 0;
  view::Color color;
  float x = 0.0f, y = 0.0f;  // press point from the node rect's origin

  // Linear progress: 1 for a zero duration, else min(1, elapsed / duration).
  float raw(Instant now) const;
  bool done(Instant now) const { return motion::anim::finished(now, start, duration); }
};

// Where a splash stands at `now` over a node rect: centre, radius and
// faded alpha; none when it draws nothing.
struct Circle {
  double cx = 0.0, cy = 0.0, radius = 0.0;
  float alpha = 0.0f;
};
std::optional<Circle> circle(const Splash& s, const layout::Rect& r, Instant now);

// One splash into the scene for the node at rect r with its corners.
void paint_splash(scene::Scene& scene, const Splash& s, const layout::Rect& r, double radius,
                  const std::optional<std::array<double, 4>>& corner_radii, Instant now);

class RippleRegistry {
 public:
  std::vector<Splash> splashes;  // in the order they started

  void trigger(std::uint64_t key, float x, float y, view::Color color, view::Duration duration,
               Instant start);

  // Drops finished splashes and paints the others; true while any remains.
  bool paint(scene::Scene& scene, mount::MountedList nodes, const layout::ComputedLayout& l,
             Instant now);
};

// What a left-button press does for ripples: the top-most ripple node under
// (x, y) gets a splash from the press point, timed from `now`. True when a
// splash started (the caller then requests a redraw).
template <view::Message Msg>
bool on_press(RippleRegistry& reg, const std::vector<mount::MountedNode<Msg>>& nodes,
              const layout::ComputedLayout& l, float x, float y, Instant now) {
  const auto i = hit::hit_test_ripple(nodes, l, x, y);
  if (!i) return false;
  const auto& n = nodes[*i];
  const auto& spec = n.rare().ripple;
  if (!spec) return false;
  const auto r = l.get(n.id);
  const float ox = r ? r->x : 0.0f, oy = r ? r->y : 0.0f;
  reg.trigger(spec->key, x - ox, y - oy, spec->color, spec->duration, now);
  return true;
}

}  // namespace mirvane::motion::ripple
