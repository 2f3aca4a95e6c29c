// A send through the handle from another thread, until the loop thread has
// taken it out of the queue.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "mirvane/runtime/handle.hpp"

namespace {

using mirvane::runtime::Handle;
using mirvane::runtime::ProxyQueue;

void BM_SendAcrossThreads(benchmark::State& state) {
  std::atomic<int> wakes_{0};
  auto queue = std::make_shared<ProxyQueue<int>>([&] { wakes_.fetch_add(1); });
  const auto h = Handle<int>::proxy(queue);
  for (auto _ : state) {
    std::thread t([&] { h.send(1); });
    t.join();
    benchmark::DoNotOptimize(queue->take());
  }
}
BENCHMARK(BM_SendAcrossThreads);

void BM_SendSameThread(benchmark::State& state) {
  auto queue = std::make_shared<ProxyQueue<int>>([] {});
  const auto h = Handle<int>::proxy(queue);
  for (auto _ : state) {
    h.send(1);
    benchmark::DoNotOptimize(queue->take());
  }
}
BENCHMARK(BM_SendSameThread);

}  // namespace
