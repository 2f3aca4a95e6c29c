// Cost of the decimal operations the evaluator and the lexer use most.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/decimal/decimal.hpp"

namespace {

using platform::Decimal;

// Each text must be a decimal in range, since the parse result is dereferenced without a check.
std::vector<Decimal> Operands(std::initializer_list<const char*> texts) {
  std::vector<Decimal> out;
  for (const char* t : texts) out.push_back(*Decimal::parse(t));
  return out;
}

// Everyday values: a few digits, small scales.
const std::vector<Decimal> kEveryday =
    Operands({"9.8", "1.5", "250", "0.25", "1000", "3.14159", "-42", "0.001", "12.75", "7"});
// Values that fill the mantissa and need the wide paths.
const std::vector<Decimal> kWide =
    Operands({"7922816251426433759354395.0335", "0.3333333333333333333333333333",
              "-123456789012345678.9012345678", "1.4142135623730950488016887242",
              "98765432109876543210987.65432", "0.0000000000000000000000012345"});

// Times op over pairs from v, which must not be empty. Taking the operation as a template
// parameter lets the compiler inline the lambda into the loop.
template <class Op>
void Binary(benchmark::State& state, const std::vector<Decimal>& v, Op op) {
  // Walks the pairs without a division per step, which would cost more than an add.
  std::size_t i = 0;
  // j stays three places ahead of i, and both wrap separately: with ten values, index 7 is paired
  // with index 0. A list of three would pair each value with itself.
  std::size_t j = 3 % v.size();
  for (auto _ : state) {
    auto r = op(v[i], v[j]);
    // Makes the result count as used, so the compiler cannot drop the operation.
    benchmark::DoNotOptimize(r);
    if (++i == v.size()) i = 0;
    if (++j == v.size()) j = 0;
  }
}

void BM_AddSameScale(benchmark::State& state) {
  // All values have scale 2, so add goes straight to the 128-bit sum without scaling. The list is
  // built before the loop, and its parsing is not timed.
  const auto same = Operands({"1.50", "2.25", "-0.75", "100.00", "3.10", "0.01", "9.99"});
  Binary(state, same, [](const Decimal& a, const Decimal& b) { return a.add(b); });
}
// Mixed scales make add align first: 9.8 + 0.25 becomes 980 + 25 at scale 2.
void BM_Add(benchmark::State& state) {
  Binary(state, kEveryday, [](const Decimal& a, const Decimal& b) { return a.add(b); });
}
// The first pair has scales 4 and 28. Multiplying the larger mantissa by 10^24 overflows 128 bits,
// so add falls through to add_aligned.
void BM_AddWide(benchmark::State& state) {
  Binary(state, kWide, [](const Decimal& a, const Decimal& b) { return a.add(b); });
}
void BM_Mul(benchmark::State& state) {
  Binary(state, kEveryday, [](const Decimal& a, const Decimal& b) { return a.mul(b); });
}
void BM_MulWide(benchmark::State& state) {
  Binary(state, kWide, [](const Decimal& a, const Decimal& b) { return a.mul(b); });
}
// Covers two paths of div: 1000 / 0.001 has a whole mantissa quotient and returns early, while 98
// / 25 for 9.8 / 0.25 leaves a remainder and is computed at scale 29.
void BM_Div(benchmark::State& state) {
  Binary(state, kEveryday, [](const Decimal& a, const Decimal& b) { return a.div(b); });
}
void BM_DivWide(benchmark::State& state) {
  Binary(state, kWide, [](const Decimal& a, const Decimal& b) { return a.div(b); });
}
void BM_Compare(benchmark::State& state) {
  Binary(state, kEveryday, [](const Decimal& a, const Decimal& b) { return a < b; });
}

void BM_Parse(benchmark::State& state) {
  // Two texts carry exponents: 1e23 ends with a negative scale, which finish turns into a mantissa
  // multiplied by 10^23.
  const std::vector<std::string> texts = {"9.8", "1.5", "250", "0.25", "1e23", "2.5E-3", "12.75"};
  std::size_t i = 0;
  for (auto _ : state) {
    auto r = Decimal::parse(texts[i++ % texts.size()]);
    benchmark::DoNotOptimize(r);
  }
}
void BM_ParseLong(benchmark::State& state) {
  // 28 or 29 significant digits each, which parse folds into its wide integer nine at a time. The
  // second is 2^96 - 1, the largest mantissa.
  const std::vector<std::string> texts = {"0.3333333333333333333333333333",
                                          "79228162514264337593543950335",
                                          "-123456789012345678.9012345678"};
  std::size_t i = 0;
  for (auto _ : state) {
    auto r = Decimal::parse(texts[i++ % texts.size()]);
    benchmark::DoNotOptimize(r);
  }
}

template <const std::vector<Decimal>* V>
void BM_Write(benchmark::State& state) {
  char buf[Decimal::kMaxTextLength];
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize((*V)[i++ % V->size()].write(buf));
    // The returned length alone says nothing about the digits; this makes the compiler treat the
    // bytes in buf as used.
    benchmark::ClobberMemory();
  }
}
template <const std::vector<Decimal>* V>
void BM_ToString(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    auto s = (*V)[i++ % V->size()].to_string();
    benchmark::DoNotOptimize(s);
  }
}
// Everyday values need one floating-point division, as their mantissas are below 2^53 and their
// scales at most 22. The wide ones are written as text and read back.
template <const std::vector<Decimal>* V>
void BM_ToDouble(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize((*V)[i++ % V->size()].to_double());
}

