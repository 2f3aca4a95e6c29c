/*
 * Tweens the look and the size of keyed nodes, and keeps drawing content that has left or been
 * swapped out. During a frame, reconcile_node and step compare what a node declares with its
 * entry, start or redirect a tween, and overwrite the declared values with those to show. After
 * the last of these calls, close_frame and sweep drop the entries not seen in the frame. Scenes
 * stored by store_live_exit_en become ghosts when their node leaves or swaps, and replay_ghosts
 * draws them. Timing rests on progress, which maps instants to an eased fraction.
 */
#include "mirvane/motion/anim.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

namespace mirvane::motion::anim {

namespace {

// A stored exit scene younger than this is kept; from exactly 120 ms on it is due to be captured
// again.
constexpr view::Duration kRefresh = std::chrono::milliseconds(120);

bool is_finite(const Affine& t) {
  return std::isfinite(t.a) && std::isfinite(t.b) && std::isfinite(t.c) && std::isfinite(t.d) &&
         std::isfinite(t.e) && std::isfinite(t.f);
}

bool same(const std::optional<Affine>& a, const std::optional<Affine>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  return same_bits(a->a, b->a) && same_bits(a->b, b->b) && same_bits(a->c, b->c) &&
         same_bits(a->d, b->d) && same_bits(a->e, b->e) && same_bits(a->f, b->f);
}

bool same(const std::optional<view::Color>& a, const std::optional<view::Color>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  return same_bits(a->r, b->r) && same_bits(a->g, b->g) && same_bits(a->b, b->b) &&
         same_bits(a->a, b->a);
}

// from + (to − from) × e, or `to` when that is not finite.
float blend(float from, float to, float e) {
  const float v = from + (to - from) * e;
  return std::isfinite(v) ? v : to;
}
double blend(double from, double to, double e) {
  const double v = from + (to - from) * e;
  return std::isfinite(v) ? v : to;
}

// Blends the six coefficients one by one, not angle and scale. Halfway from the identity to a half
// turn, a = 1 + (-1 - 1) × 0.5 = 0 and d likewise, so the shape collapses instead of turning.
Affine blend(const Affine& f, const Affine& t, float e) {
  const double k = e;
  return {blend(f.a, t.a, k), blend(f.b, t.b, k), blend(f.c, t.c, k),
          blend(f.d, t.d, k), blend(f.e, t.e, k), blend(f.f, t.f, k)};
}

}  // namespace

// NaN is caught first because clamp would let it through. At t = 0.5 the result is 1 - 0.5³ =
// 0.875, so most of the movement comes early.
float ease_out_cubic(float t) {
  const float c = std::isnan(t) ? 0.0f : std::clamp(t, 0.0f, 1.0f);
  const float u = 1.0f - c;
  return 1.0f - u * u * u;
}

// A start that lies in the future counts as no time elapsed, so progress never goes negative
// before easing.
view::Duration elapsed(Instant now, Instant since) {
  return now > since ? std::chrono::duration_cast<view::Duration>(now - since)
                     : view::Duration::zero();
}

float to_seconds(view::Duration d) {
  if (d <= view::Duration::zero()) return 0.0f;
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(d);
  const auto ns = d - s;
  return static_cast<float>(s.count()) + static_cast<float>(ns.count()) / 1e9f;
}

float progress(Instant now, Instant start, view::Duration duration, view::Easing easing) {
  // Answers before the division below, which would otherwise divide by zero; a settled entry is
  // thus at its target from the start.
  if (duration <= view::Duration::zero()) return 1.0f;
  const float p = std::min(to_seconds(elapsed(now, start)) / to_seconds(duration), 1.0f);
  // Only the linear fraction is capped at 1. The easing's result is passed on as it is, so a curve
  // may overshoot, and users that need a range must clamp. An empty easing means linear.
  return easing ? easing(p) : p;
}

bool finished(Instant now, Instant start, view::Duration duration) {
  return elapsed(now, start) >= duration;
}

// Compares bits so that a NaN target equals itself; with == it would look changed in every frame
// and restart its tween each time. The price is that 0.0 and -0.0 count as different.
bool same_bits(float a, float b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}
bool same_bits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

bool same_values(const AnimValues& a, const AnimValues& b) {
  if (!same_bits(a.radius, b.radius)) return false;
  if (!same(a.background, b.background)) return false;
  if (a.opacity.has_value() != b.opacity.has_value()) return false;
  if (a.opacity && !same_bits(*a.opacity, *b.opacity)) return false;
  return same(a.transform, b.transform);
}

// Both ends are equal and the duration is zero, so the node shows in place without a tween. `from`
// must be copied before `cur` is moved into `to`.
AnimEntry AnimEntry::settled(AnimValues cur, Instant now) {
  AnimEntry e;
  e.from = cur;
  e.to = std::move(cur);
  e.start = now;
  e.duration = view::Duration::zero();
  e.easing = view::ease_identity;
  return e;
}

// A field missing at both ends stays missing in the result, so a node that declares no opacity or
// transform is not given one.
AnimValues AnimEntry::value(Instant now) const {
  const float e = progress(now, start, duration, easing);
  AnimValues v;
  // Background: blended only between two colours.
  if (from.background && to.background) {
    const view::Color& f = *from.background;
    const view::Color& t = *to.background;
    v.background =
        view::Color{blend(f.r, t.r, e), blend(f.g, t.g, e), blend(f.b, t.b, e), blend(f.a, t.a, e)};
  } else {
    v.background = to.background;
  }
  // Opacity: a missing one means 1.
  if (from.opacity) {
    // An entering node that declares no opacity goes from 0 to the default 1, so e = 0.25 gives
    // 0.25.
    v.opacity = blend(*from.opacity, to.opacity.value_or(1.0f), e);
  } else if (to.opacity) {
    v.opacity = blend(1.0f, *to.opacity, e);
  }
  // Transform: a missing one means the identity.
  if (from.transform) {
    v.transform = blend(*from.transform, to.transform.value_or(Affine::identity()), e);
  } else if (to.transform) {
    v.transform = blend(Affine::identity(), *to.transform, e);
  }
  v.radius = blend(from.radius, to.radius, static_cast<double>(e));
  return v;
}

// A held ghost stays opaque and vanishes at its end, while others fade. An overshooting easing can
// push the fade below 0, and one that dips below 0 can push it above 1; replay_ghosts deals with
// both.
float Ghost::alpha(Instant now) const {
  if (ghost_hold) return done(now) ? 0.0f : 1.0f;
  return 1.0f - progress(now, start, duration, easing);
}

std::optional<Affine> Ghost::xf(Instant now) const {
  if (!exit_to) return std::nullopt;
  const double e = progress(now, start, duration, easing);
  const Affine& x = *exit_to;
  const double a = 1.0 + (x.a - 1.0) * e, b = x.b * e, c = x.c * e, d = 1.0 + (x.d - 1.0) * e;
  const double tx = x.e * e, ty = x.f * e;
  const double px = pivot_x, py = pivot_y;
  // Applies the blended matrix around the pivot, which therefore stays put when there is no
  // translation. Scaling to 0.5 about x = 100 with e = 1 gives an offset of 0 + 100 - 50 = 50, and
  // 0.5 × 100 + 50 is 100 again.
  Affine r{a, b, c, d, tx + px - (a * px + c * py), ty + py - (b * px + d * py)};
  if (!is_finite(r)) return std::nullopt;
  return r;
}

// The time starts at the departure, not at the capture, so a ghost runs its full duration however
// old its scene is. The scene is moved out, so callers erase the snapshot afterwards.
Ghost AnimRegistry::ghost_from(LiveExit&& s, Instant now) {
  Ghost g;
  g.exit_to = s.exit_to;
  g.scene = std::move(s.scene);
  g.start = now;
  g.duration = s.duration;
  g.easing = s.easing;
  g.pivot_x = s.pivot_x;
  g.pivot_y = s.pivot_y;
  g.swap_under = s.swap_under;
  g.ghost_hold = s.ghost_hold;
  return g;
}

// Takes the declared values in `cur` and leaves there the ones to paint; true while the tween is
// still running. The keys collected in `present` and `cancel` are for close_frame: the first keeps
// a node's stored scene from becoming a ghost, the second ends a ghost whose node is back.
bool AnimRegistry::reconcile_node(std::uint64_t key, const view::AnimSpec& spec, AnimValues& cur,
                                  Instant now, std::vector<std::uint64_t>& present,
                                  std::vector<std::uint64_t>& cancel) {
  // Swap detection.
  bool swapped = false;
  // `exit` wins when both are set, and no swap is detected then. A swapping node is not put in
  // `cancel`, because its ghost has to live on beside the new content.
  if (spec.exit) {
    present.push_back(key);
    cancel.push_back(key);
  } else if (spec.swap_key) {
    present.push_back(key);
    // The first sighting only records the swap key, so a new node does not count as swapped.
    auto [it, inserted] = swap_keys.try_emplace(key, SwapSeen{*spec.swap_key});
    if (!inserted && it->second.swap_key != *spec.swap_key) {
      it->second.swap_key = *spec.swap_key;
      swapped = true;
    }
    if (swapped) {
      if (auto s = live_exits.find(key); s != live_exits.end()) {
        Ghost g = ghost_from(std::move(s->second), now);
        live_exits.erase(s);
        // The new spec decides how the old content leaves, but duration, easing and pivot stay
        // those stored with its scene.
        g.exit_to = spec.exit_to;
        g.swap_under = spec.swap_under;
        g.ghost_hold = spec.ghost_hold;
        ghosts.insert_or_assign(key, std::move(g));
      }
    }
  }
  // Entry lookup.
  auto [it, inserted] = entries.try_emplace(key);
  AnimEntry& e = it->second;
  if (inserted) {
    if (spec.enter) {
      e.from = cur;
      e.from.opacity = 0.0f;
      if (spec.enter_from) e.from.transform = spec.enter_from;
      e.to = cur;
      e.start = now;
      e.duration = spec.duration;
      e.easing = spec.easing;
    } else {
      e = AnimEntry::settled(cur, now);
    }
  }
  // Counts a key once even if it is reconciled twice in a frame; close_frame relies on this when
  // it compares table sizes.
  if (e.seen_frame != frame_) {
    e.seen_frame = frame_;
    ++distinct_;
  }
  if (swapped) {
    // Swap restart.
    e.from = cur;
    if (spec.enter_from) e.from.transform = spec.enter_from;
    if (spec.swap_fade) e.from.opacity = 0.0f;
    e.to = cur;
    e.start = now;
    e.duration = spec.duration;
    e.easing = spec.easing;
  } else if (!same_values(e.to, cur)) {
    // Retarget from what is shown now.
    e.from = e.value(now);
    // `from` had to be sampled first, since value() reads the fields replaced here. A fade from 0
    // to 1 interrupted at 0.5 continues from 0.5 and takes the whole new duration.
    e.to = cur;
    e.start = now;
    e.duration = spec.duration;
    e.easing = spec.easing;
  }
  // Apply.
  const bool done = e.done(now);
  // A finished tween shows the exact target. value() would turn a missing opacity into an explicit
  // 1 if `from` had one, and an easing that does not end at 1 would miss the target.
  cur = done ? e.to : e.value(now);
  return !done;
}

bool AnimRegistry::close_frame(Instant now, const std::vector<std::uint64_t>& present,
                               const std::vector<std::uint64_t>& cancel) {
  // Every key seen this frame has an entry, so the tables hold stale keys
  // exactly when they are larger than the number of distinct keys seen.
  if (entries.size() != distinct_)
    std::erase_if(entries, [&](const auto& kv) { return kv.second.seen_frame != frame_; });
  if (swap_keys.size() != distinct_) {
    std::erase_if(swap_keys, [&](const auto& kv) {
      auto e = entries.find(kv.first);
      return e == entries.end() || e->second.seen_frame != frame_;
    });
  }
  // Snapshots of nodes that left become ghosts (sorted once, so many
  // snapshots cost no quadratic search).
  present_sorted_.assign(present.begin(), present.end());
  std::sort(present_sorted_.begin(), present_sorted_.end());
  auto is_present = [&](std::uint64_t k) {
    return std::binary_search(present_sorted_.begin(), present_sorted_.end(), k);
  };
  for (auto it = live_exits.begin(); it != live_exits.end();) {
    if (is_present(it->first)) {
      ++it;
      continue;
    }
    ghosts.insert_or_assign(it->first, ghost_from(std::move(it->second), now));
    it = live_exits.erase(it);
  }
  // A node with `exit` that is back ends its own ghost.
  for (std::uint64_t k : cancel) ghosts.erase(k);
  // Finished ghosts go.
  std::erase_if(ghosts, [&](const auto& kv) { return kv.second.done(now); });
  return !ghosts.empty();
}

// A key without a stored scene is due at once.
bool AnimRegistry::toca_refrescar(std::uint64_t key, Instant now) const {
  auto it = live_exits.find(key);
  return it == live_exits.end() || elapsed(now, it->second.at) >= kRefresh;
}

// Copies the exit settings along with the scene, because the spec is no longer at hand once the
// node has left. A newer scene replaces the older one and restarts its age.
void AnimRegistry::store_live_exit_en(std::uint64_t key, scene::Scene scene, float pivot_x,
                                      float pivot_y, const view::AnimSpec& spec, Instant at) {
  LiveExit s;
  s.exit_to = spec.exit_to;
  s.scene = std::move(scene);
  s.at = at;
  s.duration = spec.duration;
  s.easing = spec.easing;
  // A pivot that is not finite would make every ghost matrix NaN.
  const bool ok = std::isfinite(pivot_x) && std::isfinite(pivot_y);
  s.pivot_x = ok ? pivot_x : 0.0f;
  s.pivot_y = ok ? pivot_y : 0.0f;
  s.swap_under = spec.swap_under;
  s.ghost_hold = spec.ghost_hold;
  live_exits.insert_or_assign(key, std::move(s));
}

void AnimRegistry::store_live_exit(std::uint64_t key, scene::Scene scene, float pivot_x,
                                   float pivot_y, const view::AnimSpec& spec) {
  store_live_exit_en(key, std::move(scene), pivot_x, pivot_y, spec,
                     std::chrono::steady_clock::now());
}

bool AnimRegistry::replay_ghosts(scene::Scene& scene, Instant now, std::uint32_t width,
                                 std::uint32_t height) const {
  for (const auto& [key, g] : ghosts) {
    // Ghosts under these keys are not drawn here, yet they still count in the returned value.
    if (std::find(underlay_keys.begin(), underlay_keys.end(), key) != underlay_keys.end()) continue;
    float alpha = 1.0f;
    if (g.ghost_hold) {
      if (g.done(now)) continue;
    } else {
      if (g.duration <= view::Duration::zero()) continue;
      alpha = g.alpha(now);
      // Written as a negation so that NaN is skipped as well. The skips all come before
      // push_layer, which keeps each push paired with its pop.
      if (!(alpha > 0.0f)) continue;
    }
    scene.push_layer(
        {}, std::clamp(alpha, 0.0f, 1.0f), Affine::identity(),
        scene::Rect{0.0, 0.0, static_cast<double>(width), static_cast<double>(height)});
    scene.append(g.scene, g.xf(now));
    scene.pop_layer();
  }
  return !ghosts.empty();
}

void AnimRegistry::clear_exits() {
  live_exits.clear();
  ghosts.clear();
}

// ---- size animation ------------------------------------------------------------

std::array<float, 2> SizeAnimEntry::value(Instant now) const {
  const float e = progress(now, start, duration, easing);
  return {blend(from[0], to[0], e), blend(from[1], to[1], e)};
}

bool SizeAnimRegistry::is_animating(std::uint64_t key, Instant now) const {
  auto it = entries.find(key);
  return it != entries.end() && elapsed(now, it->second.start) < it->second.duration;
}

// Replaces a declared pixel size with the tweened one; true while it is still moving. A size in
// other units returns before its key is marked as seen, so the next sweep drops the entry, and the
// node starts settled when it comes back in pixels.
bool SizeAnimRegistry::step(const view::SizeAnimSpec& spec, platform::flexlayout::Style& style,
                            Instant now) {
  using platform::flexlayout::Length;
  using platform::flexlayout::Unit;
  if (style.size.width.unit != Unit::Px || style.size.height.unit != Unit::Px) return false;
  const std::array<float, 2> wh{style.size.width.value, style.size.height.value};
  // A size that is not finite is laid out as declared, never tweened.
  if (!std::isfinite(wh[0]) || !std::isfinite(wh[1])) return false;
  auto [it, inserted] = entries.try_emplace(spec.key);
  SizeAnimEntry& e = it->second;
  if (inserted) {
    e.from = e.to = wh;
    e.start = now;
    e.duration = view::Duration::zero();
    e.easing = spec.easing;
  }
  if (e.seen_frame != frame_) {
    e.seen_frame = frame_;
    ++distinct_;
  }
  if (!same_bits(e.to[0], wh[0]) || !same_bits(e.to[1], wh[1])) {
    // Must come before the target and start change: stopped at 150 on the way from 100 to 200, a
    // new target of 300 starts from 150.
    e.from = e.value(now);
    e.to = wh;
    e.start = now;
    e.duration = spec.duration;
    e.easing = spec.easing;
  }
  const bool done = e.done(now);
  const std::array<float, 2> v = done ? e.to : e.value(now);
  style.size.width = Length::px(v[0]);
  style.size.height = Length::px(v[1]);
  return !done;
}

// Belongs after the frame's last step. Each key seen is counted once and has an entry, so equal
// numbers mean nothing is stale and the scan is skipped.
void SizeAnimRegistry::sweep() {
  if (entries.size() != distinct_)
    std::erase_if(entries, [&](const auto& kv) { return kv.second.seen_frame != frame_; });
}

// Lists the nodes whose exit scene is due for capture while they still exist, each with its index,
// subtree end and key. It stores nothing, so a node stays listed until store_live_exit or its
// sibling saves a scene.
std::vector<AnimRegistry::PendingExit> AnimRegistry::live_exit_nodes(mount::MountedList nodes,
                                                                     Instant now) const {
  std::vector<PendingExit> out;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const auto& n = nodes[i];
    if (!n.rare_block || !n.rare_block->anim) continue;
    const view::AnimSpec& s = *n.rare_block->anim;
    if ((s.exit || s.swap_key) && toca_refrescar(s.key, now))
      out.push_back({i, n.subtree_end, s.key});
  }
  return out;
}

}  // namespace mirvane::motion::anim
