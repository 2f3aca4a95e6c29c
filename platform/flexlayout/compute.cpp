// Dispatch of one node's layout: cache, stack headroom, formatting context.
#include <cassert>

#include "platform/flexlayout/context_p.hpp"
#include "platform/flexlayout/resolve_p.hpp"

namespace platform::flexlayout::detail {

namespace {

struct Deferred {
  LayoutContext* ctx;
  std::uint32_t node;
  const LayoutInput* in;
  LayoutOutput out;
};

// Kept in step with CacheKey::of_request. Built in place (the result is
// named and returned) so no half-written copy is read back whole.
LayoutInput normalized(const NodeData& n, const LayoutInput& raw) {
  LayoutInput in = raw;
  if (!n.traits.uses_percent) in.parent_size = {};
  // Without size properties, content sizing and inherent sizing agree.
  if (!n.traits.has_size_props) in.sizing_mode = SizingMode::InherentSize;
  // A leaf answers both axes at the price of one.
  if (n.children.empty() || in.run_mode == RunMode::PerformLayout) in.axis = RequestedAxis::Both;
  in.known_is_definite.width = true;
  if (n.children.empty() || !in.known.height) in.known_is_definite.height = true;
  if (in.known.width) in.available.width = AvailableSpace::definite(*in.known.width);
  if (in.known.height) {
    in.available.height = AvailableSpace::definite(*in.known.height);
  } else {
    // Heights come from content or from definite sizes, never from the room
    // offered, and the block axis has one content size (min-content and
    // max-content heights agree): every offer in it is the same question,
    // and asking it one way lets every parent share the cached answer.
    in.available.height = AvailableSpace::max_content();
  }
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

void set_style(NodeData& n, const Style& s) {
  n.style = s;
  StyleTraits& t = n.traits;
  t.uses_percent = uses_percent(s.size) || uses_percent(s.min_size) || uses_percent(s.max_size) ||
                   uses_percent(s.margin) || uses_percent(s.padding) || uses_percent(s.border) ||
                   uses_percent(s.flex_basis);
  const Size<Length> none{};
  t.has_size_props =
      !(s.size == none && s.min_size == none && s.max_size == none && !s.aspect_ratio);
  t.hidden = s.display == Display::None;
  n.box = t.uses_percent ? BoxModel{} : resolve_box(s, {});
}

Size<float> compute_node(LayoutContext& ctx, std::uint32_t node, const LayoutInput& in) {
  return run_node(ctx, node, in).size;
}

float compute_baseline(LayoutContext& ctx, std::uint32_t node, LayoutInput in) {
  in.run_mode = RunMode::ComputeSize;
  in.axis = RequestedAxis::Both;
  in.want_baseline = true;
  return run_node(ctx, node, in).baseline;
}

namespace {

// Records a node's laid-out box; rounding looks again at what changed.
void set_laid_out(LayoutContext& ctx, NodeData& n, Size<float> size, float baseline) {
  if (n.unrounded.size != size || n.baseline != baseline) n.laid_out_pass = ctx.pass;
  n.unrounded.size = size;
  n.baseline = baseline;
}

LayoutOutput run_node(LayoutContext& ctx, std::uint32_t node, const LayoutInput& raw) {
  NodeData& data = ctx.nodes[node];
  const bool leaf = data.children.empty();
  const bool layout = raw.run_mode == RunMode::PerformLayout;
  // Without a baseline callback a leaf's baseline is its bottom edge, which
  // any size gives.
  const bool synthesized = leaf && !ctx.baseline;
  const bool want_baseline = !synthesized && (raw.want_baseline || layout);
  if (leaf && raw.known.width && raw.known.height && !data.traits.hidden && !want_baseline) {
    // A leaf given both sizes has nothing to measure: answering is cheaper
    // than looking the answer up, and nothing needs keeping.
    const Size<float> got = compute_leaf(ctx, node, raw);
    const LayoutOutput out{{sanitize(got.width), sanitize(got.height)}, sanitize(got.height)};
    if (layout) {
      set_laid_out(ctx, data, out.size, out.baseline);
      data.cache.mark_laid_out();
    }
    return out;
  }
  const CacheKey key =
      CacheKey::of_request(raw, leaf, data.traits.uses_percent, data.traits.has_size_props);
  if (const CacheEntry* hit = data.cache.find(key, raw.run_mode, leaf, want_baseline)) {
    const float baseline = synthesized ? hit->result.height : hit->baseline;
    // A leaf's layout may come from a size answer, so its box can change
    // even on a hit.
    if (layout) set_laid_out(ctx, data, hit->result, baseline);
    return {hit->result, baseline};
  }
  const LayoutInput in = normalized(ctx.nodes[node], raw);
  assert(key == CacheKey::of(in));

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
  if (ctx.nodes[node].traits.hidden) {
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
  if (leaf && (want_baseline || synthesized)) {
    out.baseline = synthesized ? out.size.height : leaf_baseline(ctx, node, in, out.size);
  }
  NodeData& n = ctx.nodes[node];
  if (in.run_mode == RunMode::PerformLayout) {
    set_laid_out(ctx, n, out.size, out.baseline);
    n.laid_out_pass = ctx.pass;  // its children may have moved even if it did not
  }
  n.cache.store(key, in.run_mode, want_baseline, out);
  return out;
}

}  // namespace

void hide_subtree(LayoutContext& ctx, std::uint32_t node) {
  std::vector<std::uint32_t> stack{node};
  while (!stack.empty()) {
    const std::uint32_t s = stack.back();
    stack.pop_back();
    NodeData& n = ctx.nodes[s];
    n.unrounded = {};
    n.laid_out_pass = ctx.pass;
    n.baseline = 0.0f;
    // Forget stored layouts: they no longer describe the children's boxes.
    n.cache.clear();
    stack.insert(stack.end(), n.children.begin(), n.children.end());
  }
}

}  // namespace platform::flexlayout::detail
