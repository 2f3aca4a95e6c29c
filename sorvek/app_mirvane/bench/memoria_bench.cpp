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
#include "sorvek/app_mirvane/bench/cuadro_ventana.hpp"
#include "sorvek/app_mirvane/guardar_p.hpp"
#include "sorvek/app_mirvane/modelo.hpp"
#include "sorvek/app_mirvane/tema.hpp"
#include "sorvek/app_mirvane/vista.hpp"
#include "sorvek/store/guion.hpp"

namespace {

namespace app = sorvek::app_mirvane;
using app::banco::cuadro;
using app::banco::pico;
using app::banco::rss;
using app::banco::Ventana;
using app::modelo::Modelo;
using app::modelo::Msg;

constexpr float W = 1200, H = 800;

// The generated document: as `scripts/generar-documentos` writes it.
std::string guion_nodos(std::int64_t n) {
  std::string t;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"  // GCC 12's false alarm on a short concatenation
  for (std::int64_t i = 0; i < n; ++i)
    t += "n" + std::to_string(i) + " = " + std::to_string(i) + "\n";
#pragma GCC diagnostic pop
  return t;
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
      cuadro(m, v, W, H);
      cuadro(m, v, W, H);
      en_reposo = rss();
      m.aplicar(app::modelo::msg::Guardar{});
      cuadro(m, v, W, H);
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
