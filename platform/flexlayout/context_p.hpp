// Private: the state of one layout pass and the entry points of its steps.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/flexlayout/node_data_p.hpp"

namespace platform::flexlayout::detail {

// The line vector of a finished container, kept for the next one, so passes
// allocate it only as deep as the recursion has gone.
struct Scratch {
  std::vector<FlexLine> lines;
};

struct LayoutContext {
  std::vector<NodeData>& nodes;
  MeasureRef measure;
  BaselineRef baseline;
  std::size_t measure_calls = 0;
  std::size_t baseline_calls = 0;
  // Below this address the recursion moves to a fresh stack (see stack_guard).
  std::uintptr_t stack_limit = 0;

  // Working vectors of finished containers (see Scratch).
  std::vector<Scratch>& spare;
  std::uint32_t pass = 0;  // numbers this pass among the tree's passes

  NodeId id_of(std::uint32_t slot) const { return pack_id(nodes[slot].generation, slot); }
};

// Sizes (and in PerformLayout mode lays out) one node; the answer is the
// border-box size. Answers come from the node's cache when it has them.
Size<float> compute_node(LayoutContext& ctx, std::uint32_t node, const LayoutInput& in);
// The node's first baseline, from its border-box top, at the size `in` gives
// it; a size question that places nothing.
float compute_baseline(LayoutContext& ctx, std::uint32_t node, LayoutInput in);

// The formatting contexts behind compute_node. A flex container works out
// its baseline in PerformLayout mode or when asked for it; a leaf's comes
// from the baseline callback.
Size<float> compute_leaf(LayoutContext& ctx, std::uint32_t node, const LayoutInput& in);
float leaf_baseline(LayoutContext& ctx, std::uint32_t node, const LayoutInput& in,
                    Size<float> size);
LayoutOutput compute_flexbox(LayoutContext& ctx, std::uint32_t node, const LayoutInput& in);

// Zeroes the boxes of a display:none subtree and forgets its caches.
void hide_subtree(LayoutContext& ctx, std::uint32_t node);

// Snaps every box under root to whole units, edges first, sizes from edges.
// Subtrees the pass did not change are skipped unless `everything` is set.
void round_layouts(std::vector<NodeData>& nodes, std::uint32_t root, bool rounding,
                   std::uint32_t pass, bool everything);

// Deep trees recurse deeply: when the current stack runs low the pass goes
// on, synchronously, on a fresh thread with a large stack.
bool stack_is_low(const LayoutContext& ctx);
void run_on_fresh_stack(LayoutContext& ctx, void (*fn)(void*), void* arg);
// The limit for the calling thread's own stack.
std::uintptr_t calling_thread_stack_limit();
// The limit for a stack whose current frame is at `frame`, leaving `budget` bytes.
std::uintptr_t stack_limit_below(std::uintptr_t frame, std::size_t budget);

}  // namespace platform::flexlayout::detail
