// Input of the main window: the keyboard road to `App::on_key`, presses,
// clicks, gestures, hover and the cursor, drags, the wheel and the text
// selection, each turned into application messages and dispatched.
//
// The runtime calls these for the main window's events; the state that
// outlives a main window (the keyboard's own repeat switch, the system
// cursors, the clock) sits in the runtime's one `ContextoEntrada`.
// Everything runs on the UI thread.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "mirvane/clipboard/clipboard.hpp"
#include "mirvane/hit/hit.hpp"
#include "mirvane/input/keyboard.hpp"
#include "mirvane/input/selection.hpp"
#include "mirvane/motion/ripple.hpp"
#include "mirvane/paint/paint.hpp"
#include "mirvane/ui/redraw.hpp"
#include "mirvane/ui/rueda/rueda.hpp"
#include "mirvane/ui/teclado/traza.hpp"
#include "platform/aviso/aviso.hpp"

namespace mirvane::ui {

// What the main window's input keeps for the life of the runtime.
class ContextoEntrada {
 public:
  using Reloj = std::function<plataforma::Instante()>;
  using Cursor = std::function<void(view::CursorKind)>;

  // The key trace follows MIRVANE_DEBUG_KEY; the clock is the steady clock
  // and the cursor SDL's system cursors unless given (tests).
  explicit ContextoEntrada(Reloj reloj = {}, Cursor cursor = {});
  ~ContextoEntrada();
  ContextoEntrada(const ContextoEntrada&) = delete;
  ContextoEntrada& operator=(const ContextoEntrada&) = delete;

  plataforma::Instante ahora() const { return reloj_(); }
  // Sets the window's cursor shape (None: the default shape).
  void fijar_cursor(view::CursorKind k) { cursor_(k); }

  input::Keyboard teclado;
  // Whether each key event writes a key trace line.
  bool traza() const { return traza_; }

 private:
  struct Cursores;
  bool traza_;
  std::unique_ptr<Cursores> cursores_;
  Reloj reloj_;
  Cursor cursor_;
};

// ---- the render cache ---------------------------------------------------------

// Builds the render cache from the current model through the frame's own
// mount and layout, at the surface's size. The next frame is then a full one.
template <App A>
void build_hit_cache(RuntimeState<A>& st) {
  if (!st.model) platform::fatal::error("model");
  const auto [w, h] = st.gfx.surface->configurada();
  const float Wf = static_cast<float>(w), Hf = static_cast<float>(h);
  perf::GrabadorCuadro sin_muestra(false);
  // With the sizes of running size animations, as the frame applies them, so
  // presses land where the frame draws.
  CuadroMontado<typename A::Msg> c = montar_cuadro<A>(st, Wf, Hf, sin_muestra);
  auto overlay = montar_overlay(st.text, std::move(c.overlay_view), Wf, Hf);
  auto indice = hit::Indice::de(c.mounted.nodes, c.layout);
  st.frame.render_cache =
      RenderCache<typename A::Msg>{std::nullopt, std::move(overlay), std::move(c.mounted),
                                   std::move(c.layout), std::move(indice)};
  st.frame.last.reset();
  st.frame.scene_fingerprint.reset();
}

// The render cache, built when absent; null only without a model to build from.
template <App A>
RenderCache<typename A::Msg>* cache_o_construir(RuntimeState<A>& st) {
  if (!st.frame.render_cache) build_hit_cache(st);
  return st.frame.render_cache ? &*st.frame.render_cache : nullptr;
}

// ---- selectable text ----------------------------------------------------------

namespace detail {
inline bool rect_finito(const layout::Rect& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.w) && std::isfinite(r.h);
}
}  // namespace detail

// A selectable node: its text (plain: no runs, no spans) and its laid-out rect.
struct NodoSeleccionable {
  view::TextSpec text;
  layout::Rect rect;
  layout::BoxEdges edges;
};

// In one tree, the first node carrying `key` decides: it is the result when
// selectable, else there is none.
template <view::Message Msg>
std::optional<NodoSeleccionable> selectable_node_in(const Mounted<Msg>& m,
                                                    const ComputedLayout& layout,
                                                    std::uint64_t key) {
  for (const auto& n : m.nodes) {
    const auto* r = n.rare_block.get();
    if (r == nullptr || r->selectable_key != key) continue;
    const view::TextSpec* t = n.text ? &*n.text : nullptr;
    if (t == nullptr || t->runs || (t->spans && !t->spans->empty())) return std::nullopt;
    auto rect = layout.get(n.id);
    if (!rect || !detail::rect_finito(*rect)) return std::nullopt;
    return NodoSeleccionable{*t, *rect, layout.edges(n.id).value_or(layout::BoxEdges{})};
  }
  return std::nullopt;
}

// The overlay tree first, when it has a selectable node with the key; then
// the main tree.
template <view::Message Msg>
std::optional<NodoSeleccionable> selectable_by_key(const RenderCache<Msg>& rc, std::uint64_t key) {
  if (rc.overlay)
    if (auto n = selectable_node_in(rc.overlay->mounted, rc.overlay->layout, key)) return n;
  return selectable_node_in(rc.mounted, rc.layout, key);
}

