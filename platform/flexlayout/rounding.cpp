// Whole-unit boxes without seams: absolute edges are rounded and sizes are the
// distance between rounded edges, so neighbours that touch still touch.
#include <cmath>

#include "platform/flexlayout/context_p.hpp"

namespace platform::flexlayout::detail {

namespace {

// Half-up rounding is the same everywhere on the axis, so moving a subtree by
// a whole unit never changes its rounded shape.
float snap(float v) { return std::floor(v + 0.5f); }

struct Pending {
  std::uint32_t slot;
  float parent_x;  // unrounded absolute position of the parent
  float parent_y;
};

}  // namespace

void round_layouts(std::vector<NodeData>& nodes, std::uint32_t root, bool rounding,
                   std::uint32_t pass, bool everything) {
  std::vector<Pending> stack{{root, 0.0f, 0.0f}};
  while (!stack.empty()) {
    const Pending p = stack.back();
    stack.pop_back();
    NodeData& n = nodes[p.slot];
    const Layout& u = n.unrounded;
    const float x = p.parent_x + u.location.x;
    const float y = p.parent_y + u.location.y;
    const Point<float> at{x, y};
    const Point<float> parent_at{p.parent_x, p.parent_y};
    // Not laid out again and not moved: this box and every box below it are
    // as they were rounded last time.
    if (!everything && n.laid_out_pass != pass && n.rounded_valid && n.rounded_at == at &&
        n.rounded_parent_at == parent_at) {
      continue;
    }
    if (rounding) {
      n.rounded.location = {snap(x) - snap(p.parent_x), snap(y) - snap(p.parent_y)};
      n.rounded.size = {snap(x + u.size.width) - snap(x), snap(y + u.size.height) - snap(y)};
      n.rounded_baseline = snap(y + n.baseline) - snap(y);
    } else {
      n.rounded = u;
      n.rounded_baseline = n.baseline;
    }
    n.rounded_valid = true;
    n.rounded_at = at;
    n.rounded_parent_at = parent_at;
    for (std::uint32_t c : n.children) stack.push_back({c, x, y});
  }
}

}  // namespace platform::flexlayout::detail
