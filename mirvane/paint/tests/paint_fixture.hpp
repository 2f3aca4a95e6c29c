// Hand-built mounted lists for the painting tests: nodes, their rectangles,
// and a reading of the recorded draw tags.
#pragma once

#include <cstdint>
#include <vector>

#include "mirvane/layout/computed_layout.hpp"
#include "mirvane/mount/mount.hpp"
#include "mirvane/scene/scene.hpp"
#include "mirvane/text/typesetter.hpp"

namespace mirvane::paint::testing {

using PNode = mount::MountedNode<int>;

// A list whose node i has id i + 1 and rectangle rects[i] (none when the
// rectangle's width is negative).
struct NodeList {
  std::vector<PNode> nodes;
  layout::ComputedLayout layout;

  // Appends a node ending its subtree at `end` (0: a leaf).
  PNode& add(layout::Rect r, std::size_t end = 0, layout::BoxEdges edges = {}) {
    const std::size_t i = nodes.size();
    PNode& n = nodes.emplace_back();
    n.id = i + 1;
    n.subtree_end = end == 0 ? i + 1 : end;
    if (r.w >= 0) layout.insert(n.id, r, edges);
    return n;
  }
  view::ViewRare<int>& rare(std::size_t i) {
    if (!nodes[i].rare_block) nodes[i].rare_block = std::make_unique<view::ViewRare<int>>();
    return *nodes[i].rare_ptr();
  }
};

// The draw tag kinds the scene recorded, in order.
inline std::vector<std::uint32_t> kinds(const scene::Scene& s) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t t : s.encoding().draw_tags) out.push_back(t & scene::draw_tag::KIND_MASK);
  return out;
}

inline std::size_t count_kind(const scene::Scene& s, std::uint32_t k) {
  std::size_t c = 0;
  for (std::uint32_t t : kinds(s)) c += t == k;
  return c;
}

// One typesetter for all painting tests: building it loads the fonts.
inline text::TypesetterParley& no_typesetter() {
  static text::TypesetterParley ts;
  return ts;
}

}  // namespace mirvane::paint::testing
