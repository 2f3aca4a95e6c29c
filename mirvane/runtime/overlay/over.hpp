// The over-layer composite of the main window's full frame: the subtrees of
// over-layer nodes and the drawings of `paint_over` painters go into a scene
// of their own, cropped to the 32-pixel tiles around their content,
// rasterised into a scratch texture kept between frames (again only when the
// scene's fingerprint changed) and composited onto the frame above the
// frame's other GPU passes.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mirvane/gpu/hal.hpp"
#include "mirvane/gpu/passes/compositors.hpp"
#include "mirvane/gpu/upload/renderer.hpp"
#include "mirvane/mount/mount.hpp"
#include "mirvane/paint/layers.hpp"
#include "mirvane/scene/scene.hpp"

namespace mirvane::runtime::over {

// MIRVANE_DEBUG_OVER, MIRVANE_OVER_NOCACHE, MIRVANE_OVER_FULLFRAME,
// MIRVANE_OVER_OFF: on when set to any UTF-8 value, "" and "0" included;
// each read once per process.
bool over_debug();
bool over_nocache();
bool over_fullframe();
bool over_off();

struct Switches {
  bool debug = false, nocache = false, fullframe = false, off = false;
  static Switches from_process();
};

// The crop in frame pixels; the whole frame when there is none.
struct Crop {
  float x = 0, y = 0, w = 0, h = 0;
  bool cropped = false;
  friend bool operator==(const Crop&, const Crop&) = default;
};
// The box snapped outward to 32-pixel tiles within the frame. A box with a
// coordinate that is not finite is treated as no box.
Crop crop_for(const std::optional<paint::layers::Bbox>& box, std::uint32_t W, std::uint32_t H,
              bool fullframe);
// The crop narrowed to the 32-pixel tiles that `painted`, the over scene
// drawn relative to `crop`, draws into: a painter over a node may draw far
// less than the node's box (the caret of a text field). `crop` itself when
// the scene draws all over it or nowhere.
Crop tight_crop(const scene::Scene& painted, const Crop& crop);
// "[over] recorte {w}x{h} en ({x},{y}) — {pct}% del frame {W}x{H}".
std::string crop_notice(const Crop& r, std::uint32_t W, std::uint32_t H);
// The scratch size: each side at least 1, the fraction dropped, saturated to
// the u32 range (NaN reads as 1).
std::array<std::uint32_t, 2> texture_size(float w, float h);

// The scratch texture and the device generation it was made on.
struct Scratch {
  std::shared_ptr<gpu::Texture> texture;
  std::shared_ptr<gpu::TextureView> vista;
  std::array<std::uint32_t, 2> size{};
  std::uint64_t generation = 0;
};

// What the step keeps between frames.
struct OverState {
  std::optional<Scratch> over_scratch;
  std::optional<std::uint64_t> over_fingerprint;
  std::array<std::uint64_t, 6> over_streams{};
  std::vector<float> over_coords;
};

struct Outcome {
  bool composited = false;
  bool cache_hit = false;
  double paint_us = 0, tex_us = 0, raster_us = 0;
  Crop where;  // what the composite drew over, when it did
};

// The GPU side of the step: rasterises the scene through `raster` into the
// scratch (replaced when its size or device differs), then composites it.
struct Gpu {
  gpu::Hal& hal;
  const gpu::passes::OverlayCompositor& compositor;
  gpu::CommandEncoder& encoder;
  const std::shared_ptr<gpu::TextureView>& target;
  using Raster = std::function<platform::Result<void, std::string>(
      const scene::Scene&, const std::shared_ptr<gpu::TextureView>&, std::uint32_t, std::uint32_t)>;
  Raster raster;
  std::function<void(std::string_view)> avisar;
};

// The CPU side of the step, for a frame drawn by the CPU alone: the scene
// replayed by the renderer and composited onto the frame's pixels at the
// crop, premultiplied (straight with MIRVANE_OVERLAY_BLEND=straight, as the
// GPU side reads it).
struct Host {
  gpu::upload::Renderer& renderer;
  const gpu::Frame& frame;
  std::function<void(std::string_view)> avisar;
};

// The renderer's transparent raster as the step calls it.
Gpu::Raster raster_of(gpu::upload::Renderer& r, const gpu::Hal& hal);
void aviso(std::string_view texto);

// What follows the painting of the over scene: the scratch texture, its
// fingerprint and cache, the diagnostic line, the raster and the composite.
Outcome composite(Gpu& gpu, OverState& st, const scene::Scene& escena, const Crop& crop,
                  std::uint32_t W, std::uint32_t H, const Switches& sw, bool stats);
Outcome composite(Host& host, OverState& st, const scene::Scene& escena, const Crop& crop,
                  std::uint32_t W, std::uint32_t H, const Switches& sw, bool stats);

double us_since(std::chrono::steady_clock::time_point t);

// One list of the frame as the step reads it.
struct PaintList {
  mount::MountedList nodes;
  const layout::ComputedLayout& layout;
  std::optional<std::size_t> hover;
  std::optional<std::size_t> drop_target;
};

// The whole step for the main list and, when the application supplied one,
// the overlay list, composited through `Gpu` or `Host`.
Outcome paso(Gpu& gpu, OverState& st, const PaintList& main, const PaintList* overlay,
             text::TypesetterParley& ts, std::uint32_t W, std::uint32_t H, const Switches& sw,
             bool stats);
Outcome paso(Host& host, OverState& st, const PaintList& main, const PaintList* overlay,
             text::TypesetterParley& ts, std::uint32_t W, std::uint32_t H, const Switches& sw,
             bool stats);

// The same lists as the application's typed lists.
template <view::Message Msg>
struct NodeList {
  const std::vector<mount::MountedNode<Msg>>& nodes;
  const layout::ComputedLayout& layout;
  std::optional<std::size_t> hover;
  std::optional<std::size_t> drop_target;
};

// The same step over the application's typed lists.
template <view::Message Msg, class Back>
Outcome paso(Back& gpu, OverState& st, const NodeList<Msg>& main, const NodeList<Msg>* overlay,
             text::TypesetterParley& ts, std::uint32_t W, std::uint32_t H, const Switches& sw,
             bool stats) {
  const PaintList m{main.nodes, main.layout, main.hover, main.drop_target};
  std::optional<PaintList> o;
  if (overlay)
    o.emplace(PaintList{overlay->nodes, overlay->layout, overlay->hover, overlay->drop_target});
  return paso(gpu, st, m, o ? &*o : nullptr, ts, W, H, sw, stats);
}

}  // namespace mirvane::runtime::over
