#include "platform/flexlayout/tree.hpp"

#include <algorithm>
#include <cmath>
#include <random>

#include "platform/flexlayout/context_p.hpp"
#include "platform/flexlayout/node_data_p.hpp"
#include "platform/flexlayout/resolve_p.hpp"

namespace platform::flexlayout {

using detail::kNoNode;
using detail::NodeData;

// Id layout: slot in the low 32 bits, the slot's generation in the high 32
// (see detail::pack_id). A slot goes through 2^32 generations before an old
// id could name it again.
namespace {
constexpr std::uint32_t kMaxSlots = 0xfffffff0u;
}  // namespace

std::string_view texto(Error e) {
  switch (e) {
    case Error::InvalidNode:
      return "invalid node id";
    case Error::ChildOutOfRange:
      return "child index out of range";
    case Error::CycleInChildren:
      return "a node cannot be its own ancestor";
    case Error::TooManyNodes:
      return "too many nodes";
  }
  return "unknown error";
}

Tree::Tree() {
  // Generations start from a per-tree random value, so an id from another
  // tree names a live slot here only by a rare coincidence.
  std::random_device rd;
  first_generation_ = static_cast<std::uint32_t>(rd());
}
Tree::~Tree() = default;
Tree::Tree(Tree&&) noexcept = default;
Tree& Tree::operator=(Tree&&) noexcept = default;

void Tree::reserve(std::size_t nodes) { nodes_.reserve(nodes); }

std::optional<std::uint32_t> Tree::slot(NodeId id) const {
  const auto s = static_cast<std::uint32_t>(id & 0xffffffffu);
  const auto gen = static_cast<std::uint32_t>(id >> 32);
  if (s >= nodes_.size()) return std::nullopt;
  const NodeData& n = nodes_[s];
  if (!n.live || n.generation != gen) return std::nullopt;
  return s;
}

NodeId Tree::id_of(std::uint32_t s) const { return detail::pack_id(nodes_[s].generation, s); }

Result<NodeId, Error> Tree::new_leaf(const Style& style) { return new_node(style, {}); }

Result<NodeId, Error> Tree::new_node(const Style& style, std::span<const NodeId> children) {
  // Check the children before taking a slot, so a failure leaves no trace.
  for (NodeId c : children) {
    if (!slot(c)) return Err(Error::InvalidNode);
  }
  std::uint32_t s;
  if (!free_.empty()) {
    s = free_.back();
    free_.pop_back();
  } else {
    if (nodes_.size() >= kMaxSlots) return Err(Error::TooManyNodes);
    s = static_cast<std::uint32_t>(nodes_.size());
    nodes_.emplace_back().generation = first_generation_;
  }
  NodeData& n = nodes_[s];
  detail::set_style(n, style);
  n.live = true;
  n.parent = kNoNode;
  n.children.clear();
  n.cache.clear();
  n.unrounded = {};
  n.rounded = {};
  n.rounded_valid = false;
  n.baseline = 0.0f;
  n.rounded_baseline = 0.0f;
  ++live_;
  const NodeId id = id_of(s);
  if (!children.empty()) {
    PLATFORM_TRY_VOID(set_children(id, children));
  }
  return id;
}

Result<void, Error> Tree::remove(NodeId node) {
  auto s = slot(node);
  if (!s) return Err(Error::InvalidNode);
  detach(*s);
  for (std::uint32_t c : nodes_[*s].children) nodes_[c].parent = kNoNode;
  NodeData& n = nodes_[*s];
  n.children.clear();
  n.live = false;
  ++n.generation;
  free_.push_back(*s);
  --live_;
  return {};
}

void Tree::clear() {
  // Slots made from now on start past every generation handed out so far,
  // so ids from before match none of them. Every slot started at
  // first_generation_ and has counted its removals since.
  std::uint32_t most_removals = 0;
  for (const NodeData& n : nodes_) {
    most_removals = std::max(most_removals, n.generation - first_generation_);
  }
  first_generation_ += most_removals + 1;
  nodes_.clear();
  free_.clear();
  live_ = 0;
}

void Tree::detach(std::uint32_t child) {
  const std::uint32_t p = nodes_[child].parent;
  if (p == kNoNode) return;
  auto& kids = nodes_[p].children;
  kids.erase(std::remove(kids.begin(), kids.end(), child), kids.end());
  nodes_[child].parent = kNoNode;
  nodes_[p].cache.forget_items();
  invalidate_upwards(p);
}

void Tree::invalidate_upwards(std::uint32_t s) {
  // Every ancestor's results depended on this node's, so they go too. The walk
  // goes on past clean ancestors: a cache may be filled again below a clean one.
  // Items stay: they follow styles and children, which are not changing here.
  while (s != kNoNode) {
    nodes_[s].cache.clear_results();
    s = nodes_[s].parent;
  }
}

Result<void, Error> Tree::set_children(NodeId parent, std::span<const NodeId> children) {
  auto p = slot(parent);
  if (!p) return Err(Error::InvalidNode);
  std::vector<std::uint32_t> slots;
  slots.reserve(children.size());
  for (NodeId c : children) {
    auto s = slot(c);
    if (!s) return Err(Error::InvalidNode);
    // The parent, or one of its ancestors, may not become its own descendant.
    for (std::uint32_t a = *p; a != kNoNode; a = nodes_[a].parent) {
      if (a == *s) return Err(Error::CycleInChildren);
    }
    if (std::find(slots.begin(), slots.end(), *s) != slots.end()) {
      return Err(Error::CycleInChildren);
    }
    slots.push_back(*s);
  }
  for (std::uint32_t old : nodes_[*p].children) nodes_[old].parent = kNoNode;
  nodes_[*p].children.clear();
  for (std::uint32_t s : slots) {
    detach(s);
    nodes_[s].parent = *p;
  }
  nodes_[*p].children = std::move(slots);
  nodes_[*p].cache.forget_items();
  invalidate_upwards(*p);
  return {};
}

Result<void, Error> Tree::add_child(NodeId parent, NodeId child) {
  auto p = slot(parent);
  auto c = slot(child);
  if (!p || !c) return Err(Error::InvalidNode);
  for (std::uint32_t a = *p; a != kNoNode; a = nodes_[a].parent) {
    if (a == *c) return Err(Error::CycleInChildren);
  }
  detach(*c);
  nodes_[*p].children.push_back(*c);
  nodes_[*c].parent = *p;
  nodes_[*p].cache.forget_items();
  invalidate_upwards(*p);
  return {};
}

Result<std::size_t, Error> Tree::child_count(NodeId node) const {
  auto s = slot(node);
  if (!s) return Err(Error::InvalidNode);
  return nodes_[*s].children.size();
}

Result<NodeId, Error> Tree::child_at(NodeId node, std::size_t index) const {
  auto s = slot(node);
  if (!s) return Err(Error::InvalidNode);
  const auto& kids = nodes_[*s].children;
  if (index >= kids.size()) return Err(Error::ChildOutOfRange);
  return id_of(kids[index]);
}

Result<std::optional<NodeId>, Error> Tree::parent(NodeId node) const {
  auto s = slot(node);
  if (!s) return Err(Error::InvalidNode);
  const std::uint32_t p = nodes_[*s].parent;
  return p == kNoNode ? std::optional<NodeId>{} : std::optional<NodeId>{id_of(p)};
}

Result<const Style*, Error> Tree::style(NodeId node) const {
  auto s = slot(node);
  if (!s) return Err(Error::InvalidNode);
  return &nodes_[*s].style;
}

Result<void, Error> Tree::set_style(NodeId node, const Style& style) {
  auto s = slot(node);
  if (!s) return Err(Error::InvalidNode);
  detail::set_style(nodes_[*s], style);
  // Items carry both the container's style and their own.
  nodes_[*s].cache.forget_items();
  if (const std::uint32_t p = nodes_[*s].parent; p != kNoNode) nodes_[p].cache.forget_items();
  invalidate_upwards(*s);
  return {};
}

Result<void, Error> Tree::mark_dirty(NodeId node) {
  auto s = slot(node);
  if (!s) return Err(Error::InvalidNode);
  invalidate_upwards(*s);
  return {};
}

Result<bool, Error> Tree::dirty(NodeId node) const {
  auto s = slot(node);
  if (!s) return Err(Error::InvalidNode);
  return nodes_[*s].cache.empty();
}

Result<void, Error> Tree::compute_layout(NodeId root, Size<AvailableSpace> available,
                                         MeasureRef measure, BaselineRef baseline) {
  auto r = slot(root);
  if (!r) return Err(Error::InvalidNode);
  // Non-finite space from outside means "no limit".
  auto tame = [](AvailableSpace a) {
    if (a.is_definite() && !std::isfinite(a.value)) return AvailableSpace::max_content();
    if (a.is_definite() && a.value < 0.0f) return AvailableSpace::definite(0.0f);
    return a;
  };
  available = {tame(available.width), tame(available.height)};

  detail::LayoutContext ctx{nodes_, measure, baseline, 0, 0, 0, spare_};
  ctx.pass = ++passes_;
  ctx.stack_limit = detail::calling_thread_stack_limit();

  // The root's percentages resolve against the space it is given.
  detail::LayoutInput in;
  in.run_mode = detail::RunMode::PerformLayout;
  in.available = available;
  in.parent_size = {
      available.width.is_definite() ? std::optional<float>(available.width.value) : std::nullopt,
      available.height.is_definite() ? std::optional<float>(available.height.value) : std::nullopt};
  NodeData& root_node = nodes_[*r];
  if (root_node.style.display == Display::None) {
    detail::hide_subtree(ctx, *r);
  } else {
    const Size<float> size = detail::compute_node(ctx, *r, in);
    root_node.unrounded.size = size;
    // The root sits at its margin and relative offsets inside the given space.
    const auto m = detail::resolve_edges(root_node.style.margin, in.parent_size.width);
    root_node.unrounded.location = {m.left, m.top};
  }
  // A change of rounding rounds everything again.
  const bool everything = rounding_ != last_rounding_;
  last_rounding_ = rounding_;
  detail::round_layouts(nodes_, *r, rounding_, ctx.pass, everything);
  measure_calls_ = ctx.measure_calls;
  baseline_calls_ = ctx.baseline_calls;
  return {};
}

Result<Layout, Error> Tree::layout(NodeId node) const {
  auto s = slot(node);
  if (!s) return Err(Error::InvalidNode);
  return rounding_ ? nodes_[*s].rounded : nodes_[*s].unrounded;
}

Result<Layout, Error> Tree::unrounded_layout(NodeId node) const {
  auto s = slot(node);
  if (!s) return Err(Error::InvalidNode);
  return nodes_[*s].unrounded;
}

Result<float, Error> Tree::baseline(NodeId node) const {
  auto s = slot(node);
  if (!s) return Err(Error::InvalidNode);
  return rounding_ ? nodes_[*s].rounded_baseline : nodes_[*s].baseline;
}

}  // namespace platform::flexlayout
