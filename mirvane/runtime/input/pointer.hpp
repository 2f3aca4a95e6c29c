// Presses, clicks, gestures, hover and the cursor, and drags, each turned
// into application messages and dispatched.
#pragma once

#include "mirvane/runtime/input/selection.hpp"

namespace mirvane::runtime {

namespace detail {

// The click diagnostics of a left press, under MEDIA_CLICK_DIAG.
bool click_diag_activo();
// vigente tells whether the render cache already existed when the press came, or had to be built
// for it.
void click_diag_inicio(double x, double y, bool vigente);
void click_diag_gana(double x, double y, std::size_t idx, const std::optional<layout::Rect>& r,
                     bool on_click, bool on_click_screen, bool over_layer);
void click_diag_sin_hit(double x, double y);
void click_diag_over(std::size_t idx, std::size_t subtree_end, const layout::Rect& r);

// Reports the node that wins the click, or that none did, and then each over-layer node whose
// rectangle holds the point, whether or not it takes clicks. That second list shows which layers
// lie under the pointer when a click lands on an unexpected node.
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
    // The right and bottom edges are excluded: a rectangle at 10 with width 20 holds 10 but not
    // 30, so neighbours that touch never both match.
    if (r && x >= r->x && x < r->x + r->w && y >= r->y && y < r->y + r->h)
      click_diag_over(i, t.nodes[i].subtree_end, *r);
  }
}

// Packs a node's handler for later use. A positioned callback wins over a plain message and is
// stored uncalled, along with the press's local position, so it can run after the tree has gone.
// With neither set the result is empty, and left_press then skips that gesture.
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

