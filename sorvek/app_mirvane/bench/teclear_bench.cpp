// What typing costs in memory: one line typed into the command input a
// character at a time and erased a character at a time, in rounds, each key
// followed by a frame laid out as the window lays it out (the canvas and the
// command row measured, the field's caret and scroll placed). Reports the
// process's resident memory per character typed, its peak, and what is left
// once the line is erased: a process of its own, so that nothing else is
// counted.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

#include "mirvane/input/key.hpp"
#include "mirvane/layout/layout_tree.hpp"
#include "mirvane/mount/layout_builder.hpp"
#include "mirvane/mount/measure.hpp"
#include "mirvane/mount/mount.hpp"
#include "mirvane/mount/retained.hpp"
#include "mirvane/text/typesetter.hpp"
#include "sorvek/app_mirvane/modelo.hpp"
#include "sorvek/app_mirvane/tema.hpp"
#include "sorvek/app_mirvane/vista.hpp"

namespace {

namespace app = sorvek::app_mirvane;
using app::modelo::Modelo;
using app::modelo::Msg;
using mirvane::input::Key;
using mirvane::input::KeyEvent;
using mirvane::input::NamedKey;

constexpr float W = 1200, H = 800;

// Resident memory now, in bytes.
double rss() {
  long paginas = 0, residentes = 0;
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  if (std::fscanf(f, "%ld %ld", &paginas, &residentes) != 2) residentes = 0;
  std::fclose(f);
  return static_cast<double>(residentes) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// The most resident memory so far, in bytes.
double pico() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) * 1024.0;
}

// What the window keeps between frames.
struct Ventana {
  mirvane::text::TypesetterParley ts;
  mirvane::layout::LayoutTree arbol;
  std::optional<mirvane::mount::RetainedLayout<Msg>> retenido;
  std::optional<mirvane::mount::Mounted<Msg>> montado;
  std::optional<mirvane::layout::ComputedLayout> layout;
};

// One frame, as the runtime makes it: the canvas expanded at its size, the
// view mounted onto the last one and laid out.
void cuadro(const Modelo& m, Ventana& v) {
  const app::tema::Tema tema;
  std::vector<mirvane::view::Constraints> medidas;
  {
    mirvane::layout::LayoutTree t;
    auto mm = mirvane::mount::mount(t, app::vista::raiz_a_medida(m, tema));
    auto c = t.compute_with_measure_reciclando(
        mm.root, W, H, mirvane::mount::measure::leaf_measure(v.ts, mm, false));
    if (!c) std::abort();
    medidas = mirvane::mount::layout_builder::collect_builder_constraints(mm.nodes, *c);
  }
  std::size_t k = 0;
  auto vista =
      mirvane::mount::layout_builder::expand_rec(app::vista::raiz_a_medida(m, tema), medidas, k);
  auto rm = mirvane::mount::retained::mount_incremental_reciclando(
      v.arbol, std::move(vista), std::move(v.retenido), std::move(v.montado));
  v.retenido = std::move(rm.retained);
  auto lay = v.arbol.compute_with_measure_reciclando(
      rm.mounted.root, W, H, mirvane::mount::measure::leaf_measure(v.ts, rm.mounted, true),
      std::move(v.layout));
  if (!lay) std::abort();
  v.montado = std::move(rm.mounted);
  v.layout = std::move(*lay);
}

void tecla(Modelo& m, Key k, std::optional<std::string> texto) {
  KeyEvent e;
  e.key = std::move(k);
  e.text = std::move(texto);
  m.aplicar(app::modelo::msg::Campo{mirvane::widgets::text_input::event::Key{std::move(e)}});
}

void BM_TeclearYBorrar(benchmark::State& st) {
  const std::int64_t n = st.range(0);
  constexpr int kRondas = 3;
  double antes = 0, tecleado = 0, borrado = 0, final = 0;
  for (auto _ : st) {
    Modelo m = Modelo::nuevo({}, std::nullopt);
    Ventana v;
    cuadro(m, v);
    antes = rss();
    for (int r = 0; r < kRondas; ++r) {
      for (std::int64_t i = 0; i < n; ++i) {
        tecla(m, Key::Character{"a"}, "a");
        cuadro(m, v);
      }
      if (r == 0) tecleado = rss();
      for (std::int64_t i = 0; i < n; ++i) {
        tecla(m, NamedKey::Backspace, std::nullopt);
        cuadro(m, v);
      }
      if (r == 0) borrado = rss();
    }
    if (!m.entrada.is_empty()) st.SkipWithError("not erased");
    final = rss();
  }
  st.counters["KB_por_caracter"] = (tecleado - antes) / 1e3 / static_cast<double>(n);
  st.counters["tecleado_MB"] = tecleado / 1e6;
  st.counters["borrado_MB"] = borrado / 1e6;
  st.counters["final_MB"] = final / 1e6;
  st.counters["crecio_MB"] = (final - antes) / 1e6;
  st.counters["pico_MB"] = pico() / 1e6;
}
BENCHMARK(BM_TeclearYBorrar)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