// The selected text: none when the node is gone or the range does not fall
// on character boundaries of its text; possibly empty.
template <view::Message Msg>
std::optional<std::string> texto_de_seleccion(const RenderCache<Msg>& rc, const Seleccion& s) {
  auto n = selectable_by_key(rc, s.key);
  if (!n) return std::nullopt;
  return input::text_of_range(n->text.text, s.rango.anchor.index, s.rango.focus.index);
}

// ---- keyboard -----------------------------------------------------------------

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
void al_teclado(Runtime<A>& rt, ContextoEntrada& cx, const plataforma::ev::KeyboardInput& k) {
  if (!rt.state) return;
  RuntimeState<A>& st = *rt.state;
  cx.teclado.on_modifiers(k.modifiers);
  if (cx.traza()) teclado::trazar(k, cx.teclado.modifiers());
  const input::KeyEvent e = cx.teclado.on_event(k, cx.ahora());
  if (e.state == input::KeyState::Pressed) {
    if (input::is_tab(e.key) && detail::mover_foco(st, e.modifiers.shift)) return;
    if (input::asks_copy(e.key, e.modifiers) && detail::copiar_seleccion(st)) return;
  }
  if (!st.model) platform::fatal::error("model");
  if (auto msg = A::on_key(*st.model, e)) rt.dispatch_model(std::move(*msg));
}

// ---- dispatch -----------------------------------------------------------------

namespace detail {

// A message applied without dropping the render cache (drag moves and
// spring loads), so that the drop tests that follow still hold.
template <App A>
void aplicar_conservando(Runtime<A>& rt, typename A::Msg msg) {
  RuntimeState<A>& st = *rt.state;
  if (!st.model) platform::fatal::error("model");
  typename A::Model m = std::move(*st.model);
  st.model.reset();
  st.model.emplace(diag::aplicar_update<A>(std::move(m), std::move(msg), rt.handle));
  st.gfx.window->request_redraw();
}

template <App A>
void despachar(Runtime<A>& rt, std::optional<typename A::Msg> msg) {
  if (msg && rt.state) rt.dispatch_model(std::move(*msg));
}

// The tree hit tests use: the overlay's when there is one, else the main one.
template <view::Message Msg>
struct Arbol {
  const std::vector<mount::MountedNode<Msg>>& nodes;
  const ComputedLayout& layout;
  const hit::Indice& indice;
};
template <view::Message Msg>
Arbol<Msg> arbol(const RenderCache<Msg>& rc) {
  if (rc.overlay) return {rc.overlay->mounted.nodes, rc.overlay->layout, rc.overlay->indice};
  return {rc.mounted.nodes, rc.layout, rc.indice};
}

template <view::Message Msg>
std::optional<layout::Rect> rect_nodo(const Arbol<Msg>& t, std::size_t i) {
  auto r = t.layout.get(t.nodes[i].id);
  if (!r || !rect_finito(*r)) return std::nullopt;
  return r;
}

// The node-local point and the node's size (zeros without a rect).
struct Local {
  float x = 0, y = 0, w = 0, h = 0;
};
inline Local local_de(const std::optional<layout::Rect>& r, float x, float y) {
  if (!r) return {};
  return {x - r->x, y - r->y, r->w, r->h};
}

}  // namespace detail

// ---- hit look-ups ---------------------------------------------------------------

// What a left press needs of the top-most click target.
template <view::Message Msg>
struct ClickHit {
  using H = view::Handlers<Msg>;
  std::size_t idx = 0;
  std::optional<std::uint64_t> drag_payload;
  std::optional<Msg> on_click;
  typename H::Drag draggable;
  typename H::DragAt draggable_at;
  typename H::DragFling draggable_fling;
  typename H::Pointer on_click_at;
  std::optional<layout::Rect> rect;
};

namespace detail {
template <view::Message Msg>
std::optional<ClickHit<Msg>> click_hit_de(const std::vector<mount::MountedNode<Msg>>& nodes,
                                          const ComputedLayout& layout,
                                          std::optional<std::size_t> i);
}  // namespace detail

template <view::Message Msg>
std::optional<ClickHit<Msg>> lookup_click_hit(const std::vector<mount::MountedNode<Msg>>& nodes,
                                              const ComputedLayout& layout, float x, float y) {
  return detail::click_hit_de(nodes, layout, hit::hit_test_click(nodes, layout, x, y));
}

namespace detail {
template <view::Message Msg>
std::optional<ClickHit<Msg>> click_hit_de(const std::vector<mount::MountedNode<Msg>>& nodes,
                                          const ComputedLayout& layout,
                                          std::optional<std::size_t> i) {
  if (!i) return std::nullopt;
  const auto& n = nodes[*i];
  const auto& r = n.rare();
  return ClickHit<Msg>{*i,
                       r.drag_payload,
                       n.on_click,
                       r.draggable,
                       r.draggable_at,
                       r.draggable_fling,
                       r.on_click_at,
                       detail::rect_nodo<Msg>({nodes, layout, {}}, *i)};
}
}  // namespace detail

// The shared payload of the top-most click target.
template <view::Message Msg>
std::shared_ptr<const view::CargaArrastre> carga_hit(const RenderCache<Msg>& rc, float x, float y) {
  const auto t = detail::arbol(rc);
  auto i = hit::hit_test_click(t.nodes, t.layout, x, y);
  if (!i) return nullptr;
  return t.nodes[*i].rare().shared_payload;
}