// Integer powers, rounded once from the exact power: a square and a cube of
// everyday values (128 bits suffice), a ninth power and a cube of full
// mantissas (the growing integer), and a negative power (a long division).
void Power(benchmark::State& state, const std::vector<Decimal>& v, std::int64_t n) {
  std::size_t i = 0;
  for (auto _ : state) {
    auto r = v[i].pow(n);
    benchmark::DoNotOptimize(r);
    if (++i == v.size()) i = 0;
  }
}
void BM_PowSquare(benchmark::State& state) { Power(state, kEveryday, 2); }
void BM_PowCube(benchmark::State& state) { Power(state, kEveryday, 3); }
void BM_PowNinthWide(benchmark::State& state) {
  // Even the shortest base leaves 128 bits here: 76302^9 needs about 146, so pow takes the growing
  // integer for all three.
  Power(state, Operands({"896114.539279215", "1.4142135623730950488016887242", "0.76302"}), 9);
}
void BM_PowCubeWide(benchmark::State& state) { Power(state, kWide, 3); }
// For 9.8 this divides a power of ten by 98^3 = 941192.
void BM_PowNegative(benchmark::State& state) { Power(state, kEveryday, -3); }
}  // namespace

BENCHMARK(BM_AddSameScale);
BENCHMARK(BM_Add);
BENCHMARK(BM_AddWide);
BENCHMARK(BM_Mul);
BENCHMARK(BM_MulWide);
BENCHMARK(BM_Div);
BENCHMARK(BM_DivWide);
BENCHMARK(BM_Compare);
BENCHMARK(BM_Parse);
BENCHMARK(BM_ParseLong);

BENCHMARK(BM_PowSquare);
BENCHMARK(BM_PowCube);
BENCHMARK(BM_PowNinthWide);
BENCHMARK(BM_PowCubeWide);
BENCHMARK(BM_PowNegative);
// Explicit names tell the instances of one template apart in the report.
BENCHMARK(BM_Write<&kEveryday>)->Name("BM_Write");
BENCHMARK(BM_Write<&kWide>)->Name("BM_WriteWide");
BENCHMARK(BM_ToString<&kEveryday>)->Name("BM_ToString");
BENCHMARK(BM_ToDouble<&kEveryday>)->Name("BM_ToDouble");
BENCHMARK(BM_ToDouble<&kWide>)->Name("BM_ToDoubleWide");
