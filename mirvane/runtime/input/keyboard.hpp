// The keyboard road to `App::on_key`: focus moves with Tab and copying the
// selection come first.
#pragma once

#include "mirvane/runtime/input/selection.hpp"

namespace mirvane::runtime {

namespace detail {

// Tab: the focus moves along the main tree's focus order; false (the key
// goes on to the application) when nothing there takes the focus.
template <App A>
bool mover_foco(RuntimeState<A>& st, bool atras) {
  auto* rc = cache_o_construir(st);
  if (rc == nullptr) return false;
  const std::vector<std::uint64_t> orden = hit::focus_order(rc->mounted.nodes, rc->layout);
  if (orden.empty()) return false;
  st.pointer.focused_key = hit::next_focus(orden, st.pointer.focused_key, atras);
  st.invalidar_render();
  st.gfx.window->request_redraw();
  return true;
}

// Ctrl+C or Meta+C over a selection: true when text went to the clipboard.
template <App A>
bool copiar_seleccion(RuntimeState<A>& st) {
  if (!st.pointer.selection) return false;
  auto* rc = cache_o_construir(st);
  if (rc == nullptr) return false;
  auto texto = texto_de_seleccion(*rc, *st.pointer.selection);
  if (!input::is_copied(texto)) return false;
  clipboard::copy_to_clipboard(*texto);
  return true;
}

}  // namespace detail

// One key event of the main window: modifiers, trace, repeat bookkeeping,
// Tab focus and copy for presses, then `App::on_key`.
template <App A>
void al_teclado(Runtime<A>& rt, ContextoEntrada& cx, const windowing::ev::KeyboardInput& k) {
  if (!rt.state) return;
  RuntimeState<A>& st = *rt.state;
  cx.teclado.on_modifiers(k.modifiers);
  if (cx.traza()) keys::trazar(k, cx.teclado.modifiers());
  const input::KeyEvent e = cx.teclado.on_event(k, cx.ahora());
  if (e.state == input::KeyState::Pressed) {
    if (input::is_tab(e.key) && detail::mover_foco(st, e.modifiers.shift)) return;
    if (input::asks_copy(e.key, e.modifiers) && detail::copiar_seleccion(st)) return;
  }
  if (!st.model) platform::fatal::error("model");
  if (auto msg = A::on_key(*st.model, e)) rt.dispatch_model(std::move(*msg));
}

}  // namespace mirvane::runtime