// The top-most node with `on_scale` and the node-local point (0, 0 without a rect).
template <view::Message Msg>
struct ScaleHit {
  typename view::Handlers<Msg>::Gesture on_scale;
  float x = 0, y = 0;
};
template <view::Message Msg>
std::optional<ScaleHit<Msg>> scale_hit_from_cache(const RenderCache<Msg>& rc, float x, float y) {
  const auto t = detail::arbol(rc);
  auto i = hit::hit_test_scale(t.nodes, t.layout, x, y);
  if (!i) return std::nullopt;
  const detail::Local l = detail::local_de(detail::rect_nodo(t, *i), x, y);
  return ScaleHit<Msg>{t.nodes[*i].rare().on_scale, l.x, l.y};
}

// ---- text selection -------------------------------------------------------------

// The node's text laid out and placed as painting does it, at the node's width.
inline paint::PlacedText build_selectable_layout(text::TypesetterParley& ts,
                                                 const NodoSeleccionable& n) {
  return paint::place_node_text(ts, n.text, paint::text_box(n.rect, n.edges));
}

namespace detail {

// The point in the placed text's own coordinates.
inline std::pair<float, float> en_texto(const scene::Affine& at, double x, double y) {
  return {static_cast<float>(x - at.e), static_cast<float>(y - at.f)};
}

// The layout of the node being selected, kept while its text and box stay.
template <view::Message Msg>
const paint::PlacedText& layout_seleccion(EntradaPuntero<Msg>& ptr, text::TypesetterParley& ts,
                                          std::uint64_t key, const NodoSeleccionable& n) {
  auto& c = ptr.layout_seleccion;
  if (!c || c->key != key || !(c->text == n.text) || !(c->rect == n.rect) ||
      !(c->edges == n.edges)) {
    // Braces: clang before 16 builds no aggregate from parentheses.
    c = typename std::remove_reference_t<decltype(c)>::value_type{key, n.text, n.rect, n.edges,
                                                                  build_selectable_layout(ts, n)};
  }
  return c->placed;
}

}  // namespace detail

// The selection colour: a translucent blue over the selected glyphs.
inline constexpr view::Color kColorSeleccion{0.33725f, 0.58039f, 0.96471f, 0.31373f};

// The selection's highlight over the frame's scene: the selection geometry of
// the node's text placed as painting places it, so it covers the drawn glyphs.
template <App A>
void pintar_seleccion(RuntimeState<A>& st, const ListasCuadro<typename A::Msg>& l) {
  if (!st.pointer.selection) return;
  const std::uint64_t key = st.pointer.selection->key;
  std::optional<NodoSeleccionable> n = selectable_node_in(l.mounted, l.layout, key);
  if (!n && l.overlay) n = selectable_node_in(l.overlay->mounted, l.overlay->layout, key);
  if (!n) return;
  const auto& p = detail::layout_seleccion(st.pointer, st.text.typesetter, key, *n);
  for (const scene::Rect& r : p.layout.selection_rects(st.pointer.selection->rango)) {
    const scene::Rect movido{r.x0 + p.placement.e, r.y0 + p.placement.f, r.x1 + p.placement.e,
                             r.y1 + p.placement.f};
    st.frame.scene.fill(scene::Fill::NonZero, scene::Affine::identity(), kColorSeleccion,
                        std::nullopt, movido);
  }
}

namespace detail {

template <view::Message Msg>
void empezar_seleccion(EntradaPuntero<Msg>& ptr, text::TypesetterParley& ts, std::uint64_t key,
                       const NodoSeleccionable& n) {
  const auto& p = layout_seleccion(ptr, ts, key, n);
  const auto [lx, ly] = en_texto(p.placement, ptr.position[0], ptr.position[1]);
  const text::Cursor c = p.layout.cursor_at_point(lx, ly);
  ptr.selection = Seleccion{{c, c}, key, true};
  input::publicar_seleccion(std::nullopt);
}

template <App A>
void extender_seleccion(RuntimeState<A>& st) {
  if (!st.pointer.selection || !st.pointer.selection->selecting) return;
  // Between a drop of the caches and the next frame the node stands where
  // the last look-up found it: moves that come faster than frames still
  // extend the selection.
  const auto& guardado = st.pointer.layout_seleccion;
  if (st.frame.render_cache) {
    auto n = selectable_by_key(*st.frame.render_cache, st.pointer.selection->key);
    if (!n) return;
    layout_seleccion(st.pointer, st.text.typesetter, st.pointer.selection->key, *n);
  } else if (!guardado || guardado->key != st.pointer.selection->key) {
    return;
  }
  const auto& p = guardado->placed;
  const auto [lx, ly] = en_texto(p.placement, st.pointer.position[0], st.pointer.position[1]);
  st.pointer.selection->rango = p.layout.extend_to_point(st.pointer.selection->rango, lx, ly);
  input::publicar_seleccion(input::text_of_range(guardado->text.text,
                                                 st.pointer.selection->rango.anchor.index,
                                                 st.pointer.selection->rango.focus.index));
  st.invalidar_render();
  st.gfx.window->request_redraw();
}

}  // namespace detail

// ---- pointer --------------------------------------------------------------------

