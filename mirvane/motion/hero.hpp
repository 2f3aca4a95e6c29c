// Hero transitions: a keyed node glides from the rect where it was last drawn
// to its new layout rect. The registry remembers each key's last rect and,
// when it changes, drives the node's transform from the old rect back to
// the node's own.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "mirvane/layout/computed_layout.hpp"
#include "mirvane/motion/anim.hpp"
#include "mirvane/mount/mount.hpp"

namespace mirvane::motion::hero {

using layout::Rect;
using motion::anim::Instant;
using scene::Affine;

// The affine that draws a node laid out at `to` over `from`, applied about
// the centre of `to`. A zero-size `to` divides by 1e-6.
Affine back_transform(const Rect& to, const Rect& from);

// The rect of a node when it is laid out and finite (a rect that is not
// finite counts as none, as painting treats it).
std::optional<Rect> finite_rect(const layout::ComputedLayout& l, layout::NodeId id);

struct Tween {
  Rect from;
  view::Easing easing = view::ease_identity;
  Instant start;
  view::Duration duration{};
};

struct LastSeen {
  Rect rect;
  std::uint64_t seen_frame = 0;  // frame in which the key was last seen
};

class HeroRegistry {
 public:
  std::unordered_map<std::uint64_t, LastSeen> last;
  std::unordered_map<std::uint64_t, Tween> tweens;

  // Composes the glide over the transform of nodes in transition; true while
  // any transition runs.
  template <view::Message Msg>
  bool reconcile(std::vector<mount::MountedNode<Msg>>& nodes, const layout::ComputedLayout& l,
                 Instant now);

 private:
  // One node's frame: a glide starts when its rect moved; the hero affine
  // while it glides.
  std::optional<Affine> step(const view::HeroSpec& spec, const Rect& f, Instant now);
  void sweep();

  std::uint64_t frame_ = 0;
  std::size_t distinct_ = 0;
};

template <view::Message Msg>
bool HeroRegistry::reconcile(std::vector<mount::MountedNode<Msg>>& nodes,
                             const layout::ComputedLayout& l, Instant now) {
  ++frame_;
  distinct_ = 0;
  bool animating = false;
  for (auto& n : nodes) {
    if (!n.rare_block || !n.rare_block->hero) continue;
    const auto f = finite_rect(l, n.id);
    if (!f) continue;
    if (auto h = step(*n.rare_block->hero, *f, now)) {
      // Over the node's own transform, so a turned hero keeps turning.
      auto& t = n.rare_block->transform;
      t = t ? *h * *t : *h;
      animating = true;
    }
  }
  sweep();
  return animating;
}

}  // namespace mirvane::motion::hero