// Records the drag and copies the node's callbacks into the pointer state, since the tree they
// come from may be rebuilt while the drag lasts. mover_arrastre and terminar_arrastre use these
// copies and don't look for the source node again.
template <App A>
void empezar_arrastre(Runtime<A>& rt, RenderCache<typename A::Msg>& rc,
                      const ClickHit<typename A::Msg>& c,
                      std::shared_ptr<const view::CargaArrastre> carga, input::DragHandlerKind k,
                      float x0, float y0) {
  RuntimeState<A>& st = *rt.state;
  st.pointer.drag = input::start_drag(k, c.drag_payload, std::move(carga), st.pointer.position[0],
                                      st.pointer.position[1], x0, y0);
  st.pointer.arrastre = {c.draggable, c.draggable_at, c.draggable_fling};
  // A Delta drag with a payload sets the drop target already at the press and redraws only if it
  // changed; without a payload it asks for no frame. The At and Fling kinds skip the target search
  // and always ask for one.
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
  // A kind whose callback is unset yields no message, which callers treat as nothing to do.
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
  // Several steps can act on one press, each on its own node; only a screen click excludes the
  // others. Dispatching a message may end the runtime state, so after the double tap's dispatch
  // the code goes through rt.state and no longer through st.
  RuntimeState<A>& st = *rt.state;
  // 1.
  const bool vigente = st.frame.render_cache.has_value();
  // Without a tree there is nothing to hit, and the press ends before any pointer state has
  // changed.
  if (!cache_o_construir(st)) return;
  // The cache is moved into a local so that a handler dispatched below can drop or rebuild the
  // stored one while this function still reads nodes and rectangles from its own.
  RenderCache<Msg> rc = std::move(*st.frame.render_cache);
  st.frame.render_cache.reset();
  // Set by each step that makes the current tree out of date; devolver reads it at the end.
  bool soltar = false;
  const auto t = arbol(rc);
  const double x = st.pointer.position[0], y = st.pointer.position[1];
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  if (click_diag_activo()) diagnosticar_click(t, x, y, vigente);
  // Gives the cache back in one of three ways. If the state has gone, nothing is stored. If a step
  // set soltar, or a newer cache has been stored meanwhile, the mounted tree and layout go to the
  // recycled slots, so the old tree can't overwrite the new one. Otherwise the cache returns to
  // its place unchanged.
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
    // The callback gets the node's rectangle, not the pointer: one at (40, 60) sized 120 by 30
    // gives (40, 60, 120, 30). With no rectangle, or a width of 0.5 or less, it gets the pointer
    // position and a zero size.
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
    // Dereferenced without a test: this relies on the selectable predicate matching only nodes
    // that have a key.
    const std::uint64_t key = *t.nodes[*i].rare().selectable_key;
    // The node is looked up again by key, in the overlay's tree if there is one and else in the
    // main tree. If it isn't found, no selection starts and the block below clears the old one.
    if (auto n = selectable_node_in(rc.overlay ? rc.overlay->mounted : rc.mounted,
                                    rc.overlay ? rc.overlay->layout : rc.layout, key)) {
      empezar_seleccion(st.pointer, st.text.typesetter, key, *n);
      selecciona = true;
      soltar = true;
      st.gfx.window->request_redraw();
    }
  }
  // A press that starts no selection also publishes an empty one, so that what was published
  // doesn't outlive the highlight.
  if (!selecciona && st.pointer.selection) {
    st.pointer.selection.reset();
    st.pointer.layout_seleccion.reset();
    input::publicar_seleccion(std::nullopt);
    soltar = true;
    st.gfx.window->request_redraw();
  }
  // 6. Double tap.
  const windowing::Instante ahora = cx.ahora();
  bool suprime = false;
  std::optional<windowing::Instante> click_deadline;
  if (const auto i = doble) {
    const auto& r = t.nodes[*i].rare();
    if (auto g = resolver<Msg>(r.on_double_tap, r.on_double_tap_at, rect_nodo(t, *i), fx, fy)) {
      // The answer has three uses: fires sends the double-tap message now, suppresses_click holds
      // back the click of step 9, and click_deadline travels with that click when it is deferred.
      const auto d = st.pointer.gestos.double_tap(ahora, x, y, r.double_tap_delays_click);
      suprime = d.suppresses_click;
      click_deadline = d.click_deadline;
      if (d.fires) {
        soltar = true;
        despachar(rt, g->evaluar());
      }
      // The handler may have ended the state. Leaving without devolver loses nothing, since it
      // stores nothing in that case.
      if (!rt.state) return;
    }
  }
  // 7. Long press.
  if (const auto i = larga) {
    const auto& r = t.nodes[*i].rare();
    // Only armed here, with the press's time and place; al_mover_puntero reports later moves to
    // the same gesture state.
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
    // Taken once for all the branches below, of which at most one moves it into a drag.
    auto carga = t.nodes[c->idx].rare().shared_payload;
    const Local l = local_de(c->rect, fx, fy);
    // Single gate for deferred clicks: an empty message, or a press already used up by a double
    // tap, queues nothing.
    const auto diferir = [&](std::optional<Msg> m) {
      if (m && !suprime) rt.state->pointer.gestos.defer_click(std::move(*m), click_deadline, x, y);
    };
    // A fling node starts its drag at once, and its click handlers are not consulted.
    if (c->draggable_fling) {
      empezar_arrastre(rt, rc, *c, std::move(carga), K::Fling, 0, 0);
    } else if (c->draggable_at && c->rect) {
      // The click callback runs at the press, with local coordinates. Its message is sent at once
      // only if the node carries no payload and no double-tap deadline is pending; otherwise it is
      // deferred like other clicks.
      if (c->on_click_at) {
        auto m = (*c->on_click_at)(l.x, l.y, l.w, l.h);
        if (m && !suprime) {
          if (!c->drag_payload && !click_deadline) {
            // The handler may change what the tree was built from, so this cache must not be put
            // back.
            soltar = true;
            despachar(rt, std::move(m));
          } else
            diferir(std::move(m));
        }
      }
      // empezar_arrastre reads rt.state, which the dispatch above may have cleared.
      if (!rt.state) return;
      // The drag starts whether or not the click gave a message, and takes the local press point
      // as its origin; the other two kinds pass zeros.
      empezar_arrastre(rt, rc, *c, std::move(carga), K::At, l.x, l.y);
    } else if (!c->draggable) {
      // A positioned click needs the node's rectangle for its coordinates; without one the plain
      // click message is used if there is one.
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
  // The caller must have checked that a drag exists. The drag and its callbacks are moved out
  // first, so handlers run by the drop already find no drag in progress.
  input::DragState d = std::move(*st.pointer.drag);
  st.pointer.drag.reset();
  const ManejadoresArrastre<typename A::Msg> h = std::move(st.pointer.arrastre);
  st.pointer.arrastre = {};
  // Only a drag with a payload can be dropped. The target is searched again at the release point,
  // not taken from the last move.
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
  // The drop's handler may have ended the state; if it did, End is not sent.
  if (!rt.state) return;
  despachar(rt,
            llamar_arrastre(h, d.handler, view::DragPhase::End, input::drag_end(d, cx.ahora())));
  if (!rt.state) return;
  rt.state->invalidar_render();
  rt.state->gfx.window->request_redraw();
}

// Restores the cursor, lets the gesture state answer the release, publishes the selected text and
// ends the drag, in that order. A message from the gestures is therefore handled before the drop
// and End.
template <App A>
void left_release(Runtime<A>& rt, ContextoEntrada& cx) {
  RuntimeState<A>& st = *rt.state;
  // 1.
  if (st.pointer.cursor_icon != 21) {
    st.pointer.cursor_icon = 21;
    view::CursorKind k = view::CursorKind::None;
    // With no cache the cursor falls back to None; a tree isn't built just for this lookup.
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
    // Stops the extending but keeps the selection, so the highlight stays until a later press
    // clears it.
    rt.state->pointer.selection->selecting = false;
    rt.state->pointer.layout_seleccion.reset();
    auto* rc = cache_o_construir(*rt.state);
    // If no tree can be built, an empty selection is published.
    input::publicar_seleccion(rc ? texto_de_seleccion(*rc, *rt.state->pointer.selection)
                                 : std::nullopt);
  }
  // 5.
  if (rt.state->pointer.drag) terminar_arrastre(rt, cx);
}

// Picks one handler by priority: the screen callback with window coordinates, then the local
// callback, then the plain message. The result is not dispatched here but held by the gesture
// state until al_boton handles the right release.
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

// Acts on the press itself, with no deferral; al_boton ignores the middle release.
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
  // A reference into the pointer state, valid only while that drag exists; hence the check after
  // the callback's message.
  input::DragState& d = *st.pointer.drag;
  const windowing::Instante ahora = cx.ahora();
  const double x = st.pointer.position[0], y = st.pointer.position[1];
  // 1-2.
  if (auto m = input::move_drag(d, x, y, ahora)) {
    if (auto msg = llamar_arrastre(st.pointer.arrastre, d.handler, view::DragPhase::Move, *m))
      aplicar_conservando(rt, std::move(*msg));
  }
  // The message may have ended the state or the drag, and d would then refer to an object that is
  // gone.
  if (!rt.state || !rt.state->pointer.drag) return;
  // 3.
  if (!d.payload) return;
  // 4.
  bool redibujar = false;
  // Stays empty when there is no cache, and the steps below then treat the pointer as over no
  // target.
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
  // The returned index is checked against the tree before use. The message is copied now and
  // applied only at the end, because applying it may replace the tree and the drag that the steps
  // between still read.
  if (auto i = input::paso_del_resorte(&d, objetivo, ahora);
      i && st.frame.render_cache && *i < st.frame.render_cache->mounted.nodes.size())
    resorte = st.frame.render_cache->mounted.nodes[*i].rare().on_spring_load;
  // 6.
  const auto k = input::drag_cursor(cx.teclado.modifiers().ctrl, objetivo.has_value());
  // The cursor is set only when it differs from the last one, not on each move.
  if (static_cast<std::uint8_t>(k) != st.pointer.cursor_icon) {
    st.pointer.cursor_icon = static_cast<std::uint8_t>(k);
    cx.fijar_cursor(k);
  }
  d.over_target = objetivo.has_value();
  // With a shared payload each move asks for a frame, even while the target stays the same.
  if (d.shared_payload) redibujar = true;
  // 7.
  const auto [w, h] = st.gfx.window->tamano_fisico();
  // Compares the pointer with the window's physical size. left_release clears dragged_out, so the
  // next drag starts afresh.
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
  // Checked again because the spring-load message above may have ended the state.
  if (redibujar && rt.state) rt.state->gfx.window->request_redraw();
}

