// Trees whose first children live in a parcel beside the root: they must read,
// compare, copy and move as the trees the plain parser builds.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "sorvek/expr/eval.hpp"
#include "sorvek/expr/lex.hpp"
#include "sorvek/expr/parse.hpp"
#include "sorvek/expr/tests/arbol.hpp"
#include "sorvek/expr/tests/lineas_azar.hpp"

namespace sorvek::expr {
namespace {

using prueba::arbol;

// A tree kept with its parcel, as the document keeps a reading.
struct Guardado {
  explicit Guardado(std::string_view texto) : r(parse::parsear_con(texto, Catalogo{}, parcela)) {}
  Parcela parcela;
  parse::ResultadoExpr r;
};

TEST(Parcela, TreesReadAsWithoutOne) {
  const char* const lineas[] = {
      "42",
      "x",
      "-x",
      "a + 1",
      "a * b + c * d - e / f",
      "-(-(-(-x)))",
      "sqrt(a + b, c)",
      "max(1, 2, x * y)",
      "(a + b) m -> km",
      "5% + 1",
      "2 ^ 3 ^ x",
      "1 + 2 + 3 + 4 + 5 + 6 + 7 + 8 + 9 + 10 + 11 + 12 + 13 + 14 + 15 + 16 + 17",
      "1 + + )",
      "a +",
  };
  for (const char* l : lineas) {
    SCOPED_TRACE(l);
    const Guardado g(l);
    const auto solo = parse::parsear(l);
    ASSERT_EQ(g.r.has_value(), solo.has_value());
    if (!solo) {
      EXPECT_EQ(g.r.error(), solo.error());
      continue;
    }
    EXPECT_EQ(*g.r, *solo);
    EXPECT_EQ(arbol(*g.r), arbol(*solo));
    EXPECT_EQ(g.r->variables_libres(), solo->variables_libres());
    EXPECT_LE(g.parcela.usados(), Parcela::kHuecos);
  }
}

TEST(Parcela, CopiesOutliveTheParcel) {
  std::optional<Expr> copia;
  {
    const Guardado g("a * b + c * d");
    ASSERT_TRUE(g.r);
    EXPECT_EQ(g.parcela.usados(), Parcela::kHuecos);
    copia.emplace(*g.r);
    Expr otra = *parse::parsear("1");
    otra = *g.r;  // assigned over a tree of its own
    EXPECT_EQ(otra, *g.r);
  }
  // The parcel is gone: the copy owns every node (ASan checks the reads).
  EXPECT_EQ(*copia, *parse::parsear("a * b + c * d"));
  EXPECT_EQ(arbol(*copia), "Suma(Mult(a, b), Mult(c, d))");
}

TEST(Parcela, MovesWhileTheParcelLives) {
  Parcela p;
  auto r = parse::parsear_con("x + 2 * y", Catalogo{}, p);
  ASSERT_TRUE(r);
  Expr movido = std::move(*r);
  EXPECT_EQ(movido, *parse::parsear("x + 2 * y"));
  Expr asignado = *parse::parsear("z");
  asignado = std::move(movido);
  EXPECT_EQ(arbol(asignado), "Suma(x, Mult(2, y))");
  // A child taken out of a tree about to be dropped, both in the parcel.
  Expr hijo = std::move(asignado).extraer(1);
  EXPECT_EQ(arbol(hijo), "Mult(2, y)");
  const auto v = eval::evaluar(hijo, Mapa{}.con("y", Valor::numero(Magnitud::entero(5))));
  ASSERT_TRUE(v);
  EXPECT_EQ(*v, Valor::numero(Magnitud::entero(10)));
}

TEST(Parcela, DeepTreesAreHeldAndDropped) {
  // Nested far past the parcel's slots: the rest of the nodes are on the heap.
  std::string l;
  for (int i = 0; i < 400; ++i) l += "-(";
  l += "x";
  for (int i = 0; i < 400; ++i) l += ")";
  l += " + 1";
  const Guardado g(l);
  ASSERT_TRUE(g.r);
  EXPECT_EQ(g.r->profundidad(), 402u);
  EXPECT_EQ(*g.r, *parse::parsear(l));
  const Expr copia = *g.r;
  EXPECT_EQ(copia, *g.r);
}

TEST(Parcela, RandomLinesMatchThePlainParser) {
  static constexpr const char* kHojas[] = {"1", "x", "y", "2.5", "3 m", "pi"};
  static constexpr const char* kOps[] = {"+", "-", "*", "/", "^", "="};
  static constexpr const char* kFunciones[] = {"sqrt", "abs", "max"};
  const prueba::Gramatica g{kHojas, kOps, kFunciones, true};
  std::mt19937 gen(34);
  for (int k = 0; k < 300; ++k) {
    const std::string l = prueba::linea_azar(g, gen);
    SCOPED_TRACE(l);
    const Guardado p(l);
    const auto solo = parse::parsear(l);
    ASSERT_EQ(p.r.has_value(), solo.has_value());
    if (solo) {
      EXPECT_EQ(*p.r, *solo);
    }
  }
}

// A growing parcel takes every node: long and short lines read, copy and
// evaluate as without one, and everything goes with the parcel (ASan checks).
TEST(Parcela, UnaQueCreceLeeComoSinElla) {
  static constexpr const char* kHojas[] = {"1", "x", "y", "2.5", "3 m", "pi"};
  static constexpr const char* kOps[] = {"+", "-", "*", "/", "^", "="};
  static constexpr const char* kFunciones[] = {"sqrt", "abs", "max"};
  const prueba::Gramatica g{kHojas, kOps, kFunciones, true};
  std::mt19937 gen(35);
  std::vector<std::string> lineas{"1", "x + 1", "-(-(x))", "(a + b) m -> km"};
  std::string larga = "1";
  for (int i = 0; i < 5000; ++i) larga += i % 3 == 0 ? " * x" : " + " + std::to_string(i % 7);
  lineas.push_back(larga);
  for (int k = 0; k < 200; ++k) lineas.push_back(prueba::linea_azar(g, gen));
  const Mapa xy = Mapa()
                      .con("x", Valor::numero(Magnitud::entero(2)))
                      .con("y", Valor::numero(Magnitud::entero(3)));
  for (const std::string& l : lineas) {
    SCOPED_TRACE(l.substr(0, 40));
    std::optional<Expr> copia;
    {
      Parcela p(Parcela::Creciente{});
      const auto r = parse::parsear_con(l, Catalogo{}, p);
      const auto solo = parse::parsear(l);
      ASSERT_EQ(r.has_value(), solo.has_value());
      if (!solo) {
        EXPECT_EQ(r.error(), solo.error());
        continue;
      }
      EXPECT_EQ(*r, *solo);
      EXPECT_EQ(eval::evaluar(*r, xy).has_value(), eval::evaluar(*solo, xy).has_value());
      copia.emplace(*r);
    }
    EXPECT_EQ(*copia, *parse::parsear(l));
  }
}

TEST(Lex, LongLinesLexAsShortOnes) {
  // More tokens than the parser keeps in place: the same tree either way.
  std::string l = "x";
  for (int i = 0; i < 40; ++i) l += " + " + std::to_string(i) + " m";
  const auto tokens = lex::lexear(l);
  ASSERT_TRUE(tokens);
  EXPECT_EQ(tokens->size(), 1u + 40u * 3u);
  const auto r = parse::parsear(l);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->tamano(), 81u);
  EXPECT_EQ(r->variables_libres(), std::vector<std::string>{"x"});
}

}  // namespace
}  // namespace sorvek::expr
