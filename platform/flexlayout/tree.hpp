// A tree of layout nodes and the flexbox layout pass over it.
//
// Nodes live in one arena owned by the tree and are named by 64-bit ids that
// carry the slot and a 32-bit generation, so ids of removed nodes, from before
// clear() or (but for a rare coincidence) from another tree are refused
// instead of read as some other node. Each node
// keeps the results of its last pass until it, or a descendant, is marked dirty.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/flexlayout/geometry.hpp"
#include "platform/flexlayout/style.hpp"
#include "platform/result/result.hpp"

namespace platform::flexlayout {

using NodeId = std::uint64_t;

enum class Error : std::uint8_t {
  InvalidNode,      // unknown, removed or foreign id
  ChildOutOfRange,  // child index past the child count
  CycleInChildren,  // a node would become its own ancestor
  TooManyNodes,     // the arena's slot limit was reached
};

// The engine's text for an error; "flexlayout" is its name in display forms.
std::string_view texto(Error e);
inline constexpr std::string_view kEngineName = "flexlayout";

// Space offered to a node on one axis.
struct AvailableSpace {
  enum class Kind : std::uint8_t { Definite, MinContent, MaxContent };
  Kind kind = Kind::MaxContent;
  float value = 0.0f;  // meaningful for Definite only

  static constexpr AvailableSpace definite(float v) { return {Kind::Definite, v}; }
  static constexpr AvailableSpace min_content() { return {Kind::MinContent, 0.0f}; }
  static constexpr AvailableSpace max_content() { return {Kind::MaxContent, 0.0f}; }
  constexpr bool is_definite() const { return kind == Kind::Definite; }
  friend bool operator==(const AvailableSpace&, const AvailableSpace&) = default;
};

// A node's box relative to its parent's border box.
struct Layout {
  Point<float> location{};
  Size<float> size{};
  friend bool operator==(const Layout&, const Layout&) = default;
};

// Sizes a leaf's content. `known` holds the content-box dimensions the
// algorithm already fixed; `available` the content-box space per axis. The
// answer is a content-box size; non-finite or negative parts count as zero.
// Heights come from content, never from the room offered (min-content and
// max-content heights agree), so without a known height the available height
// is always max-content.
using MeasureSignature = Size<float>(Size<std::optional<float>> known,
                                     Size<AvailableSpace> available, NodeId node);

// Non-owning reference to a callable, so the pass does not allocate for it.
class MeasureRef {
 public:
  MeasureRef() = default;
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, MeasureRef>>>
  MeasureRef(F& f)  // NOLINT: implicit by design
      : obj_(static_cast<void*>(std::addressof(f))),
        call_([](void* o, const Size<std::optional<float>>& k, const Size<AvailableSpace>& a,
                 NodeId n) { return (*static_cast<F*>(o))(k, a, n); }) {}
  explicit operator bool() const { return call_ != nullptr; }
  // By reference inside: small structs of optionals passed in registers
  // are assembled from partial writes, which stalls the load that follows.
  Size<float> operator()(const Size<std::optional<float>>& k, const Size<AvailableSpace>& a,
                         NodeId n) const {
    return call_(obj_, k, a, n);
  }

 private:
  void* obj_ = nullptr;
  Size<float> (*call_)(void*, const Size<std::optional<float>>&, const Size<AvailableSpace>&,
                       NodeId) = nullptr;
};

// Tells a leaf's first baseline: the distance from the top of its content
// box, whose final size is `content`, to the baseline; none when the content
// has no baseline (the border box's bottom edge then stands in for it).
using BaselineSignature = std::optional<float>(Size<float> content, NodeId node);

// Non-owning reference to a baseline callable, like MeasureRef.
class BaselineRef {
 public:
  BaselineRef() = default;
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, BaselineRef>>>
  BaselineRef(F& f)  // NOLINT: implicit by design
      : obj_(static_cast<void*>(std::addressof(f))), call_([](void* o, Size<float> c, NodeId n) {
          return std::optional<float>((*static_cast<F*>(o))(c, n));
        }) {}
  explicit operator bool() const { return call_ != nullptr; }
  std::optional<float> operator()(Size<float> content, NodeId n) const {
    return call_(obj_, content, n);
  }

