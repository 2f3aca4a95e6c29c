/*
 * Times unit handling in separate steps: looking up a name, searching for a word, parsing a unit
 * text and converting a magnitude to base units. Each result goes through DoNotOptimize so that
 * the compiler cannot drop the work being timed.
 */
#include <benchmark/benchmark.h>

#include "sorvek/expr/unidad.hpp"

namespace {

using namespace sorvek::expr;

void BM_CatalogoNombre(benchmark::State& state) {
  const std::string_view nombres[] = {"m", "kilómetros", "mmHg", "kWh", "segundos", "°C"};
  std::size_t i = 0;
  for (auto _ : state) {
    // The index cycles through the six names, so the reported time is an average over them, not
    // the cost of one.
    benchmark::DoNotOptimize(unidad::catalogo(nombres[i++ % std::size(nombres)]));
  }
}
BENCHMARK(BM_CatalogoNombre);

void BM_BuscarPalabra(benchmark::State& state, std::string_view palabra) {
  for (auto _ : state) benchmark::DoNotOptimize(unidad::buscar(palabra));
}
BENCHMARK_CAPTURE(BM_BuscarPalabra, nombre, std::string_view("km"));
BENCHMARK_CAPTURE(BM_BuscarPalabra, alias, std::string_view("kilómetros"));
BENCHMARK_CAPTURE(BM_BuscarPalabra, prefijo, std::string_view("kPa"));
BENCHMARK_CAPTURE(BM_BuscarPalabra, moneda, std::string_view("USD"));
BENCHMARK_CAPTURE(BM_BuscarPalabra, desconocida, std::string_view("masa_total"));

void BM_ParsearTexto(benchmark::State& state, std::string_view texto) {
  for (auto _ : state) benchmark::DoNotOptimize(unidad::parsear(texto));
}
BENCHMARK_CAPTURE(BM_ParsearTexto, simple, std::string_view("km"));
BENCHMARK_CAPTURE(BM_ParsearTexto, km_h, std::string_view("km/h"));
BENCHMARK_CAPTURE(BM_ParsearTexto, kg_m_s2, std::string_view("kg·m/s^2"));
BENCHMARK_CAPTURE(BM_ParsearTexto, largo, std::string_view("kWh / (kg)·m^3/s^2/USD"));

void BM_ConvertirKmH(benchmark::State& state) {
  // Parsed before the loop, so only a_base is timed. The input has a whole result: 36 × 1000 /
  // 3600 = 10 m/s.
  const Unidad u = *unidad::parsear("km/h");
  const Magnitud x = Magnitud::entero(36);
  for (auto _ : state) benchmark::DoNotOptimize(u.a_base(x));
}
BENCHMARK(BM_ConvertirKmH);

}  // namespace
