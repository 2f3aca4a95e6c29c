// The runtime's own motion, paint-over, over-layer and accessibility steps:
// what a frame does with the registries of the runtime state, the trees and
// actions of the accessibility adapter, and its requests posted back into
// the loop.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "mirvane/paint/range.hpp"
#include "mirvane/runtime/a11y/a11y.hpp"
#include "mirvane/runtime/handle.hpp"
#include "mirvane/runtime/overlay/ghost.hpp"
#include "mirvane/runtime/overlay/over.hpp"
#include "mirvane/runtime/state.hpp"
#include "mirvane/runtime/steps/paint_steps.hpp"
#include "platform/accessibility/accessibility.hpp"
#include "platform/fatal/fatal.hpp"

namespace mirvane::runtime::steps {

namespace pa = platform::accessibility;

// What a left-button press does for ripples, against the last frame's list:
// the top-most ripple node under (x, y) gets a splash, and a frame is asked
// for (a full one). True when a splash started.
template <App A>
bool start_ripple(RuntimeState<A>& st, float x, float y, windowing::Instant now) {
  if (!st.frame.render_cache) return false;
  const auto& rc = *st.frame.render_cache;
  if (!motion::ripple::on_press(st.motion.ripples, rc.mounted.nodes, rc.layout, x, y, now))
    return false;
  // The splash is drawn by full frames only: the retained path must not
  // take the next one.
  st.frame.last.reset();
  st.gfx.window->request_redraw();
  return true;
}

// The tree of the main window into the adapter, built only while a client
// is active.
template <App A>
void push_a11y_tree(RuntimeState<A>& st, pa::Adapter& adapter) {
  // Nothing was drawn yet: no tree to give.
  if (!st.frame.render_cache) return;
  const auto& rc = *st.frame.render_cache;
  // The focused node, by its focus key.
  std::optional<std::size_t> focus;
  if (st.pointer.focused_key) {
    for (std::size_t i = 0; i < rc.mounted.nodes.size(); ++i)
      if (rc.mounted.nodes[i].rare().focus_key == st.pointer.focused_key) {
        focus = i;
        break;
      }
  }
  // The tree under the window's title, built only while a client listens.
  if (!st.model) platform::fatal::error("model");
  const std::string title = A::window_title();
  const auto& model = *st.model;
  const a11y::ModelTrees from_model = [&model](std::uint64_t key) {
    return a11y_tree<A>(model, key);
  };
  adapter.update_if_active([&] {
    return a11y::build_tree(rc.mounted.nodes, rc.layout, focus, title, st.a11y.tree_id, from_model);
  });
}

// The tree of a secondary window into the main window's adapter, beside
// the main tree, under the window's platform id. It has no runtime focus
// of its own (its semantic focus counts) and takes no actions.
template <App A>
void push_a11y_secondary(SecondaryState<A>& sec, pa::Adapter& adapter) {
  if (!sec.render_cache || !sec.window) return;
  const auto& rc = *sec.render_cache;
  const std::array<std::uint8_t, 16> no_id{};
  adapter.update_secondary_if_active(sec.window->id(), [&] {
    return a11y::build_tree(rc.mounted.nodes, rc.layout, std::nullopt, sec.title, no_id);
  });
}

// Makes the main window's adapter when the window is created (from its
// title); without one the null adapter serves, and no tree is ever built.
using AdapterFactory = std::function<std::shared_ptr<pa::Adapter>(const std::string& title)>;

// The window's adapter, once it exists; the null one until then.
struct AdapterSlot {
  std::shared_ptr<pa::Adapter> current = std::make_shared<pa::NullAdapter>();
  AdapterFactory factory;
};

}  // namespace mirvane::runtime::steps