namespace detail {

// The click diagnostics of a left press, under MEDIA_CLICK_DIAG.
bool click_diag_activo();
void click_diag_inicio(double x, double y, bool vigente);
void click_diag_gana(double x, double y, std::size_t idx, const std::optional<layout::Rect>& r,
                     bool on_click, bool on_click_screen, bool over_layer);
void click_diag_sin_hit(double x, double y);
void click_diag_over(std::size_t idx, std::size_t subtree_end, const layout::Rect& r);

template <view::Message Msg>
void diagnosticar_click(const Arbol<Msg>& t, double x, double y, bool vigente) {
  click_diag_inicio(x, y, vigente);
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  if (auto i = hit::hit_test_click(t.nodes, t.layout, fx, fy)) {
    const auto& n = t.nodes[*i];
    click_diag_gana(x, y, *i, rect_nodo(t, *i), n.on_click.has_value(),
                    static_cast<bool>(n.rare().on_click_screen), n.over_layer);
  } else {
    click_diag_sin_hit(x, y);
  }
  for (std::size_t i = 0; i < t.nodes.size(); ++i) {
    if (!t.nodes[i].over_layer) continue;
    auto r = rect_nodo(t, i);
    if (r && x >= r->x && x < r->x + r->w && y >= r->y && y < r->y + r->h)
      click_diag_over(i, t.nodes[i].subtree_end, *r);
  }
}

template <view::Message Msg>
std::optional<GestureResolved<Msg>> resolver(const std::optional<Msg>& msg,
                                             const typename view::Handlers<Msg>::Pointer& cb,
                                             const std::optional<layout::Rect>& r, float x,
                                             float y) {
  if (cb) {
    const Local l = local_de(r, x, y);
    return GestureResolved<Msg>{typename GestureResolved<Msg>::Handler{cb, l.x, l.y, l.w, l.h}};
  }
  if (msg) return GestureResolved<Msg>{typename GestureResolved<Msg>::Message{*msg}};
  return std::nullopt;
}

template <App A>
void empezar_arrastre(Runtime<A>& rt, RenderCache<typename A::Msg>& rc,
                      const ClickHit<typename A::Msg>& c,
                      std::shared_ptr<const view::CargaArrastre> carga, input::DragHandlerKind k,
                      float x0, float y0) {
  RuntimeState<A>& st = *rt.state;
  st.pointer.drag = input::start_drag(k, c.drag_payload, std::move(carga), st.pointer.position[0],
                                      st.pointer.position[1], x0, y0);
  st.pointer.arrastre = {c.draggable, c.draggable_at, c.draggable_fling};
  if (k == input::DragHandlerKind::Delta) {
    if (!c.drag_payload) return;
    auto t =
        hit::hit_test_drop(rc.mounted.nodes, rc.layout, static_cast<float>(st.pointer.position[0]),
                           static_cast<float>(st.pointer.position[1]));
    if (t != rc.drop_target) {
      rc.drop_target = t;
      st.gfx.window->request_redraw();
    }
    return;
  }
  st.gfx.window->request_redraw();
}

// Calls the drag's callback with the phase and the four arguments.
template <view::Message Msg>
std::optional<Msg> llamar_arrastre(const ManejadoresArrastre<Msg>& h, input::DragHandlerKind k,
                                   view::DragPhase f, const input::DragArgs& m) {
  using K = input::DragHandlerKind;
  switch (k) {
    case K::Delta:
      return h.delta ? (*h.delta)(f, m.dx, m.dy) : std::nullopt;
    case K::At:
      return h.at ? (*h.at)(f, m.dx, m.dy, m.a, m.b) : std::nullopt;
    case K::Fling:
      return h.fling ? (*h.fling)(f, m.dx, m.dy, m.a, m.b) : std::nullopt;
  }
  return std::nullopt;
}

// The press's steps, over the render cache held from step 1 to the end: the
// drops of the steps only mark it to be parked for the next frame.
template <App A>
void left_press(Runtime<A>& rt, ContextoEntrada& cx) {
  using Msg = typename A::Msg;
  RuntimeState<A>& st = *rt.state;
  // 1.
  const bool vigente = st.frame.render_cache.has_value();
  if (!cache_o_construir(st)) return;
  RenderCache<Msg> rc = std::move(*st.frame.render_cache);
  st.frame.render_cache.reset();
  bool soltar = false;
  const auto t = arbol(rc);
  const double x = st.pointer.position[0], y = st.pointer.position[1];
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  if (click_diag_activo()) diagnosticar_click(t, x, y, vigente);
  const auto devolver = [&] {
    if (!rt.state) return;
    if (soltar || rt.state->frame.render_cache) {
      rt.state->text.recycled_mounted = std::move(rc.mounted);
      rt.state->text.recycled_layout = std::move(rc.layout);
    } else {
      rt.state->frame.render_cache = std::move(rc);
    }
  };
  // Every class the press looks for, top-most first, in one walk.
  const auto [click, foco, seleccionable, doble, larga, onda] = hit::hit_test_each(
      t.nodes, t.layout, t.indice, fx, fy, hit::pred::click<Msg>, hit::pred::focusable<Msg>,
      hit::pred::selectable<Msg>, hit::pred::double_tap<Msg>, hit::pred::long_press<Msg>,
      hit::pred::ripple<Msg>);

  // 2. Screen click: nothing else for this press.
  if (click && t.nodes[*click].rare().on_click_screen) {
    const auto r = rect_nodo(t, *click);
    const auto& cb = *t.nodes[*click].rare().on_click_screen;
    auto msg = r && r->w > 0.5f ? cb(r->x, r->y, r->w, r->h) : cb(fx, fy, 0.0f, 0.0f);
    if (msg) st.pointer.gestos.defer_click(std::move(*msg), std::nullopt, x, y);
    devolver();
    return;
  }
  // 3. Focus; the new focus is drawn, so a frame is asked for.
  if (const auto k = foco ? t.nodes[*foco].rare().focus_key : std::nullopt;
      k && k != st.pointer.focused_key) {
    st.pointer.focused_key = k;
    soltar = true;
    st.gfx.window->request_redraw();
  }
  // 4-5. Text selection starts here, or the old one goes.
  bool selecciona = false;
  if (const auto i = seleccionable) {
    const std::uint64_t key = *t.nodes[*i].rare().selectable_key;
    if (auto n = selectable_node_in(rc.overlay ? rc.overlay->mounted : rc.mounted,
                                    rc.overlay ? rc.overlay->layout : rc.layout, key)) {
      empezar_seleccion(st.pointer, st.text.typesetter, key, *n);
      selecciona = true;
      soltar = true;
      st.gfx.window->request_redraw();
    }
  }
  if (!selecciona && st.pointer.selection) {
    st.pointer.selection.reset();
    st.pointer.layout_seleccion.reset();
    input::publicar_seleccion(std::nullopt);
    soltar = true;
    st.gfx.window->request_redraw();
  }
  // 6. Double tap.
  const plataforma::Instante ahora = cx.ahora();
  bool suprime = false;
  std::optional<plataforma::Instante> click_deadline;
  if (const auto i = doble) {
    const auto& r = t.nodes[*i].rare();
    if (auto g = resolver<Msg>(r.on_double_tap, r.on_double_tap_at, rect_nodo(t, *i), fx, fy)) {
      const auto d = st.pointer.gestos.double_tap(ahora, x, y, r.double_tap_delays_click);
      suprime = d.suppresses_click;
      click_deadline = d.click_deadline;
      if (d.fires) {
        soltar = true;
        despachar(rt, g->evaluar());
      }
      if (!rt.state) return;
    }
  }
  // 7. Long press.
  if (const auto i = larga) {
    const auto& r = t.nodes[*i].rare();
    if (auto g = resolver<Msg>(r.on_long_press, r.on_long_press_at, rect_nodo(t, *i), fx, fy))
      rt.state->pointer.gestos.arm_long_press(std::move(*g), ahora, x, y);
  }
  // 8. Ripple: the top-most ripple node under the press splashes; full
  // frames draw it, so the retained path must not take the next one.
  if (onda &&
      motion::ripple::al_presionar(rt.state->motion.ripples, t.nodes, t.layout, fx, fy, ahora)) {
    soltar = true;
    rt.state->frame.last.reset();
    rt.state->gfx.window->request_redraw();
  }
  // 9. Click or drag start.
  if (auto c = click_hit_de(t.nodes, t.layout, click)) {
    using K = input::DragHandlerKind;
    auto carga = t.nodes[c->idx].rare().shared_payload;
    const Local l = local_de(c->rect, fx, fy);
    const auto diferir = [&](std::optional<Msg> m) {
      if (m && !suprime) rt.state->pointer.gestos.defer_click(std::move(*m), click_deadline, x, y);
    };
    if (c->draggable_fling) {
      empezar_arrastre(rt, rc, *c, std::move(carga), K::Fling, 0, 0);
    } else if (c->draggable_at && c->rect) {
      if (c->on_click_at) {
        auto m = (*c->on_click_at)(l.x, l.y, l.w, l.h);
        if (m && !suprime) {
          if (!c->drag_payload && !click_deadline) {
            soltar = true;
            despachar(rt, std::move(m));
          } else
            diferir(std::move(m));
        }
      }
      if (!rt.state) return;
      empezar_arrastre(rt, rc, *c, std::move(carga), K::At, l.x, l.y);
    } else if (!c->draggable) {
      if (c->on_click_at && c->rect)
        diferir((*c->on_click_at)(l.x, l.y, l.w, l.h));
      else if (c->on_click)
        diferir(c->on_click);
    } else {
      // A press that ends without moving past the click slop is a click
      // too (a node's title bar selects it); a drag cancels it.
      if (c->on_click) diferir(c->on_click);
      empezar_arrastre(rt, rc, *c, std::move(carga), K::Delta, 0, 0);
    }
  }
  devolver();
}

// A drag ends on the release: the drop, then End; the caches always go.
template <App A>
void terminar_arrastre(Runtime<A>& rt, ContextoEntrada& cx) {
  RuntimeState<A>& st = *rt.state;
  input::DragState d = std::move(*st.pointer.drag);
  st.pointer.drag.reset();
  const ManejadoresArrastre<typename A::Msg> h = std::move(st.pointer.arrastre);
  st.pointer.arrastre = {};
  if (d.payload) {
    if (auto* rc = cache_o_construir(st)) {
      if (auto i = hit::hit_test_drop(rc->mounted.nodes, rc->layout,
                                      static_cast<float>(st.pointer.position[0]),
                                      static_cast<float>(st.pointer.position[1]))) {
        const auto& on_drop = rc->mounted.nodes[*i].rare().on_drop;
        despachar(rt, (*on_drop)(*d.payload));
      }
    }
  }
  if (!rt.state) return;
  despachar(rt,
            llamar_arrastre(h, d.handler, view::DragPhase::End, input::drag_end(d, cx.ahora())));
  if (!rt.state) return;
  rt.state->invalidar_render();
  rt.state->gfx.window->request_redraw();
}

template <App A>
void left_release(Runtime<A>& rt, ContextoEntrada& cx) {
  RuntimeState<A>& st = *rt.state;
  // 1.
  if (st.pointer.cursor_icon != 21) {
    st.pointer.cursor_icon = 21;
    view::CursorKind k = view::CursorKind::None;
    if (st.frame.render_cache) {
      const auto t = arbol(*st.frame.render_cache);
      k = hit::hit_test_cursor(t.nodes, t.layout, t.indice,
                               static_cast<float>(st.pointer.position[0]),
                               static_cast<float>(st.pointer.position[1]));
    }
    cx.fijar_cursor(k);
  }
  // 2-3.
  st.pointer.dragged_out = false;
  despachar(rt, st.pointer.gestos.on_left_release(cx.ahora()));
  if (!rt.state) return;
  // 4. The last move's extension dropped the cache: the text is read from
  // one built now, else a release right after a move would publish none.
  if (rt.state->pointer.selection) {
    rt.state->pointer.selection->selecting = false;
    rt.state->pointer.layout_seleccion.reset();
    auto* rc = cache_o_construir(*rt.state);
    input::publicar_seleccion(rc ? texto_de_seleccion(*rc, *rt.state->pointer.selection)
                                 : std::nullopt);
  }
  // 5.
  if (rt.state->pointer.drag) terminar_arrastre(rt, cx);
}

template <App A>
void right_press(Runtime<A>& rt) {
  RuntimeState<A>& st = *rt.state;
  auto* rc = cache_o_construir(st);
  if (rc == nullptr) return;
  const auto t = arbol(*rc);
  const float fx = static_cast<float>(st.pointer.position[0]),
              fy = static_cast<float>(st.pointer.position[1]);
  auto i = hit::hit_test_right_click(t.nodes, t.layout, fx, fy);
  if (!i) return;
  const auto& r = t.nodes[*i].rare();
  const auto rect = rect_nodo(t, *i);
  const Local l = local_de(rect, fx, fy);
  std::optional<typename A::Msg> msg;
  if (r.on_right_click_screen)
    msg = (*r.on_right_click_screen)(fx, fy, l.w, l.h);
  else if (r.on_right_click_at)
    msg = (*r.on_right_click_at)(l.x, l.y, l.w, l.h);
  else
    msg = r.on_right_click;
  if (msg)
    st.pointer.gestos.defer_right_click(std::move(*msg), st.pointer.position[0],
                                        st.pointer.position[1]);
}

template <App A>
void middle_press(Runtime<A>& rt) {
  RuntimeState<A>& st = *rt.state;
  auto* rc = cache_o_construir(st);
  if (rc == nullptr) return;
  const auto t = arbol(*rc);
  auto i = hit::hit_test_middle_click(t.nodes, t.layout, static_cast<float>(st.pointer.position[0]),
                                      static_cast<float>(st.pointer.position[1]));
  if (i) despachar(rt, t.nodes[*i].rare().on_middle_click);
}

// A move during a drag: the callback, the drop target, spring-load, the
// drag cursor and drag-out.
template <App A>
void mover_arrastre(Runtime<A>& rt, ContextoEntrada& cx) {
  using Msg = typename A::Msg;
  RuntimeState<A>& st = *rt.state;
  input::DragState& d = *st.pointer.drag;
  const plataforma::Instante ahora = cx.ahora();
  const double x = st.pointer.position[0], y = st.pointer.position[1];
  // 1-2.
  if (auto m = input::move_drag(d, x, y, ahora)) {
    if (auto msg = llamar_arrastre(st.pointer.arrastre, d.handler, view::DragPhase::Move, *m))
      aplicar_conservando(rt, std::move(*msg));
  }
  if (!rt.state || !rt.state->pointer.drag) return;
  // 3.
  if (!d.payload) return;
  // 4.
  bool redibujar = false;
  std::optional<std::size_t> objetivo;
  if (st.frame.render_cache) {
    auto& rc = *st.frame.render_cache;
    objetivo = hit::hit_test_pred(rc.mounted.nodes, rc.layout, rc.indice, static_cast<float>(x),
                                  static_cast<float>(y), hit::pred::drop<typename A::Msg>);
    if (objetivo != rc.drop_target) {
      rc.drop_target = objetivo;
      redibujar = true;
    }
  }
  // 5.
  std::optional<Msg> resorte;
  if (auto i = input::paso_del_resorte(&d, objetivo, ahora);
      i && st.frame.render_cache && *i < st.frame.render_cache->mounted.nodes.size())
    resorte = st.frame.render_cache->mounted.nodes[*i].rare().on_spring_load;
  // 6.
  const auto k = input::drag_cursor(cx.teclado.modifiers().ctrl, objetivo.has_value());
  if (static_cast<std::uint8_t>(k) != st.pointer.cursor_icon) {
    st.pointer.cursor_icon = static_cast<std::uint8_t>(k);
    cx.fijar_cursor(k);
  }
  d.over_target = objetivo.has_value();
  if (d.shared_payload) redibujar = true;
  // 7.
  const auto [w, h] = st.gfx.window->tamano_fisico();
  if (auto s =
          input::drag_out(d, st.pointer.dragged_out, input::outside_window(x, y, w, h), false)) {
    platform::aviso::write("{}", s->notice);
    if (s->notice_without_bridge) platform::aviso::write("{}", *s->notice_without_bridge);
    if (st.pointer.cursor_icon != 21) cx.fijar_cursor(view::CursorKind::None);
    st.pointer.cursor_icon = 21;
    redibujar = true;
  }
  // 8.
  if (resorte) aplicar_conservando(rt, std::move(*resorte));
  if (redibujar && rt.state) rt.state->gfx.window->request_redraw();
}

// Hover tracking with the hover target under the pointer: false when the
// hovered node stayed.
template <App A>
bool hover(Runtime<A>& rt, ContextoEntrada& cx, std::optional<std::size_t> nuevo) {
  using Msg = typename A::Msg;
  RuntimeState<A>& st = *rt.state;
  const auto t = arbol(*st.frame.render_cache);
  const float fx = static_cast<float>(st.pointer.position[0]),
              fy = static_cast<float>(st.pointer.position[1]);
  if (nuevo == st.pointer.hovered) return false;
  std::optional<Msg> sale, entra;
  if (st.pointer.hovered && *st.pointer.hovered < t.nodes.size())
    sale = t.nodes[*st.pointer.hovered].rare().on_hover_leave;
  if (nuevo) entra = t.nodes[*nuevo].rare().on_hover_enter;
  cx.fijar_cursor(hit::hit_test_cursor(t.nodes, t.layout, t.indice, fx, fy));
  st.pointer.hovered = nuevo;
  st.invalidar_render();
  st.gfx.window->request_redraw();
  despachar(rt, std::move(sale));
  despachar(rt, std::move(entra));
  return true;
}

}  // namespace detail

