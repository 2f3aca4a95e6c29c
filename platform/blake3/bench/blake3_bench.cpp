// BLAKE3 throughput, ours beside b3sum --num-threads 1 on the same bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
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
BENCHMARK(BM_Blake3)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20)->Arg(16 << 20);

// b3sum runs as a process. Each round gives it the file `copies` times in one
// run, and times the same run over as many empty files: the difference over
// `copies` is its time to hash the bytes once, without start-up, exit and the
// cost of naming a file. Ours hashes the same bytes as many times in the same
// round. Ratios are ours over b3sum's, so above 1 means we are slower: one of
// the medians of the rounds, and one of the quickest rounds, which other load
// on the machine disturbs least. A b3sum figure of 0 was too small to tell
// from the noise of starting it (1 KiB is).
double run_seconds(const std::string& cmd) {
  const auto t0 = std::chrono::steady_clock::now();
  if (std::system(cmd.c_str()) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double least(const std::vector<double>& v) {
  return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

void BM_B3sumSingleThread(benchmark::State& state) {
  if (std::system("command -v b3sum >/dev/null 2>&1") != 0) {
    state.SkipWithError("b3sum not installed");
    return;
  }
  const auto n = static_cast<std::size_t>(state.range(0));
  // About 64 MiB a run, so start-up is a small part of it.
  const std::size_t copies = std::clamp<std::size_t>((64u << 20) / n, 1, 64);
  const auto input = data(n);
  const auto dir = std::filesystem::temp_directory_path();
  const auto file = dir / "blake3-bench.bin";
  const auto empty = dir / "blake3-bench-empty.bin";
  {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(n));
    std::ofstream none(empty, std::ios::binary);
  }
  const auto cmd = [copies](const std::filesystem::path& f) {
    std::string c = "b3sum --num-threads 1 --no-names";
    for (std::size_t i = 0; i < copies; ++i) c += " '" + f.string() + "'";
    return c + " >/dev/null";
  };
  const std::string full_cmd = cmd(file);
  const std::string empty_cmd = cmd(empty);
  std::vector<double> ours;
  std::vector<double> full;
  std::vector<double> none;
  for (auto _ : state) {
    full.push_back(run_seconds(full_cmd));
    none.push_back(run_seconds(empty_cmd));
    if (full.back() < 0 || none.back() < 0) {
      state.SkipWithError("b3sum failed");
      break;
    }
    const auto t0 = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < copies; ++i)
      benchmark::DoNotOptimize(platform::blake3::hash(input));
    const double mine =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
        static_cast<double>(copies);
    ours.push_back(mine);
    state.SetIterationTime(mine);
  }
  std::filesystem::remove(file);
  std::filesystem::remove(empty);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
  const auto per_copy = static_cast<double>(copies);
  const auto report = [&](const std::string& name, double mine, double theirs) {
    const auto bytes = static_cast<double>(n);
    state.counters["ours_GBps_" + name] = mine > 0 ? bytes / mine / 1e9 : 0;
    state.counters["b3sum_GBps_" + name] = theirs > 0 ? bytes / theirs / 1e9 : 0;
    state.counters["ratio_" + name] = theirs > 0 ? mine / theirs : 0;
  };
  report("median", median(ours), (median(full) - median(none)) / per_copy);
  report("best", least(ours), (least(full) - least(none)) / per_copy);
}
BENCHMARK(BM_B3sumSingleThread)
    ->Arg(1 << 10)
    ->Arg(1 << 20)
    ->Arg(16 << 20)
    ->UseManualTime()
    ->Iterations(15);

}  // namespace
