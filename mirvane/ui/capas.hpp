// The runtime's own motion, paint-over, over-layer and accessibility hooks:
// what a frame does with the registries of the runtime state, and the
// adapter's requests posted back into the loop. `completar_capas` fills
// every such hook the application left empty.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "mirvane/paint/range.hpp"
#include "mirvane/ui/a11y/a11y.hpp"
#include "mirvane/ui/estado.hpp"
#include "mirvane/ui/fantasma/fantasma.hpp"
#include "mirvane/ui/handle.hpp"
#include "mirvane/ui/over/over.hpp"
#include "mirvane/ui/secundaria.hpp"
#include "platform/accesibilidad/accesibilidad.hpp"
#include "platform/fatal/fatal.hpp"

namespace mirvane::ui::capas {

namespace pa = platform::accesibilidad;

inline std::optional<pa::Accion> accion_de(AccionAccesible a) {
  switch (a) {
    case AccionAccesible::Focus:
      return pa::Accion::Focus;
    case AccionAccesible::Click:
      return pa::Accion::Click;
    case AccionAccesible::Collapse:
      return pa::Accion::Collapse;
    case AccionAccesible::Expand:
      return pa::Accion::Expand;
    case AccionAccesible::ScrollIntoView:
      return pa::Accion::ScrollIntoView;
    case AccionAccesible::Otra:
      return std::nullopt;
  }
  return std::nullopt;
}

inline AccionAccesible accion_de(std::optional<pa::Accion> a) {
  if (!a) return AccionAccesible::Otra;
  switch (*a) {
    case pa::Accion::Focus:
      return AccionAccesible::Focus;
    case pa::Accion::Click:
      return AccionAccesible::Click;
    case pa::Accion::Collapse:
      return AccionAccesible::Collapse;
    case pa::Accion::Expand:
      return AccionAccesible::Expand;
    case pa::Accion::ScrollIntoView:
      return AccionAccesible::ScrollIntoView;
  }
  return AccionAccesible::Otra;
}

// Property and hero animations after layout; true while they run.
template <App A>
bool reconciliar(RuntimeState<A>& st, const ListasCuadro<typename A::Msg>& l,
                 plataforma::Instante t) {
  const bool props = st.anims.reconcile(l.mounted.nodes, t);
  st.anims.prepare_underlays(l.mounted.nodes, t);
  const bool heroes = st.heroes.reconcile(l.mounted.nodes, l.layout, t);
  return props || heroes;
}

// Snapshots of the nodes that may leave, then the exit ghosts.
template <App A>
void fantasmas_de_salida(RuntimeState<A>& st, const ListasCuadro<typename A::Msg>& l,
                         plataforma::Instante t, std::uint32_t W, std::uint32_t H) {
  auto& nodes = l.mounted.nodes;
  for (const auto& p : st.anims.live_exit_nodes(nodes, t)) {
    auto& n = nodes[p.index];
    if (!n.rare_block || !n.rare_block->anim) platform::fatal::error("nodo exit lleva anim");
    const auto r = motion::hero::rect_finito(l.layout, n.id);
    const float cx = r ? r->x + r->w * 0.5f : 0.0f, cy = r ? r->y + r->h * 0.5f : 0.0f;
    auto under = std::move(n.underlay);
    scene::Scene snap;
    paint::range::paint_range(snap, nodes, l.layout, st.typesetter, p.index, p.subtree_end, {});
    n.underlay = std::move(under);
    st.anims.store_live_exit_en(p.key, std::move(snap), cx, cy, *n.rare_block->anim, t);
  }
  st.anims.replay_ghosts(st.scene, t, W, H);
}

// Ripples, then the drag ghost; true while ripples run.
template <App A>
bool ripples_y_arrastre(RuntimeState<A>& st, const ListasCuadro<typename A::Msg>& l,
                        plataforma::Instante t) {
  const bool rippling = st.ripples.paint(st.scene, l.mounted.nodes, l.layout, t);
  if (st.drag && st.drag->shared_payload) {
    const auto [w, h] = st.surface->configurada();
    fantasma::pintar<typename A::Msg>(st.scene, *st.drag->shared_payload,
                                      static_cast<float>(st.pointer[0]),
                                      static_cast<float>(st.pointer[1]), w, h, st.typesetter);
  }
  return rippling;
}

// What a left-button press does for ripples, against the last frame's list:
// the top-most ripple node under (x, y) gets a splash, and a frame is asked
// for (a full one). True when a splash started.
template <App A>
bool iniciar_ripple(RuntimeState<A>& st, float x, float y, plataforma::Instante now) {
  if (!st.render_cache) return false;
  const auto& rc = *st.render_cache;
  if (!motion::ripple::al_presionar(st.ripples, rc.mounted.nodes, rc.layout, x, y, now))
    return false;
  // The splash is drawn by full frames only: the retained path must not
  // take the next one.
  st.last_frame.reset();
  st.window->request_redraw();
  return true;
}

template <App A>
over::Resultado over_layer(RuntimeState<A>& st, const ListasCuadro<typename A::Msg>& l,
                           gpu::CommandEncoder& enc, const gpu::Frame& f, bool stats) {
  using Msg = typename A::Msg;
  over::Gpu gpu{st.hal,
                st.overlay_compositor,
                enc,
                f.intermediate_view,
                over::raster_de(st.renderer, st.hal),
                over::aviso};
  over::Lista<Msg> main{l.mounted.nodes, l.layout, l.hover, l.drop_target};
  std::optional<over::Lista<Msg>> ov;
  if (l.overlay)
    ov.emplace(over::Lista<Msg>{l.overlay->mounted.nodes, l.overlay->layout, l.overlay->hover,
                                std::nullopt});
  return over::paso<Msg>(gpu, st.over, main, ov ? &*ov : nullptr, st.typesetter, f.width, f.height,
                         over::Interruptores::del_proceso(), stats);
}

// The tree of the main window into the adapter, built only while a client
// is active.
template <App A>
void push_a11y_tree(RuntimeState<A>& st, pa::Adaptador& adaptador) {
  // 1.
  if (!st.render_cache) return;
  const auto& rc = *st.render_cache;
  // 2.
  std::optional<std::size_t> foco;
  if (st.focused_key) {
    for (std::size_t i = 0; i < rc.mounted.nodes.size(); ++i)
      if (rc.mounted.nodes[i].rare().focus_key == st.focused_key) {
        foco = i;
        break;
      }
  }
  // 3-5.
  if (!st.model) platform::fatal::error("model");
  const std::string titulo = A::window_title();
  adaptador.actualizar_si_activo(
      [&] { return a11y::build_tree(rc.mounted.nodes, rc.layout, foco, titulo, st.a11y_tree_id); });
}

// The tree of a secondary window into the main window's adapter, beside
// the main tree, under the window's platform id. It has no runtime focus
// of its own (its semantic focus counts) and takes no actions.
template <App A>
void push_a11y_secundaria(SecondaryState<A>& sec, pa::Adaptador& adaptador) {
  if (!sec.render_cache || !sec.window) return;
  const auto& rc = *sec.render_cache;
  const std::array<std::uint8_t, 16> sin_id{};
  adaptador.actualizar_secundaria_si_activo(sec.window->id(), [&] {
    return a11y::build_tree(rc.mounted.nodes, rc.layout, std::nullopt, sec.title, sin_id);
  });
}

// Makes the main window's adapter when the window is created (from its
// title); the adapter given to `completar_capas` serves until then.
using FabricaAdaptador = std::function<std::shared_ptr<pa::Adaptador>(const std::string& titulo)>;

// The adapter the hooks share: the window's, once it exists.
struct PuestoAdaptador {
  std::shared_ptr<pa::Adaptador> actual;
  FabricaAdaptador fabrica;
};

// The adapter's three handlers post into the loop; they may run on the
// bridge's thread, which only the handle may cross.
template <App A>
pa::Manejadores manejadores(const Handle<typename A::Msg>& h) {
  return {[h] { h.accessibility(ArbolPedido{}); },
          [h](const pa::Peticion& p) {
            h.accessibility(AccionPedida{p.destino, accion_de(p.accion), p.datos});
          },
          [h] { h.accessibility(AccesibilidadDesactivada{}); }};
}

// Fills every hook of this module the application left empty. Without an
// adapter or a factory the null one serves: no tree is ever built.
template <App A>
void completar_capas(Enganches<A>& g, std::shared_ptr<pa::Adaptador> adaptador = nullptr,
                     FabricaAdaptador fabrica = {}) {
  using Msg = typename A::Msg;
  if (!adaptador) adaptador = std::make_shared<pa::AdaptadorNulo>();
  auto puesto = std::make_shared<PuestoAdaptador>(PuestoAdaptador{adaptador, std::move(fabrica)});
  if (!g.reconciliar_tamanos)
    g.reconciliar_tamanos = [](RuntimeState<A>& st, View<Msg>& v, plataforma::Instante t) {
      return motion::anim::reconcile_size_anim(v, st.size_anims, t);
    };
  if (!g.reconciliar_movimiento) g.reconciliar_movimiento = reconciliar<A>;
  if (!g.pintar_encima)
    g.pintar_encima = [seleccion = g.pintar_seleccion](
                          RuntimeState<A>& st, const ListasCuadro<Msg>& l, plataforma::Instante t) {
      fantasmas_de_salida<A>(st, l, t, l.width, l.height);
      if (seleccion) seleccion(st, l);
      return ripples_y_arrastre<A>(st, l, t);
    };
  if (!g.over_layer) g.over_layer = over_layer<A>;
  if (!g.push_a11y_tree)
    g.push_a11y_tree = [puesto](RuntimeState<A>& st) { push_a11y_tree<A>(st, *puesto->actual); };
  if (!g.mounted_idx_for)
    g.mounted_idx_for = [](const RenderCache<Msg>*, std::uint64_t id) {
      return a11y::mounted_idx_for(id);
    };
  if (!g.accion_propia)
    g.accion_propia = [](RuntimeState<A>& st, std::size_t i,
                         const AccionPedida& a) -> std::optional<Msg> {
      const auto acc = accion_de(a.accion);
      if (!st.render_cache || !acc) return std::nullopt;
      return a11y::accion_propia(st.render_cache->mounted.nodes, st.render_cache->layout, i, *acc);
    };
  if (!g.accion_externa)
    g.accion_externa = [](RuntimeState<A>& st, const AccionPedida& a) -> std::optional<Msg> {
      const auto acc = accion_de(a.accion);
      if (!st.render_cache || !acc) return std::nullopt;
      return a11y::accion_externa(st.render_cache->mounted.nodes, st.render_cache->layout, a.target,
                                  *acc);
    };
  if (!g.adjuntar_a11y)
    g.adjuntar_a11y = [puesto](Runtime<A>& rt, plataforma::VentanaUi& ventana) {
      if (puesto->fabrica) {
        // The previous window's adapter (before a suspend) goes first.
        puesto->actual.reset();
        puesto->actual = puesto->fabrica(A::window_title());
        if (!puesto->actual) puesto->actual = std::make_shared<pa::AdaptadorNulo>();
      }
      puesto->actual->conectar(manejadores<A>(rt.handle));
      if (const auto p = ventana.posicion()) puesto->actual->origen_ventana(p->first, p->second);
    };
  if (!g.ventana_movida)
    g.ventana_movida = [puesto](Runtime<A>&, const plataforma::ev::Moved& m) {
      puesto->actual->origen_ventana(m.x, m.y);
    };
  if (!g.push_a11y_secundaria)
    g.push_a11y_secundaria = [puesto](Runtime<A>&, SecondaryState<A>& sec) {
      push_a11y_secundaria<A>(sec, *puesto->actual);
    };
  if (!g.secundaria_movida)
    g.secundaria_movida = [puesto](Runtime<A>&, SecondaryState<A>& sec,
                                   const plataforma::ev::Moved& m) {
      if (sec.window) puesto->actual->origen_secundaria(sec.window->id(), m.x, m.y);
    };
  if (!g.secundaria_cerrada)
    g.secundaria_cerrada = [puesto](Runtime<A>&, SecondaryState<A>& sec) {
      if (sec.window) puesto->actual->secundaria_cerrada(sec.window->id());
    };
}

}  // namespace mirvane::ui::capas
