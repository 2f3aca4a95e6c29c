// Encoding and decoding speed: varints alone, and records with many entries
// (linear in the entry count; bytes/s gives the cost per byte).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pulte/format/encoding.hpp"

namespace {

using pulte::format::Bytes;
using pulte::format::Decoder;
using pulte::format::Encoder;

// Uses the same seed and steps as valores_mezclados in codificacion_bench.cpp, so both benchmarks
// work on identical numbers and their results can be compared. Changing one generator alone would
// end that.
std::vector<std::uint64_t> mixed_values(std::size_t n) {
  std::vector<std::uint64_t> v(n);
  std::uint64_t x = 88172645463325252ull;
  for (auto& e : v) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    // The shift is x % 64, from 0 to 63, so it stays below the width of the type, as C++ requires.
    // A shift of 63 leaves just 0 or 1.
    e = x >> (x % 64);  // every length from 1 to 10 bytes
  }
  return v;
}

void BM_VarintEncode(benchmark::State& state) {
  const auto values = mixed_values(10000);
  std::size_t bytes = 0;
  for (auto _ : state) {
    Encoder e;
    // Room for ten bytes per value, the longest length the generator aims for, is set aside before
    // the writes begin.
    e.reserve(values.size() * 10);
    for (auto v : values) e.u64(v);
    bytes = e.buffer().size();
    benchmark::DoNotOptimize(e.buffer().data());
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * static_cast<std::int64_t>(bytes)));
  state.SetItemsProcessed(
      static_cast<std::int64_t>(state.iterations() * static_cast<std::int64_t>(values.size())));
}
BENCHMARK(BM_VarintEncode);

void BM_VarintDecode(benchmark::State& state) {
  const auto values = mixed_values(10000);
  Encoder e;
  for (auto v : values) e.u64(v);
  const Bytes b = std::move(e).take();
  for (auto _ : state) {
    // A decoder moves forward as it reads, so each pass needs a new one to start again at the
    // first byte.
    Decoder d(b);
    std::uint64_t sum = 0, v = 0;
    while (d.remaining() > 0 && d.u64(v)) sum += v;
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * static_cast<std::int64_t>(b.size())));
  state.SetItemsProcessed(
      static_cast<std::int64_t>(state.iterations() * static_cast<std::int64_t>(values.size())));
}
BENCHMARK(BM_VarintDecode);

// Mixes integer, text, optional, floating-point and fixed-array fields, so the record figures
// cover more than varints. The unnamed namespace keeps this type apart from the one of the same
// name in codificacion_bench.cpp.
struct Entrada {
  std::uint64_t id = 0;
  std::string nombre;
  std::optional<std::int32_t> peso;
  double valor = 0;
  std::array<std::uint8_t, 32> hash{};
};

struct Registro {
  std::uint32_t version = 0;
  std::vector<Entrada> entradas;
};

void escribir(Encoder& e, const Registro& r) {
  e.u32(r.version);
  e.list(r.entradas, [](Encoder& w, const Entrada& x) {
    w.u64(x.id);
    w.text(x.nombre);
    w.optional(x.peso, [](Encoder& o, std::int32_t p) { o.i32(p); });
    w.f64(x.valor);
    w.fixed(x.hash);
  });
}

// Reads chain with &&, so the first one that returns false stops the entry and, through list, the
// whole record. The order has to match escribir.
bool leer(Decoder& d, Registro& r) {
  return d.u32(r.version) && d.list(r.entradas, [](Decoder& l, Entrada& x) {
    return l.u64(x.id) && l.text(x.nombre) &&
           l.optional(x.peso, [](Decoder& o, std::int32_t& p) { return o.i32(p); }) &&
           l.f64(x.valor) && l.fixed(x.hash);
  });
}

Registro registro(std::size_t n) {
  Registro r{7, {}};
  for (std::size_t i = 0; i < n; ++i) {
    Entrada x;
    x.id = i * 977;
    x.nombre = "entrada-" + std::to_string(i);
    // For i = 0, 3, 6 and so on peso stays absent; i = 2 stores -4998.
    if (i % 3 != 0) x.peso = static_cast<std::int32_t>(i) - 5000;
    x.valor = static_cast<double>(i) * 0.25;
    x.hash.fill(static_cast<std::uint8_t>(i));
    r.entradas.push_back(std::move(x));
  }
  return r;
}

// The record is built before the loop, so only encode and the release of its buffer are timed.
void BM_RecordEncode(benchmark::State& state) {
  const auto r = registro(static_cast<std::size_t>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    Bytes b = pulte::format::encode(r, escribir);
    bytes = b.size();
    benchmark::DoNotOptimize(b.data());
  }
  // The encoded size is the same in every pass, so the size from the last one times the iteration
  // count gives the total.
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * static_cast<std::int64_t>(bytes)));
}
BENCHMARK(BM_RecordEncode)->Arg(1000)->Arg(10000)->Arg(100000);

// The argument is the entry count, not a byte count; the byte rate comes from the size of the
// encoded buffer.
void BM_RecordDecode(benchmark::State& state) {
  const Bytes b =
      pulte::format::encode(registro(static_cast<std::size_t>(state.range(0))), escribir);
  for (auto _ : state) {
    auto r = pulte::format::decode<Registro>(b, leer);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * static_cast<std::int64_t>(b.size())));
}
BENCHMARK(BM_RecordDecode)->Arg(1000)->Arg(10000)->Arg(100000);

}  // namespace
