// The model on generated documents: a knob at the root feeding a chain of
// named nodes, each reading the one before it and the knob.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/file/file.hpp"
#include "sorvek/app_mirvane/diag.hpp"
#include "sorvek/app_mirvane/guardar_p.hpp"
#include "sorvek/app_mirvane/modelo.hpp"

namespace {

namespace modelo = sorvek::app_mirvane::modelo;
namespace doc = sorvek::core::doc;
namespace ex = sorvek::expr;

ex::Valor num(double x) { return ex::Valor::numero(ex::Magnitud::flotante(x)); }

modelo::Modelo generado(std::int64_t n) {
  doc::DocSorvek d;
  d.agregar(doc::cuerpo::Deslizador{num(0), num(10), num(0.1), num(5)});
  (void)d.nombrar(0, "k");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"  // GCC 12's false alarm on a short concatenation
  for (std::int64_t i = 1; i < n; ++i) {
    const auto id = d.expresion(i == 1 ? "k * 2" : "n" + std::to_string(i - 1) + " + k");
    (void)d.nombrar(id, "n" + std::to_string(i));
  }
#pragma GCC diagnostic pop
  (void)d.cablear_por_nombre();
  modelo::Modelo m = modelo::Modelo::nuevo(std::move(d), std::nullopt);
  m.seleccion = static_cast<std::uint64_t>(n - 1);
  return m;
}

void BM_Enviar(benchmark::State& st) {
  modelo::Modelo m = generado(st.range(0));
  for (auto _ : st) {
    m.entrada.editor.set_text("n1 = k * 3");
    m.enviar();
  }
  st.SetComplexityN(st.range(0));
}
BENCHMARK(BM_Enviar)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_MoverPerilla(benchmark::State& st) {
  modelo::Modelo m = generado(st.range(0));
  double x = 0;
  for (auto _ : st) {
    m.mover_perilla(0, x);
    x = x > 9 ? 0 : x + 0.3;
  }
}
BENCHMARK(BM_MoverPerilla)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_VistaDeTodos(benchmark::State& st) {
  modelo::Modelo m = generado(st.range(0));
  m.seleccion = 1;
  for (auto _ : st) {
    for (const auto& [id, n] : m.doc.nodos) benchmark::DoNotOptimize(m.vista_de(id));
  }
}
BENCHMARK(BM_VistaDeTodos)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A full undo history: the steps kept, the heap their documents hold, and
// one undo and redo, each a document restored and evaluated again.
void BM_DeshacerRehacer(benchmark::State& st) {
  modelo::Modelo m = generado(st.range(0));
  const std::size_t antes = ::mallinfo2().uordblks;
  for (std::size_t i = 0; i < modelo::Historia::kPasos; ++i) {
    m.aplicar(modelo::msg::MoverNodo{1, 1.0f, 0.0f});
    m.aplicar(modelo::msg::MoverNodo{1, 0.0f, 0.0f, true});
  }
  const std::size_t despues = ::mallinfo2().uordblks;
  st.counters["historia_MiB"] =
      static_cast<double>(despues > antes ? despues - antes : 0) / (1024.0 * 1024.0);
  for (auto _ : st) {
    m.aplicar(modelo::msg::Deshacer{});
    m.aplicar(modelo::msg::Rehacer{});
  }
  st.counters["pasos"] = static_cast<double>(m.historia.pasos_atras());
}
BENCHMARK(BM_DeshacerRehacer)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_Informe(benchmark::State& st) {
  modelo::Modelo m = generado(st.range(0));
  for (auto _ : st) benchmark::DoNotOptimize(sorvek::app_mirvane::diag::informe(m));
}
BENCHMARK(BM_Informe)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Asked once per close request and per forced exit; `nuevo` pays the same
// once to remember the text as loaded.
void BM_SinGuardar(benchmark::State& st) {
  modelo::Modelo m = generado(st.range(0));
  for (auto _ : st) benchmark::DoNotOptimize(m.sin_guardar());
  st.SetComplexityN(st.range(0));
}
BENCHMARK(BM_SinGuardar)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace

namespace {

// The cheap messages: a few fields, no copy, no evaluation.
template <class M>
void aplicar_sin_cesar(benchmark::State& st, M mensaje) {
  modelo::Modelo m = generado(1000);
  const auto evaluaciones = m.evaluaciones;
  for (auto _ : st) {
    m.aplicar(mensaje);
    benchmark::DoNotOptimize(m.pan);
  }
  if (m.evaluaciones != evaluaciones) st.SkipWithError("evaluated");
}
void BM_AplicarMoverNodo(benchmark::State& st) {
  aplicar_sin_cesar(st, modelo::msg::MoverNodo{500, 0.5f, -0.25f});
}
void BM_AplicarDesplazar(benchmark::State& st) {
  aplicar_sin_cesar(st, modelo::msg::Desplazar{0.5f, -0.25f});
}
void BM_AplicarZoom(benchmark::State& st) {
  // Alternating in and out keeps the zoom inside its range.
  modelo::Modelo m = generado(1000);
  float delta = 1.0f;
  for (auto _ : st) {
    m.aplicar(modelo::msg::Zoom{delta});
    delta = -delta;
    benchmark::DoNotOptimize(m.zoom);
  }
}
BENCHMARK(BM_AplicarMoverNodo)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_AplicarDesplazar)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_AplicarZoom)->Unit(benchmark::kNanosecond);

// Time spent inside write and fsync, kept apart from the rest of the save.
double g_escritura = 0;
double g_sync = 0;
ssize_t escritura_medida(int fd, const void* p, std::size_t n) {
  const auto t = std::chrono::steady_clock::now();
  const ssize_t r = ::write(fd, p, n);
  g_escritura +=
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
  return r;
}
int sync_medido(int fd) {
  const auto t = std::chrono::steady_clock::now();
  const int r = ::fsync(fd);
  g_sync += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
  return r;
}

void BM_Guardar(benchmark::State& st) {
  std::string plantilla = (std::filesystem::temp_directory_path() / "sorvek-bench-XXXXXX").string();
  if (::mkdtemp(plantilla.data()) == nullptr) {
    st.SkipWithError("mkdtemp");
    return;
  }
  modelo::Modelo m = generado(st.range(0));
  m.archivo = std::filesystem::path(plantilla) / "c.sorvek";
  const platform::file::SystemCalls medido{escritura_medida, sync_medido};
  g_escritura = g_sync = 0;
  for (auto _ : st) modelo::detail::guardar_con(m, medido);
  const auto n = static_cast<double>(st.iterations());
  st.counters["write_ms"] = g_escritura / n;
  st.counters["fsync_ms"] = g_sync / n;
  if (!m.mensaje || m.mensaje->rfind("guardado", 0) != 0) st.SkipWithError("not saved");
  std::filesystem::remove_all(plantilla);
}
BENCHMARK(BM_Guardar)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
