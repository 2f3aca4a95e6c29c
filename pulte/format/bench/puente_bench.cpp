// Reassembling bridge traffic: each payload is copied once into the caller's
// buffer, so the cost is linear in the bytes. A bridge message holds at most
// 89,600 bytes, so 1 MiB travels as a run of full messages plus a tail.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "pulte/format/puente.hpp"

namespace {

using namespace pulte::format::cable;

void BM_Reensamblar(benchmark::State& state) {
  const auto total = static_cast<std::size_t>(state.range(0));
  constexpr std::size_t kMaximo = kCargaMaxima * kFragmentosMaximos;
  std::vector<std::uint8_t> datos(total);
  for (std::size_t i = 0; i < total; ++i) datos[i] = static_cast<std::uint8_t>(i * 31);
  std::vector<std::vector<std::uint8_t>> fragmentos;
  for (std::size_t ini = 0, id = 0; ini < total; ini += kMaximo, ++id) {
    std::size_t n = std::min(kMaximo, total - ini);
    auto fs = trocear_puente(1, id, std::span<const std::uint8_t>(datos).subspan(ini, n));
    for (auto& f : *fs) fragmentos.push_back(std::move(f));
  }
  std::vector<std::uint8_t> salida(kMaximo);
  for (auto _ : state) {
    ArmadorPuente a;
    std::size_t completos = 0;
    for (const auto& f : fragmentos) {
      if (std::holds_alternative<Completo>(a.absorber(f, salida))) ++completos;
    }
    benchmark::DoNotOptimize(completos);
    benchmark::DoNotOptimize(salida.data());
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * static_cast<std::int64_t>(total)));
}
BENCHMARK(BM_Reensamblar)->Arg(64 << 10)->Arg(256 << 10)->Arg(1 << 20);

}  // namespace
