// A generated book of 250,000 entries x 4 lines (1 M lines, 2,000 accounts, 20 companies).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "fesko/contabilidad/dimensiones.hpp"
#include "fesko/contabilidad/estados.hpp"
#include "fesko/contabilidad/grupo.hpp"
#include "fesko/contabilidad/libro.hpp"
#include "fesko/contabilidad/presupuesto.hpp"

namespace {

using namespace fesko::contabilidad;

// Times ledger, statement, tag, group and budget operations over one generated book. The first
// call to libro_generado builds the book and later calls return the same object, so the benchmarks
// share it and only read it. Each benchmark fetches it before its timed loop, which keeps the cost
// of generation out of the figures.
constexpr int kCuentas = 2000;
constexpr int kEmpresas = 20;
constexpr int kAsientos = 250'000;

struct Libro {
  std::vector<libro::CuentaInfo> plan;
  std::vector<libro::AsientoLibro> asientos;
  std::vector<grupo::Empresa> empresas;
};

// The offset gives each k below 900,000 a code of six digits, so byte order and numeric order
// agree: k = 7 gives "100007".
std::string codigo(std::uint64_t k) { return std::to_string(100000 + k); }

const Libro& libro_generado() {
  // A function-local static is initialised once, on first use, and lives until the process ends,
  // so references to it stay valid across benchmarks.
  static const Libro libro = [] {
    const char* tipos[] = {"activo", "pasivo", "patrimonio", "ingreso", "costo", "gasto"};
    Libro l;
    for (int k = 0; k < kCuentas; ++k) {
      l.plan.push_back(
          {codigo(static_cast<std::uint64_t>(k)), "Cuenta " + std::to_string(k), tipos[k % 6], 0});
    }
    for (int e = 0; e < kEmpresas; ++e) {
      l.empresas.push_back(grupo::Empresa::nueva("E" + std::to_string(e), "Empresa", ""));
    }
    // The fixed seed repeats the same book in every run, which keeps timings comparable. Adding,
    // removing or reordering a draw below changes all the data that follows.
    std::mt19937_64 azar(42);
    l.asientos.reserve(kAsientos);
    for (int a = 0; a < kAsientos; ++a) {
      libro::AsientoLibro as;
      // Ids are drawn from a million values with no check for repeats, so two entries may share
      // one.
      as.id = "A" + std::to_string(azar() % 1'000'000);
      const auto mes = 1 + azar() % 12;
      // Days stop at 28 so that the date exists in every month, February included.
      const auto dia = 1 + azar() % 28;
      as.fecha = "2024-" + std::string(mes < 10 ? "0" : "") + std::to_string(mes) + "-" +
                 std::string(dia < 10 ? "0" : "") + std::to_string(dia);
      as.descripcion = "Descripción de treinta bytes.";
      // One company is drawn per entry and its tag goes on all four movements, so empresa_de finds
      // a common value, and that value is among the ids E0 to E19.
      const std::string empresa = "E" + std::to_string(azar() % kEmpresas);
      const auto etiquetas = dimensiones::Dimensiones{}.con("empresa", empresa);
      // Each round posts one amount as a debit and again as a credit, so every entry balances
      // whatever accounts are drawn. The amount may be 0, and both sides may hit the same account.
      for (int m = 0; m < 2; ++m) {
        const auto monto = static_cast<std::int64_t>(azar() % 100'000);
        as.movimientos.push_back({codigo(azar() % kCuentas), monto, 0, etiquetas});
        as.movimientos.push_back({codigo(azar() % kCuentas), 0, monto, etiquetas});
      }
      l.asientos.push_back(std::move(as));
    }
    return l;
  }();
  return libro;
}

void BM_LibroMayor(benchmark::State& s) {
  const Libro& l = libro_generado();
  for (auto _ : s) benchmark::DoNotOptimize(libro::libro_mayor(l.plan, l.asientos));
}
BENCHMARK(BM_LibroMayor)->Unit(benchmark::kMillisecond);

void BM_SaldosFinalesYComprobacion(benchmark::State& s) {
  const Libro& l = libro_generado();
  for (auto _ : s) {
    benchmark::DoNotOptimize(balance_comprobacion(libro::saldos_finales(l.plan, l.asientos)));
  }
}
BENCHMARK(BM_SaldosFinalesYComprobacion)->Unit(benchmark::kMillisecond);

// The statements alone, over 2,000 balances.
void BM_Estados(benchmark::State& s) {
  const Libro& l = libro_generado();
  // Computed before the loop, so the walk over the million lines is not part of this figure.
  const auto saldos = libro::saldos_finales(l.plan, l.asientos);
  for (auto _ : s) {
    benchmark::DoNotOptimize(balance_comprobacion(saldos));
    benchmark::DoNotOptimize(balance_general(saldos));
    benchmark::DoNotOptimize(estado_resultados(saldos));
  }
}
BENCHMARK(BM_Estados)->Unit(benchmark::kMicrosecond);

void BM_LibroDiario(benchmark::State& s) {
  const Libro& l = libro_generado();
  for (auto _ : s) benchmark::DoNotOptimize(libro::libro_diario(l.asientos));
}
BENCHMARK(BM_LibroDiario)->Unit(benchmark::kMillisecond);

void BM_NetoPorCuenta(benchmark::State& s) {
  const Libro& l = libro_generado();
  for (auto _ : s) benchmark::DoNotOptimize(dimensiones::neto_por_cuenta(l.asientos));
}
BENCHMARK(BM_NetoPorCuenta)->Unit(benchmark::kMillisecond);

void BM_Consolidar(benchmark::State& s) {
  const Libro& l = libro_generado();
  for (auto _ : s) benchmark::DoNotOptimize(grupo::consolidar(l.plan, l.asientos, l.empresas));
}
BENCHMARK(BM_Consolidar)->Unit(benchmark::kMillisecond);

void BM_Ejecucion(benchmark::State& s) {
  const Libro& l = libro_generado();
  presupuesto::Presupuesto p;
  // Budget lines take every second account, from 100000 to 101998. Even k budgets the whole year
  // "2024"; odd k budgets one month, and k % 9 keeps it to a single digit after the "0": k = 17
  // gives "2024-09".
  for (int k = 0; k < 1000; ++k) {
    p.lineas.push_back(
        presupuesto::Linea::nueva(codigo(static_cast<std::uint64_t>(k) * 2),
                                  k % 2 ? "2024-0" + std::to_string(1 + k % 9) : "2024", 100'000));
  }
  for (auto _ : s) benchmark::DoNotOptimize(p.ejecucion(l.asientos));
}
BENCHMARK(BM_Ejecucion)->Unit(benchmark::kMillisecond);

}  // namespace
