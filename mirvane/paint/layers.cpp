/*
 * Finds the content that belongs over the frame, measures it, and paints it into a scene shifted
 * by (-ox, -oy); it also runs the GPU painters. The node list is in tree order, with a subtree
 * being the indices from its root up to subtree_end, so the loops over over-layer subtrees jump
 * from one outermost subtree to the next. Painting those subtrees is left to paint_range, while
 * single painters are called here directly with their node's rectangle. The boolean results tell
 * the caller whether anything was handed to a painter, not whether pixels changed.
 */
#include "mirvane/paint/layers.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "mirvane/geometry/rects.hpp"
#include "mirvane/paint/range.hpp"
#include "platform/environment/environment.hpp"

namespace mirvane::paint::layers {

bool debug_over_enabled() {
  static const bool on =
      platform::environment::present(platform::environment::variable("MIRVANE_DEBUG_OVER"));
  return on;
}

namespace detail {

Bbox widened(const layout::Rect& r, const std::optional<view::Shadow>& s) {
  Bbox b{r.x, r.y, r.x + r.w, r.y + r.h};
  if (!s) return b;
  // With blur 4 and spread 2 the reach is 14. A box from x 10 to 30 whose shadow is offset by 5
  // then spans min(10, 10 + 5 - 14) = 1 to max(30, 30 + 5 + 14) = 49.
  const double e = 3.0 * s->blur + s->spread;
  // Taking the minimum here and the maximum below means a shadow can only grow the box: with a
  // negative spread or a large offset the node's own edges still lie inside.
  const auto lo = [](float v, double w) { return std::isnan(w) ? v : std::fmin(v, float(w)); };
  const auto hi = [](float v, double w) { return std::isnan(w) ? v : std::fmax(v, float(w)); };
  return {lo(b.x0, r.x + s->offset.x - e), lo(b.y0, r.y + s->offset.y - e),
          hi(b.x1, double{r.x} + r.w + s->offset.x + e),
          hi(b.y1, double{r.y} + r.h + s->offset.y + e)};
}

// The first box is taken as it is. Starting from a zero box instead would pull the origin into the
// union.
void join(std::optional<Bbox>& acc, const Bbox& b) {
  if (!acc) {
    acc = b;
    return;
  }
  acc = Bbox{std::min(acc->x0, b.x0), std::min(acc->y0, b.y0), std::max(acc->x1, b.x1),
             std::max(acc->y1, b.y1)};
}

std::string rect_debug(const std::optional<layout::Rect>& r) {
  if (!r) return "None";
  char buf[160];
  std::snprintf(buf, sizeof buf, "Rect { x: %g, y: %g, w: %g, h: %g }", double{r->x}, double{r->y},
                double{r->w}, double{r->h});
  return buf;
}

}  // namespace detail

std::optional<Bbox> over_bbox(mount::MountedList nodes, const layout::ComputedLayout& computed) {
  std::optional<Bbox> acc;
  std::size_t i = 0;
  while (i < nodes.size()) {
    const auto& n = nodes[i];
    if (n.over_layer) {
      // Clamped so that the inner loop does not index past the list.
      const std::size_t end = std::min(n.subtree_end, nodes.size());
      // Descendants are measured one by one, because they may extend beyond the rectangle of the
      // subtree's root.
      for (std::size_t k = i; k < end; ++k)
        if (auto r = computed.get(nodes[k].id))
          detail::join(acc, detail::widened(*r, nodes[k].rare().shadow));
      // Moves on by at least one node, so a subtree_end at or before i cannot stall the loop.
      i = std::max(i + 1, n.subtree_end);
      continue;
    }
    if (n.rare().paint_over)
      if (auto r = computed.get(n.id)) detail::join(acc, detail::widened(*r, n.rare().shadow));
    // Outside an over layer a painter adds only its own node's box, so the walk goes on into the
    // children, where further painters or over layers may follow.
    ++i;
  }
  if (!acc) return std::nullopt;
  return Bbox{acc->x0 - 8, acc->y0 - 8, acc->x1 + 8, acc->y1 + 8};
}

bool paint_over_layers_traced(scene::Scene& scene, mount::MountedList nodes,
                              const layout::ComputedLayout& computed,
                              text::TypesetterParley& typesetter,
                              std::optional<std::size_t> hovered,
                              std::optional<std::size_t> drop_target, float ox, float oy,
                              std::FILE* trace) {
  // The closing true lets paint_range draw over layers nested inside the subtree instead of
  // skipping them.
  paint::range::PaintOptions opt{hovered, drop_target, scene::Affine::translate(-ox, -oy), true};
  std::size_t painted = 0;
  std::size_t i = 0;
  while (i < nodes.size()) {
    const auto& n = nodes[i];
    if (!n.over_layer) {
      ++i;
      continue;
    }
    const std::size_t end = n.subtree_end;
    if (trace)
      std::fprintf(trace, "[over] capa #%zu idx=%zu subtree_end=%zu rect=%s\n", painted, i, end,
                   detail::rect_debug(computed.get(n.id)).c_str());
    paint::range::paint_range(scene, nodes, computed, typesetter, i, end, opt);
    ++painted;
    // Nested over layers were drawn with this subtree; continuing at its end keeps them from being
    // painted a second time.
    i = end;
  }
  if (trace)
    std::fprintf(trace, "[over] total capas over pintadas: %zu (nodos=%zu)\n", painted,
                 nodes.size());
  // Counts the subtrees passed to paint_range, so the result is true even if none of their nodes
  // has a rectangle.
  return painted > 0;
}

bool paint_over_layers_at(scene::Scene& scene, mount::MountedList nodes,
                          const layout::ComputedLayout& computed,
                          text::TypesetterParley& typesetter, std::optional<std::size_t> hovered,
                          std::optional<std::size_t> drop_target, float ox, float oy) {
  return paint_over_layers_traced(scene, nodes, computed, typesetter, hovered, drop_target, ox, oy,
                                  debug_over_enabled() ? stderr : nullptr);
}

bool paint_over_at(scene::Scene& scene, mount::MountedList nodes,
                   const layout::ComputedLayout& computed, text::TypesetterParley& typesetter,
                   float ox, float oy) {
  bool any = false;
  for (const auto& n : nodes) {
    // The painter gets only a shifted rectangle: transforms of the node or its ancestors are not
    // applied.
    const auto& painter = n.rare().paint_over;
    if (!painter) continue;
    // A rectangle that is not finite counts as none, as in the paint walk.
    if (auto r = computed.get(n.id); r && paint::range::detail::finite(*r)) {
      (*painter)(scene, typesetter, geometry::translated(*r, -ox, -oy));
      any = true;
    }
  }
  return any;
}

// Looks at the nodes alone and not at the layout, so it can return true where paint_over_at, which
// needs a finite rectangle, returns false.
bool has_over_painter(mount::MountedList nodes) {
  for (const auto& n : nodes)
    if (n.over_layer || n.rare().paint_over) return true;
  return false;
}

bool has_gpu_painter(mount::MountedList nodes) {
  for (const auto& n : nodes)
    if (n.rare().gpu_painter) return true;
  return false;
}

bool paint_gpu(mount::MountedList nodes, const layout::ComputedLayout& computed,
               gpu::Device& device, gpu::Queue& queue, gpu::CommandEncoder& encoder,
               const gpu::TextureView& target, std::uint32_t width, std::uint32_t height) {
  bool any = false;
  for (const auto& n : nodes) {
    // Unlike paint_over_at, this passes the rectangle unshifted, in layout coordinates, along with
    // the target's size.
    const auto& painter = n.rare().gpu_painter;
    if (!painter) continue;
    if (auto r = computed.get(n.id); r && paint::range::detail::finite(*r)) {
      (*painter)(device, queue, encoder, target, *r, {width, height});
      any = true;
    }
  }
  return any;
}

}  // namespace mirvane::paint::layers
