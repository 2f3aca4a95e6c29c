// Ed25519 verification of a 64-byte message: ours beside OpenSSL's raw verify
// (a raw public key, EVP_DigestVerify), which is what ours is built on.
// BM_VerifySideBySide alternates blocks of both in one loop, so that other
// work on a shared machine slows both alike, and reports the median ratio.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

#include "pulte/core/keypair.hpp"
#include "pulte/core/signature.hpp"

namespace {

using namespace pulte::core;

struct Case {
  PublicKey key{};
  std::vector<std::uint8_t> message;
  Signature signature{};
};

Case case_() {
  Semilla s{};
  s.fill(0x5a);
  const Keypair par = Keypair::from_seed(s);
  Case c;
  c.key = par.public_key();
  c.message.assign(64, 0x42);
  c.signature = par.sign(c.message);
  return c;
}

bool openssl_verify(const Case& c) {
  EVP_PKEY* key =
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, c.key.data(), c.key.size());
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  const bool ok = key != nullptr && ctx != nullptr &&
                  EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
                  EVP_DigestVerify(ctx, c.signature.data(), c.signature.size(), c.message.data(),
                                   c.message.size()) == 1;
  EVP_MD_CTX_free(ctx);
  EVP_PKEY_free(key);
  return ok;
}

bool ours(const Case& c) { return verify_signature(c.key, c.message, c.signature).has_value(); }

void BM_VerifyOurs(benchmark::State& state) {
  const Case c = case_();
  for (auto _ : state) benchmark::DoNotOptimize(ours(c));
}
BENCHMARK(BM_VerifyOurs);

void BM_VerifyOpenssl(benchmark::State& state) {
  const Case c = case_();
  for (auto _ : state) benchmark::DoNotOptimize(openssl_verify(c));
}
BENCHMARK(BM_VerifyOpenssl);

// A signature that does not match: ours then tells a bad key from a bad signature.
void BM_VerifyRejected(benchmark::State& state) {
  Case c = case_();
  c.signature[5] ^= 1;
  for (auto _ : state) benchmark::DoNotOptimize(ours(c));
}
BENCHMARK(BM_VerifyRejected);

void BM_DecodesToPoint(benchmark::State& state) {
  const Case c = case_();
  for (auto _ : state) benchmark::DoNotOptimize(decodes_to_point(c.key));
}
BENCHMARK(BM_DecodesToPoint);

void BM_VerifySideBySide(benchmark::State& state) {
  const Case c = case_();
  constexpr int kBlock = 16;
  using Reloj = std::chrono::steady_clock;
  std::vector<double> t_ours;
  std::vector<double> t_ssl;
  std::vector<double> ratios;
  for (auto _ : state) {
    const auto t0 = Reloj::now();
    for (int i = 0; i < kBlock; ++i) benchmark::DoNotOptimize(ours(c));
    const auto t1 = Reloj::now();
    for (int i = 0; i < kBlock; ++i) benchmark::DoNotOptimize(openssl_verify(c));
    const auto t2 = Reloj::now();
    const double a = std::chrono::duration<double, std::micro>(t1 - t0).count() / kBlock;
    const double b = std::chrono::duration<double, std::micro>(t2 - t1).count() / kBlock;
    t_ours.push_back(a);
    t_ssl.push_back(b);
    ratios.push_back(a / b);
  }
  const auto median = [](std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  state.counters["ours_us"] = median(t_ours);
  state.counters["openssl_us"] = median(t_ssl);
  state.counters["ratio"] = median(ratios);
}
BENCHMARK(BM_VerifySideBySide)->Unit(benchmark::kMillisecond);

}  // namespace
