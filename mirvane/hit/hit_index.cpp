#include "mirvane/hit/hit_index.hpp"

#include <algorithm>

namespace mirvane::hit {

// A subtree gets a box in two ways. In one plane (no node in it places
// itself or starts the over layer), the box joins the node's rectangle and
// its children's boxes. Under a clipping node with a rectangle, where the
// walk hits nothing outside that rectangle whatever lies below, the box is
// the rectangle, as long as no over-layer node escapes the clip.
void HitIndex::close_boxes() {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const std::size_t len = entries_.size();
  for (std::size_t k = len; k-- > 0;) {
    Entry& e = entries_[k];
    const std::size_t end = e.end;
    const bool fits = end > k && end <= len;
    bool nested = fits && !e.over;
    bool flat = nested && !e.places;
    // Far edges summed in f32, as the walk's containment test sums them.
    float x0 = kInf, y0 = kInf, x1 = -kInf, y1 = -kInf;
    if (e.has_rect) {
      x0 = e.rect.x;
      y0 = e.rect.y;
      x1 = e.rect.x + e.rect.w;
      y1 = e.rect.y + e.rect.h;
    }
    // The children, one subtree after the other.
    for (std::size_t j = k + 1; nested && j < end;) {
      const Entry& c = entries_[j];
      if (!c.no_over || c.end > end) {
        nested = flat = false;
        break;
      }
      if (c.skippable) {
        x0 = std::min(x0, c.x0);
        y0 = std::min(y0, c.y0);
        x1 = std::max(x1, c.x1);
        y1 = std::max(y1, c.y1);
      } else {
        flat = false;
      }
      j = c.end;
    }
    e.no_over = nested;
    const bool closed = nested && !e.places && e.clips && e.has_rect;
    if (!flat && !closed) continue;
    if (closed) {
      x0 = e.rect.x;
      y0 = e.rect.y;
      x1 = e.rect.x + e.rect.w;
      y1 = e.rect.y + e.rect.h;
    }
    e.x0 = x0;
    e.y0 = y0;
    e.x1 = x1;
    e.y1 = y1;
    e.skippable = true;
  }
}

HitIndex HitIndex::from(mount::MountedList nodes, const layout::ComputedLayout& layout) {
  HitIndex ix;
  const std::size_t len = nodes.size();
  // Positions are kept in 32 bits; a longer list walks by look-up.
  if (len >= std::numeric_limits<std::uint32_t>::max()) return ix;
  ix.entries_.resize(len);
  for (std::size_t i = 0; i < len; ++i) {
    const mount::MountedEntry& n = nodes[i];
    Entry& e = ix.entries_[i];
    if (const auto r = detail::drawn_rect(layout, n.id)) {
      e.rect = *r;
      e.has_rect = true;
    }
    // An end past the list is kept as one past it: no box either way.
    e.end = static_cast<std::uint32_t>(n.subtree_end <= len ? n.subtree_end : len + 1);
    const auto* rare = n.rare_block.get();
    e.over = n.over_layer;
    e.places = rare && (rare->sticky || rare->transform || rare->translate_frac);
    e.clips = n.clip;
  }
  ix.close_boxes();
  return ix;
}

}  // namespace mirvane::hit
