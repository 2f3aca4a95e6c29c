// The keyboard road to `App::on_key`: focus moves with Tab and copying the
// selection come first.
#pragma once

#include <chrono>

#include "mirvane/runtime/input/key_listeners.hpp"
#include "mirvane/runtime/main_input/selection.hpp"

namespace mirvane::runtime {

// The road of a key event before the application: the modifiers, the trace,
// the repeat bookkeeping and the desktop's key listeners (a screen reader),
// which hear the key first and may keep it for themselves; then none.
std::optional<input::KeyEvent> key_road(InputContext& cx, platform::accessibility::Adapter& adapter,
                                        const windowing::ev::KeyboardInput& k);

namespace detail {

// Tab: the focus moves along the main tree's focus order; false (the key
// goes on to the application) when nothing there takes the focus.
template <App A>
bool move_focus(RuntimeState<A>& st, bool backwards) {
  auto* rc = cache_or_build(st);
  if (rc == nullptr) return false;
  const std::vector<std::uint64_t> order = hit::focus_order(rc->mounted.nodes, rc->layout);
  if (order.empty()) return false;
  st.pointer.focused_key = hit::next_focus(order, st.pointer.focused_key, backwards);
  st.invalidar_render();
  st.gfx.window->request_redraw();
  return true;
}

// Ctrl+C or Meta+C over a selection: true when text went to the clipboard.
template <App A>
bool copy_selection(RuntimeState<A>& st) {
  if (!st.pointer.selection) return false;
  auto* rc = cache_or_build(st);
  if (rc == nullptr) return false;
  auto copied = texto_de_seleccion(*rc, *st.pointer.selection);
  if (!input::is_copied(copied)) return false;
  clipboard::copy_to_clipboard(*copied);
  return true;
}

}  // namespace detail

// One key event of the main window: modifiers, trace, repeat bookkeeping,
// Tab focus and copy for presses, then `App::on_key`.
template <App A>
void on_key_event(Runtime<A>& rt, InputContext& cx, const windowing::ev::KeyboardInput& k) {
  if (!rt.state) return;
  RuntimeState<A>& st = *rt.state;
  const std::optional<input::KeyEvent> road = key_road(cx, *rt.adapter.current, k);
  if (!road) return;
  const input::KeyEvent& e = *road;
  if (e.state == input::KeyState::Pressed) {
    if (input::is_tab(e.key) && detail::move_focus(st, e.modifiers.shift)) return;
    if (input::asks_copy(e.key, e.modifiers) && detail::copy_selection(st)) return;
  }
  if (!st.model) platform::fatal::error("model");
  if (auto msg = A::on_key(*st.model, e)) rt.dispatch_model(std::move(*msg));
}

}  // namespace mirvane::runtime
