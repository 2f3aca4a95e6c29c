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
#include "mirvane/mount/entry.hpp"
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
std::optional<Bbox> over_bbox(mount::MountedList nodes, const layout::ComputedLayout& computed);

// Paints every outermost over-layer subtree (nested ones inside it) into
// `scene` under translate(−ox, −oy); traces each to `trace` when given.
bool paint_over_layers_traced(scene::Scene& scene, mount::MountedList nodes,
                              const layout::ComputedLayout& computed,
                              text::TypesetterParley& typesetter,
                              std::optional<std::size_t> hovered,
                              std::optional<std::size_t> drop_target, float ox, float oy,
                              std::FILE* trace);

bool paint_over_layers_at(scene::Scene& scene, mount::MountedList nodes,
                          const layout::ComputedLayout& computed,
                          text::TypesetterParley& typesetter, std::optional<std::size_t> hovered,
                          std::optional<std::size_t> drop_target, float ox, float oy);

// Calls every `paint_over` painter with its rectangle moved by (−ox, −oy).
bool paint_over_at(scene::Scene& scene, mount::MountedList nodes,
                   const layout::ComputedLayout& computed, text::TypesetterParley& typesetter,
                   float ox, float oy);

bool has_over_painter(mount::MountedList nodes);

bool has_gpu_painter(mount::MountedList nodes);

bool paint_gpu(mount::MountedList nodes, const layout::ComputedLayout& computed,
               gpu::Device& device, gpu::Queue& queue, gpu::CommandEncoder& encoder,
               const gpu::TextureView& target, std::uint32_t width, std::uint32_t height);

}  // namespace mirvane::paint::layers
