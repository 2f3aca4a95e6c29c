// Implicit animation of keyed nodes: between frames the registry notices
// that a keyed node appeared, changed its visual properties, swapped its
// content or left, and tweens its transform, opacity, corner radius and
// background. Nodes that leave or swap keep playing for a while as ghosts,
// recorded snapshots of their subtree. A smaller registry tweens the fixed
// width and height of keyed views before layout.
//
// Everything runs on passed instants: nothing here reads the clock except
// `store_live_exit`.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mirvane/mount/mount.hpp"
#include "mirvane/scene/scene.hpp"
#include "mirvane/view/types.hpp"
#include "mirvane/view/view.hpp"

namespace mirvane::motion::anim {

using Instant = std::chrono::steady_clock::time_point;
using scene::Affine;

// 1 − (1 − c)³ with c = t clamped to [0, 1] (NaN reads as 0).
float ease_out_cubic(float t);

// now − since, never below zero.
view::Duration elapsed(Instant now, Instant since);
// A duration in seconds as f32 (negative durations read as zero).
float to_seconds(view::Duration d);
// The eased progress of a tween: 1 for a zero duration (the easing is not
// called), else easing(min(elapsed / duration, 1)).
float progress(Instant now, Instant start, view::Duration duration, view::Easing easing);
// elapsed >= duration.
bool finished(Instant now, Instant start, view::Duration duration);

// Float comparisons by bit pattern, so a NaN equals itself and a node that
// declares one does not restart its tween every frame.
bool same_bits(float a, float b);
bool same_bits(double a, double b);

struct AnimValues {
  std::optional<Affine> transform;
  std::optional<float> opacity;
  double radius = 0.0;
  std::optional<view::Color> background;
};
// Same presence and the same bits in every component.
bool same_values(const AnimValues& a, const AnimValues& b);

struct AnimEntry {
  AnimValues from;
  AnimValues to;
  Instant start;
  view::Duration duration{};
  view::Easing easing = view::ease_identity;
  // The frame in which the key was last seen (distinct-key sweeps).
  std::uint64_t seen_frame = 0;

  static AnimEntry settled(AnimValues cur, Instant now);
  // `from` blended into `to`; a blended component that is not finite
  // takes `to`'s, so a bad start value or easing never reaches the scene.
  AnimValues value(Instant now) const;
  bool done(Instant now) const { return finished(now, start, duration); }
};

struct LiveExit {
  std::optional<Affine> exit_to;
  scene::Scene scene;
  Instant at;
  view::Duration duration{};
  view::Easing easing = view::ease_identity;
  float pivot_x = 0.0f, pivot_y = 0.0f;
  bool swap_under = false;
  bool ghost_hold = false;
};

struct Ghost {
  std::optional<Affine> exit_to;
  scene::Scene scene;
  Instant start;
  view::Duration duration{};
  view::Easing easing = view::ease_identity;
  float pivot_x = 0.0f, pivot_y = 0.0f;
  bool swap_under = false;
  bool ghost_hold = false;

  float alpha(Instant now) const;
  // None without `exit_to`, or when the blend is not finite.
  std::optional<Affine> xf(Instant now) const;
  bool done(Instant now) const { return finished(now, start, duration); }
};

struct SwapSeen {
  std::uint64_t swap_key = 0;
};

// The node's four animated properties, and writing them back.
template <view::Message Msg>
AnimValues values_of(const mount::MountedNode<Msg>& n) {
  return {n.rare().transform, n.opacity, n.radius, n.background};
}
template <view::Message Msg>
void write_values(mount::MountedNode<Msg>& n, const AnimValues& v) {
  if (!n.rare_block) n.rare_block = std::make_unique<view::ViewRare<Msg>>();
  n.rare_block->transform = v.transform;
  n.opacity = v.opacity;
  n.radius = v.radius;
  n.background = v.background;
}

class AnimRegistry {
 public:
  std::unordered_map<std::uint64_t, AnimEntry> entries;
  std::unordered_map<std::uint64_t, LiveExit> live_exits;
  std::unordered_map<std::uint64_t, Ghost> ghosts;
  std::unordered_map<std::uint64_t, SwapSeen> swap_keys;
  std::vector<std::uint64_t> underlay_keys;

  // Updates the tables and writes the current animated properties into the
  // nodes; true while an entry runs or a ghost exists.
  template <view::Message Msg>
  bool reconcile(std::vector<mount::MountedNode<Msg>>& nodes, Instant now);
  template <view::Message Msg>
  bool reconcile(mount::Mounted<Msg>& m, Instant now) {
    return reconcile(m.nodes, now);
  }

  // Gives swapped nodes whose old content goes under them that ghost as
  // their underlay.
  template <view::Message Msg>
  void prepare_underlays(std::vector<mount::MountedNode<Msg>>& nodes, Instant now);

  struct PendingExit {
    std::size_t index;
    std::size_t subtree_end;
    std::uint64_t key;
    friend bool operator==(const PendingExit&, const PendingExit&) = default;
  };
  // Nodes that may leave and whose snapshot is due, in list order.
  std::vector<PendingExit> live_exit_nodes(mount::MountedList nodes, Instant now) const;

