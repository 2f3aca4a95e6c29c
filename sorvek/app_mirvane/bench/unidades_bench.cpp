// Documents with many unit definitions: opening one, saving it, and a line
// typed into it. Each runs at 1,000 and 10,000 units, so that the growth
// between the two sizes shows in one run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/file/file.hpp"
#include "sorvek/app_mirvane/guardar_p.hpp"
#include "sorvek/app_mirvane/modelo.hpp"
#include "sorvek/store/catalogo_usuario.hpp"
#include "sorvek/store/guion.hpp"

namespace {

namespace modelo = sorvek::app_mirvane::modelo;
namespace guion = sorvek::store::guion;

// Five digits, so that every line has the same length at either size.
std::string num(std::int64_t i) {
  std::string t = std::to_string(i);
  return std::string(t.size() < 5 ? 5 - t.size() : 0, '0') + t;
}

// n units, most defined on an earlier one, and a few nodes that use them: the
// shape of a user's catalogue copied into a document.
std::string guion_unidades(std::int64_t n) {
  std::string t;
  for (std::int64_t i = 0; i < n; ++i) {
    t += "unidad u" + num(i) + " = ";
    if (i % 8 == 0) {
      t += "1." + num(i) + " kg\n";
    } else {
      t += "2 u" + num(i / 2) + "\n";
    }
  }
  t += "a = 3 u" + num(n - 1) + "\n";
  t += "b = a * 2\n";
  t += "c = b + 1 u00000\n";
  return t;
}

modelo::Modelo abierto(const std::string& t) {
  auto d = guion::parsear(t);
  if (!d) std::abort();
  return modelo::Modelo::nuevo(std::move(*d), std::nullopt);
}

// Opening: the script read, the model built and evaluated once.
void BM_AbrirUnidades(benchmark::State& st) {
  const std::string t = guion_unidades(st.range(0));
  for (auto _ : st) benchmark::DoNotOptimize(abierto(t));
  st.SetComplexityN(st.range(0));
  st.counters["KB"] = static_cast<double>(t.size()) / 1000.0;
}
BENCHMARK(BM_AbrirUnidades)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

// A line typed into the open document: read, placed, wired and evaluated.
void BM_LineaConUnidades(benchmark::State& st) {
  modelo::Modelo m = abierto(guion_unidades(st.range(0)));
  m.seleccion = m.por_nombre("c");
  for (auto _ : st) {
    m.entrada.editor.set_text("c = b + 2 u00001");
    m.enviar();
  }
  if (m.mensaje && m.mensaje->find("línea") != std::string::npos) st.SkipWithError("refused");
  st.SetComplexityN(st.range(0));
}
BENCHMARK(BM_LineaConUnidades)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

// A unit line typed into the open document.
void BM_UnidadTecleada(benchmark::State& st) {
  modelo::Modelo m = abierto(guion_unidades(st.range(0)));
  std::int64_t k = 0;
  for (auto _ : st) {
    m.entrada.editor.set_text("unidad nueva" + std::to_string(k++) + " = 3 u00001");
    m.enviar();
  }
  st.SetComplexityN(st.range(0));
}
BENCHMARK(BM_UnidadTecleada)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

// Ctrl+S: the unused definitions pruned, the script written, read back and
// stored, without waiting for the disk.
void BM_GuardarUnidades(benchmark::State& st) {
  std::string plantilla = (std::filesystem::temp_directory_path() / "sorvek-bench-XXXXXX").string();
  if (::mkdtemp(plantilla.data()) == nullptr) {
    st.SkipWithError("mkdtemp");
    return;
  }
  modelo::Modelo m = abierto(guion_unidades(st.range(0)));
  m.archivo = std::filesystem::path(plantilla) / "u.sorvek";
  // The file is written, so that the next save finds it as this one left
  // it; only the wait for the disk is left out.
  const platform::file::SystemCalls sin_disco{::write, [](int) { return 0; }};
  for (auto _ : st) modelo::detail::guardar_con(m, sin_disco);
  if (!m.mensaje || m.mensaje->rfind("guardado", 0) != 0) st.SkipWithError("not saved");
  std::filesystem::remove_all(plantilla);
  st.SetComplexityN(st.range(0));
}
BENCHMARK(BM_GuardarUnidades)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

// The user's catalogue read from its text and seeded into an empty document.
void BM_CatalogoUsuario(benchmark::State& st) {
  std::string t = guion_unidades(st.range(0));
  t.resize(t.find("\na = ") + 1);
  namespace cu = sorvek::store::catalogo_usuario;
  for (auto _ : st) {
    auto [defs, avisos] = cu::desde_texto(t);
    sorvek::core::doc::DocSorvek d;
    cu::sembrar(d, defs);
    benchmark::DoNotOptimize(d);
  }
  st.SetComplexityN(st.range(0));
}
BENCHMARK(BM_CatalogoUsuario)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