// The pointer moved (its position is stored): selection, cancelling moves,
// the drag or hover, then `on_pointer_move`.
template <App A>
void al_mover_puntero(Runtime<A>& rt, ContextoEntrada& cx) {
  if (!rt.state) return;
  detail::extender_seleccion(*rt.state);
  using Msg = typename A::Msg;
  rt.state->pointer.gestos.on_move(rt.state->pointer.position[0], rt.state->pointer.position[1]);
  const float fx = static_cast<float>(rt.state->pointer.position[0]);
  const float fy = static_cast<float>(rt.state->pointer.position[1]);
  std::optional<std::size_t> i;
  if (rt.state->pointer.drag) {
    detail::mover_arrastre(rt, cx);
    if (!rt.state || !rt.state->frame.render_cache) return;
    const auto t = detail::arbol(*rt.state->frame.render_cache);
    i = hit::hit_test_pred(t.nodes, t.layout, t.indice, fx, fy, hit::pred::pointer_move<Msg>);
  } else {
    if (!rt.state->frame.render_cache) return;
    const auto t = detail::arbol(*rt.state->frame.render_cache);
    // Hover and pointer-move targets in one walk; a hover change drops the
    // cache, and with it this move's pointer-move call.
    const auto [hv, pm] = hit::hit_test_each(t.nodes, t.layout, t.indice, fx, fy,
                                             hit::pred::hover<Msg>, hit::pred::pointer_move<Msg>);
    if (detail::hover(rt, cx, hv)) return;
    i = pm;
  }
  if (!i || !rt.state || !rt.state->frame.render_cache) return;
  RuntimeState<A>& st = *rt.state;
  const auto t = detail::arbol(*st.frame.render_cache);
  const auto r = detail::rect_nodo(t, *i);
  if (!r) return;
  const auto cb = t.nodes[*i].rare().on_pointer_move;
  detail::despachar(rt, (*cb)(fx - r->x, fy - r->y, r->w, r->h));
}

