#include <bit>
#include <memory>

#include "mirvane/widgets/nodegraph/wires_routes_p.hpp"

namespace mirvane::widgets::nodegraph {

namespace {

// Equal bit for bit: a route is taken again only for the very numbers it
// was found from (NaN included).
bool same(float a, float b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}
bool same(Vec2f a, Vec2f b) { return same(a.x, b.x) && same(a.y, b.y); }
bool same(const detail::Box& a, const detail::Box& b) {
  return same(a.left, b.left) && same(a.top, b.top) && same(a.right, b.right) &&
         same(a.bottom, b.bottom);
}

// Past this many changed boxes, every wire is routed again: checking each
// kept route against each change would cost about as much.
constexpr std::size_t kFewChanges = 32;

}  // namespace

WireRoutes::WireRoutes() : memory_(std::make_unique<Memory>()) {}
WireRoutes::~WireRoutes() = default;
WireRoutes::WireRoutes(WireRoutes&&) noexcept = default;
WireRoutes& WireRoutes::operator=(WireRoutes&&) noexcept = default;
std::size_t WireRoutes::reused() const { return memory_->reused; }
std::size_t WireRoutes::routed() const { return memory_->routed; }

bool WireRoutes::Memory::Route::fits(const Wire& w, const WirePainted& p) const {
  return kept && wire == w && same(from, p.from) && same(to, p.to) && same(dir_from, p.dir_from) &&
         same(dir_to, p.dir_to);
}

namespace detail {

void forget_changed(WireRoutes::Memory& memory, std::span<const NodePlace> nodes,
                    std::span<const Box> boxes, const NodegraphMetrics& metrics) {
  bool all = !same(memory.width, metrics.node_width) ||
             !same(memory.header, metrics.header_height) || memory.ids.size() != nodes.size();
  for (std::size_t i = 0; !all && i < nodes.size(); ++i) all = memory.ids[i] != nodes[i].id;
  std::vector<Box> changed;
  for (std::size_t i = 0; !all && i < boxes.size(); ++i) {
    if (same(memory.boxes[i], boxes[i])) continue;
    changed.push_back(memory.boxes[i]);
    changed.push_back(boxes[i]);
    all = changed.size() > 2 * kFewChanges;
  }
  if (all) {
    memory.routes.clear();
  } else if (!changed.empty()) {
    for (auto& r : memory.routes) {
      for (std::size_t c = 0; r.kept && c < changed.size(); ++c)
        r.kept = !may_meet(changed[c], r.read);
    }
  }
  memory.width = metrics.node_width;
  memory.header = metrics.header_height;
  memory.ids.resize(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) memory.ids[i] = nodes[i].id;
  memory.boxes.assign(boxes.begin(), boxes.end());
}

}  // namespace detail

}  // namespace mirvane::widgets::nodegraph
