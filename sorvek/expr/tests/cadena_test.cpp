// A chain kept apart from its tree evaluates as the tree does: the same
// value, shown the same, or the same error, on a table of texts and on
// random chains.
#include "sorvek/expr/cadena.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "sorvek/expr/eval.hpp"
#include "sorvek/expr/parse.hpp"

namespace sorvek::expr {
namespace {

const Mapa& ligadas() {
  static const Mapa m = Mapa()
                            .con("x", Valor::numero(Magnitud::entero(3)))
                            .con("y", Valor::numero(Magnitud::flotante(0.5)))
                            .con("m2", *Valor::con_unidad(Magnitud::entero(2),
                                                          *unidad::parsear_con("m", Catalogo{})));
  return m;
}

// Evaluating the chain of `texto` gives what evaluating its tree gives.
void igual_que_el_arbol(const std::string& texto) {
  SCOPED_TRACE(texto.substr(0, 60));
  auto e = parse::parsear(texto);
  ASSERT_TRUE(e) << e.error().texto();
  const std::optional<Cadena> c = Cadena::de(*e);
  ASSERT_TRUE(c.has_value());
  const ResultadoValor a = eval::evaluar(*e, ligadas());
  const ResultadoValor b = eval::evaluar(*c, ligadas());
  ASSERT_EQ(a.has_value(), b.has_value());
  if (a) {
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(a_texto(*a), a_texto(*b));
    EXPECT_EQ(a->rotulo(), b->rotulo());
  } else {
    EXPECT_EQ(a.error(), b.error());
  }
}

TEST(Cadena, EvaluaComoElArbol) {
  for (const std::string t : {
           "1+1",
           "1+1+1+1+1",
           "x + y - 2 - x",
           "1 m + 2 m + 30 cm",
           "1 m + 2 s + 3",
           "x - y - 1.25 - 1e-40",
           "2 * 3 * 4 / 0 + 1",
           "1/3/3*3/7",
           "x < 4 = 1",
           "m2 * m2 * 3",
           "a + 1 + 2",
           "1 + a",
           "20 °C + 5 K + 1 K",
           "x * 2 °C",
           "3e300 * 1e300 * 1e300",
           "10 % 3 + 1",
           "1 - 2 - 3 - 4 + 2",
       })
    igual_que_el_arbol(t);
}

TEST(Cadena, SoloCadenasDeHojas) {
  for (const char* t :
       {"1", "x", "-x + 1", "1 + (2 + 3)", "sin(1) + 2", "2 ^ 3 ^ 4", "1 + 2 -> m"}) {
    SCOPED_TRACE(t);
    auto e = parse::parsear(t);
    ASSERT_TRUE(e) << e.error().texto();
    EXPECT_FALSE(Cadena::de(*e).has_value());
  }
  // More distinct numbers than a chain keeps.
  std::string t = "0";
  for (std::size_t i = 1; i <= Cadena::kLiterales; ++i) t += " + " + std::to_string(i);
  EXPECT_FALSE(Cadena::de(*parse::parsear(t)).has_value());
  EXPECT_TRUE(Cadena::de(*parse::parsear(t.substr(0, t.rfind('+') - 1))).has_value());
}

TEST(Cadena, CadenasAlAzar) {
  const std::vector<std::string> hojas{"1", "2", "0", "x", "y", "0.1", "m2", "3 m", "1e-40", "z"};
  // One level of operators a chain: a product after a sum would nest.
  const std::vector<std::vector<std::string>> niveles{
      {" + ", " - "}, {" * ", " / ", " % "}, {" < ", " = ", " >= ", " != "}};
  std::mt19937 rng(11);
  int cadenas = 0;
  for (int caso = 0; caso < 400; ++caso) {
    const auto& ops = niveles[rng() % niveles.size()];
    std::string t = hojas[rng() % hojas.size()];
    const std::size_t n = 1 + rng() % (caso < 300 ? 6 : 1000);
    for (std::size_t i = 0; i < n; ++i) t += ops[rng() % ops.size()] + hojas[rng() % hojas.size()];
    auto e = parse::parsear(t);
    if (!e || !Cadena::de(*e)) continue;  // a unit run may make a leaf a product
    igual_que_el_arbol(t);
    ++cadenas;
  }
  EXPECT_GT(cadenas, 200);
}

// A text read straight into its chain gives the chain of its tree: the same
// leaves, links and free names, and so the same evaluation.
void igual_que_la_del_arbol(const std::string& texto) {
  SCOPED_TRACE(texto.substr(0, 60));
  const std::optional<Cadena> directa = parse::cadena_de_texto(texto);
  ASSERT_TRUE(directa.has_value());
  auto e = parse::parsear(texto);
  ASSERT_TRUE(e) << e.error().texto();
  const std::optional<Cadena> c = Cadena::de(*e);
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(directa->primera(), c->primera());
  ASSERT_EQ(directa->eslabones(), c->eslabones());
  for (std::size_t i = 0; i < c->eslabones(); ++i) {
    EXPECT_EQ(directa->op(i), c->op(i));
    EXPECT_EQ(directa->derecha(i), c->derecha(i));
  }
  EXPECT_EQ(directa->variables_libres(), e->variables_libres());
  EXPECT_EQ(directa->nodos(), e->tamano());
  const ResultadoValor a = eval::evaluar(*e, ligadas());
  const ResultadoValor b = eval::evaluar(*directa, ligadas());
  ASSERT_EQ(a.has_value(), b.has_value());
  if (a) {
    EXPECT_EQ(a_texto(*a), a_texto(*b));
  } else {
    EXPECT_EQ(a.error(), b.error());
  }
}

TEST(Cadena, ElTextoDirectoComoElArbol) {
  for (const std::string t :
       {"1+1", "1 + 1 + 1 + 1", "x + y - 2 - x", "a * b / c * 2 / 0", "x < 4 = 1 != 0 >= y",
        "pi + x + e", "de + x + of", "m + s + kg", "1e-40 + 3e64 + 0.1", "x - y - a - b + 1"})
    igual_que_la_del_arbol(t);
  const std::vector<std::string> hojas{"1", "2", "x", "y", "a_1", "pi", "0.5", "m", "z9"};
  const std::vector<std::vector<std::string>> niveles{
      {"+", " - "}, {" * ", "/"}, {" < ", " = ", "<=", " != "}};
  std::mt19937 rng(13);
  for (int caso = 0; caso < 60; ++caso) {
    const auto& ops = niveles[rng() % niveles.size()];
    std::string t = hojas[rng() % hojas.size()];
    for (std::size_t i = 0, n = 1 + rng() % 400; i < n; ++i)
      t += ops[rng() % ops.size()] + hojas[rng() % hojas.size()];
    igual_que_la_del_arbol(t);
  }
}

// Whatever could make a text read as anything but a plain chain is left to
// the parser, even when its tree is a chain after all.
TEST(Cadena, ElTextoDirectoSoloSiEsLlano) {
  for (const char* t :
       {"1",         "x",          "",           "1 +",        "+ 1",        "1 + -2",
        "-1 + 2",    "3 m + 1",    "1 + 3 m",    "2 ^ 3 + 1",  "5% + 1",     "1 + 2 %",
        "1 de 2",    "1 + 2 -> m", "x + y to m", "sin(1) + 2", "1 + sin(1)", "(1 + 2) + 3",
        "1 + 2 * 3", "1 * 2 + 3",  "1 + 2 < 3",  "x y + 1",    "1 + 2 3",    "1 + ( 2",
        "1 , 2",     "1 $ 2"})
    EXPECT_FALSE(parse::cadena_de_texto(t).has_value()) << t;
  std::string t = "0";
  for (std::size_t i = 1; i <= Cadena::kLiterales; ++i) t += " + " + std::to_string(i);
  EXPECT_FALSE(parse::cadena_de_texto(t).has_value());
  EXPECT_FALSE(parse::cadena_de_texto("1" + std::string(parse::kLongitudMaxima, '+')).has_value());
}

}  // namespace
}  // namespace sorvek::expr