template <App A>
void al_boton(Runtime<A>& rt, ContextoEntrada& cx, const plataforma::ev::MouseInput& b) {
  using B = plataforma::BotonRaton;
  if (!rt.state) return;
  if (b.button == B::Left) {
    if (b.pressed)
      detail::left_press(rt, cx);
    else
      detail::left_release(rt, cx);
  } else if (b.button == B::Right) {
    if (b.pressed)
      detail::right_press(rt);
    else
      detail::despachar(rt, rt.state->pointer.gestos.on_right_release());
  } else if (b.button == B::Middle && b.pressed) {
    detail::middle_press(rt);
  }
}

// Pinch and rotation at the pointer.
template <App A>
void al_gesto(Runtime<A>& rt, const plataforma::EventoVentana& e) {
  namespace ev = plataforma::ev;
  if (!rt.state || !rt.state->frame.render_cache) return;
  RuntimeState<A>& st = *rt.state;
  const float fx = static_cast<float>(st.pointer.position[0]),
              fy = static_cast<float>(st.pointer.position[1]);
  const auto fase = [](plataforma::FaseToque f) {
    return static_cast<input::PlatformPhase>(static_cast<std::uint8_t>(f));
  };
  if (const auto* p = std::get_if<ev::PinchGesture>(&e)) {
    const auto [f, v] = input::pinch(fase(p->phase), p->delta);
    auto s = scale_hit_from_cache(*st.frame.render_cache, fx, fy);
    if (s && s->on_scale) detail::despachar(rt, (*s->on_scale)(f, v, s->x, s->y));
  } else if (const auto* r = std::get_if<ev::RotationGesture>(&e)) {
    const auto [f, v] = input::rotation(fase(r->phase), r->delta);
    const auto t = detail::arbol(*st.frame.render_cache);
    auto i = hit::hit_test_rotate(t.nodes, t.layout, fx, fy);
    if (!i) return;
    const detail::Local l = detail::local_de(detail::rect_nodo(t, *i), fx, fy);
    detail::despachar(rt, (*t.nodes[*i].rare().on_rotate)(f, v, l.x, l.y));
  }
}

