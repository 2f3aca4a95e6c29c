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
