// One keystroke on a generated 1,000- or 10,000-node canvas, headless, stage by stage
// as a frame runs them: key map and update, the root view with every node
// body, the retained mount, layout, paint into the scene, and the cairo
// raster at 1200 × 800 (of what changed since the last frame, as the
// renderer does). Also one knob-drag event. Stage times are reported
// as counters in milliseconds per frame.
//
// The `...Ventana` benchmarks and `BM_CuadroSinCambio` run the frame as the
// window does: the canvas is a layout builder, so the view runs twice around
// a first layout pass and builds only what falls in the canvas.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mirvane/layout/layout_tree.hpp"
#include "mirvane/mount/measure.hpp"
#include "mirvane/mount/memo.hpp"
#include "mirvane/mount/retained.hpp"
#include "mirvane/paint/cache.hpp"
#include "mirvane/runtime/frame.hpp"
#include "mirvane/scene/damage.hpp"
#include "mirvane/scene/replay.hpp"
#include "mirvane/text/typesetter.hpp"
#include "sorvek/app_mirvane/app.hpp"
#include "sorvek/app_mirvane/modelo.hpp"
#include "sorvek/app_mirvane/tema.hpp"
#include "sorvek/app_mirvane/tests/lienzo_generado.hpp"
#include "sorvek/app_mirvane/vista.hpp"

namespace {

namespace app = sorvek::app_mirvane;
using app::modelo::Modelo;
using app::modelo::Msg;
using app::pruebas::lienzo_generado;
using Reloj = std::chrono::steady_clock;

constexpr std::uint32_t W = 1200, H = 800;

// A moment by the wall clock and by this thread's processor time: on a
// shared machine the second shows what the frame itself costs.
struct Marca {
  Reloj::time_point pared;
  double cpu;  // ms
  static Marca ahora() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return {Reloj::now(),
            static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6};
  }
};

// Wall and processor milliseconds of one stage, summed over frames.
struct Tramo {
  double pared = 0, cpu = 0;
  void sumar(const Marca& a, const Marca& b) {
    pared += std::chrono::duration<double, std::milli>(b.pared - a.pared).count();
    cpu += b.cpu - a.cpu;
  }
};

mirvane::input::KeyEvent tecla(std::string t) {
  mirvane::input::KeyEvent k;
  k.key = mirvane::input::Key::Character{t};
  k.text = std::move(t);
  return k;
}

// What a frame keeps for the next one.
struct Cuadro {
  mirvane::text::TypesetterParley ts;
  mirvane::layout::LayoutTree arbol;
  std::optional<mirvane::mount::RetainedLayout<Msg>> retenido;
  std::optional<mirvane::mount::Mounted<Msg>> montado;
  std::optional<mirvane::layout::ComputedLayout> layout;
  mirvane::mount::MemoRegistry<Msg> memos;
  mirvane::paint::cache::RepaintCache cache = mirvane::paint::cache::RepaintCache::new_();
  mirvane::scene::Scene escena;
  mirvane::scene::Replayer reproductor;
  mirvane::scene::DamageTracker danio;  // as the renderer does: only what changed is replayed
};

struct Tiempos {
  Tramo tecla, vista, montaje, layout, pintura, raster;
};

// How a frame builds its view.
enum class Vista {
  raiz,     // `vista::raiz`: every node of the document
  ventana,  // the application's view with its builders expanded, as the window does
};

