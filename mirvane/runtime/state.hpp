// Everything the runtime keeps with the main window (`RuntimeState`) and
// what a frame leaves for input between frames (`RenderCache`).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "mirvane/gpu/hal.hpp"
#include "mirvane/gpu/passes/compositors.hpp"
#include "mirvane/gpu/surface.hpp"
#include "mirvane/gpu/upload/renderer.hpp"
#include "mirvane/hit/hit_index.hpp"
#include "mirvane/layout/layout_tree.hpp"
#include "mirvane/motion/anim.hpp"
#include "mirvane/motion/hero.hpp"
#include "mirvane/motion/ripple.hpp"
#include "mirvane/mount/memo.hpp"
#include "mirvane/mount/retained.hpp"
#include "mirvane/paint/cache.hpp"
#include "mirvane/paint/hints.hpp"
#include "mirvane/runtime/app.hpp"
#include "mirvane/runtime/overlay/over.hpp"
#include "mirvane/runtime/steps/roles.hpp"
#include "mirvane/scene/scene.hpp"
#include "mirvane/text/typesetter.hpp"

namespace platform::accessibility {
class Adaptador;
}  // namespace platform::accessibility

namespace mirvane::runtime {

template <view::Message Msg>
using Mounted = mount::Mounted<Msg>;

template <view::Message Msg>
struct OverlayCache {
  std::optional<std::size_t> hover;
  Mounted<Msg> mounted;
  ComputedLayout layout;
  hit::HitIndex hit_index;  // of `mounted` and `layout`, for hit tests
};

template <view::Message Msg>
struct RenderCache {
  std::optional<std::size_t> drop_target;
  std::optional<OverlayCache<Msg>> overlay;
  Mounted<Msg> mounted;
  ComputedLayout layout;
  hit::HitIndex hit_index;  // of `mounted` and `layout`, for hit tests
};

// The same with the application's lists the last frame parked for the next
// one to recycle.
template <view::Message Msg>
struct TextLayout : TextLayoutCommon {
  using TextLayoutCommon::TextLayoutCommon;

  std::optional<mount::RetainedLayout<Msg>> retained_layout;
  std::optional<Mounted<Msg>> recycled_mounted;
  mount::MemoRegistry<Msg> memos;
};

// The same with what the last frame left for input.
template <view::Message Msg>
struct LastFrameState : LastFrameCommon {
  std::optional<RenderCache<Msg>> render_cache;
};

// Everything that lives with the main window, by role, released from the
// bottom up: the window and its GPU objects go last. The pointer's role is
// declared with the input that owns it (runtime/input/pointer_state.hpp).
// The keyboard's state outlives a main window (the platform's repeat, once
// seen, holds for the run), so the runtime keeps it, in `InputContext`.
template <App A>
struct RuntimeState {
  using Msg = typename A::Msg;

  RuntimeState(Graphics g, platform::accessibility::Adapter& adapter,
               std::optional<typename A::Model> m, text::TypesetterParley ts)
      : gfx(std::move(g)), model(std::move(m)), text(std::move(ts)) {
    a11y.adapter = &adapter;
  }

  Graphics gfx;
  Accessibility a11y;
  std::optional<typename A::Model> model;
  TextLayout<Msg> text;
  LastFrameState<Msg> frame;
  Motion motion;
  PointerState pointer;

  FrameRoles roles() { return {gfx, frame, text, motion, pointer}; }

  // Drops what the last frame left, so that the next frame mounts again;
  // its list and layout are parked for that frame to recycle.
  void invalidar_render() {
    // Nothing to drop when no frame is cached.
    if (!frame.render_cache) return;
    RenderCache<Msg> rc = std::move(*frame.render_cache);
    frame.render_cache.reset();
    // The list and layout wait for the next mount to recycle them.
    text.recycled_mounted = std::move(rc.mounted);
    text.recycled_layout = std::move(rc.layout);
    // The overlay part and the drop target go with `rc`.
  }
};

template <App A>
class Runtime;
template <App A>
struct SecondaryState;

}  // namespace mirvane::runtime
