#include "mirvane/motion/hero.hpp"

#include <algorithm>

namespace mirvane::motion::hero {

Affine back_transform(const Rect& to, const Rect& from) {
  const double sx = static_cast<double>(from.w) / static_cast<double>(std::max(to.w, 1e-6f));
  const double sy = static_cast<double>(from.h) / static_cast<double>(std::max(to.h, 1e-6f));
  const float fcx = from.x + from.w * 0.5f, fcy = from.y + from.h * 0.5f;
  const float tcx = to.x + to.w * 0.5f, tcy = to.y + to.h * 0.5f;
  return {sx,
          0.0,
          0.0,
          sy,
          static_cast<double>(fcx) - static_cast<double>(tcx),
          static_cast<double>(fcy) - static_cast<double>(tcy)};
}

std::optional<Rect> finite_rect(const layout::ComputedLayout& l, layout::NodeId id) {
  auto r = l.get(id);
  if (!r || !std::isfinite(r->x) || !std::isfinite(r->y) || !std::isfinite(r->w) ||
      !std::isfinite(r->h))
    return std::nullopt;
  return r;
}

std::optional<Affine> HeroRegistry::step(const view::HeroSpec& spec, const Rect& f, Instant now) {
  auto [it, inserted] = last.try_emplace(spec.key, LastSeen{f, 0});
  LastSeen& u = it->second;
  if (u.seen_frame != frame_) {
    u.seen_frame = frame_;
    ++distinct_;
  }
  // A moved rect starts a glide unless one runs (that one keeps gliding
  // toward wherever the node is now).
  auto t = tweens.find(spec.key);
  if (!inserted && !(u.rect == f) && t == tweens.end())
    t = tweens.emplace(spec.key, Tween{u.rect, spec.easing, now, spec.duration}).first;
  // The rect is remembered for the next frame.
  u.rect = f;
  if (t == tweens.end()) return std::nullopt;
  // A running glide's transform, from the old rect toward the identity.
  const Tween& tw = t->second;
  const float dur = std::max(motion::anim::to_seconds(tw.duration), 1e-6f);
  const float p =
      std::min(motion::anim::to_seconds(motion::anim::elapsed(now, tw.start)) / dur, 1.0f);
  if (p >= 1.0f) {
    tweens.erase(t);
    return std::nullopt;
  }
  const double e = tw.easing ? tw.easing(p) : p;
  const Affine b = back_transform(f, tw.from);
  const Affine i = Affine::identity();
  Affine h{b.a + (i.a - b.a) * e, b.b + (i.b - b.b) * e, b.c + (i.c - b.c) * e,
           b.d + (i.d - b.d) * e, b.e + (i.e - b.e) * e, b.f + (i.f - b.f) * e};
  // A bad easing value must not reach the scene; the glide still runs.
  if (!std::isfinite(h.a) || !std::isfinite(h.b) || !std::isfinite(h.c) || !std::isfinite(h.d) ||
      !std::isfinite(h.e) || !std::isfinite(h.f))
    h = i;
  return h;
}

void HeroRegistry::sweep() {
  // Tweens only exist for keys in `last`, so they go stale with them.
  if (last.size() == distinct_) return;
  std::erase_if(last, [&](const auto& kv) { return kv.second.seen_frame != frame_; });
  std::erase_if(tweens, [&](const auto& kv) { return !last.contains(kv.first); });
}

}  // namespace mirvane::motion::hero