// One frame of `m` into `c`, its view built as `vista` says; the stage
// times are added to `t`.
void cuadro(const Modelo& m, Cuadro& c, Tiempos& t, bool con_raster, Vista vista = Vista::raiz) {
  const auto w = static_cast<float>(W), h = static_cast<float>(H);
  const Marca t0 = Marca::ahora();
  auto v = vista == Vista::raiz
               ? app::vista::raiz(m, app::tema::Tema{})
               : mirvane::runtime::resolve_layout_builders<app::app::Sorvek>(m, w, h, c.ts);
  std::vector<mirvane::mount::MemoBuilderRecord<Msg>> memos;
  mirvane::mount::memo::take_memo_builders(v, memos);
  const Marca t1 = Marca::ahora();
  auto rm = mirvane::mount::retained::mount_incremental_reciclando(
      c.arbol, std::move(v), std::move(c.retenido), std::move(c.montado));
  c.retenido = std::move(rm.retained);
  const Marca t2 = Marca::ahora();
  auto lay = c.arbol.compute_with_measure_reciclando(
      rm.mounted.root, w, h, mirvane::mount::measure::leaf_measure(c.ts, rm.mounted, true),
      std::move(c.layout));
  if (!lay) std::abort();
  if (!memos.empty()) {
    mirvane::mount::memo::splice_memos(
        rm.mounted.nodes, *lay, memos, c.memos,
        [&](const mirvane::view::TextMeasure& tm, std::optional<float> known,
            mirvane::layout::AvailableSpace avail) {
          return mirvane::mount::measure::measure_text_node(c.ts, tm, known, avail);
        });
  }
  const Marca t3 = Marca::ahora();
  c.escena.reset();
  mirvane::paint::cache::paint_cached(c.escena, rm.mounted.nodes, *lay, c.ts, std::nullopt,
                                      std::nullopt, c.cache, mirvane::scene::Rect{0, 0, W, H});
  const Marca t4 = Marca::ahora();
  if (con_raster) {
    const mirvane::scene::Color negro{0, 0, 0, 1};
    const mirvane::scene::Damage& d = c.danio.update(c.escena, W, H, negro);
    if (!(d.full ? c.reproductor.render(c.escena, W, H, negro)
                 : c.reproductor.render_within(c.escena, d.rects, c.danio.skip(), negro)))
      std::abort();
  }
  const Marca t5 = Marca::ahora();
  t.vista.sumar(t0, t1);
  t.montaje.sumar(t1, t2);
  t.layout.sumar(t2, t3);
  t.pintura.sumar(t3, t4);
  t.raster.sumar(t4, t5);
  c.montado = std::move(rm.mounted);
  c.layout = std::move(*lay);
}

// Wall milliseconds per frame as `<stage>_ms`, processor time as
// `<stage>_cpu`.
void informar(benchmark::State& st, const Tiempos& t) {
  const auto n = static_cast<double>(st.iterations());
  const std::pair<const char*, const Tramo*> tramos[] = {
      {"tecla", &t.tecla},   {"vista", &t.vista},     {"montaje", &t.montaje},
      {"layout", &t.layout}, {"pintura", &t.pintura}, {"raster", &t.raster}};
  Tramo cinco;
  for (const auto& [nombre, tr] : tramos) {
    st.counters[std::string(nombre) + "_ms"] = tr->pared / n;
    st.counters[std::string(nombre) + "_cpu"] = tr->cpu / n;
    if (tr != &t.raster) {
      cinco.pared += tr->pared;
      cinco.cpu += tr->cpu;
    }
  }
  st.counters["cinco_ms"] = cinco.pared / n;
  st.counters["cinco_cpu"] = cinco.cpu / n;
}

// A character typed into the command row, then the frame that shows it.
void teclear(benchmark::State& st, Vista vista) {
  Modelo m = lienzo_generado(static_cast<int>(st.range(0)));
  Cuadro c;
  Tiempos t;
  Tiempos calentar;
  cuadro(m, c, calentar, true, vista);  // the first frame fills the caches
  bool borrar = false;
  for (auto _ : st) {
    // Typing and erasing in turn keeps the input's text short.
    const Marca t0 = Marca::ahora();
    mirvane::input::KeyEvent k = tecla("a");
    if (borrar) {
      k = {};
      k.key = mirvane::input::NamedKey::Backspace;
    }
    borrar = !borrar;
    if (auto msg = m.on_key(k)) m.aplicar(std::move(*msg));
    t.tecla.sumar(t0, Marca::ahora());
    cuadro(m, c, t, true, vista);
  }
  informar(st, t);
}
void BM_Tecla(benchmark::State& st) { teclear(st, Vista::raiz); }
BENCHMARK(BM_Tecla)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
// A 10,000-node frame takes a third of a second: without a longer run the
// figure would be the first frame after the warm one, which still faults in
// the heap for the second tree.
BENCHMARK(BM_Tecla)->Arg(10000)->MinTime(5.0)->Unit(benchmark::kMillisecond)->UseRealTime();

