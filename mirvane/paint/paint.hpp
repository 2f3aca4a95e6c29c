// The node-level painting helpers beside the walk: a node's transform about
// its pivot, closing a mask layer, and where a node's text is placed.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "mirvane/layout/computed_layout.hpp"
#include "mirvane/paint/stack.hpp"
#include "mirvane/scene/scene.hpp"
#include "mirvane/text/layout.hpp"
#include "mirvane/text/span.hpp"
#include "mirvane/view/types.hpp"

namespace mirvane::paint {

class TextMemo;

// Clips deeper than this are left out: their descendants are clipped by the
// outer ones only.
inline constexpr std::size_t kMaxClipDepth = 3;

// Where an image of `iw` × `ih` pixels is drawn in the node rectangle `r`:
// the scale and origin that map its pixels onto the layout (absent fit:
// contained).
scene::Affine image_placement(const layout::Rect& r, double iw, double ih,
                              std::optional<view::ImageFit> fit);

// The node's transform about its pivot; none when it has neither a transform
// nor a fractional translation (an origin alone changes nothing).
std::optional<scene::Affine> resolve_node_transform(
    const std::optional<scene::Affine>& transform, const std::optional<view::Vec2>& translate_frac,
    const std::optional<view::TransformOrigin>& origin, float x, float y, float w, float h);

// The transform a node's subtree is drawn with: `resolve_node_transform` of
// its fields, none when that is not finite (such a node is drawn
// untransformed). Painting and hit testing both take a node's transform from
// here, so a node is hit where it is drawn.
std::optional<scene::Affine> drawn_node_transform(
    const std::optional<scene::Affine>& transform, const std::optional<view::Vec2>& translate_frac,
    const std::optional<view::TransformOrigin>& origin, const layout::Rect& r);

// The viewports of sticky nodes: the layout rectangles of their clipping
// ancestors, innermost on top, each closing at its node's subtree end. Every
// walk that places nodes (painting, hit testing, the scroll chain) keeps one
// and offsets sticky nodes through `offset`, so a sticky header is hit where
// it is drawn.
class StickyViewports {
 public:
  // Drops the viewports whose subtree ends at or before index `j`.
  void close_through(std::size_t j) {
    while (!entries_.empty() && entries_.back().end <= j) entries_.pop();
  }
  // A clipping node's rectangle (without its sticky offset) until `end`.
  void open(std::size_t end, const layout::Rect& r);
  // No viewport until `end`, as at the top of a walk: the plane from the
  // origin to the largest finite float.
  void open_plane(std::size_t end);
  // How far `s` moves the node `r`: `top` before `bottom`, `left` before
  // `right`; 0 on an axis where the offset is not finite.
  view::Vec2 offset(const view::Sticky& s, const layout::Rect& r) const;

 private:
  struct Entry {
    std::size_t end;
    double x0, y0, x1, y1;
  };
  InlineStack<Entry, 16> entries_;
};

// Draws the mask into the layer open on `scene` (the caller pops that layer).
void paint_mask_close(scene::Scene& scene, const scene::ImageBrush& mask,
                      std::span<const view::MaskLayer> layers, double x0, double y0, double x1,
                      double y1, const scene::Affine& transform,
                      const std::optional<view::MaskPlacement>& placement);

// Draws one mask image into the current layer, stretched over the box or
// tiled by `placement`. Non-finite sizes or offsets draw nothing.
void draw_mask_layer(scene::Scene& scene, const scene::ImageBrush& image, double x0, double y0,
                     double x1, double y1, const scene::Affine& transform,
                     const std::optional<view::MaskPlacement>& placement);
inline constexpr int kMaxMaskTiles = 4096;

// The box a node's text is laid out in: its content box (the border box
// without padding and border), never narrower or lower than 0.
layout::Rect text_box(const layout::Rect& border_box, const layout::BoxEdges& edges);

// The layout width a text gets in a box of width `w`: one pixel more than
// measured, so a text measured to fit does not wrap.
inline float text_layout_width(float w) { return w + 1.0f; }

// Lays the node's text out for a box of width `box_w`.
text::Layout layout_node_text(text::TypesetterParley& typesetter, const view::TextSpec& text,
                              float box_w);
// Where a laid-out text stands: at the box corner, centred in the box's
// height when centre-aligned (coloured-run texts are never centred). Painting
// and text selection both place text through this.
scene::Affine text_placement(const view::TextSpec& text, const layout::Rect& box,
                             float layout_height);

// The node's text laid out for `box` (its text box) and where it stands in
// layout coordinates: what painting draws and what text selection hits.
struct PlacedText {
  text::Layout layout;
  scene::Affine placement;
};
PlacedText place_node_text(text::TypesetterParley& typesetter, const view::TextSpec& text,
                           const layout::Rect& box);

// Lays out and draws the node's text in `box` under `current`; a plain text
// takes its layout from `memo` when one is given.
void paint_text(scene::Scene& scene, text::TypesetterParley& typesetter, const view::TextSpec& text,
                const layout::Rect& box, const scene::Affine& current, TextMemo* memo = nullptr);

}  // namespace mirvane::paint
