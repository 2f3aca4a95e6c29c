// Hit testing, keyboard focus order and the chain of wheel consumers.
//
// Every function reads the mounted list and the layout of one frame and
// returns an index into that list, a value or a list; nothing is cached or
// changed. A node is hit where it is drawn: the walk places nodes as the
// painters do (sticky offsets, node transforms, over-layer subtrees from
// their own root), and clips by node rectangle at any depth.
//
// The rules every pointer interaction relies on:
// - the last match in list order wins (later nodes are drawn on top), and a
//   match inside an over-layer subtree beats every match outside one;
// - a rectangle holds its left and top edges, not its right and bottom
//   ones; a zero-size rectangle, a NaN or infinite point holds nothing;
// - a node whose transform is (nearly) singular is never hit, nor is its
//   subtree; a node without a rectangle is not hit, its children can be;
// - opacity plays no part.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "mirvane/hit/hit_index.hpp"
#include "mirvane/layout/computed_layout.hpp"
#include "mirvane/mount/fn_ref.hpp"
#include "mirvane/mount/mount.hpp"
#include "mirvane/paint/paint.hpp"
#include "mirvane/paint/stack.hpp"
#include "mirvane/scene/geometry.hpp"

namespace mirvane::hit {

template <view::Message Msg>
using Nodes = std::vector<mount::MountedNode<Msg>>;

// ---- what each entry point looks for ----------------------------------------

namespace pred {
template <view::Message Msg>
bool click(const mount::MountedNode<Msg>& n) {
  if (n.on_click) return true;
  const auto* r = n.rare_ptr();
  return r && (r->on_click_at || r->on_click_screen || r->draggable || r->draggable_at ||
               r->draggable_fling);
}
template <view::Message Msg>
bool right_click(const mount::MountedNode<Msg>& n) {
  const auto* r = n.rare_ptr();
  return r && (r->on_right_click || r->on_right_click_at || r->on_right_click_screen);
}
template <view::Message Msg>
bool middle_click(const mount::MountedNode<Msg>& n) {
  const auto* r = n.rare_ptr();
  return r && r->on_middle_click;
}
template <view::Message Msg>
bool double_tap(const mount::MountedNode<Msg>& n) {
  const auto* r = n.rare_ptr();
  return r && (r->on_double_tap || r->on_double_tap_at);
}
template <view::Message Msg>
bool long_press(const mount::MountedNode<Msg>& n) {
  const auto* r = n.rare_ptr();
  return r && (r->on_long_press || r->on_long_press_at);
}
template <view::Message Msg>
bool drop(const mount::MountedNode<Msg>& n) {
  const auto* r = n.rare_ptr();
  return r && r->on_drop;
}
template <view::Message Msg>
bool hover(const mount::MountedNode<Msg>& n) {
  return n.hover_fill.has_value();
}
template <view::Message Msg>
bool pointer_move(const mount::MountedNode<Msg>& n) {
  const auto* r = n.rare_ptr();
  return r && r->on_pointer_move;
}
template <view::Message Msg>
bool scale(const mount::MountedNode<Msg>& n) {
  const auto* r = n.rare_ptr();
  return r && r->on_scale;
}
template <view::Message Msg>
bool rotate(const mount::MountedNode<Msg>& n) {
  const auto* r = n.rare_ptr();
  return r && r->on_rotate;
}
template <view::Message Msg>
bool ripple(const mount::MountedNode<Msg>& n) {
  const auto* r = n.rare_ptr();
  return r && r->ripple;
}
template <view::Message Msg>
bool selectable(const mount::MountedNode<Msg>& n) {
  const auto* r = n.rare_ptr();
  return r && r->selectable_key;
}
template <view::Message Msg>
bool cursor(const mount::MountedNode<Msg>& n) {
  const auto* r = n.rare_ptr();
  return r && r->cursor != view::CursorKind::None;
}
template <view::Message Msg>
bool focusable(const mount::MountedNode<Msg>& n) {
  const auto* r = n.rare_ptr();
  return r && r->focus_key;
}
template <view::Message Msg>
bool scrolls(const mount::MountedNode<Msg>& n) {
  const auto* r = n.rare_ptr();
  return r && (r->on_scroll || r->on_scroll_chain);
}
}  // namespace pred

// ---- the walk ---------------------------------------------------------------

namespace detail {

// Below this |determinant| a transform draws nothing visible to point at.
inline constexpr double kMinDet = 1e-9;

// The point in node coordinates under `m`; NaN when `m` is (nearly) singular.
struct Local {
  double x, y;
  bool degenerate;
};
Local to_local(const scene::Affine& m, double x, double y);

// Left and top edges inside, right and bottom outside; the far edges are
// summed in f32 as the layout stores them.
bool contains(const layout::Rect& r, double x, double y);

// A node's subtree end made safe to walk: above its index, at most `limit`.
inline std::size_t bounded_end(std::size_t end, std::size_t i, std::size_t limit) {
  if (end <= i) end = i + 1;
  return end < limit ? end : limit;
}

struct Frame {
  std::size_t end;
  scene::Affine saved;
};

// One pass over the list in order. For every node whose drawn rectangle
// holds (x, y) and that `wanted` accepts, calls `hit(i, in_over_layer)`.
// Nodes that neither match nor place or clip their subtree are passed over
// without a layout look-up. An over-layer subtree (the outermost one of a
// nest) is walked as the over layer paints it: from its root, with the
// identity, no ancestor clip and no sticky viewport, even when an ancestor
// clips the point away or is singular.
//
// With an index built from this list and layout (`ix`, null or of another
// size for none), the rectangles are read by position, and a subtree whose
// box misses the point is passed over whole; the calls are the same either
// way.
void walk(mount::MountedList nodes, const layout::ComputedLayout& layout, const HitIndex* ix,
          float x, float y, mount::FnRef<bool(std::size_t)> wanted,
          mount::FnRef<void(std::size_t, bool)> hit);

}  // namespace detail

// ---- entry points -----------------------------------------------------------
//
// Each query comes in two forms that give the same answers: over the list
// and its layout, and over these with an `HitIndex` built from the same two,
// which reads rectangles by position and passes over subtrees that miss.

// The top-most node under (x, y) that `p` accepts; an over-layer match beats
// every other.
template <view::Message Msg, class Pred>
std::optional<std::size_t> hit_test_pred(const Nodes<Msg>& mounted,
                                         const layout::ComputedLayout& layout, const HitIndex& ix,
                                         float x, float y, Pred&& p) {
  std::optional<std::size_t> over_hit, plain_hit;
  const auto wanted = [&](std::size_t i) { return static_cast<bool>(p(mounted[i])); };
  const auto hit = [&](std::size_t i, bool over) { (over ? over_hit : plain_hit) = i; };
  detail::walk(mounted, layout, &ix, x, y, wanted, hit);
  return over_hit ? over_hit : plain_hit;
}
template <view::Message Msg, class Pred>
std::optional<std::size_t> hit_test_pred(const Nodes<Msg>& mounted,
                                         const layout::ComputedLayout& layout, float x, float y,
                                         Pred&& p) {
  return hit_test_pred(mounted, layout, HitIndex{}, x, y, p);
}

// The top-most node for each predicate, from one walk: the same answers as
// one `hit_test_pred` call per predicate, for the price of one.
template <view::Message Msg, class... Preds>
std::array<std::optional<std::size_t>, sizeof...(Preds)> hit_test_each(
    const Nodes<Msg>& mounted, const layout::ComputedLayout& layout, const HitIndex& ix, float x,
    float y, const Preds&... preds) {
  constexpr std::size_t N = sizeof...(Preds);
  std::array<std::optional<std::size_t>, N> over{}, plain{};
  const auto any = [&](std::size_t i) { return (static_cast<bool>(preds(mounted[i])) || ...); };
  const auto hit = [&](std::size_t i, bool in_over) {
    auto& winners = in_over ? over : plain;
    std::size_t k = 0;
    ((preds(mounted[i]) ? void(winners[k] = i) : void(), ++k), ...);
  };
  detail::walk(mounted, layout, &ix, x, y, any, hit);
  for (std::size_t k = 0; k < N; ++k)
    if (!over[k]) over[k] = plain[k];
  return over;
}
template <view::Message Msg, class... Preds>
std::array<std::optional<std::size_t>, sizeof...(Preds)> hit_test_each(
    const Nodes<Msg>& mounted, const layout::ComputedLayout& layout, float x, float y,
    const Preds&... preds) {
  return hit_test_each(mounted, layout, HitIndex{}, x, y, preds...);
}

// The named queries; over an index, `hit_test_pred` with the same
// predicate from `pred`. (One name each, so that they can be passed on.)
#define MIRVANE_HIT_ENTRY(name, predicate)                                                         \
  template <view::Message Msg>                                                                     \
  std::optional<std::size_t> name(const Nodes<Msg>& mounted, const layout::ComputedLayout& layout, \
                                  float x, float y) {                                              \
    return hit_test_pred(mounted, layout, x, y, pred::predicate<Msg>);                             \
  }
MIRVANE_HIT_ENTRY(hit_test_click, click)
MIRVANE_HIT_ENTRY(hit_test_right_click, right_click)
MIRVANE_HIT_ENTRY(hit_test_middle_click, middle_click)
MIRVANE_HIT_ENTRY(hit_test_double_tap, double_tap)
MIRVANE_HIT_ENTRY(hit_test_long_press, long_press)
MIRVANE_HIT_ENTRY(hit_test_drop, drop)
MIRVANE_HIT_ENTRY(hit_test_hover, hover)
MIRVANE_HIT_ENTRY(hit_test_pointer_move, pointer_move)
MIRVANE_HIT_ENTRY(hit_test_scale, scale)
MIRVANE_HIT_ENTRY(hit_test_rotate, rotate)
MIRVANE_HIT_ENTRY(hit_test_ripple, ripple)
MIRVANE_HIT_ENTRY(hit_test_selectable, selectable)
#undef MIRVANE_HIT_ENTRY

// The cursor of the top-most node under (x, y) that sets one; None (21)
// when none does.
template <view::Message Msg>
view::CursorKind hit_test_cursor(const Nodes<Msg>& mounted, const layout::ComputedLayout& layout,
                                 const HitIndex& ix, float x, float y) {
  const auto i = hit_test_pred(mounted, layout, ix, x, y, pred::cursor<Msg>);
  return i ? mounted[*i].rare().cursor : view::CursorKind::None;
}
template <view::Message Msg>
view::CursorKind hit_test_cursor(const Nodes<Msg>& mounted, const layout::ComputedLayout& layout,
                                 float x, float y) {
  return hit_test_cursor(mounted, layout, HitIndex{}, x, y);
}

// The focus key of the top-most node under (x, y) that has one.
template <view::Message Msg>
std::optional<std::uint64_t> hit_test_focusable(const Nodes<Msg>& mounted,
                                                const layout::ComputedLayout& layout,
                                                const HitIndex& ix, float x, float y) {
  const auto i = hit_test_pred(mounted, layout, ix, x, y, pred::focusable<Msg>);
  if (!i) return std::nullopt;
  return mounted[*i].rare().focus_key;
}
template <view::Message Msg>
std::optional<std::uint64_t> hit_test_focusable(const Nodes<Msg>& mounted,
                                                const layout::ComputedLayout& layout, float x,
                                                float y) {
  return hit_test_focusable(mounted, layout, HitIndex{}, x, y);
}

// Every node under (x, y) with `on_scroll` or `on_scroll_chain`, top-most
// (last in list order) first.
template <view::Message Msg>
std::vector<std::size_t> hit_test_scroll_chain(const Nodes<Msg>& mounted,
                                               const layout::ComputedLayout& layout,
                                               const HitIndex& ix, float x, float y) {
  std::vector<std::size_t> chain;
  const auto wanted = [&](std::size_t i) { return pred::scrolls(mounted[i]); };
  const auto hit = [&](std::size_t i, bool) {
    if (chain.empty()) chain.reserve(8);  // one allocation for most chains
    chain.push_back(i);
  };
  detail::walk(mounted, layout, &ix, x, y, wanted, hit);
  std::reverse(chain.begin(), chain.end());
  return chain;
}
template <view::Message Msg>
std::vector<std::size_t> hit_test_scroll_chain(const Nodes<Msg>& mounted,
                                               const layout::ComputedLayout& layout, float x,
                                               float y) {
  return hit_test_scroll_chain(mounted, layout, HitIndex{}, x, y);
}

// What an `on_scroll_chain` callback may hand back of `given`: clamped into
// [min(given, 0), max(given, 0)], so it neither grows nor turns; NaN is 0.
float clamp_rest(float rest, float given);

// A delta component as the chain passes it on: NaN counts as 0.
inline float wheel_component(float v) { return std::isnan(v) ? 0.0f : v; }

// Offers (dx, dy) along `chain`, innermost first: an `on_scroll_chain`
// callback (tried first) passes on what it hands back; a plain `on_scroll`
// that answers takes the whole delta. A negligible delta calls nothing;
// indices outside the list are passed over.
template <view::Message Msg>
std::vector<Msg> consume_scroll_chain(const Nodes<Msg>& mounted, std::span<const std::size_t> chain,
                                      float dx, float dy) {
  constexpr float kNegligible = 1e-4f;
  std::vector<Msg> out;
  dx = wheel_component(dx);
  dy = wheel_component(dy);
  for (const std::size_t i : chain) {
    if (std::fabs(dx) <= kNegligible && std::fabs(dy) <= kNegligible) break;
    if (i >= mounted.size()) continue;
    const auto* r = mounted[i].rare_ptr();
    if (!r) continue;
    if (r->on_scroll_chain) {
      auto [msg, rest_x, rest_y] = (*r->on_scroll_chain)(dx, dy);
      if (msg) out.push_back(std::move(*msg));
      dx = clamp_rest(rest_x, dx);
      dy = clamp_rest(rest_y, dy);
    } else if (r->on_scroll) {
      if (auto msg = (*r->on_scroll)(dx, dy)) {
        out.push_back(std::move(*msg));
        break;
      }
    }
  }
  return out;
}

// The focus key of every laid-out node that has one, in list order; a key
// carried by several nodes is listed once per node.
inline std::vector<std::uint64_t> focus_order(mount::MountedList mounted,
                                              const layout::ComputedLayout& layout) {
  return mount::focus_order(mounted, layout);
}

// The key after `current` in `order` (before it, `backward`), wrapping
// around; the first key (the last, backward) when `current` is absent or
// not in `order`. A key listed more than once counts at its first place
// only, so Tab visits every key once per round.
std::optional<std::uint64_t> next_focus(std::span<const std::uint64_t> order,
                                        std::optional<std::uint64_t> current, bool backward);

}  // namespace mirvane::hit
