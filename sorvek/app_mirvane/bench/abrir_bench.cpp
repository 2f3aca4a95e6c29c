// Opening a large document as the program starts: the file read, the script
// read or refused, the user's catalogue, the model (evaluation and the text a
// save would write, to tell unsaved changes) and the first canvas built at
// the window's size. Reports the time and the most memory an opening held
// beyond what was held before it, in MB and per byte of the file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include "mirvane/layout/layout_tree.hpp"
#include "mirvane/mount/layout_builder.hpp"
#include "mirvane/mount/measure.hpp"
#include "mirvane/mount/mount.hpp"
#include "mirvane/text/typesetter.hpp"
#include "sorvek/app_mirvane/app.hpp"
#include "sorvek/app_mirvane/tema.hpp"
#include "sorvek/app_mirvane/vista.hpp"
#include "sorvek/store/bench/memoria_contada.hpp"

namespace {

namespace app = sorvek::app_mirvane;
namespace fs = std::filesystem;

// The documents of the measures, by the benchmark's argument.
std::string documento(int cual) {
  std::string t;
  switch (cual) {
    case 0: {  // one 50 MB line, an expression no reading takes
      t.assign(50'000'001, '+');
      for (std::size_t i = 0; i < t.size(); i += 2) t[i] = '1';
      t = "y = " + t + "\n";
      break;
    }
    case 1: {  // 5,000 blocks deep as the writer indents them: 25 MB
      for (int i = 0; i < 5000; ++i) t += std::string(2 * i, ' ') + "s = subgrafo\n";
      t += "y = 1\n";
      for (int i = 0; i < 5000; ++i) t += "fin\n";
      break;
    }
    case 2: {  // a node named by 50 MB: read, and shown cut short
      t = std::string(50'000'000, 'a') + " = 1\n";
      break;
    }
    default: {  // 64 blocks deep with a chain of 1,000 nodes in each: 6 MB, read
      for (int i = 0; i < 64; ++i) {
        const std::string sangria(2 * static_cast<std::size_t>(i), ' ');
        t += sangria + "s = subgrafo\n" + sangria + "  n0 = s + 1\n";
        for (int k = 1; k < 1000; ++k)
          t += sangria + "  n" + std::to_string(k) + " = n" + std::to_string(k - 1) + " + 1\n";
      }
      t += std::string(128, ' ') + "s = 1\n";
      for (int i = 63; i >= 0; --i)
        t += std::string(2 * static_cast<std::size_t>(i), ' ') + "fin\n";
    }
  }
  return t;
}

void BM_AbrirDocumentoGrande(benchmark::State& s) {
  std::string dir = (fs::temp_directory_path() / "sorvek-abrir-XXXXXX").string();
  if (::mkdtemp(dir.data()) == nullptr) {
    s.SkipWithError("mkdtemp");
    return;
  }
  ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);  // no user catalogue
  ::setenv("XDG_STATE_HOME", dir.c_str(), 1);
  const fs::path ruta = fs::path(dir) / "grande.sorvek";
  std::size_t bytes = 0;
  {
    const std::string t = documento(static_cast<int>(s.range(0)));
    bytes = t.size();
    std::ofstream(ruta, std::ios::binary) << t;
  }
  mirvane::text::TypesetterParley ts;
  const app::tema::Tema tema;
  std::size_t pico = 0, nodos = 0;
  for (auto _ : s) {
    const std::size_t antes = g_vivos.load();
    g_pico.store(antes);
    app::modelo::Modelo m = app::app::arrancar({"sorvek-app", ruta.string()}, nullptr);
    // The canvas at the window's size, as the first frame builds it.
    std::vector<mirvane::view::Constraints> medidas;
    {
      mirvane::layout::LayoutTree t;
      auto mm = mirvane::mount::mount(t, app::vista::raiz_a_medida(m, tema));
      auto c = t.compute_with_measure_reciclando(
          mm.root, 1200, 800, mirvane::mount::measure::leaf_measure(ts, mm, false));
      if (!c) std::abort();
      medidas = mirvane::mount::layout_builder::collect_builder_constraints(mm.nodes, *c);
    }
    std::size_t k = 0;
    mirvane::layout::LayoutTree arbol;
    auto mm = mirvane::mount::mount(arbol, mirvane::mount::layout_builder::expand_rec(
                                               app::vista::raiz_a_medida(m, tema), medidas, k));
    auto c = arbol.compute_with_measure_reciclando(
        mm.root, 1200, 800, mirvane::mount::measure::leaf_measure(ts, mm, false));
    if (!c) std::abort();
    nodos = m.doc.nodos.size();
    pico = std::max(pico, g_pico.load() - antes);
  }
  fs::remove_all(dir);
  s.counters["MB_archivo"] = static_cast<double>(bytes) / 1e6;
  s.counters["pico_MB"] = static_cast<double>(pico) / 1e6;
  s.counters["pico_por_byte"] = static_cast<double>(pico) / static_cast<double>(bytes);
  s.counters["nodos"] = static_cast<double>(nodos);
}
BENCHMARK(BM_AbrirDocumentoGrande)
    ->ArgName("documento")
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
