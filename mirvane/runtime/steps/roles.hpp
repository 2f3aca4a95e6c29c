// The roles of the main window's state that hold no application message:
// the window and its GPU objects, text and layout, the last frame, motion
// and the pointer, as the runtime's steps compiled once for every
// application (the frame's body, the pointer's steps) see them. The
// runtime's state (runtime/state.hpp) adds the application's model and
// typed lists on top.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>

#include "mirvane/gpu/hal.hpp"
#include "mirvane/gpu/passes/compositors.hpp"
#include "mirvane/gpu/surface.hpp"
#include "mirvane/gpu/upload/renderer.hpp"
#include "mirvane/layout/computed_layout.hpp"
#include "mirvane/layout/layout_tree.hpp"
#include "mirvane/motion/anim.hpp"
#include "mirvane/motion/hero.hpp"
#include "mirvane/motion/ripple.hpp"
#include "mirvane/mount/entry.hpp"
#include "mirvane/paint/cache.hpp"
#include "mirvane/paint/hints.hpp"
#include "mirvane/runtime/input/pointer_state.hpp"
#include "mirvane/runtime/overlay/over.hpp"
#include "mirvane/runtime/steps/shrink.hpp"
#include "mirvane/runtime/steps/windowing.hpp"
#include "mirvane/scene/scene.hpp"
#include "mirvane/text/typesetter.hpp"
#include "platform/accessibility/accessibility.hpp"

namespace mirvane::runtime {

using layout::ComputedLayout;

// The window surface as the runtime drives it; the window's own surface in
// production, a stand-in in tests.
class UiSurface {
 public:
  virtual ~UiSurface() = default;
  virtual void resize(std::uint32_t width, std::uint32_t height) = 0;
  virtual platform::Result<gpu::Frame, gpu::SurfaceError> acquire() = 0;
  virtual void present(gpu::Frame frame, const gpu::Hal& hal) = 0;
  // The size the surface is configured with.
  virtual std::pair<std::uint32_t, std::uint32_t> configured_size() const = 0;
  // Releases the OS surface before the GPU stack is rebuilt; every later
  // acquire reports device loss.
  virtual void release_vk_surface() {}
};

class WinitUiSurface final : public UiSurface {
 public:
  explicit WinitUiSurface(gpu::WinitSurface s) : s_(std::move(s)) {}
  void resize(std::uint32_t w, std::uint32_t h) override { s_.resize(w, h); }
  platform::Result<gpu::Frame, gpu::SurfaceError> acquire() override { return s_.acquire(); }
  void present(gpu::Frame f, const gpu::Hal& hal) override { s_.present(std::move(f), hal); }
  std::pair<std::uint32_t, std::uint32_t> configured_size() const override {
    return {s_.config().width, s_.config().height};
  }
  void release_vk_surface() override { s_.soltar_vk_surface(); }
  gpu::WinitSurface& winit() { return s_; }

 private:
  gpu::WinitSurface s_;
};

struct LastFrame {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool animating = false;
  bool rippling = false;
  bool overlay = false;
  bool gpu_passes = false;
  friend bool operator==(const LastFrame&, const LastFrame&) = default;
};

// Window and GPU: the window, its surface and what draws into it. Made on
// resume; the rebuild after a device loss replaces all but the window.
struct Graphics {
  std::shared_ptr<windowing::UiWindow> window;
  gpu::Hal hal;
  std::unique_ptr<UiSurface> surface;
  gpu::upload::Renderer renderer;
  gpu::passes::OverlayCompositor overlay_compositor;
  gpu::passes::BlurCompositor blur_compositor;
  gpu::passes::ColorFilterCompositor color_compositor;
  ShrinkWatch shrink;  // when a smaller window gives back what larger frames left
};

// Accessibility: the window's adapter (the runtime owns it, and keeps it
// across a suspend for the secondary windows), and the tree's id.
struct Accessibility {
  platform::accessibility::Adapter* adapter = nullptr;
  std::array<std::uint8_t, 16> tree_id{};
};

// Text and layout: the typesetter and the trees the frame mounts and lays
// out into, with the layout the last frame parked for the next one.
struct TextLayoutCommon {
  explicit TextLayoutCommon(text::TypesetterParley ts) : typesetter(std::move(ts)) {}

  text::TypesetterParley typesetter;
  layout::LayoutTree layout_tree;
  layout::LayoutTree overlay_tree;
  std::optional<ComputedLayout> recycled_layout;
};

// The last frame: its scene and caches, and how the surface has been doing.
struct LastFrameCommon {
  scene::Scene scene;
  paint::cache::RepaintCache repaint_cache = paint::cache::RepaintCache::new_();
  std::optional<std::tuple<std::uint64_t, std::uint32_t, std::uint32_t>> scene_fingerprint;
  std::optional<LastFrame> last;
  std::uint32_t acquire_failures = 0;
  bool device_lost = false;
  // Over-layer scratch, its fingerprint and diagnostics.
  over::OverState over;
  // How many of the characters a key can type are warmed (warm.hpp).
  std::size_t warmed = 0;
};

// Motion: the animation, hero and ripple registries, and the repaint-boundary
// advisor when its switch is on.
struct Motion {
  motion::anim::AnimRegistry anims;
  motion::anim::SizeAnimRegistry size_anims;
  motion::hero::HeroRegistry heroes;
  motion::ripple::RippleRegistry ripples;
  std::optional<paint::hints::DetectorBoundaries> boundaries;
};

// The roles of the main window's state that hold no message: what the
// frame's body, compiled once, works on.
struct FrameRoles {
  Graphics& gfx;
  LastFrameCommon& frame;
  TextLayoutCommon& text;
  Motion& motion;
  PointerState& pointer;
};

// What a full frame hands its motion, paint-over and over-layer steps: the
// main list, and the overlay list (empty without one).
struct FrameLists {
  mount::MountedList mounted;
  ComputedLayout& layout;
  mount::MountedList overlay;
  const ComputedLayout* overlay_layout = nullptr;
  std::optional<std::size_t> overlay_hover;
  std::optional<std::size_t> hover;
  std::optional<std::size_t> drop_target;
  std::uint32_t width = 0, height = 0;  // of the acquired frame
};

// A rectangle the layout gave with every coordinate finite.
inline bool is_finite_rect(const layout::Rect& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.w) && std::isfinite(r.h);
}

}  // namespace mirvane::runtime