 private:
  void* obj_ = nullptr;
  std::optional<float> (*call_)(void*, Size<float>, NodeId) = nullptr;
};

namespace detail {
struct NodeData;
struct Scratch;
}  // namespace detail

class Tree {
 public:
  Tree();
  ~Tree();
  Tree(Tree&&) noexcept;
  Tree& operator=(Tree&&) noexcept;
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  // Reserves room for `nodes` nodes.
  void reserve(std::size_t nodes);

  Result<NodeId, Error> new_leaf(const Style& style);
  Result<NodeId, Error> new_node(const Style& style, std::span<const NodeId> children);
  // Removes a node; its children become roots. Its id becomes invalid.
  Result<void, Error> remove(NodeId node);
  // Removes every node; every id handed out before becomes invalid.
  void clear();
  std::size_t node_count() const { return live_; }

  // Replaces the children; a child that had another parent leaves it.
  Result<void, Error> set_children(NodeId parent, std::span<const NodeId> children);
  Result<void, Error> add_child(NodeId parent, NodeId child);
  Result<std::size_t, Error> child_count(NodeId node) const;
  Result<NodeId, Error> child_at(NodeId node, std::size_t index) const;
  Result<std::optional<NodeId>, Error> parent(NodeId node) const;

  Result<const Style*, Error> style(NodeId node) const;
  // Replaces the style and marks the node dirty.
  Result<void, Error> set_style(NodeId node, const Style& style);
  // Drops the cached results of the node and of every ancestor.
  Result<void, Error> mark_dirty(NodeId node);
  Result<bool, Error> dirty(NodeId node) const;

  // Rounding snaps every edge to whole units (on by default).
  void set_rounding(bool on) { rounding_ = on; }

  // Lays out the tree under `root` into `available`; `measure` sizes leaves
  // (without one, leaves have an empty content box) and `baseline` tells
  // their baselines (without one, each leaf's is its bottom edge). The call
  // is synchronous; a tree deeper than the calling thread's stack allows is
  // continued on a helper thread while the caller waits, so the callbacks
  // may then run there.
  Result<void, Error> compute_layout(NodeId root, Size<AvailableSpace> available,
                                     MeasureRef measure = {}, BaselineRef baseline = {});

  // The node's box from the last pass: rounded when rounding is on.
  Result<Layout, Error> layout(NodeId node) const;
  // The node's box before rounding.
  Result<Layout, Error> unrounded_layout(NodeId node) const;

  // The distance from the node's border-box top to its first baseline after
  // the last pass: rounded like the boxes when rounding is on. A flex
  // container takes it from its first line, a node without one from its
  // border box's bottom edge.
  Result<float, Error> baseline(NodeId node) const;

  // How often the last pass asked the measure callback (for cache checks).
  std::size_t measure_calls() const { return measure_calls_; }
  // And the baseline callback.
  std::size_t baseline_calls() const { return baseline_calls_; }

 private:
  std::optional<std::uint32_t> slot(NodeId id) const;
  NodeId id_of(std::uint32_t slot) const;
  void detach(std::uint32_t child);
  void invalidate_upwards(std::uint32_t slot);

  std::vector<detail::NodeData> nodes_;
  std::vector<detail::Scratch> spare_;  // working vectors kept between passes
  std::vector<std::uint32_t> free_;
  std::size_t live_ = 0;
  std::uint32_t first_generation_ = 0;  // of slots made since the last clear()
  bool rounding_ = true;
  bool last_rounding_ = true;
  std::uint32_t passes_ = 0;
  std::size_t measure_calls_ = 0;
  std::size_t baseline_calls_ = 0;
};

}  // namespace platform::flexlayout
