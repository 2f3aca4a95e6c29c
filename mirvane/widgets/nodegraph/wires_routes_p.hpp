// The routes of one canvas kept from one frame to the next (see
// WireRoutes): what each wire's routing found and the part of the canvas it
// read, and what forgets the routes a change of the boxes may have changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "mirvane/widgets/nodegraph/wires.hpp"
#include "mirvane/widgets/nodegraph/wires_lanes_p.hpp"

namespace mirvane::widgets::nodegraph {

struct WireRoutes::Memory {
  // What the kept routes were found over: the metrics they depend on, and
  // the node ids and boxes by node index.
  float width = std::numeric_limits<float>::quiet_NaN();
  float header = std::numeric_limits<float>::quiet_NaN();
  std::vector<std::uint32_t> ids;
  std::vector<detail::Box> boxes;
  struct Route {
    std::size_t index = 0;  // in the wire list
    Wire wire;
    Vec2f from, to;
    float dir_from = 0.0f, dir_to = 0.0f;
    std::optional<WireLane> lane;
    detail::Box read{};  // what its routing read of the boxes
    bool kept = false;
    // Whether it is kept for `w` with the very ends of `p`: then its lane
    // is what routing `p` again would find.
    bool fits(const Wire& w, const WirePainted& p) const;
  };
  // The wires the last call routed over boxes, ascending by index: a frame
  // that shows a few of a canvas's cables keeps only theirs.
  std::vector<Route> routes;
  std::size_t reused = 0, routed = 0;
};

namespace detail {

// Forgets the kept routes whose routing read a part of the canvas where a
// box changed since (where it was or where it is), and all of them when the
// nodes or the metrics changed; `memory` then describes `boxes`.
void forget_changed(WireRoutes::Memory& memory, std::span<const NodePlace> nodes,
                    std::span<const Box> boxes, const NodegraphMetrics& metrics);

}  // namespace detail

}  // namespace mirvane::widgets::nodegraph
