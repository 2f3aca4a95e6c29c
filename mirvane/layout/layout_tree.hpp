// The framework's layout tree: one flexbox engine tree, a pass over it, and
// the flattening of its parent-relative boxes into absolute rectangles.
//
// Per frame: build or update nodes, run one compute_with_measure_reciclando
// from the root (handing back last frame's map), then read through get().
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "mirvane/layout/computed_layout.hpp"
#include "platform/flexlayout/tree.hpp"
#include "platform/result/result.hpp"

namespace mirvane::layout {

using Style = platform::flexlayout::Style;
using NodeId = platform::flexlayout::NodeId;
// ComputedLayout is keyed by the whole id, generation included, so a removed
// node's rectangle is never read back under its slot's next id.
static_assert(std::is_same_v<NodeId, std::uint64_t>, "ComputedLayout keys hold a whole NodeId");
using AvailableSpace = platform::flexlayout::AvailableSpace;
template <class T>
using Size = platform::flexlayout::Size<T>;

// A layout failure; its one variant carries the engine's message.
struct LayoutError {
  struct Engine {
    std::string message;
    friend bool operator==(const Engine&, const Engine&) = default;
  };
  std::variant<Engine> error;

  static LayoutError from(platform::flexlayout::Error e);
  // "flexlayout: <message>"
  std::string texto() const;
  // Engine("<message>")
  std::string debug() const;
  friend bool operator==(const LayoutError&, const LayoutError&) = default;
};

// Fills `out` with the rectangle of `node` and of everything below it, each
// offset by its parent's absolute origin; (px, py) is the parent origin of `node`.
platform::Result<void, LayoutError> flatten(const platform::flexlayout::Tree& engine, NodeId node,
                                            float px, float py, ComputedLayout& out);

class LayoutTree {
 public:
  LayoutTree();  // empty, with room for 16 nodes; rounding always on

  platform::Result<NodeId, LayoutError> leaf(const Style& style);
  platform::Result<NodeId, LayoutError> node(const Style& style, std::span<const NodeId> children);
  // Removes every node; ids handed out before become invalid.
  void clear() { engine_.clear(); }

  // Direct access for mounting in reuse mode.
  const Style* style(NodeId id) const;
  platform::Result<void, LayoutError> set_style(NodeId id, const Style& style);
  // Drops the cached results of the node and of every ancestor.
  platform::Result<void, LayoutError> mark_dirty(NodeId id);
  platform::flexlayout::Tree& engine() { return engine_; }
  const platform::flexlayout::Tree& engine() const { return engine_; }

  // The layout pass: width and height are definite space for the root;
  // `measure(known, available, id) -> Size<float>` sizes leaves; `earlier`
  // lends its storage (its contents are discarded).
  template <class F>
  platform::Result<ComputedLayout, LayoutError> compute_with_measure_reciclando(
      NodeId root, float width, float height, F&& measure,
      std::optional<ComputedLayout> earlier = std::nullopt) {
    auto& callable = measure;
    return run_pass(root, width, height, platform::flexlayout::MeasureRef(callable),
                    std::move(earlier));
  }

  // The same pass with empty leaves, into a fresh map.
  platform::Result<ComputedLayout, LayoutError> compute(NodeId root, float width, float height);

 private:
  platform::Result<ComputedLayout, LayoutError> run_pass(NodeId root, float width, float height,
                                                         platform::flexlayout::MeasureRef measure,
                                                         std::optional<ComputedLayout> earlier);

  platform::flexlayout::Tree engine_;
};

}  // namespace mirvane::layout
