// A send through the handle from another thread, until the loop thread has
// taken it out of the queue.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "mirvane/runtime/handle.hpp"

namespace {

using mirvane::runtime::ColaProxy;
using mirvane::runtime::Handle;

void BM_EnvioEntreHilos(benchmark::State& state) {
  std::atomic<int> despertares{0};
  auto cola = std::make_shared<ColaProxy<int>>([&] { despertares.fetch_add(1); });
  const auto h = Handle<int>::proxy(cola);
  for (auto _ : state) {
    std::thread t([&] { h.send(1); });
    t.join();
    benchmark::DoNotOptimize(cola->tomar());
  }
}
BENCHMARK(BM_EnvioEntreHilos);

void BM_EnvioMismoHilo(benchmark::State& state) {
  auto cola = std::make_shared<ColaProxy<int>>([] {});
  const auto h = Handle<int>::proxy(cola);
  for (auto _ : state) {
    h.send(1);
    benchmark::DoNotOptimize(cola->tomar());
  }
}
BENCHMARK(BM_EnvioMismoHilo);

}  // namespace
