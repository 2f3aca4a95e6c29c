// What a large document costs in memory: a script of one-line nodes opened,
// evaluated and drawn once into a 1200 × 800 window, as the window's frame
// does it (the canvas built at its size), then saved. Reports the process's
// resident memory at rest, per node, and its peak: a process of its own, so
// that nothing else is counted.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "mirvane/layout/layout_tree.hpp"
#include "mirvane/mount/layout_builder.hpp"
#include "mirvane/mount/measure.hpp"
#include "mirvane/mount/mount.hpp"
#include "mirvane/mount/retained.hpp"
#include "mirvane/text/typesetter.hpp"
#include "sorvek/app_mirvane/guardar_p.hpp"
#include "sorvek/app_mirvane/modelo.hpp"
#include "sorvek/app_mirvane/tema.hpp"
#include "sorvek/app_mirvane/vista.hpp"
#include "sorvek/store/guion.hpp"

namespace {

namespace app = sorvek::app_mirvane;
using app::modelo::Modelo;
using app::modelo::Msg;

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

// The generated document: as `scripts/generar-documentos` writes it.
std::string guion_nodos(std::int64_t n) {
  std::string t;
  for (std::int64_t i = 0; i < n; ++i)
    t += "n" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  return t;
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

void BM_MemoriaNodos(benchmark::State& st) {
  const std::int64_t n = st.range(0);
  std::string dir = (std::filesystem::temp_directory_path() / "sorvek-bench-XXXXXX").string();
  if (::mkdtemp(dir.data()) == nullptr) {
    st.SkipWithError("mkdtemp");
    return;
  }
  double en_reposo = 0, antes = 0, tras_guardar = 0;
  for (auto _ : st) {
    st.PauseTiming();
    antes = rss();
    st.ResumeTiming();
    {
      auto d = sorvek::store::guion::parsear(guion_nodos(n));
      if (!d) std::abort();
      app::vista::colocar_apilados(*d);
      Modelo m = Modelo::nuevo(std::move(*d), std::filesystem::path(dir) / "n.sorvek");
      Ventana v;
      cuadro(m, v);
      cuadro(m, v);
      en_reposo = rss();
      m.aplicar(app::modelo::msg::Guardar{});
      cuadro(m, v);
      tras_guardar = pico();
      if (!m.mensaje || m.mensaje->rfind("guardado", 0) != 0) st.SkipWithError("not saved");
    }
  }
  std::filesystem::remove_all(dir);
  st.counters["reposo_MB"] = en_reposo / 1e6;
  st.counters["KB_por_nodo"] = (en_reposo - antes) / 1e3 / static_cast<double>(n);
  st.counters["pico_MB"] = tras_guardar / 1e6;
}
BENCHMARK(BM_MemoriaNodos)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