  // No snapshot for the key, or one captured 120 ms ago or more.
  bool toca_refrescar(std::uint64_t key, Instant now) const;
  void store_live_exit_en(std::uint64_t key, scene::Scene scene, float pivot_x, float pivot_y,
                          const view::AnimSpec& spec, Instant at);
  void store_live_exit(std::uint64_t key, scene::Scene scene, float pivot_x, float pivot_y,
                       const view::AnimSpec& spec);

  // Draws the ghosts that are not underlays over `scene`; true while the
  // registry holds any ghost.
  bool replay_ghosts(scene::Scene& scene, Instant now, std::uint32_t width,
                     std::uint32_t height) const;
  void clear_exits();

 private:
  // One node's frame: a swap noticed, its entry found or made, restarted or
  // retargeted, and its values as shown now; true while its entry runs.
  bool reconcile_node(std::uint64_t key, const view::AnimSpec& spec, AnimValues& cur, Instant now,
                      std::vector<std::uint64_t>& present, std::vector<std::uint64_t>& cancel);
  // The frame's end: stale keys dropped, the snapshots of nodes that left
  // made ghosts, finished ghosts gone; true while a ghost remains.
  bool close_frame(Instant now, const std::vector<std::uint64_t>& present,
                   const std::vector<std::uint64_t>& cancel);
  static Ghost ghost_from(LiveExit&& s, Instant now);

  std::uint64_t frame_ = 0;
  std::size_t distinct_ = 0;
  std::vector<std::uint64_t> present_, cancel_, present_sorted_;
};

template <view::Message Msg>
bool AnimRegistry::reconcile(std::vector<mount::MountedNode<Msg>>& nodes, Instant now) {
  ++frame_;
  distinct_ = 0;
  present_.clear();
  cancel_.clear();
  bool animating = false;
  for (auto& n : nodes) {
    if (!n.rare_block || !n.rare_block->anim) continue;
    const view::AnimSpec& spec = *n.rare_block->anim;  // writing back leaves `anim` alone
    AnimValues cur = values_of(n);
    animating = reconcile_node(spec.key, spec, cur, now, present_, cancel_) || animating;
    write_values(n, cur);
  }
  return close_frame(now, present_, cancel_) || animating;
}

template <view::Message Msg>
void AnimRegistry::prepare_underlays(std::vector<mount::MountedNode<Msg>>& nodes, Instant now) {
  underlay_keys.clear();
  if (ghosts.empty()) return;
  for (auto& n : nodes) {
    if (!n.rare_block || !n.rare_block->anim || !n.rare_block->anim->swap_key) continue;
    const std::uint64_t key = n.rare_block->anim->key;
    auto g = ghosts.find(key);
    if (g == ghosts.end() || !g->second.swap_under) continue;
    const float a = g->second.alpha(now);
    if (!(a > 0.0f)) continue;
    scene::Scene s;
    s.push_layer({}, std::min(a, 1.0f), Affine::identity(), scene::Rect{-1e6, -1e6, 1e6, 1e6});
    s.append(g->second.scene, g->second.xf(now));
    s.pop_layer();
    n.underlay = std::move(s);
    underlay_keys.push_back(key);
  }
}

// ---- size animation ------------------------------------------------------------

struct SizeAnimEntry {
  std::array<float, 2> from{};
  std::array<float, 2> to{};
  view::Easing easing = view::ease_identity;
  Instant start;
  view::Duration duration{};
  std::uint64_t seen_frame = 0;  // frame in which the key was last seen

  std::array<float, 2> value(Instant now) const;
  bool done(Instant now) const { return finished(now, start, duration); }
};

class SizeAnimRegistry {
 public:
  std::unordered_map<std::uint64_t, SizeAnimEntry> entries;

  void clear() { entries.clear(); }
  bool is_animating(std::uint64_t key, Instant now) const;

  // One view: its entry, retargeted when its size changed, and the size it
  // shows now; true while its tween runs. Fixed sizes that are not finite
  // are left alone.
  bool step(const view::SizeAnimSpec& spec, platform::flexlayout::Style& style, Instant now);
  // Drops entries whose key the walk did not reach.
  void sweep();
  void begin_frame() {
    ++frame_;
    distinct_ = 0;
  }

 private:
  std::uint64_t frame_ = 0;
  std::size_t distinct_ = 0;
};

// Recursive step of `reconcile_size_anim`: the view, then its children.
// Walks with an explicit stack, so depth costs no call stack.
template <view::Message Msg>
bool reconcile_size_anim_inner(view::View<Msg>& view, SizeAnimRegistry& reg, Instant now) {
  bool running = false;
  std::vector<view::View<Msg>*> stack{&view};
  while (!stack.empty()) {
    view::View<Msg>* v = stack.back();
    stack.pop_back();
    if (v->fields.rare && v->fields.rare->size_anim)
      running = reg.step(*v->fields.rare->size_anim, v->fields.style, now) || running;
    auto& kids = v->fields.children;
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(&*it);
  }
  return running;
}

// Rewrites the animated sizes of a freshly built view tree before mounting;
// true while a size tween runs.
template <view::Message Msg>
bool reconcile_size_anim(view::View<Msg>& view, SizeAnimRegistry& reg, Instant now) {
  reg.begin_frame();
  const bool r = reconcile_size_anim_inner(view, reg, now);
  reg.sweep();
  return r;
}

}  // namespace mirvane::motion::anim
