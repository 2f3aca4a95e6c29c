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
using motion::anim::Instante;
using scene::Affine;

// The affine that draws a node laid out at `to` over `from`, applied about
// the centre of `to`. A zero-size `to` divides by 1e-6.
Affine back_transform(const Rect& to, const Rect& from);

// The rect of a node when it is laid out and finite (a rect that is not
// finite counts as none, as painting treats it).
std::optional<Rect> rect_finito(const layout::ComputedLayout& l, layout::NodeId id);

struct Tween {
  Rect from;
  view::Easing easing = view::ease_identity;
  Instante start;
  view::Duration duration{};
};

struct Ultimo {
  Rect rect;
  std::uint64_t visto = 0;  // frame in which the key was last seen
};

class HeroRegistry {
 public:
  std::unordered_map<std::uint64_t, Ultimo> last;
  std::unordered_map<std::uint64_t, Tween> tweens;

  // Composes the glide over the transform of nodes in transition; true while
  // any transition runs.
  template <view::Message Msg>
  bool reconcile(std::vector<mount::MountedNode<Msg>>& nodes, const layout::ComputedLayout& l,
                 Instante now);

 private:
  // Steps 2-4 for one node: the hero affine while it glides.
  std::optional<Affine> paso(const view::HeroSpec& spec, const Rect& f, Instante now);
  void barrer();

  std::uint64_t cuadro_ = 0;
  std::size_t distintos_ = 0;
};

template <view::Message Msg>
bool HeroRegistry::reconcile(std::vector<mount::MountedNode<Msg>>& nodes,
                             const layout::ComputedLayout& l, Instante now) {
  ++cuadro_;
  distintos_ = 0;
  bool animating = false;
  for (auto& n : nodes) {
    if (!n.rare_block || !n.rare_block->hero) continue;
    const auto f = rect_finito(l, n.id);
    if (!f) continue;
    if (auto h = paso(*n.rare_block->hero, *f, now)) {
      // Over the node's own transform, so a turned hero keeps turning.
      auto& t = n.rare_block->transform;
      t = t ? *h * *t : *h;
      animating = true;
    }
  }
  barrer();
  return animating;
}

}  // namespace mirvane::motion::hero
