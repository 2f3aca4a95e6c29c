// BLAKE3 throughput, ours beside b3sum --num-threads 1 on the same bytes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/blake3/blake3.hpp"

namespace {

std::vector<std::uint8_t> data(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 31 + (i >> 8));
  return v;
}

void BM_Blake3(benchmark::State& state) {
  const auto input = data(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(platform::blake3::hash(input));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Blake3)->Arg(1 << 10)->Arg(16 << 20);

// b3sum runs as a process, so its time includes start-up and reading the file;
// the 16 MiB figure is the fair comparison. The ratio is ours / b3sum in time.
void BM_B3sumSingleThread(benchmark::State& state) {
  if (std::system("command -v b3sum >/dev/null 2>&1") != 0) {
    state.SkipWithError("b3sum not installed");
    return;
  }
  const auto n = static_cast<std::size_t>(state.range(0));
  const auto input = data(n);
  const auto file = std::filesystem::temp_directory_path() / "blake3-bench.bin";
  {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(n));
  }
  const std::string cmd = "b3sum --num-threads 1 --no-names '" + file.string() + "' >/dev/null";
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("b3sum failed");
    const auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(platform::blake3::hash(input));
    const auto t2 = std::chrono::steady_clock::now();
    theirs += std::chrono::duration<double>(t1 - t0).count();
    ours += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  std::filesystem::remove(file);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
  state.counters["ours_s"] = ours / static_cast<double>(state.iterations());
  state.counters["b3sum_s"] = theirs / static_cast<double>(state.iterations());
  state.counters["ratio_ours_over_b3sum"] = ours / theirs;
}
BENCHMARK(BM_B3sumSingleThread)->Arg(1 << 10)->Arg(16 << 20)->UseManualTime()->Iterations(20);

}  // namespace
