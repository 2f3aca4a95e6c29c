// Dispatch of one node's layout: cache, stack headroom, formatting context.
#include "platform/flexlayout/algorithm/context.hpp"
#include "platform/flexlayout/algorithm/resolve.hpp"

namespace platform::flexlayout::detail {

namespace {

// Carries run_node's arguments and its result through the single void pointer that
// run_on_fresh_stack hands to its callback. `in` points into the waiting caller's frame and `out`
// is read right after the call, so the job has to finish before that call returns.
struct Deferred {
  LayoutContext* ctx;
  std::uint32_t node;
  const LayoutInput* in;
  LayoutOutput out;
};

// Drops or evens out whatever cannot change this node's result, so that requests differing only
// there share one cache entry. A node without percentages, asked under parents 300 and 500 wide,
// makes the same request both times.
LayoutInput normalized(const NodeData& n, LayoutInput in) {
  if (!n.traits.uses_percent) in.parent_size = {};
  // Without size properties, content sizing and inherent sizing agree.
  if (!n.traits.has_size_props) in.sizing_mode = SizingMode::InherentSize;
  // Definiteness only tells requests apart for a container with a known height; everywhere else
  // the flag is forced to one value so it cannot cause a miss.
  in.known_is_definite.width = true;
  if (n.children.empty() || !in.known.height) in.known_is_definite.height = true;
  // A known size replaces the space on its axis: known width 120 in a space of 500 becomes a
  // definite space of 120.
  if (in.known.width) in.available.width = AvailableSpace::definite(*in.known.width);
  if (in.known.height) in.available.height = AvailableSpace::definite(*in.known.height);
  // A laid-out node's baseline is there for its parent and for callers.
  if (in.run_mode == RunMode::PerformLayout) in.want_baseline = true;
  return in;
}

LayoutOutput run_node(LayoutContext& ctx, std::uint32_t node, const LayoutInput& raw);

}  // namespace

namespace {
bool uses_percent(const Length& l) { return l.unit == Unit::Percent; }
bool uses_percent(const Edges<Length>& e) {
  return uses_percent(e.left) || uses_percent(e.right) || uses_percent(e.top) ||
         uses_percent(e.bottom);
}
bool uses_percent(const Size<Length>& s) { return uses_percent(s.width) || uses_percent(s.height); }
}  // namespace

// These flags decide what normalized() throws away. A property that takes percentages of the
// containing block has to be counted here, or a result found for one parent size would be returned
// for another.
StyleTraits traits_of(const Style& s) {
  StyleTraits t;
  t.uses_percent = uses_percent(s.size) || uses_percent(s.min_size) || uses_percent(s.max_size) ||
                   uses_percent(s.margin) || uses_percent(s.padding) || uses_percent(s.border) ||
                   uses_percent(s.flex_basis);
  const Size<Length> none{};
  t.has_size_props =
      !(s.size == none && s.min_size == none && s.max_size == none && !s.aspect_ratio);
  return t;
}

Size<float> compute_node(LayoutContext& ctx, std::uint32_t node, const LayoutInput& in) {
  return run_node(ctx, node, in).size;
}

float compute_baseline(LayoutContext& ctx, std::uint32_t node, LayoutInput in) {
  // ComputeSize keeps run_node from overwriting the node's stored box with the outcome of a mere
  // question.
  in.run_mode = RunMode::ComputeSize;
  in.want_baseline = true;
  return run_node(ctx, node, in).baseline;
}

namespace {

LayoutOutput run_node(LayoutContext& ctx, std::uint32_t node, const LayoutInput& raw) {
  LayoutInput in = normalized(ctx.nodes[node], raw);
  NodeData& data = ctx.nodes[node];
  const bool leaf = data.children.empty();
  // Without a baseline callback a leaf's baseline is its bottom edge, which
  // any cached size gives.
  const bool synthesized = leaf && !ctx.baseline;
  // Dropping the wish lets entries stored without a baseline match; the height then stands in, so
  // a cached 40 by 14 leaf answers 14.
  if (synthesized) in.want_baseline = false;
  if (const CacheEntry* hit = data.cache.find(in, leaf)) {
    const float baseline = synthesized ? hit->result.height : hit->baseline;
    // The box is written on a hit too, since a leaf's entry may come from a size question, which
    // stored no box.
    if (in.run_mode == RunMode::PerformLayout) {
      data.unrounded.size = hit->result;
      data.baseline = baseline;
    }
    return {hit->result, baseline};
  }

  // Tested after the lookup, so a hit never needs a new stack. The job starts run_node over with
  // the normalized input, and normalizing that again changes nothing.
  if (stack_is_low(ctx)) {
    Deferred d{&ctx, node, &in, {}};
    run_on_fresh_stack(
        ctx,
        [](void* p) {
          auto* job = static_cast<Deferred*>(p);
          job->out = run_node(*job->ctx, job->node, *job->in);
        },
        &d);
    return d.out;
  }

  LayoutOutput out;
  // Returns a zero size without storing it, so each request for a hidden node clears its subtree
  // again.
  if (ctx.nodes[node].style.display == Display::None) {
    hide_subtree(ctx, node);
    return out;
  }
  if (leaf) {
    out.size = compute_leaf(ctx, node, in);
  } else {
    // FIXME: block and grid containers are laid out as flex containers.
    out = compute_flexbox(ctx, node, in);
  }
  out.size = {sanitize(out.size.width), sanitize(out.size.height)};
  if (leaf && (in.want_baseline || synthesized)) {
    out.baseline = leaf_baseline(ctx, node, in, out.size);
  }
  // Looked up afresh, so nothing below relies on `data` still being valid after the nested layout
  // calls.
  NodeData& n = ctx.nodes[node];
  if (in.run_mode == RunMode::PerformLayout) {
    n.unrounded.size = out.size;
    n.baseline = out.baseline;
  }
  n.cache.store(in, out);
  return out;
}

}  // namespace

void hide_subtree(LayoutContext& ctx, std::uint32_t node) {
  // An explicit stack keeps deep trees from using up the call stack.
  std::vector<std::uint32_t> stack{node};
  while (!stack.empty()) {
    const std::uint32_t s = stack.back();
    stack.pop_back();
    NodeData& n = ctx.nodes[s];
    n.unrounded = {};
    n.baseline = 0.0f;
    // Forget stored layouts: they no longer describe the children's boxes.
    n.cache.clear();
    stack.insert(stack.end(), n.children.begin(), n.children.end());
  }
}

}  // namespace platform::flexlayout::detail