// Hover tracking with the hover target under the pointer: false when the
// hovered node stayed.
template <App A>
bool hover(Runtime<A>& rt, ContextoEntrada& cx, std::optional<std::size_t> nuevo) {
  using Msg = typename A::Msg;
  // The caller must have made sure that a render cache exists, and nuevo must be an index into its
  // tree.
  RuntimeState<A>& st = *rt.state;
  const auto t = arbol(*st.frame.render_cache);
  const float fx = static_cast<float>(st.pointer.position[0]),
              fy = static_cast<float>(st.pointer.position[1]);
  if (nuevo == st.pointer.hovered) return false;
  std::optional<Msg> sale, entra;
  // The stored index may come from an earlier, larger tree: with hovered at 40 and only 30 nodes
  // now, no leave message is sent.
  if (st.pointer.hovered && *st.pointer.hovered < t.nodes.size())
    sale = t.nodes[*st.pointer.hovered].rare().on_hover_leave;
  if (nuevo) entra = t.nodes[*nuevo].rare().on_hover_enter;
  cx.fijar_cursor(hit::hit_test_cursor(t.nodes, t.layout, t.indice, fx, fy));
  st.pointer.hovered = nuevo;
  // Must come after both messages have been copied and the cursor looked up, as those read the
  // tree that this drops.
  st.invalidar_render();
  st.gfx.window->request_redraw();
  // Leave goes before enter, so moving from one node to the next ends the old hover before the new
  // one begins.
  despachar(rt, std::move(sale));
  despachar(rt, std::move(entra));
  return true;
}

}  // namespace detail

