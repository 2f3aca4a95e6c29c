// One keystroke on a generated 1,000-node canvas, headless, stage by stage
// as a frame runs them: key map and update, the root view with every node
// body, the retained mount, layout, paint into the scene, and the cairo
// raster at 1200 × 800. Also one knob-drag event. Stage times are reported
// as counters in milliseconds per frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <string>

#include "mirvane/compositor/cache.hpp"
#include "mirvane/compositor/render/medicion.hpp"
#include "mirvane/compositor/retenido.hpp"
#include "mirvane/layout/layout_tree.hpp"
#include "mirvane/raster/reproductor.hpp"
#include "mirvane/text/typesetter.hpp"
#include "sorvek/app_mirvane/modelo.hpp"
#include "sorvek/app_mirvane/tema.hpp"
#include "sorvek/app_mirvane/vista.hpp"
#include "sorvek/store/guion.hpp"

namespace {

namespace app = sorvek::app_mirvane;
namespace cr = mirvane::compositor::render;
using app::modelo::Modelo;
using app::modelo::Msg;
using Reloj = std::chrono::steady_clock;

constexpr std::uint32_t W = 1200, H = 800;

// A knob k feeding n1..n100; every later node reads the one 100 before it,
// and n101..n601 also the one just before: 1,500 cables. A 40 × 25 grid, the
// node over one knob selected (its body is a curve).
Modelo lienzo_generado() {
  std::string guion = "k = deslizador 0..10 paso 0.1 = 5\n";
  for (int i = 1; i <= 100; ++i)
    guion += "n" + std::to_string(i) + " = k * " + std::to_string(i) + "\n";
  for (int i = 101; i < 1000; ++i) {
    guion += "n" + std::to_string(i) + " = n" + std::to_string(i - 100);
    guion += i <= 601 ? " + n" + std::to_string(i - 1) + "\n" : " + 1\n";
  }
  auto d = sorvek::store::guion::parsear(guion);
  if (!d) std::abort();
  for (auto& [id, n] : d->nodos) {
    n.x = 20.0f + static_cast<float>(id % 40) * 230.0f;
    n.y = 20.0f + static_cast<float>(id / 40) * 110.0f;
  }
  Modelo m = Modelo::nuevo(std::move(*d), std::nullopt);
  m.seleccion = 1;
  return m;
}

double ms(Reloj::time_point a, Reloj::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

mirvane::entrada::KeyEvent tecla(std::string t) {
  mirvane::entrada::KeyEvent k;
  k.key = mirvane::entrada::Key::Character{t};
  k.text = std::move(t);
  return k;
}

// What a frame keeps for the next one.
struct Cuadro {
  mirvane::text::TypesetterParley ts;
  mirvane::layout::LayoutTree arbol;
  std::optional<mirvane::compositor::RetainedLayout<Msg>> retenido;
  std::optional<mirvane::compositor::Mounted<Msg>> montado;
  std::optional<mirvane::layout::ComputedLayout> layout;
  cr::cache::RepaintCache cache = cr::cache::RepaintCache::new_();
  mirvane::raster::Scene escena;
  mirvane::raster::Reproductor rep;
};

struct Tiempos {
  double tecla = 0, vista = 0, montaje = 0, layout = 0, pintura = 0, raster = 0;
};

// One frame of `m` into `c`; the stage times are added to `t`.
void cuadro(const Modelo& m, Cuadro& c, Tiempos& t, bool con_raster) {
  const app::tema::Tema tema;
  const auto t0 = Reloj::now();
  auto v = app::vista::raiz(m, tema);
  const auto t1 = Reloj::now();
  auto rm = cr::retenido::mount_incremental_reciclando(c.arbol, std::move(v), std::move(c.retenido),
                                                       std::move(c.montado));
  c.retenido = std::move(rm.retained);
  const auto t2 = Reloj::now();
  auto lay = c.arbol.compute_with_measure_reciclando(
      rm.mounted.root, static_cast<float>(W), static_cast<float>(H),
      cr::medicion::medir_hojas(c.ts, rm.mounted, true), std::move(c.layout));
  if (!lay) std::abort();
  const auto t3 = Reloj::now();
  c.escena.reset();
  cr::cache::paint_cached(c.escena, rm.mounted.nodes, *lay, c.ts, std::nullopt, std::nullopt,
                          c.cache);
  const auto t4 = Reloj::now();
  if (con_raster && !c.rep.render(c.escena, W, H, {0, 0, 0, 1})) std::abort();
  const auto t5 = Reloj::now();
  t.vista += ms(t0, t1);
  t.montaje += ms(t1, t2);
  t.layout += ms(t2, t3);
  t.pintura += ms(t3, t4);
  t.raster += ms(t4, t5);
  c.montado = std::move(rm.mounted);
  c.layout = std::move(*lay);
}

void informar(benchmark::State& st, const Tiempos& t) {
  const auto n = static_cast<double>(st.iterations());
  st.counters["tecla_ms"] = t.tecla / n;
  st.counters["vista_ms"] = t.vista / n;
  st.counters["montaje_ms"] = t.montaje / n;
  st.counters["layout_ms"] = t.layout / n;
  st.counters["pintura_ms"] = t.pintura / n;
  st.counters["raster_ms"] = t.raster / n;
  st.counters["cinco_ms"] = (t.tecla + t.vista + t.montaje + t.layout + t.pintura) / n;
}

// A character typed into the command row, then the frame that shows it.
void BM_Tecla(benchmark::State& st) {
  Modelo m = lienzo_generado();
  Cuadro c;
  Tiempos t;
  Tiempos calentar;
  cuadro(m, c, calentar, true);  // the first frame fills the caches
  bool borrar = false;
  for (auto _ : st) {
    // Typing and erasing in turn keeps the input's text short.
    const auto t0 = Reloj::now();
    mirvane::entrada::KeyEvent k = tecla("a");
    if (borrar) k = mirvane::entrada::KeyEvent{mirvane::entrada::NamedKey::Backspace};
    borrar = !borrar;
    if (auto msg = m.on_key(k)) m.aplicar(std::move(*msg));
    t.tecla += ms(t0, Reloj::now());
    cuadro(m, c, t, true);
  }
  informar(st, t);
}
BENCHMARK(BM_Tecla)->Unit(benchmark::kMillisecond)->UseRealTime();

// One drag event on the knob: its whole cone re-evaluated at the root.
void BM_ArrastrarPerilla(benchmark::State& st) {
  Modelo m = lienzo_generado();
  float paso = 1.9f;  // a tenth of the range per event
  for (auto _ : st) {
    m.aplicar(app::modelo::msg::ArrastrarPerilla{0, paso});
    paso = -paso;
  }
}
BENCHMARK(BM_ArrastrarPerilla)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same drag followed by its frame (the curve moves with the knob).
void BM_ArrastrarPerillaYCuadro(benchmark::State& st) {
  Modelo m = lienzo_generado();
  Cuadro c;
  Tiempos t, calentar;
  cuadro(m, c, calentar, true);
  float paso = 1.9f;
  for (auto _ : st) {
    const auto t0 = Reloj::now();
    m.aplicar(app::modelo::msg::ArrastrarPerilla{0, paso});
    paso = -paso;
    t.tecla += ms(t0, Reloj::now());
    cuadro(m, c, t, true);
  }
  informar(st, t);
}
BENCHMARK(BM_ArrastrarPerillaYCuadro)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
