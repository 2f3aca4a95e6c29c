// The node-level painting helpers beside the walk: a node's transform about
// its pivot, closing a mask layer, and where a node's text is placed.
#pragma once

#include <optional>
#include <span>

#include "mirvane/compositor/tipos.hpp"
#include "mirvane/layout/computed_layout.hpp"
#include "mirvane/raster/escena.hpp"
#include "mirvane/text/layout.hpp"
#include "mirvane/text/span.hpp"

namespace mirvane::compositor::render::pintado {

// The node's transform about its pivot; none when it has neither a transform
// nor a fractional translation (an origin alone changes nothing).
std::optional<raster::Affine> resolve_node_transform(const std::optional<raster::Affine>& transform,
                                                     const std::optional<Vec2>& translate_frac,
                                                     const std::optional<TransformOrigin>& origin,
                                                     float x, float y, float w, float h);

// Draws the mask into the layer open on `scene` (the caller pops that layer).
void paint_mask_close(raster::Scene& scene, const raster::ImageBrush& mask,
                      std::span<const MaskLayer> layers, double x0, double y0, double x1, double y1,
                      const raster::Affine& transform,
                      const std::optional<MaskPlacement>& placement);

// Draws one mask image into the current layer, stretched over the box or
// tiled by `placement`. Non-finite sizes or offsets draw nothing.
void draw_mask_layer(raster::Scene& scene, const raster::ImageBrush& image, double x0, double y0,
                     double x1, double y1, const raster::Affine& transform,
                     const std::optional<MaskPlacement>& placement);
inline constexpr int kMaxMaskTiles = 4096;

// The box a node's text is laid out in: its content box (the border box
// without padding and border), never narrower or lower than 0.
layout::Rect text_box(const layout::Rect& border_box, const layout::BoxEdges& edges);

// The layout width a text gets in a box of width `w`: one pixel more than
// measured, so a text measured to fit does not wrap.
inline float text_layout_width(float w) { return w + 1.0f; }

// Lays the node's text out for a box of width `box_w`.
text::Layout layout_node_text(text::TypesetterParley& typesetter, const TextSpec& text,
                              float box_w);
// Where a laid-out text stands: at the box corner, centred in the box's
// height when centre-aligned (coloured-run texts are never centred). Painting
// and text selection both place text through this.
raster::Affine text_placement(const TextSpec& text, const layout::Rect& box, float layout_height);

// Lays out and draws the node's text in `box` under `current`.
void paint_text(raster::Scene& scene, text::TypesetterParley& typesetter, const TextSpec& text,
                const layout::Rect& box, const raster::Affine& current);

}  // namespace mirvane::compositor::render::pintado
