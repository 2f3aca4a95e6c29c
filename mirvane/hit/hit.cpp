#include "mirvane/hit/hit.hpp"

#include <unordered_set>

namespace mirvane::hit {

namespace detail {

Local to_local(const scene::Affine& m, double x, double y) {
  const double det = m.a * m.d - m.b * m.c;
  // NaN fails the comparison too: a transform that is not a number shows
  // nothing to point at.
  if (!(std::fabs(det) >= kMinDet)) return {0.0, 0.0, true};
  const double ux = x - m.e, uy = y - m.f;
  return {(m.d * ux - m.c * uy) / det, (m.a * uy - m.b * ux) / det, false};
}

bool contains(const layout::Rect& r, double x, double y) {
  const float right = r.x + r.w, bottom = r.y + r.h;
  return x >= r.x && x < right && y >= r.y && y < bottom;
}

std::optional<layout::Rect> drawn_rect(const layout::ComputedLayout& layout, std::uint64_t id) {
  const auto r = layout.get(id);
  if (!r || !std::isfinite(r->x) || !std::isfinite(r->y) || !std::isfinite(r->w) ||
      !std::isfinite(r->h))
    return std::nullopt;
  return r;
}

namespace {

template <bool kIndexed>
void walk_indexed(mount::MountedList nodes, const layout::ComputedLayout& layout,
                  const HitIndex* ix, float x, float y, mount::FnRef<bool(std::size_t)> wanted,
                  mount::FnRef<void(std::size_t, bool)> hit) {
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
    const mount::MountedEntry& n = nodes[i];
    const bool opens_over = i >= over_end && n.over_layer;
    // Inside a clipped-away subtree only over-layer roots count.
    if (!opens_over && i >= over_end && i < skip_end) {
      ++i;
      continue;
    }
    // What the node needs: nothing at all is the common case. Effects of
    // passed nodes close at the next node that needs them.
    const view::RareData* rare = n.rare_block.get();
    const bool places =
        n.clip || (rare && (rare->sticky || rare->transform || rare->translate_frac));
    const bool matches = wanted(i);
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

}  // namespace

void walk(mount::MountedList nodes, const layout::ComputedLayout& layout, const HitIndex* ix,
          float x, float y, mount::FnRef<bool(std::size_t)> wanted,
          mount::FnRef<void(std::size_t, bool)> hit) {
  if (ix && ix->size() == nodes.size())
    walk_indexed<true>(nodes, layout, ix, x, y, wanted, hit);
  else
    walk_indexed<false>(nodes, layout, nullptr, x, y, wanted, hit);
}

}  // namespace detail

float clamp_rest(float rest, float given) {
  if (std::isnan(rest) || std::isnan(given)) return 0.0f;
  if (given >= 0.0f) return rest < 0.0f ? 0.0f : (rest > given ? given : rest);
  return rest > 0.0f ? 0.0f : (rest < given ? given : rest);
}

std::optional<std::uint64_t> next_focus(std::span<const std::uint64_t> order,
                                        std::optional<std::uint64_t> current, bool backward) {
  if (order.empty()) return std::nullopt;
  // Each key at its first place only: stepping from a later copy of a key
  // would loop between its neighbours there.
  std::vector<std::uint64_t> keys;
  keys.reserve(order.size());
  std::unordered_set<std::uint64_t> seen;
  seen.reserve(order.size());
  for (const std::uint64_t k : order)
    if (seen.insert(k).second) keys.push_back(k);

  const std::size_t n = keys.size();
  const auto at = current ? std::find(keys.begin(), keys.end(), *current) : keys.end();
  if (at == keys.end()) return backward ? keys.back() : keys.front();
  const auto p = static_cast<std::size_t>(at - keys.begin());
  return backward ? keys[(p + n - 1) % n] : keys[p + 1 < n ? p + 1 : 0];
}

}  // namespace mirvane::hit
