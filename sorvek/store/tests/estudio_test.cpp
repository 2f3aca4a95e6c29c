#include "sorvek/store/estudio.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "sorvek/store/guion.hpp"

namespace sorvek::store::estudio {
namespace {

using core::doc::DocSorvek;

DocSorvek doc(const char* texto) {
  auto r = guion::parsear(texto);
  EXPECT_TRUE(r) << texto << (r ? "" : r.error().texto());
  return r ? *r : DocSorvek{};
}

TEST(Estudio, Range) {
  const DocSorvek d =
      doc("a = deslizador 0..10 paso 2\nb = deslizador 0 m..2 km paso 0\nc = deslizador 5..5\n"
          "e = 1\n");
  EXPECT_EQ(rango(d.nodos, 0), std::tuple(0.0, 10.0, 2.0));
  // All three in min's unit: 0 m .. 2000 m, a zero step becomes a millionth.
  EXPECT_EQ(rango(d.nodos, 1), std::tuple(0.0, 2000.0, 0.002));
  EXPECT_EQ(rango(d.nodos, 2), std::nullopt);
  EXPECT_EQ(rango(d.nodos, 3), std::nullopt);
  EXPECT_EQ(rango(d.nodos, 99), std::nullopt);
}

TEST(Estudio, Sweep) {
  const DocSorvek d = doc("x = deslizador 0..4\ny = x * x\nz = 1 / x\nw = 7\n");
  auto s = barrido(d, 0, 1, 5);
  ASSERT_TRUE(s);
  EXPECT_EQ(*s, (std::vector<std::pair<double, double>>{{0, 0}, {1, 1}, {2, 4}, {3, 9}, {4, 16}}));
  auto z = barrido(d, 0, 2, 5);  // 1/0 is skipped
  ASSERT_TRUE(z);
  EXPECT_EQ(z->size(), 4u);
  EXPECT_EQ(z->front().first, 1);
  EXPECT_FALSE(barrido(d, 0, 1, 1));
  EXPECT_FALSE(barrido(d, 0, 0, 5));
  EXPECT_FALSE(barrido(d, 0, 3, 5));  // does not depend on x
  EXPECT_FALSE(barrido(doc("x = deslizador 0..0.1\ny = 1 / (x - x)\n"), 0, 1, 5));
}

// A sweep evaluates only what the target reads; every sample must equal the
// whole document's evaluation at that knob position.
TEST(Estudio, SweepEqualsTheWholeEvaluation) {
  struct Caso {
    const char* guion;
    std::uint64_t perilla, objetivo;
  };
  const Caso casos[] = {
      // A chain with a side branch and unrelated nodes.
      {"k = deslizador 0..10 paso 0.1 = 5\na = k * 2\nb = a + k\nc = b * b - a\nd = k + 100\n"
       "e = 3\n",
       0, 3},
      // Units: a user unit and a knob in km.
      {"unidad legua = 5 km\nk = deslizador 0 km..10 km\nm = k + 1 legua\nn = m * 2\n", 0, 2},
      // Failing samples are skipped alike.
      {"k = deslizador -2..2\nr = 1 / k\ns = r + k\n", 0, 2},
      // A delay and a counter beside the target.
      {"contador = retardo(0) <- siguiente\nsiguiente = contador + 1\nk = deslizador 0..1\n"
       "t = k * 3 + siguiente\n",
       2, 3},
  };
  for (const Caso& c : casos) {
    DocSorvek d = doc(c.guion);
    d.cablear_por_nombre();
    const auto s = barrido(d, c.perilla, c.objetivo, 64);
    ASSERT_TRUE(s) << c.guion;
    const auto [a, b, h] = *rango(d.nodos, c.perilla);
    std::vector<std::pair<double, double>> todo;
    DocSorvek copia = d;
    for (std::size_t i = 0; i < 64; ++i) {
      const double x = ((b - a) / 63.0) * static_cast<double>(i) + a;
      if (auto y = evaluar_con(copia, c.perilla, x, c.objetivo)) todo.emplace_back(x, *y);
    }
    EXPECT_EQ(*s, todo) << c.guion;
  }
}

TEST(Estudio, FieldSymbolicAndNumeric) {
  const DocSorvek d = doc("x = deslizador 0..4\ny = deslizador 0..8\nt = x^2 + 3 * y\n");
  auto f = campo(d, 0, 1, 2, 5, 3);
  ASSERT_TRUE(f);
  ASSERT_EQ(f->first.size(), 15u);
  EXPECT_FLOAT_EQ(f->first[3], 6.0f);  // row 0, x = 3
  for (float v : f->second) EXPECT_FLOAT_EQ(v, 3.0f);

  // The knob feeds a pin of another name: the numeric route, same gradient.
  DocSorvek otro = doc("x = deslizador 0..4\ny = deslizador 0..8\nt = a^2 + 3 * y\n");
  ASSERT_TRUE(otro.conectar(0, 2, "a"));
  auto g = campo(otro, 0, 1, 2, 5, 3);
  ASSERT_TRUE(g);
  EXPECT_NEAR(g->first[3], 6.0f, 1e-3);
  for (float v : g->second) EXPECT_NEAR(v, 3.0f, 1e-3);

  auto una = campo(d, 0, 1, 2, 1, 2);  // one column at x's lower bound
  ASSERT_TRUE(una);
  EXPECT_EQ(una->first, (std::vector<float>{0, 0}));
  EXPECT_FALSE(campo(d, 0, 0, 2, 3, 3));
  EXPECT_FALSE(campo(d, 0, 1, 2, 0, 3));
}

// Targets of two knobs whose derivatives hold sums of quantities that all
// cancel (the derivative of «y^3 * 5 g» along x) and cube roots below zero, against sympy
// (campo_sympy.py prints the table), in the unit each target shows. The knobs' steps of 1 make
// central differences visibly off for a cube, so only the symbolic route agrees.
TEST(Estudio, FieldAgreesWithSympy) {
  const struct {
    const char* objetivo;
    std::vector<double> u, v;
  } casos[] = {
      {"(y^3 * 5 g) * x",
       {-5.0, -5.0, -5.0, 5.0, 5.0, 5.0, 135.0, 135.0, 135.0},
       {-30.0, -7.5, 15.0, -30.0, -7.5, 15.0, -270.0, -67.5, 135.0}},
      {"(y * pi kg) * x^3",
       {-37.69911184307752, -2.356194490192345, -9.42477796076938, 37.69911184307752,
        2.356194490192345, 9.42477796076938, 113.09733552923255, 7.0685834705770345,
        28.274333882308138},
       {-25.132741228718345, -0.39269908169872414, 3.141592653589793, -25.132741228718345,
        -0.39269908169872414, 3.141592653589793, -25.132741228718345, -0.39269908169872414,
        3.141592653589793}},
      {"cbrt(x) * y^3",
       {-0.20998684164914552, -0.5291336839893999, -0.3333333333333333, 0.20998684164914552,
        0.5291336839893999, 0.3333333333333333, 5.669644724526929, 14.286609467713795, 9.0},
       {-3.7797631496846193, -2.381101577952299, 3.0, -3.7797631496846193, -2.381101577952299, 3.0,
        -34.017868347161574, -21.429914201570693, 27.0}},
      {"x^2 * y * 3 m + y^3 * 2 m",
       {12.0, 3.0, -6.0, -12.0, -3.0, 6.0, -36.0, -9.0, 18.0},
       {18.0, 6.75, 9.0, 18.0, 6.75, 9.0, 66.0, 54.75, 57.0}},
  };
  for (const auto& c : casos) {
    DocSorvek d = doc(
        (std::string("x = deslizador -2..1 paso 1\ny = deslizador -1..3 paso 1\nt = ") + c.objetivo)
            .c_str());
    d.cablear_por_nombre();
    const auto f = campo(d, 0, 1, 2, 3, 3);
    ASSERT_TRUE(f) << c.objetivo;
    ASSERT_EQ(f->first.size(), 9u);
    for (std::size_t k = 0; k < 9; ++k) {
      EXPECT_NEAR(f->first[k], c.u[k], 1e-5 * std::max(1.0, std::fabs(c.u[k])))
          << c.objetivo << " u at " << k;
      EXPECT_NEAR(f->second[k], c.v[k], 1e-5 * std::max(1.0, std::fabs(c.v[k])))
          << c.objetivo << " v at " << k;
    }
  }
}

TEST(Estudio, InliningStopsAtDelaysAndLoops) {
  const DocSorvek d = doc("x = deslizador 0..1\nr = retardo(0) <- x\nt = r + x\nu = t * 2\n");
  std::set<std::uint64_t> v;
  EXPECT_FALSE(expr_inlineada(d, 3, v));
  const DocSorvek e = doc("x = deslizador 0..1\nc = 2\nt = c * x\n");
  std::set<std::uint64_t> w;
  auto in = expr_inlineada(e, 2, w);
  ASSERT_TRUE(in);
  EXPECT_EQ(in->variables_libres(), (std::vector<std::string>{"x"}));
}

}  // namespace
}  // namespace sorvek::store::estudio