// The window lost the keyboard focus: the own repeat stops, a drag ends
// with one End and no drop.
template <App A>
void al_perder_foco(Runtime<A>& rt, ContextoEntrada& cx) {
  cx.teclado.cancel_repeat();
  if (!rt.state || !rt.state->pointer.drag) return;
  const input::DragHandlerKind k = rt.state->pointer.drag->handler;
  const ManejadoresArrastre<typename A::Msg> h = std::move(rt.state->pointer.arrastre);
  rt.state->pointer.arrastre = {};
  auto m = input::cancel_drag(rt.state->pointer.drag);
  if (!m) return;
  detail::despachar(rt, detail::llamar_arrastre(h, k, view::DragPhase::End, *m));
  if (!rt.state) return;
  rt.state->invalidar_render();
  rt.state->gfx.window->request_redraw();
}

// ---- wheel ------------------------------------------------------------------------

// One wheel movement in lines at the pointer: Ctrl over a scale target
// zooms (and never scrolls), else the scroll chain takes it.
template <App A>
void process_wheel(RuntimeState<A>& st, const Handle<typename A::Msg>& handle, bool ctrl, float dx,
                   float dy) {
  using Msg = typename A::Msg;
  if (!st.frame.render_cache) return;
  const float fx = static_cast<float>(st.pointer.position[0]),
              fy = static_cast<float>(st.pointer.position[1]);
  const auto aplicar = [&](std::vector<Msg> msgs) {
    if (msgs.empty()) return;
    if (!st.model) platform::fatal::error("model");
    typename A::Model m = std::move(*st.model);
    st.model.reset();
    for (Msg& msg : msgs) m = diag::aplicar_update<A>(std::move(m), std::move(msg), handle);
    st.model.emplace(std::move(m));
    st.invalidar_render();
    st.gfx.window->request_redraw();
  };
  if (ctrl) {
    if (auto s = scale_hit_from_cache(*st.frame.render_cache, fx, fy)) {
      std::vector<Msg> msgs;
      if (s->on_scale)
        if (auto msg =
                (*s->on_scale)(view::GesturePhase::Change, input::zoom_factor(dy), s->x, s->y))
          msgs.push_back(std::move(*msg));
      aplicar(std::move(msgs));
      return;
    }
  }
  const auto t = detail::arbol(*st.frame.render_cache);
  const auto chain = hit::hit_test_scroll_chain(t.nodes, t.layout, fx, fy);
  aplicar(hit::consume_scroll_chain(t.nodes, chain, dx, dy));
}

