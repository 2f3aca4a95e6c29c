// The fields of a view node that carry no application message: what painting,
// hit testing and accessibility read. `NodeProps<Msg>` and `ViewRare<Msg>`
// add the messages and callbacks on top, so code over these two is written
// once for every application.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mirvane/scene/scene.hpp"
#include "mirvane/view/boxed.hpp"
#include "mirvane/view/callback.hpp"
#include "mirvane/view/types.hpp"

namespace mirvane::gpu {
class Device;
class Queue;
class CommandEncoder;
class TextureView;
}  // namespace mirvane::gpu

namespace mirvane::view {

using PainterSig = void(scene::Scene&, text::TypesetterParley&, PaintRect);
using Painter = Callback<PainterSig>;
using GpuPainter = Callback<void(gpu::Device&, gpu::Queue&, gpu::CommandEncoder&,
                                 const gpu::TextureView&, PaintRect, std::array<std::uint32_t, 2>)>;

// The rare block's fields without messages. Made only as the base of a
// `ViewRare<Msg>`, so a block reached through this type always is one.
struct RareData {
  virtual ~RareData();

  // Box decoration.
  std::optional<std::array<double, 4>> corner_radii;  // tl, tr, br, bl
  std::optional<Shadow> shadow;
  std::optional<Border> border;
  Boxed<scene::Gradient> gradient;
  bool gradient_absolute = false;
  std::optional<scene::ImageBrush> image;
  std::optional<ImageFit> image_fit;
  std::vector<FilterOp> filters;
  std::optional<float> backdrop_blur;
  std::optional<scene::BlendMode> blend_mode;
  std::optional<Color> drop_hover_fill;

  // Geometry.
  std::optional<scene::Affine> transform;
  std::optional<Vec2> translate_frac;
  std::optional<TransformOrigin> transform_origin;
  std::optional<Sticky> sticky;

  // Clips and masks.
  std::optional<Insets> clip_inset;
  std::optional<ClipEllipse> clip_ellipse;
  std::optional<ClipPolygon> clip_polygon;
  std::optional<ClipPath> clip_path;
  std::optional<Insets> clip_adjust;
  std::optional<scene::ImageBrush> mask_image;
  std::vector<MaskLayer> mask_layers;
  Boxed<MaskPlacement> mask_placement;

  // Keys and specs.
  std::optional<std::uint64_t> focus_key;
  std::optional<std::uint64_t> selectable_key;
  std::optional<std::uint64_t> geometry_key;
  std::optional<std::uint64_t> repaint_boundary;
  Boxed<AnimSpec> anim;
  std::optional<SizeAnimSpec> size_anim;
  std::optional<HeroSpec> hero;
  std::optional<RippleSpec> ripple;
  std::optional<std::uint64_t> drag_payload;
  std::shared_ptr<const CargaArrastre> shared_payload;
  std::optional<std::array<float, 2>> intrinsic_size;  // width, height
  std::shared_ptr<const ArbolAccesible> a11y_tree;
  // The node's accessible children come from the application's model
  // (`a11y_tree` of the application, asked with this key only while an
  // assistive client listens) in place of its mounted descendants: a widget
  // that mounts only what shows still lists all it holds.
  std::optional<std::uint64_t> a11y_model_tree;
  std::optional<std::string> alt_text;
  CursorKind cursor = CursorKind::None;
  bool double_tap_delays_click = false;

  // Painters.
  Painter paint_over;
  GpuPainter gpu_painter;

 protected:
  // Defined once, in the library, not in every user.
  RareData();
  RareData(const RareData&);
  RareData(RareData&&) noexcept;
  RareData& operator=(const RareData&);
  RareData& operator=(RareData&&) noexcept;
};

// The fields a node keeps once mounted, without its message.
struct NodeData {
  // Defined once, in the library, not in every user.
  NodeData();
  NodeData(const NodeData&);
  NodeData(NodeData&&) noexcept;
  NodeData& operator=(const NodeData&);
  NodeData& operator=(NodeData&&) noexcept;
  ~NodeData();

  Boxed<TextSpec> text;
  std::optional<float> opacity;
  Boxed<SemanticsSpec> semantics;
  double radius = 0.0;
  Painter paint_with;
  std::optional<Color> background;
  std::optional<Color> hover_fill;
  bool over_layer = false;
  bool clip = false;
};

}  // namespace mirvane::view
