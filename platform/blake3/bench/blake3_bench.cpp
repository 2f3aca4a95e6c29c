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

// b3sum runs as a process: each round also times it on an empty file and takes
// the difference as its hashing time, so start-up and exit do not count. The
// ratio is our time over b3sum's hashing time on the same bytes.
double run_seconds(const std::string& cmd) {
  const auto t0 = std::chrono::steady_clock::now();
  if (std::system(cmd.c_str()) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_B3sumSingleThread(benchmark::State& state) {
  if (std::system("command -v b3sum >/dev/null 2>&1") != 0) {
    state.SkipWithError("b3sum not installed");
    return;
  }
  const auto n = static_cast<std::size_t>(state.range(0));
  const auto input = data(n);
  const auto dir = std::filesystem::temp_directory_path();
  const auto file = dir / "blake3-bench.bin";
  const auto empty = dir / "blake3-bench-empty.bin";
  {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(n));
    std::ofstream none(empty, std::ios::binary);
  }
  const auto cmd = [](const std::filesystem::path& f) {
    return "b3sum --num-threads 1 --no-names '" + f.string() + "' >/dev/null";
  };
  double ours = 0, theirs = 0, startup = 0;
  for (auto _ : state) {
    const double full = run_seconds(cmd(file));
    const double none = run_seconds(cmd(empty));
    if (full < 0 || none < 0) state.SkipWithError("b3sum failed");
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(platform::blake3::hash(input));
    const double mine =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ours += mine;
    theirs += full - none;
    startup += none;
    state.SetIterationTime(mine);
  }
  std::filesystem::remove(file);
  std::filesystem::remove(empty);
  const auto iters = static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
  state.counters["ours_s"] = ours / iters;
  state.counters["b3sum_s"] = theirs / iters;
  state.counters["b3sum_startup_s"] = startup / iters;
  state.counters["ratio_ours_over_b3sum"] = theirs > 0 ? ours / theirs : 0;
}
BENCHMARK(BM_B3sumSingleThread)->Arg(1 << 10)->Arg(16 << 20)->UseManualTime()->Iterations(20);

}  // namespace