// One drag event on the knob: its whole cone re-evaluated at the root.
void BM_ArrastrarPerilla(benchmark::State& st) {
  Modelo m = lienzo_generado(static_cast<int>(st.range(0)));
  float paso = 1.9f;  // a tenth of the range per event
  for (auto _ : st) {
    m.aplicar(app::modelo::msg::ArrastrarPerilla{0, paso});
    paso = -paso;
  }
}
BENCHMARK(BM_ArrastrarPerilla)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ArrastrarPerilla)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each event of a back-and-forth gesture on `m` (none when `evento` gives
// none), followed by its frame; the event's own time is the `tecla` stage.
template <class Evento>
void gesto_y_cuadro(benchmark::State& st, Modelo m, Vista vista, Evento evento) {
  Cuadro c;
  Tiempos t, calentar;
  cuadro(m, c, calentar, true, vista);
  double rutas = 0, ruteados = 0;
  float paso = 1.0f;
  for (auto _ : st) {
    const Marca t0 = Marca::ahora();
    if (std::optional<Msg> e = evento(paso)) m.aplicar(std::move(*e));
    paso = -paso;
    t.tecla.sumar(t0, Marca::ahora());
    cuadro(m, c, t, true, vista);
    rutas += static_cast<double>(m.rutas->reused());
    ruteados += static_cast<double>(m.rutas->routed());
  }
  informar(st, t);
  // Per frame, the cables whose route over the boxes was kept from the
  // frame before, and those routed again.
  st.counters["rutas_tomadas"] = rutas / static_cast<double>(st.iterations());
  st.counters["rutas_nuevas"] = ruteados / static_cast<double>(st.iterations());
}

// A knob-drag event: a tenth of the range.
Msg perilla(float sentido) { return app::modelo::msg::ArrastrarPerilla{0, 1.9f * sentido}; }

// The same drag followed by its frame (the curve moves with the knob).
void BM_ArrastrarPerillaYCuadro(benchmark::State& st) {
  gesto_y_cuadro(st, lienzo_generado(), Vista::raiz, perilla);
}
BENCHMARK(BM_ArrastrarPerillaYCuadro)->Unit(benchmark::kMillisecond)->UseRealTime();

// The window's frames: the keystroke, the knob drag and a node drag.
void BM_TeclaVentana(benchmark::State& st) { teclear(st, Vista::ventana); }
BENCHMARK(BM_TeclaVentana)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TeclaVentana)->Arg(10000)->MinTime(2.0)->Unit(benchmark::kMillisecond)->UseRealTime();
// The same screen over 100 times the nodes: the view follows what shows.
BENCHMARK(BM_TeclaVentana)->Arg(100000)->MinTime(2.0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The knob drives the same 999 nodes at every size, on the same screen.
void BM_ArrastrarPerillaYCuadroVentana(benchmark::State& st) {
  gesto_y_cuadro(st, lienzo_generado(static_cast<int>(st.range(0)), 1000), Vista::ventana, perilla);
}
BENCHMARK(BM_ArrastrarPerillaYCuadroVentana)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ArrastrarPerillaYCuadroVentana)
    ->Arg(10000)
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ArrastrarPerillaYCuadroVentana)
    ->Arg(100000)
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Tab from node to node on the same screen, each followed by its frame
// (the selected node's body grows into a curve, and back).
void BM_SaltoVentana(benchmark::State& st) {
  gesto_y_cuadro(st, lienzo_generado(static_cast<int>(st.range(0)), 1000), Vista::ventana,
                 [](float sentido) -> Msg {
                   return app::modelo::msg::Seleccionar{sentido > 0 ? 1u : 2u, true};
                 });
}
BENCHMARK(BM_SaltoVentana)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaltoVentana)->Arg(100000)->MinTime(2.0)->Unit(benchmark::kMillisecond)->UseRealTime();

// A frame with nothing changed since the last one.
void BM_CuadroSinCambio(benchmark::State& st) {
  gesto_y_cuadro(st, lienzo_generado(static_cast<int>(st.range(0))), Vista::ventana,
                 [](float) { return std::optional<Msg>{}; });
}
BENCHMARK(BM_CuadroSinCambio)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A drag of the title bar of node n2, in the first row on screen: a few
// pixels per event, back and forth.
void BM_ArrastrarNodoVentana(benchmark::State& st) {
  gesto_y_cuadro(st, lienzo_generado(static_cast<int>(st.range(0))), Vista::ventana,
                 [](float sentido) -> Msg {
                   return app::modelo::msg::MoverNodo{2, 3.0f * sentido, 2.0f * sentido, false};
                 });
}
BENCHMARK(BM_ArrastrarNodoVentana)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same canvas as the window opens its script (laid out in layers, the
// knob's hundred cables in one bundle), with n101 dragged by its title bar.
void BM_ArrastrarNodoApiladoVentana(benchmark::State& st) {
  Modelo m = lienzo_generado(static_cast<int>(st.range(0)));
  for (auto& [id, n] : m.doc.nodos) n.x = n.y = 0.0f;
  app::vista::colocar_apilados(m.doc);
  gesto_y_cuadro(st, std::move(m), Vista::ventana, [](float sentido) -> Msg {
    return app::modelo::msg::MoverNodo{101, 3.0f * sentido, 2.0f * sentido, false};
  });
}
BENCHMARK(BM_ArrastrarNodoApiladoVentana)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
