// Seeded random round trips: simplifying a tree, or its derivative, keeps the
// value and dimension of whatever evaluates, with plain and with dimensioned
// variables.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "sorvek/expr/derivar.hpp"
#include "sorvek/expr/eval.hpp"
#include "sorvek/expr/parse.hpp"
#include "sorvek/expr/render.hpp"
#include "sorvek/expr/simplificar.hpp"
#include "sorvek/expr/tests/lineas_azar.hpp"

namespace sorvek::expr {
namespace {

constexpr const char* kHojas[] = {
    "x",    "y", "2",  "0", "1",   "3.5",   "pi",     "0.1",    "2 m",     "3 km",   "5 s",
    "x kg", "7", "00", "g", "VES", "2 VES", "1/2mmm", "55 USD", "tau USD", "1 d^13", "min"};
constexpr const char* kOperadores[] = {" + ", " - ", " * ", " / ",  "^",
                                       " % ", " < ", " = ", " de ", "*"};
constexpr const char* kFunciones[] = {"sin", "ln", "max", "abs", "sqrt", "exp", "piso"};

std::string linea(std::mt19937& gen) {
  return prueba::linea_azar({kHojas, kOperadores, kFunciones, false}, gen);
}

// Same quantity: same dimension, magnitudes equal, or within binary64
// rounding when either is binary64 (printing writes the shortest digits).
bool mismo_valor(const Valor& a, const Valor& b) {
  if (!(a.dimension == b.dimension)) return false;
  if (a.magnitud.es_exacto() && b.magnitud.es_exacto())
    return a.magnitud.comparar(b.magnitud) == std::weak_ordering::equivalent;
  const double x = a.magnitud.a_f64(), y = b.magnitud.a_f64();
  return x == y || std::fabs(x - y) <= 1e-9 * std::max(std::fabs(x), std::fabs(y));
}

bool finito(const Valor& v) { return std::isfinite(v.magnitud.a_f64()); }

TEST(IdaYVuelta, SimplifyingKeepsValueAndDimension) {
  std::mt19937 gen(35);
  const Mapa dim = Mapa()
                       .con("x", *Valor::con_unidad(Magnitud::entero(3), *unidad::parsear("m")))
                       .con("y", *Valor::con_unidad(Magnitud::entero(2), *unidad::parsear("m")))
                       .con("g", Valor::numero(Magnitud::entero(4)));
  const Mapa plano = Mapa()
                         .con("x", Valor::numero(Magnitud::entero(3)))
                         .con("y", Valor::numero(Magnitud::entero(2)))
                         .con("g", Valor::numero(Magnitud::entero(4)));
  int leidas = 0, evaluadas = 0;
  for (int i = 0; i < 3000; ++i) {
    std::string t = linea(gen);
    if (i % 10 == 0) t += " -> m";
    auto e = parse::parsear(t);
    if (!e) continue;
    ++leidas;
    const Expr d = derivar::derivar(*e, "x");
    const Expr arboles[] = {*e, simplificar::simplificar(*e), d, simplificar::simplificar(d)};
    // The original and its derivative against their simplified forms.
    for (const Mapa* m : {&dim, &plano}) {
      for (int k = 0; k < 2; ++k) {
        auto v = eval::evaluar(arboles[2 * k], *m);
        if (!v || !finito(*v)) continue;
        ++evaluadas;
        auto s = eval::evaluar(arboles[2 * k + 1], *m);
        ASSERT_TRUE(s) << t << (k ? "'" : "") << " simplified "
                       << render::render(arboles[2 * k + 1]) << ": " << s.error().texto();
        EXPECT_TRUE(mismo_valor(*v, *s))
            << t << (k ? "'" : "") << ": " << a_texto(*v) << " became " << a_texto(*s);
      }
    }
  }
  EXPECT_GT(leidas, 1500);
  EXPECT_GT(evaluadas, 1000);
}

// Same tree, literals compared as quantities: a binary64 literal reads back
// exact, and one in base units reads back with a unit to show it in.
bool mismo_arbol(const Expr& a, const Expr& b) {
  if (const auto* x = a.como<Expr::Literal>()) {
    // The parser has no negative numbers: a negative literal reads back as
    // the negation of its size.
    const auto* n = b.como<Expr::Unaria>();
    if (n && n->op == OpUn::Neg && std::signbit(x->valor.magnitud.a_f64())) {
      const auto* y = n->hijo->como<Expr::Literal>();
      Valor positivo = x->valor;
      positivo.magnitud = positivo.magnitud.negada();
      return y && mismo_valor(positivo, y->valor);
    }
    const auto* y = b.como<Expr::Literal>();
    return y && mismo_valor(x->valor, y->valor);
  }
  if (const auto* x = a.como<Expr::Variable>()) {
    const auto* y = b.como<Expr::Variable>();
    return y && x->nombre == y->nombre;
  }
  if (const auto* x = a.como<Expr::Unaria>()) {
    const auto* y = b.como<Expr::Unaria>();
    return y && x->op == y->op && mismo_arbol(*x->hijo, *y->hijo);
  }
  if (const auto* x = a.como<Expr::Binaria>()) {
    const auto* y = b.como<Expr::Binaria>();
    return y && x->op == y->op && mismo_arbol(*x->izq, *y->izq) && mismo_arbol(*x->der, *y->der);
  }
  if (const auto* x = a.como<Expr::Llamada>()) {
    const auto* y = b.como<Expr::Llamada>();
    if (!y || x->funcion != y->funcion || x->args.size() != y->args.size()) return false;
    for (std::size_t i = 0; i < x->args.size(); ++i)
      if (!mismo_arbol(*x->args[i], *y->args[i])) return false;
    return true;
  }
  const auto* x = a.como<Expr::En>();
  const auto* y = b.como<Expr::En>();
  return x && y && x->unidad->texto == y->unidad->texto && mismo_arbol(*x->interior, *y->interior);
}

// A simplified tree evaluates to the very value of what it was simplified
// from, exactness and display unit included: what folds prints as a literal
// that reads back the same, and what would not stays as written.
TEST(IdaYVuelta, FoldedLiteralsReadBackAsTheSameValue) {
  for (const char* t :
       {"pi h", "1/3", "10 km/h * 2 h", "1h/18", "2 ^ 0.5", "(1 h / 18) * 18", "3 * (1/3)",
        "-(1/3)", "(1/3)%", "(1 h / 18) -> min", "2 km + 300 m", "1 km/h * 3", "2 °F",
        "-40 °F -> °C", "(2+3) °C", "100 °C - 18 °C", "5 * 2 km/h", "exp(1) m"}) {
    auto e = parse::parsear(t);
    ASSERT_TRUE(e) << t;
    auto v = eval::evaluar(*e, SinVariables{});
    ASSERT_TRUE(v) << t;
    const Expr s = simplificar::simplificar(*e);
    const std::string escrito = render::render(s);
    auto w = eval::calcular(escrito, SinVariables{});
    ASSERT_TRUE(w) << t << " printed " << escrito;
    EXPECT_EQ(w->rotulo(), v->rotulo()) << t << " printed " << escrito;
    EXPECT_EQ(w->magnitud, v->magnitud) << t << " printed " << escrito;
    EXPECT_EQ(w->se_muestra_exacto(), v->se_muestra_exacto()) << t << " printed " << escrito;
  }
}

// Printing any tree the parser, the simplifier or the derivative makes gives
// text that parses back to the same tree.
TEST(IdaYVuelta, PrintingReadsBack) {
  std::mt19937 gen(3535);
  int comparados = 0, largos = 0;
  for (int i = 0; i < 300; ++i) {
    std::string t = linea(gen);
    if (i % 10 == 0) t += " -> m";
    auto e = parse::parsear(t);
    if (!e) continue;
    const Expr d = derivar::derivar(*e, "x");
    for (const Expr& a : {*e, simplificar::simplificar(*e), d, simplificar::simplificar(d)}) {
      const std::string escrito = render::render(a);
      // The parser refuses lines past its limit on purpose; printing spaces
      // out operators, so a tree near the limit may print past it.
      if (escrito.size() > parse::kLongitudMaxima) {
        ++largos;
        continue;
      }
      auto b = parse::parsear(escrito);
      EXPECT_TRUE(b) << t << " printed " << escrito << ": " << b.error().texto();
      if (!b) continue;
      ++comparados;
      EXPECT_TRUE(mismo_arbol(a, *b))
          << t << " printed " << escrito << " read back as " << render::render(*b);
    }
  }
  EXPECT_GT(comparados, 600);
  EXPECT_LT(largos, 10);
}

// The trees found printing to text that reads back as another tree: a
// constant written in digits, a folded negative number, a folded quantity in
// base symbols. Compared node for node, literals field by field. (A folded
// binary64 other than a named constant still prints digits that read back
// exact, as `mismo_arbol` allows.)
TEST(IdaYVuelta, PrintedTreesReadBackExactly) {
  for (const char* t : {"pi",
                        "-9",
                        "1/2mmm",
                        "2 * -9",
                        "-pi",
                        "x - 3 * 4",
                        "-(2 m)",
                        "phi",
                        "1/2mmm * x",
                        "-(1/2mmm)",
                        "tau",
                        "pi h",
                        "1/3",
                        "10 km/h * 2 h",
                        "1h/18",
                        "2 ^ 0.5",
                        "2 °F",
                        "10 kd/h*h",
                        "-10 °C",
                        "(-10) °C",
                        "-600 °C",
                        "100 °C - 18 °C",
                        "3 * (1/3)",
                        "(1 h / 18) * 18",
                        "-(1/3)",
                        "(1/3)%",
                        "(1 h / 18) -> min",
                        "2 km + 300 m"}) {
    auto e = parse::parsear(t);
    ASSERT_TRUE(e) << t;
    for (const Expr& a : {*e, simplificar::simplificar(*e)}) {
      const std::string escrito = render::render(a);
      auto b = parse::parsear(escrito);
      ASSERT_TRUE(b) << t << " printed " << escrito;
      EXPECT_EQ(*b, a) << t << " printed " << escrito << " read back as " << render::render(*b);
    }
  }
}

// Leaves with what printing once got wrong: binary64 quotients (1/3), named
// constants before a unit in which they have no display unit (phi s, pi kg),
// readings and their degrees, negative numbers, cube roots and the inverse
// cosine.
constexpr const char* kHojasEstrictas[] = {
    "x",     "y",     "2",     "0",      "1",    "3.5",    "1/3",    "pi",  "phi s",   "pi h",
    "pi kg", "tau m", "0.1",   "2 m",    "3 km", "5 s",    "x kg",   "-3",  "1.50",    "2 °C",
    "x °F",  "1e30",  "1e-40", "55 USD", "g",    "2 km/h", "1/2mmm", "min", "(2+3) °C"};
constexpr const char* kOperadoresEstrictos[] = {" + ", " - ", " * ", " / ",  "^",
                                                " % ", " < ", " = ", " de ", "*"};
constexpr const char* kFuncionesEstrictas[] = {"sin", "cos", "acos", "asin", "cbrt", "ln",
                                               "max", "abs", "sqrt", "exp",  "tan",  "piso"};

// Same value, or the same failure: magnitude field by field (a binary64
// stays binary64), dimension, display text and exactness.
bool mismo_resultado(const ResultadoValor& a, const ResultadoValor& b) {
  if (!a || !b) return !a && !b && a.error().texto() == b.error().texto();
  return a->magnitud == b->magnitud && a->dimension == b->dimension && a->rotulo() == b->rotulo() &&
         a->se_muestra_exacto() == b->se_muestra_exacto();
}

// Whatever the parser, the simplifier or the derivative makes prints as text
// that reads back as the very same tree, literals field by field, and so
// evaluates to the very same value.
TEST(IdaYVuelta, PrintingReadsBackTheSameTreeAndValue) {
  std::mt19937 gen(67);
  const Mapa m = Mapa()
                     .con("x", Valor::numero(Magnitud::flotante(0.3)))
                     .con("y", *Valor::con_unidad(Magnitud::entero(2), *unidad::parsear("m")));
  int comparados = 0, evaluados = 0;
  for (int i = 0; i < 800; ++i) {
    const std::string t =
        prueba::linea_azar({kHojasEstrictas, kOperadoresEstrictos, kFuncionesEstrictas, true}, gen);
    auto e = parse::parsear(t);
    if (!e) continue;
    const Expr d = derivar::derivar(*e, "x");
    for (const Expr& a : {*e, simplificar::simplificar(*e), d, simplificar::simplificar(d)}) {
      const std::string escrito = render::render(a);
      if (escrito.size() > parse::kLongitudMaxima) continue;
      auto b = parse::parsear(escrito);
      ASSERT_TRUE(b) << t << " printed " << escrito << ": " << b.error().texto();
      ++comparados;
      EXPECT_EQ(*b, a) << t << " printed " << escrito << " read back as " << render::render(*b);
      const auto va = eval::evaluar(a, m);
      evaluados += va ? 1 : 0;
      EXPECT_TRUE(mismo_resultado(va, eval::evaluar(*b, m))) << t << " printed " << escrito;
    }
  }
  EXPECT_GT(comparados, 2500);
  EXPECT_GT(evaluados, 1000);
}

}  // namespace
}  // namespace sorvek::expr
