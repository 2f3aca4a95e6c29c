// No value is an infinity or a NaN: a binary64 result that is not finite is
// the overflow error, or the domain error of the function that made it.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "sorvek/expr/eval.hpp"
#include "sorvek/expr/parse.hpp"
#include "sorvek/expr/simplificar.hpp"

namespace sorvek::expr {
namespace {
// Its own names: compiled beside other test files, whose helpers share
// names with these.
namespace casos_desborde {

std::string calc(std::string_view texto, const Resolvedor& r = SinVariables{}) {
  auto v = eval::calcular(texto, r);
  return v ? v->rotulo() : "error: " + v.error().texto();
}

constexpr const char* kNoCabe = "error: el resultado no cabe en la representación";

TEST(Desborde, NonFiniteResultsAreErrors) {
  struct Caso {
    const char* texto;
    const char* esperado;
  };
  const Caso casos[] = {
      {"10^10^10", kNoCabe},
      {"10^400", kNoCabe},
      {"2^(10^6)", kNoCabe},
      {"2 ^ 1e10", kNoCabe},
      {"0.5 ^ -1e10", kNoCabe},
      {"1.5 ^ 2000.5", kNoCabe},
      {"exp(1000)", kNoCabe},
      {"exp(exp(10))", kNoCabe},
      {"sinh(1000)", kNoCabe},
      {"cosh(-1000)", kNoCabe},
      {"1e300 * 1e300", kNoCabe},
      {"1e308 + 1e308", kNoCabe},
      {"-1e308 - 1e308", kNoCabe},
      {"1e308 * 10 km", kNoCabe},
      {"(1e200 m)^2", kNoCabe},
      {"1e300 m / 1e-300 s", kNoCabe},
      {"1 / 1e-320", kNoCabe},
      {"1e308 * 2 °F", kNoCabe},
      {"1e308 °F", kNoCabe},
      {"1e308 km", kNoCabe},
      {"(1e300 ^ 2) - (1e300 ^ 2)", kNoCabe},
      {"max(1e308 * 10, 1)", kNoCabe},
      {"abs(-1e308 * 10)", kNoCabe},
      {"(-8) ^ 0.5", "error: argumento fuera del dominio de ^()"},
      {"sqrt(-1)", "error: argumento fuera del dominio de sqrt()"},
      // Large but finite values are values.
      {"1e308", nullptr},
      {"1e300 * 1e7", nullptr},
      {"exp(700)", nullptr},
  };
  for (const auto& c : casos) {
    const std::string r = calc(c.texto);
    if (c.esperado != nullptr && std::string_view(c.esperado).starts_with("error")) {
      EXPECT_EQ(r, c.esperado) << c.texto;
    } else {
      EXPECT_FALSE(r.starts_with("error")) << c.texto << ": " << r;
    }
    EXPECT_EQ(r.find("inf"), std::string::npos) << c.texto << ": " << r;
    EXPECT_EQ(r.find("NaN"), std::string::npos) << c.texto << ": " << r;
  }
}

// A result or a literal past the decimal's range, on either side, is the
// binary64 near it, shown with "≈"; qalc 4.5.1's values (20 digits) kept
// here. A power is the binary64 nearest the true power; a sum, product or
// quotient the binary64 operation on the nearest binary64 operands, off by
// a unit in the last place at most.
TEST(Desborde, PastTheDecimalRangeIsBinary64) {
  struct Caso {
    const char* texto;
    double qalc;
  };
  const Caso casos[] = {
      {"2^100", 1.2676506002282294015E30},
      {"10^29", 1E29},
      {"1e20*1e20", 1E40},
      {"44883424183160.59586952609 / 0.00000000000000000021", 2.1373059134838378985E32},
      {"2^(-100)", 7.8886090522101180541E-31},
      {"10^(-29)", 1E-29},
      {"123456789012345678901234567890", 1.2345678901234567890E29},
      {"79228162514264337593543950335 + 1", 7.9228162514264337594E28},
      {"3^70", 2.5031555049932416013E33},
      {"1.5^200", 1.6529199107882080302E35},
      {"7.9e28 * 7.9e28", 6.241E57},
      {"0.2^(-60)", 8.6736173798840354721E41},
      {"(7e28 km) / 1 m", 7E31},
      {"999999999999999999999999999999 / 7", 1.4285714285714285714E29},
  };
  for (const auto& c : casos) {
    auto v = eval::calcular(c.texto, SinVariables{});
    ASSERT_TRUE(v) << c.texto << ": " << v.error().texto();
    EXPECT_FALSE(v->se_muestra_exacto()) << c.texto;
    EXPECT_TRUE(v->rotulo().starts_with("\u2248")) << c.texto << " = " << v->rotulo();
    const bool potencia = std::string_view(c.texto).find('^') != std::string_view::npos;
    if (potencia) {
      EXPECT_EQ(v->magnitud.a_f64(), c.qalc) << c.texto << " = " << v->rotulo();
    } else {
      EXPECT_NEAR(v->magnitud.a_f64(), c.qalc, std::fabs(c.qalc) * 2.3e-16)
          << c.texto << " = " << v->rotulo();
    }
  }
  // Only a binary64 overflow is the overflow error.
  EXPECT_EQ(calc("10^10^10"), kNoCabe);
  EXPECT_EQ(calc("1e300 * 123456789012345678901234567890"), kNoCabe);
}

// Seeded random expressions over extreme values: powers, exp, products and
// sums. Whatever evaluates is finite, and so is what the simplifier folds.
TEST(Desborde, RandomExtremesNeverGiveInfinityOrNaN) {
  constexpr const char* kHojas[] = {
      "1e308",    "-1e308",  "1e300", "1e-300", "2^1023",
      "exp(700)", "1e200 m", "x",     "7.9e28", "79228162514264337593543950335",
      "1e-320",   "10^400",  "1.5",   "-2",     "0",
      "3 km/h",   "20 °C",   "y",     "1e154 s"};
  constexpr const char* kOps[] = {" + ", " - ", " * ", " / ", "^", " % "};
  constexpr const char* kFunciones[] = {"exp", "sinh", "cosh", "sqrt", "ln", "max", "abs", "tan"};
  const Mapa nombres = Mapa()
                           .con("x", Valor::numero(Magnitud::flotante(1.7e308)))
                           .con("y", Valor::numero(Magnitud::flotante(-4.9e-324)));
  std::mt19937 azar(5656);
  const auto una = [&](const auto& v) { return v[azar() % std::size(v)]; };
  int valores = 0, errores = 0;
  for (int i = 0; i < 4000; ++i) {
    std::string t = una(kHojas);
    const int n = 1 + static_cast<int>(azar() % 4);
    for (int k = 0; k < n; ++k) {
      switch (azar() % 3) {
        case 0:
          t = std::string(una(kFunciones)) + "(" + t + (azar() % 2 ? ", 1)" : ")");
          break;
        default:
          t = "(" + t + ")" + una(kOps) + "(" + una(kHojas) + ")";
          break;
      }
    }
    auto e = parse::parsear(t);
    if (!e) continue;
    for (const Expr& a : {*e, simplificar::simplificar(*e)}) {
      auto v = eval::evaluar(a, nombres);
      if (!v) {
        ++errores;
        continue;
      }
      ++valores;
      EXPECT_TRUE(std::isfinite(v->magnitud.a_f64())) << t << " = " << v->rotulo();
      const std::string r = v->rotulo();
      EXPECT_EQ(r.find("inf"), std::string::npos) << t << " = " << r;
      EXPECT_EQ(r.find("NaN"), std::string::npos) << t << " = " << r;
    }
  }
  EXPECT_GT(valores, 1000);
  EXPECT_GT(errores, 1000);
}

}  // namespace casos_desborde
}  // namespace
}  // namespace sorvek::expr
