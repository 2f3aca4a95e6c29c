/*
 * Draws splashes that spread from a press point across a node and fade out. Triggering queues a
 * splash under a key; painting drops the finished ones, looks up the node with that key and turns
 * elapsed time into a disc clipped to the node's shape. Press points are stored relative to the
 * node's rect, so a splash follows its node when the layout moves.
 */
#include "mirvane/motion/ripple.hpp"

#include <algorithm>

namespace mirvane::motion::ripple {

float Splash::raw(Instant now) const {
  // Returns before the division, which would be 0 / 0 at the start instant.
  if (duration <= view::Duration::zero()) return 1.0f;
  return std::min(1.0f, motion::anim::to_seconds(motion::anim::elapsed(now, start)) /
                            motion::anim::to_seconds(duration));
}

void RippleRegistry::trigger(std::uint64_t key, float x, float y, view::Color color,
                             view::Duration duration, Instant start) {
  // A repeated key adds a second splash beside the first; later ones paint on top.
  splashes.push_back({start, duration, motion::anim::ease_out_cubic, key, color, x, y});
}

std::optional<Circle> circle(const Splash& s, const layout::Rect& r, Instant now) {
  const double x = r.x, y = r.y, w = r.w, h = r.h;
  const double cx = x + static_cast<double>(s.x), cy = y + static_cast<double>(s.y);
  // A press point that is not finite has no centre to grow from.
  if (!std::isfinite(cx) || !std::isfinite(cy)) return std::nullopt;
  // The distance to the farthest corner lets the full-grown disc cover the whole rect. A press at
  // (5, 5) in a 28 by 28 node gives hypot(23, 23), about 32.5.
  double big = 0.0;
  const std::array<std::array<double, 2>, 4> corners{
      {{x, y}, {x + w, y}, {x, y + h}, {x + w, y + h}}};
  for (const auto& k : corners) big = std::max(big, std::hypot(k[0] - cx, k[1] - cy));
  const float p = s.raw(now);
  // The radius eases while alpha falls linearly: at p = 0.25 the radius is 0.578 of the full
  // distance and a colour alpha of 0.4 becomes 0.3.
  const double rad = static_cast<double>(motion::anim::ease_out_cubic(p)) * big;
  if (!(rad > 0.0)) return std::nullopt;
  const float alpha = s.color.a * (1.0f - p);
  if (!(alpha > 0.0f)) return std::nullopt;
  return Circle{cx, cy, rad, alpha};
}

void paint_splash(scene::Scene& scene, const Splash& s, const layout::Rect& r, double radius,
                  const std::optional<std::array<double, 4>>& corner_radii, Instant now) {
  const auto c = circle(s, r, now);
  // Leaving before push_layer keeps layer pushes and pops paired.
  if (!c) return;
  const scene::RoundedRect shape =
      mount::shapes::node_rrect(r.x, r.y, static_cast<double>(r.x) + r.w,
                                static_cast<double>(r.y) + r.h, radius, corner_radii, 0.0);
  const scene::Affine id = scene::Affine::identity();
  scene.push_layer({}, 1.0f, id, shape);
  view::Color col = s.color;
  col.a = c->alpha;
  scene.fill(scene::Fill::NonZero, id, col, std::nullopt,
             scene::Ellipse{{c->cx, c->cy}, c->radius, c->radius});
  scene.pop_layer();
}

bool RippleRegistry::paint(scene::Scene& scene, mount::MountedList nodes,
                           const layout::ComputedLayout& l, Instant now) {
  if (splashes.empty()) return false;
  std::erase_if(splashes, [&](const Splash& s) { return s.done(now); });
  if (splashes.empty()) return false;
  if (nodes.empty()) return true;
  for (const Splash& s : splashes) {
    const mount::MountedEntry* n = nullptr;
    for (const auto& c : nodes) {
      const auto& r = c.rare().ripple;
      if (r && r->key == s.key) {
        n = &c;
        break;
      }
    }
    // A splash without a mounted node is skipped but stays queued until its time runs out, and
    // still counts as running.
    if (!n) continue;
    const auto r = motion::hero::finite_rect(l, n->id);
    if (!r || !(r->w > 0.0f) || !(r->h > 0.0f)) continue;
    paint_splash(scene, s, *r, n->radius, n->rare().corner_radii, now);
  }
  return true;
}

}  // namespace mirvane::motion::ripple