// A wheel event: in lines, the direction policy applied; without a render
// cache it waits for the next frame.
template <App A>
void al_girar_rueda(Runtime<A>& rt, const ContextoEntrada& cx,
                    const plataforma::ev::MouseWheel& w) {
  if (!rt.state) return;
  RuntimeState<A>& st = *rt.state;
  const input::PlatformDelta d = w.pixels ? input::PlatformDelta{input::Pixels{w.dx, w.dy}}
                                          : input::PlatformDelta{input::Lines{w.dx, w.dy}};
  auto l = input::to_wheel_delta(d, input::politica_rueda());
  if (!l) return;
  if (st.frame.render_cache) {
    process_wheel(st, rt.handle, cx.teclado.modifiers().ctrl, l->dx, l->dy);
    return;
  }
  input::PendingWheel p;
  if (st.pointer.pending_wheel)
    p.add(st.pointer.pending_wheel->first, st.pointer.pending_wheel->second);
  p.add(l->dx, l->dy);
  st.pointer.pending_wheel = p.take();
  st.gfx.window->request_redraw();
}

// ---- timers -----------------------------------------------------------------------

// The about-to-wait pass: the own key repeat, then the long press and the
// deferred click; the earliest deadline left.
template <App A>
std::optional<plataforma::Instante> temporizadores(Runtime<A>& rt, ContextoEntrada& cx,
                                                   bool& poll) {
  if (!rt.state) return std::nullopt;
  const plataforma::Instante ahora = cx.ahora();
  input::Keyboard::Fire d = cx.teclado.fire(ahora);
  poll = poll || d.poll;
  if (d.event) {
    if (!rt.state->model) platform::fatal::error("model");
    detail::despachar(rt, A::on_key(*rt.state->model, *d.event));
  }
  if (!rt.state) return std::nullopt;
  auto g = rt.state->pointer.gestos.fire(ahora);
  if (g.long_press) detail::despachar(rt, g.long_press->evaluar());
  if (g.click) detail::despachar(rt, std::move(g.click));
  if (!rt.state) return std::nullopt;
  std::optional<plataforma::Instante> hasta = cx.teclado.deadline();
  if (auto p = rt.state->pointer.gestos.deadline(); p && (!hasta || *p < *hasta)) hasta = p;
  return hasta;
}

}  // namespace mirvane::ui
