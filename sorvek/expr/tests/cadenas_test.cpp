// Long left-leaning chains of binary operators are flat, not nested: they
// parse at any length, and every walk over them (evaluation, printing,
// simplification, derivative, copy, destruction) takes them with a loop.
#include <gtest/gtest.h>

#include <string>

#include "sorvek/expr/derivar.hpp"
#include "sorvek/expr/eval.hpp"
#include "sorvek/expr/parse.hpp"
#include "sorvek/expr/render.hpp"
#include "sorvek/expr/simplificar.hpp"

namespace sorvek::expr {
namespace {

std::string cadena(std::string_view primero, std::string_view eslabon, int n) {
  std::string t(primero);
  for (int i = 1; i < n; ++i) t += eslabon;
  return t;
}

TEST(Cadenas, ChainsJustOverTheNestingLimitParseAndEvaluate) {
  const int n = static_cast<int>(kProfundidadMaxima) + 1;
  struct Caso {
    std::string texto;
    const char* valor;
  };
  const Caso casos[] = {
      {cadena("1", "+1", n), "1001"},
      {cadena("2", "*2", 10) + cadena("", "*1", n), "1024"},
      {cadena("x", " - 1", n), "-997"},
      {cadena("1 m", " + 1 m", n), "1001 m"},
  };
  const Mapa x = Mapa().con("x", Valor::numero(Magnitud::entero(3)));
  for (const auto& c : casos) {
    auto e = parse::parsear(c.texto);
    ASSERT_TRUE(e) << c.texto.substr(0, 20) << ": " << e.error().texto();
    auto v = eval::evaluar(*e, x);
    ASSERT_TRUE(v) << v.error().texto();
    EXPECT_EQ(a_texto(*v), c.valor);
  }
}

// Sized so that the printed text stays within the parser's length limit.
// Trees of 100000 links (built past that limit) take about 15 s through these
// walks in the sanitizer build and under a second in a release build.
TEST(Cadenas, LongChainsEverywhere) {
  constexpr int n = 15000;
  const Mapa x = Mapa().con("x", Valor::numero(Magnitud::entero(2)));
  struct Caso {
    std::string texto;
    const char* valor;
    const char* simplificado;  // evaluated
    // The product rule copies the left operand at every link, so the
    // derivative of a long product chain grows with the square of its length.
    bool derivar;
  };
  const Caso casos[] = {
      {cadena("1", "+1", n), "15000", "15000", true},
      {cadena("x", "*1", n), "2", "2", false},
      // Shorter, to keep the sanitizer build quick.
      {cadena("x", "+x", n / 10), "3000", "3000", true},
      {cadena("2 m", " / x * 2", n / 10), "2 m", "2 m", false},
      {cadena("x", " - 1 + y*x", n / 20), "", "", true},  // y unbound: fails, still walks
  };
  for (const auto& c : casos) {
    auto e = parse::parsear(c.texto);
    ASSERT_TRUE(e) << e.error().texto();
    auto v = eval::evaluar(*e, x);
    if (*c.valor != '\0') {
      ASSERT_TRUE(v) << v.error().texto();
      EXPECT_EQ(a_texto(*v), c.valor);
    }
    const std::string impreso = render::render(*e);
    auto otra = parse::parsear(impreso);
    ASSERT_TRUE(otra) << otra.error().texto();
    EXPECT_EQ(*otra, *e);
    const Expr s = simplificar::simplificar(*e);
    if (*c.simplificado != '\0') {
      auto vs = eval::evaluar(s, x);
      ASSERT_TRUE(vs) << vs.error().texto();
      EXPECT_EQ(a_texto(*vs), c.simplificado);
    }
    if (!c.derivar) continue;
    const Expr d = derivar::derivar(*e, "x");
    const Expr ds = simplificar::simplificar(d);
    EXPECT_FALSE(render::render(ds).empty());
    Expr copia = d;
    EXPECT_EQ(copia, d);
  }
}

}  // namespace
}  // namespace sorvek::expr
