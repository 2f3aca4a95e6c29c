// Layers for callers without positions of their own, and dependency cones,
// over node ids and (source, target) edges.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "mirvane/widgets/nodegraph/tipos.hpp"

namespace mirvane::widgets::nodegraph {

// One placed node: its top-left corner in graph units.
struct LayoutPos {
  std::uint32_t id = 0;
  float x = 0.0f;
  float y = 0.0f;
  friend bool operator==(const LayoutPos&, const LayoutPos&) = default;
};

struct LayoutParams {
  float margin = 0.0f;    // added to both coordinates of every node
  float gap_x = 0.0f;     // added to the node width: the horizontal step
  float gap_y = 0.0f;     // added to the one-row node height: the vertical step
  bool vertical = false;  // layers run top to bottom instead of left to right
  friend bool operator==(const LayoutParams&, const LayoutParams&) = default;
};

// One position per id, in the order of `ids`. A node's layer is the length
// of the longest edge chain leading to it; each layer is centred against the
// widest and keeps the input order. Edges with an end outside `ids` are
// ignored, a repeated edge counts each time, and of a repeated id the later
// one takes the edges. Nodes on or behind a cycle keep the layer their
// placed predecessors gave them.
std::vector<LayoutPos> layout_por_rango(std::span<const std::uint32_t> ids,
                                        std::span<const Edge> edges,
                                        const NodegraphMetrics& metrics,
                                        const LayoutParams& params);

// `root` and every id upstream of it (through edges into it), each once,
// ascending.
std::vector<std::uint32_t> cono_ascendente(std::span<const Edge> edges, std::uint32_t root);
// `root` and every id downstream of it, each once, ascending.
std::vector<std::uint32_t> cono_descendente(std::span<const Edge> edges, std::uint32_t root);

}  // namespace mirvane::widgets::nodegraph