// The pointer moved (its position is stored): selection, cancelling moves,
// the drag or hover, then `on_pointer_move`.
template <App A>
void al_mover_puntero(Runtime<A>& rt, ContextoEntrada& cx) {
  // The selection is extended first and the gestures hear of the move next; only then does the
  // drag or the hover run. These can drop the cache or end the state, so both are checked again
  // before on_pointer_move.
  if (!rt.state) return;
  detail::extender_seleccion(*rt.state);
  using Msg = typename A::Msg;
  rt.state->pointer.gestos.on_move(rt.state->pointer.position[0], rt.state->pointer.position[1]);
  const float fx = static_cast<float>(rt.state->pointer.position[0]);
  const float fy = static_cast<float>(rt.state->pointer.position[1]);
  std::optional<std::size_t> i;
  // During a drag no hover is tracked: enter and leave messages wait until a move after it ends.
  if (rt.state->pointer.drag) {
    detail::mover_arrastre(rt, cx);
    if (!rt.state || !rt.state->frame.render_cache) return;
    const auto t = detail::arbol(*rt.state->frame.render_cache);
    i = hit::hit_test_pred(t.nodes, t.layout, t.indice, fx, fy, hit::pred::pointer_move<Msg>);
  } else {
    // Without a cache this move is over; none is built, unlike for a press.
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
  // Copied out of the node, so the call doesn't depend on the tree. It gets local coordinates: a
  // pointer at (130, 75) over a node at (100, 50) gives (30, 25).
  const auto cb = t.nodes[*i].rare().on_pointer_move;
  detail::despachar(rt, (*cb)(fx - r->x, fy - r->y, r->w, r->h));
}

// Left and right act on both press and release, middle only on press; other buttons do nothing.
template <App A>
void al_boton(Runtime<A>& rt, ContextoEntrada& cx, const windowing::ev::MouseInput& b) {
  using B = windowing::BotonRaton;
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
void al_gesto(Runtime<A>& rt, const windowing::EventoVentana& e) {
  namespace ev = windowing::ev;
  // A gesture that arrives between frames, with no cache, is dropped and builds no tree.
  if (!rt.state || !rt.state->frame.render_cache) return;
  RuntimeState<A>& st = *rt.state;
  const float fx = static_cast<float>(st.pointer.position[0]),
              fy = static_cast<float>(st.pointer.position[1]);
  const auto fase = [](windowing::FaseToque f) {
    // Converted by number, so the two enums must list their phases in the same order.
    return static_cast<input::PlatformPhase>(static_cast<std::uint8_t>(f));
  };
  if (const auto* p = std::get_if<ev::PinchGesture>(&e)) {
    const auto [f, v] = input::pinch(fase(p->phase), p->delta);
    auto s = scale_hit_from_cache(*st.frame.render_cache, fx, fy);
    // A node found without an on_scale callback swallows the pinch; no other node is tried.
    if (s && s->on_scale) detail::despachar(rt, (*s->on_scale)(f, v, s->x, s->y));
  } else if (const auto* r = std::get_if<ev::RotationGesture>(&e)) {
    const auto [f, v] = input::rotation(fase(r->phase), r->delta);
    const auto t = detail::arbol(*st.frame.render_cache);
    auto i = hit::hit_test_rotate(t.nodes, t.layout, fx, fy);
    // Nothing under the pointer takes rotation, so the event ends here.
    if (!i) return;
    const detail::Local l = detail::local_de(detail::rect_nodo(t, *i), fx, fy);
    detail::despachar(rt, (*t.nodes[*i].rare().on_rotate)(f, v, l.x, l.y));
  }
}

// The window lost the keyboard focus: the own repeat stops, a drag ends
// with one End and no drop.
template <App A>
void al_perder_foco(Runtime<A>& rt, ContextoEntrada& cx) {
  // Runs before the state check, so key repeat stops even when the state has gone.
  cx.teclado.cancel_repeat();
  if (!rt.state || !rt.state->pointer.drag) return;
  // Kind and callbacks are saved before cancel_drag receives the stored drag, since End still
  // needs both.
  const input::DragHandlerKind k = rt.state->pointer.drag->handler;
  const ManejadoresArrastre<typename A::Msg> h = std::move(rt.state->pointer.arrastre);
  rt.state->pointer.arrastre = {};
  auto m = input::cancel_drag(rt.state->pointer.drag);
  // No arguments means there is no End to send, and no redraw is asked for.
  if (!m) return;
  detail::despachar(rt, detail::llamar_arrastre(h, k, view::DragPhase::End, *m));
  if (!rt.state) return;
  rt.state->invalidar_render();
  rt.state->gfx.window->request_redraw();
}

}  // namespace mirvane::runtime
