// Threshold checks: one signature verification per vote, so the cost grows
// linearly with the number of signers.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "pulte/core/multisig.hpp"

namespace {

using namespace pulte::core;

// Key creation and signing stay outside the timed loop, which holds the threshold check alone,
// with the threshold equal to the number of signers.
void BM_VerifyThreshold(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  std::vector<Keypair> pares;
  for (std::size_t i = 0; i < n; ++i) {
    Semilla s{};
    // The index in the first byte makes the seeds differ; the largest argument, 64, fits in it.
    s[0] = static_cast<std::uint8_t>(i);
    s[1] = 0x5a;
    pares.push_back(Keypair::from_seed(s));
  }
  std::vector<const Keypair*> firmantes;
  std::vector<IdentityId> permitidos;
  // The pointers are taken once `pares` is complete, since a later push_back could move the keys.
  for (const Keypair& k : pares) {
    firmantes.push_back(&k);
    permitidos.push_back(k.identity_id());
  }
  std::vector<std::uint8_t> mensaje(64, 0x42);
  MultiSignature m = MultiSignature::create(firmantes, mensaje);
  for (auto _ : state) {
    auto r = m.verify_threshold_in(mensaje, n, permitidos);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(
      static_cast<std::int64_t>(state.iterations() * static_cast<std::int64_t>(n)));
}
BENCHMARK(BM_VerifyThreshold)->Arg(1)->Arg(4)->Arg(16)->Arg(64);

}  // namespace
