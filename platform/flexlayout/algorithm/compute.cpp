// Dispatch of one node's layout: cache, stack headroom, formatting context.
#include "platform/flexlayout/algorithm/context.hpp"
#include "platform/flexlayout/algorithm/resolve.hpp"

namespace platform::flexlayout::detail {

namespace {

struct Deferred {
  LayoutContext* ctx;
  std::uint32_t node;
  const LayoutInput* in;
  Size<float> out;
};

}  // namespace

Size<float> compute_node(LayoutContext& ctx, std::uint32_t node, const LayoutInput& in) {
  if (const Size<float>* hit = ctx.nodes[node].cache.find(in)) return *hit;

  if (stack_is_low(ctx)) {
    Deferred d{&ctx, node, &in, {}};
    run_on_fresh_stack(
        ctx,
        [](void* p) {
          auto* job = static_cast<Deferred*>(p);
          job->out = compute_node(*job->ctx, job->node, *job->in);
        },
        &d);
    return d.out;
  }

  Size<float> out;
  if (ctx.nodes[node].style.display == Display::None) {
    hide_subtree(ctx, node);
    return {0.0f, 0.0f};
  }
  if (ctx.nodes[node].children.empty()) {
    out = compute_leaf(ctx, node, in);
  } else {
    // FIXME: block and grid containers are laid out as flex containers.
    out = compute_flexbox(ctx, node, in);
  }
  out = {sanitize(out.width), sanitize(out.height)};
  NodeData& n = ctx.nodes[node];
  if (in.run_mode == RunMode::PerformLayout) n.unrounded.size = out;
  n.cache.store(in, out);
  return out;
}

void hide_subtree(LayoutContext& ctx, std::uint32_t node) {
  std::vector<std::uint32_t> stack{node};
  while (!stack.empty()) {
    const std::uint32_t s = stack.back();
    stack.pop_back();
    NodeData& n = ctx.nodes[s];
    n.unrounded = {};
    // Forget stored layouts: they no longer describe the children's boxes.
    n.cache.clear();
    stack.insert(stack.end(), n.children.begin(), n.children.end());
  }
}

}  // namespace platform::flexlayout::detail
