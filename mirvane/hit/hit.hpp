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
  const auto* r = n.rare_block.get();
  return r && (r->on_click_at || r->on_click_screen || r->draggable || r->draggable_at ||
               r->draggable_fling);
}
template <view::Message Msg>
bool right_click(const mount::MountedNode<Msg>& n) {
  const auto* r = n.rare_block.get();
  return r && (r->on_right_click || r->on_right_click_at || r->on_right_click_screen);
}
template <view::Message Msg>
bool middle_click(const mount::MountedNode<Msg>& n) {
  const auto* r = n.rare_block.get();
  return r && r->on_middle_click;
}
template <view::Message Msg>
bool double_tap(const mount::MountedNode<Msg>& n) {
  const auto* r = n.rare_block.get();
  return r && (r->on_double_tap || r->on_double_tap_at);
}
template <view::Message Msg>
bool long_press(const mount::MountedNode<Msg>& n) {
  const auto* r = n.rare_block.get();
  return r && (r->on_long_press || r->on_long_press_at);
}
template <view::Message Msg>
bool drop(const mount::MountedNode<Msg>& n) {
  const auto* r = n.rare_block.get();
  return r && r->on_drop;
}
template <view::Message Msg>
bool hover(const mount::MountedNode<Msg>& n) {
  return n.hover_fill.has_value();
}
template <view::Message Msg>
bool pointer_move(const mount::MountedNode<Msg>& n) {
  const auto* r = n.rare_block.get();
  return r && r->on_pointer_move;
}
template <view::Message Msg>
bool scale(const mount::MountedNode<Msg>& n) {
  const auto* r = n.rare_block.get();
  return r && r->on_scale;
}
template <view::Message Msg>
bool rotate(const mount::MountedNode<Msg>& n) {
  const auto* r = n.rare_block.get();
  return r && r->on_rotate;
}
template <view::Message Msg>
bool ripple(const mount::MountedNode<Msg>& n) {
  const auto* r = n.rare_block.get();
  return r && r->ripple;
}
template <view::Message Msg>
bool selectable(const mount::MountedNode<Msg>& n) {
  const auto* r = n.rare_block.get();
  return r && r->selectable_key;
}
template <view::Message Msg>
bool cursor(const mount::MountedNode<Msg>& n) {
  const auto* r = n.rare_block.get();
  return r && r->cursor != view::CursorKind::None;
}
template <view::Message Msg>
bool focusable(const mount::MountedNode<Msg>& n) {
  const auto* r = n.rare_block.get();
  return r && r->focus_key;
}
template <view::Message Msg>
bool scrolls(const mount::MountedNode<Msg>& n) {
  const auto* r = n.rare_block.get();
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
// With an index built from this list and layout (`ix`, null for none), the
// rectangles are read by position, and a subtree whose box misses the point
// is passed over whole; the calls are the same either way.
template <bool kIndexed, view::Message Msg, class Wanted, class Hit>
void walk_indexed(const Nodes<Msg>& nodes, const layout::ComputedLayout& layout, const HitIndex* ix,
                  float x, float y, Wanted&& wanted, Hit&& hit) {
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  const double px = x, py = y;
  const std::size_t len = nodes.size();
  paint::InlineStack<Frame, 32> frames;
  paint::StickyViewports viewports;
  scene::Affine m = scene::Affine::identity();
  std::size_t over_end = 0;  // end of the over-layer subtree being walked
  std::size_t skip_end = 0;  // outside it, nodes before this are clipped away

  // The point under `m`, worked out once per change of `m` (a flag beside a
  // plain value: GCC 12 sees an optional's payload read as uninitialised).
  Local local{0.0, 0.0, true};
  bool local_stale = true;
  const auto open_frame = [&](std::size_t end, const scene::Affine& next) {
    frames.push({end, m});
    m = next;
    local_stale = true;
  };
  const auto close_through = [&](std::size_t j) {
    while (!frames.empty() && frames.back().end <= j) {
      m = frames.back().saved;
      frames.pop();
      local_stale = true;
    }
  };
  // Where a subtree walked at `j` must end: effects close in nesting order
  // even when a subtree end is wrong.
  const auto limit_at = [&](std::size_t j) {
    std::size_t limit = len;
    if (!frames.empty() && frames.back().end < limit) limit = frames.back().end;
    if (j < over_end && over_end < limit) limit = over_end;
    return limit;
  };
  const auto point = [&]() -> const Local& {
    if (local_stale) {
      local = to_local(m, px, py);
      local_stale = false;
    }
    return local;
  };

  std::size_t i = 0;
  while (i < len) {
    // A subtree whose box misses the point holds no hit and leaves no
    // effect behind it. Not when it reaches out of a clipped-away range
    // (only with broken ends): the walk passes its clipping nodes without
    // a look, and its nodes past the range are hit without their clip.
    if constexpr (kIndexed) {
      const HitIndex::Entry& e = (*ix)[i];
      if (e.skippable && (i < over_end || i >= skip_end || e.end <= skip_end)) {
        close_through(i);
        if (e.end <= limit_at(i)) {
          const bool misses = frames.empty()
                                  ? !e.box_contains(px, py)
                                  : (point().degenerate || !e.box_contains(point().x, point().y));
          if (misses) {
            i = e.end;
            continue;
          }
        }
      }
    }
    const mount::MountedNode<Msg>& n = nodes[i];
    const bool opens_over = i >= over_end && n.over_layer;
    // Inside a clipped-away subtree only over-layer roots count.
    if (!opens_over && i >= over_end && i < skip_end) {
      ++i;
      continue;
    }
    // What the node needs: nothing at all is the common case. Effects of
    // passed nodes close at the next node that needs them.
    const auto* rare = n.rare_block.get();
    const bool places =
        n.clip || (rare && (rare->sticky || rare->transform || rare->translate_frac));
    const bool matches = wanted(n);
    if (!opens_over && !places && !matches) {
      ++i;
      continue;
    }

    close_through(i);
    viewports.close_through(i);
    const std::size_t end = bounded_end(n.subtree_end, i, limit_at(i));

    // An over-layer subtree starts afresh, as the over layer paints it.
    if (opens_over) {
      over_end = end;
      open_frame(end, scene::Affine::identity());
      viewports.open_plane(end);
    }
    const bool in_over = i < over_end;
    // A whole subtree is passed over: inside an over-layer subtree by its
    // end; elsewhere node by node, so over-layer roots within still count.
    const auto skip = [&] {
      if (in_over) {
        i = end;
      } else {
        if (end > skip_end) skip_end = end;
        ++i;
      }
    };
    if (!places && !matches) {
      ++i;
      continue;
    }
    std::optional<layout::Rect> r;
    if constexpr (kIndexed) {
      if ((*ix)[i].has_rect) r = (*ix)[i].rect;
    } else {
      r = drawn_rect(layout, n.id);
    }
    if (!r) {
      ++i;
      continue;
    }

    // Sticky offset, the clip viewport and the node transform, as painted.
    if (rare && rare->sticky) {
      const view::Vec2 o = viewports.offset(*rare->sticky, *r);
      if (o.x != 0 || o.y != 0) open_frame(end, m * scene::Affine::translate(o.x, o.y));
    }
    if (n.clip) viewports.open(end, *r);
    if (rare && (rare->transform || rare->translate_frac))
      if (auto t = paint::drawn_node_transform(rare->transform, rare->translate_frac,
                                               rare->transform_origin, *r))
        open_frame(end, m * *t);

    // The point in node coordinates.
    double lx = px, ly = py;
    if (!frames.empty()) {
      const Local& l = point();
      if (l.degenerate) {
        skip();
        continue;
      }
      lx = l.x;
      ly = l.y;
    }

    // A hit only inside the node; a clipping node that misses hides its subtree.
    if (!contains(*r, lx, ly)) {
      if (n.clip) {
        skip();
      } else {
        ++i;
      }
      continue;
    }
    if (matches) hit(i, in_over);
    ++i;
  }
}

template <view::Message Msg, class Wanted, class Hit>
void walk(const Nodes<Msg>& nodes, const layout::ComputedLayout& layout, const HitIndex* ix,
          float x, float y, Wanted&& wanted, Hit&& hit) {
  if (ix && ix->size() == nodes.size())
    walk_indexed<true>(nodes, layout, ix, x, y, wanted, hit);
  else
    walk_indexed<false>(nodes, layout, nullptr, x, y, wanted, hit);
}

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
  detail::walk(mounted, layout, &ix, x, y, p,
               [&](std::size_t i, bool over) { (over ? over_hit : plain_hit) = i; });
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
  const auto any = [&](const mount::MountedNode<Msg>& n) { return (preds(n) || ...); };
  detail::walk(mounted, layout, &ix, x, y, any, [&](std::size_t i, bool in_over) {
    auto& winners = in_over ? over : plain;
    std::size_t k = 0;
    ((preds(mounted[i]) ? void(winners[k] = i) : void(), ++k), ...);
  });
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
  detail::walk(mounted, layout, &ix, x, y, pred::scrolls<Msg>, [&](std::size_t i, bool) {
    if (chain.empty()) chain.reserve(8);  // one allocation for most chains
    chain.push_back(i);
  });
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
    const auto* r = mounted[i].rare_block.get();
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
template <view::Message Msg>
std::vector<std::uint64_t> focus_order(const Nodes<Msg>& mounted,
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
