// The over layer: `over_layer` subtrees and `paint_over` painters are drawn
// into a scene of their own, cropped to their bounding box, and composited
// over the frame; and the loops over GPU painters.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "mirvane/geometry/rects.hpp"
#include "mirvane/layout/computed_layout.hpp"
#include "mirvane/mount/mount.hpp"
#include "mirvane/paint/range.hpp"
#include "mirvane/scene/scene.hpp"

namespace mirvane::paint::layers {

// On when MIRVANE_DEBUG_OVER is set to valid UTF-8 (empty included); read
// once per process.
bool debug_over_enabled();

struct Bbox {
  float x0, y0, x1, y1;
  friend bool operator==(const Bbox&, const Bbox&) = default;
};

namespace detail {
// The node's box widened by its shadow; a NaN keeps the unwidened value.
Bbox widened(const layout::Rect& r, const std::optional<view::Shadow>& s);
void join(std::optional<Bbox>& acc, const Bbox& b);
// "Rect { x: 1, y: 2, w: 3, h: 4 }" or "None".
std::string rect_debug(const std::optional<layout::Rect>& r);
}  // namespace detail

// The box of all over content plus its shadows, grown by 8 for antialiasing.
template <view::Message Msg>
std::optional<Bbox> over_bbox(const std::vector<mount::MountedNode<Msg>>& nodes,
                              const layout::ComputedLayout& computed) {
  std::optional<Bbox> acc;
  std::size_t i = 0;
  while (i < nodes.size()) {
    const auto& n = nodes[i];
    if (n.over_layer) {
      const std::size_t end = std::min(n.subtree_end, nodes.size());
      for (std::size_t k = i; k < end; ++k)
        if (auto r = computed.get(nodes[k].id))
          detail::join(acc, detail::widened(*r, nodes[k].rare().shadow));
      i = std::max(i + 1, n.subtree_end);
      continue;
    }
    if (n.rare().paint_over)
      if (auto r = computed.get(n.id)) detail::join(acc, detail::widened(*r, n.rare().shadow));
    ++i;
  }
  if (!acc) return std::nullopt;
  return Bbox{acc->x0 - 8, acc->y0 - 8, acc->x1 + 8, acc->y1 + 8};
}

// Paints every outermost over-layer subtree (nested ones inside it) into
// `scene` under translate(−ox, −oy); traces each to `trace` when given.
template <view::Message Msg>
bool paint_over_layers_traced(scene::Scene& scene,
                              const std::vector<mount::MountedNode<Msg>>& nodes,
                              const layout::ComputedLayout& computed,
                              text::TypesetterParley& typesetter,
                              std::optional<std::size_t> hovered,
                              std::optional<std::size_t> drop_target, float ox, float oy,
                              std::FILE* trace) {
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
    i = end;
  }
  if (trace)
    std::fprintf(trace, "[over] total capas over pintadas: %zu (nodos=%zu)\n", painted,
                 nodes.size());
  return painted > 0;
}

template <view::Message Msg>
bool paint_over_layers_at(scene::Scene& scene, const std::vector<mount::MountedNode<Msg>>& nodes,
                          const layout::ComputedLayout& computed,
                          text::TypesetterParley& typesetter, std::optional<std::size_t> hovered,
                          std::optional<std::size_t> drop_target, float ox, float oy) {
  return paint_over_layers_traced(scene, nodes, computed, typesetter, hovered, drop_target, ox, oy,
                                  debug_over_enabled() ? stderr : nullptr);
}

// Calls every `paint_over` painter with its rectangle moved by (−ox, −oy).
template <view::Message Msg>
bool paint_over_at(scene::Scene& scene, const std::vector<mount::MountedNode<Msg>>& nodes,
                   const layout::ComputedLayout& computed, text::TypesetterParley& typesetter,
                   float ox, float oy) {
  bool any = false;
  for (const auto& n : nodes) {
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

template <view::Message Msg>
bool has_over_painter(const std::vector<mount::MountedNode<Msg>>& nodes) {
  for (const auto& n : nodes)
    if (n.over_layer || n.rare().paint_over) return true;
  return false;
}

template <view::Message Msg>
bool has_gpu_painter(const std::vector<mount::MountedNode<Msg>>& nodes) {
  for (const auto& n : nodes)
    if (n.rare().gpu_painter) return true;
  return false;
}

template <view::Message Msg>
bool paint_gpu(const std::vector<mount::MountedNode<Msg>>& nodes,
               const layout::ComputedLayout& computed, gpu::Device& device, gpu::Queue& queue,
               gpu::CommandEncoder& encoder, const gpu::TextureView& target, std::uint32_t width,
               std::uint32_t height) {
  bool any = false;
  for (const auto& n : nodes) {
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
