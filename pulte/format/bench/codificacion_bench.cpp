// Encoding and decoding speed: varints alone, and records with many entries
// (linear in the entry count; bytes/s gives the cost per byte).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pulte/format/codificacion.hpp"

namespace {

using pulte::format::Bytes;
using pulte::format::Codificador;
using pulte::format::Decodificador;

// A xorshift generator with a fixed seed, so each run measures the same values. The seed must not
// be zero, because the three shift steps would then give zero forever.
std::vector<std::uint64_t> valores_mezclados(std::size_t n) {
  std::vector<std::uint64_t> v(n);
  std::uint64_t x = 88172645463325252ull;
  for (auto& e : v) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    // The low six bits of x choose the shift: 0 keeps all 64 bits, while 57 leaves at most 7 bits,
    // which fit in one byte.
    e = x >> (x % 64);  // every length from 1 to 10 bytes
  }
  return v;
}

void BM_VarintCodificar(benchmark::State& state) {
  const auto values = valores_mezclados(10000);
  std::size_t bytes = 0;
  for (auto _ : state) {
    Codificador e;
    // Ten bytes is the longest u64 varint, so 100,000 bytes hold all the values and the buffer
    // never regrows while they are written.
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
BENCHMARK(BM_VarintCodificar);

void BM_VarintDecodificar(benchmark::State& state) {
  const auto values = valores_mezclados(10000);
  Codificador e;
  for (auto v : values) e.u64(v);
  const Bytes b = std::move(e).tomar();
  for (auto _ : state) {
    Decodificador d(b);
    // Adding up the values and handing the sum to DoNotOptimize keeps the compiler from dropping
    // the reads.
    std::uint64_t sum = 0, v = 0;
    while (d.restante() > 0 && d.u64(v)) sum += v;
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * static_cast<std::int64_t>(b.size())));
  state.SetItemsProcessed(
      static_cast<std::int64_t>(state.iterations() * static_cast<std::int64_t>(values.size())));
}
BENCHMARK(BM_VarintDecodificar);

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

// The field order here is the format: leer has to follow it exactly, and both must change
// together.
void escribir(Codificador& e, const Registro& r) {
  e.u32(r.version);
  e.list(r.entradas, [](Codificador& w, const Entrada& x) {
    w.u64(x.id);
    w.text(x.nombre);
    w.opcional(x.peso, [](Codificador& o, std::int32_t p) { o.i32(p); });
    w.f64(x.valor);
    w.fijo(x.hash);
  });
}

bool leer(Decodificador& d, Registro& r) {
  return d.u32(r.version) && d.list(r.entradas, [](Decodificador& l, Entrada& x) {
    return l.u64(x.id) && l.text(x.nombre) &&
           l.opcional(x.peso, [](Decodificador& o, std::int32_t& p) { return o.i32(p); }) &&
           l.f64(x.valor) && l.fijo(x.hash);
  });
}

Registro registro(std::size_t n) {
  Registro r{7, {}};
  for (std::size_t i = 0; i < n; ++i) {
    Entrada x;
    // The ids spread over several varint lengths: 0 takes one byte, 977 takes two and 99,999 * 977
    // takes four.
    x.id = i * 977;
    x.nombre = "entrada-" + std::to_string(i);
    // Every third entry has no peso, so both optional markers occur. The offset gives negative
    // numbers too: i = 1 stores -4999 and i = 5000 stores 0.
    if (i % 3 != 0) x.peso = static_cast<std::int32_t>(i) - 5000;
    x.valor = static_cast<double>(i) * 0.25;
    // The cast keeps the low byte, so the fill repeats every 256 entries.
    x.hash.fill(static_cast<std::uint8_t>(i));
    r.entradas.push_back(std::move(x));
  }
  return r;
}

void BM_RegistroCodificar(benchmark::State& state) {
  const auto r = registro(static_cast<std::size_t>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    // Each pass starts from an empty buffer with no reserve, so the time includes its growth,
    // unlike in BM_VarintCodificar.
    Bytes b = pulte::format::codificar(r, escribir);
    bytes = b.size();
    benchmark::DoNotOptimize(b.data());
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * static_cast<std::int64_t>(bytes)));
}
BENCHMARK(BM_RegistroCodificar)->Arg(1000)->Arg(10000)->Arg(100000);

// The input is encoded once before the timed loop. Each pass then builds and destroys a whole
// Registro, so allocating the vector and the longer strings is part of the result.
void BM_RegistroDecodificar(benchmark::State& state) {
  const Bytes b =
      pulte::format::codificar(registro(static_cast<std::size_t>(state.range(0))), escribir);
  for (auto _ : state) {
    auto r = pulte::format::decodificar<Registro>(b, leer);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * static_cast<std::int64_t>(b.size())));
}
BENCHMARK(BM_RegistroDecodificar)->Arg(1000)->Arg(10000)->Arg(100000);

}  // namespace
