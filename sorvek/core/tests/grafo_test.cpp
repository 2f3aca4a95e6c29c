#include <gtest/gtest.h>

#include "ayuda.hpp"

using namespace prueba;
using Ids = std::vector<std::uint64_t>;

TEST(Grafo, OrderOfDocuments) {
  {
    doc::DocSorvek d;
    EXPECT_EQ(d.orden(), Ids{});
    EXPECT_EQ(d.agenda_desde(5), (Ids{5}));
  }
  {
    // 1 depends on 4 and 3 on 2: batches (0 2 4), then 3, then 1.
    doc::DocSorvek d;
    for (int i = 0; i < 5; ++i) d.expresion("x");
    d.aristas.push_back({4, 1, "x"});
    d.aristas.push_back({2, 3, "x"});
    EXPECT_EQ(d.orden(), (Ids{0, 2, 4, 3, 1}));
  }
  {
    // A self cable (not a delay) leaves no order.
    doc::DocSorvek d;
    d.expresion("x");
    d.aristas.push_back({0, 0, "x"});
    EXPECT_EQ(d.orden(), std::nullopt);
  }
  {
    // A loop through a delay: the delay first.
    doc::DocSorvek d;
    auto a = d.expresion("x");
    auto r = d.agregar(retardo(0));
    d.aristas.push_back({r, a, "x"});
    d.aristas.push_back({a, r, "entrada"});
    EXPECT_EQ(d.orden(), (Ids{r, a}));
  }
  {
    // Two pins from one source: one dependency; a missing source does not count.
    doc::DocSorvek d;
    auto s = d.expresion("1");
    auto n = d.expresion("a + b");
    d.aristas.push_back({s, n, "a"});
    d.aristas.push_back({s, n, "b"});
    d.aristas.push_back({77, n, "c"});
    EXPECT_EQ(d.grafo().deps().at(n), (Ids{s, 77}));
    EXPECT_EQ(d.orden(), (Ids{s, n}));
  }
}

TEST(Grafo, KnobScheduleStopsAtDelays) {
  doc::DocSorvek d;
  auto k = d.agregar(perilla(3));
  auto m = d.expresion("x");
  auto r = d.agregar(retardo(0));
  auto tras = d.expresion("x");
  auto aparte = d.expresion("1");
  ASSERT_TRUE(d.conectar(k, m, "x"));
  ASSERT_TRUE(d.conectar(m, r, "entrada"));
  ASSERT_TRUE(d.conectar(r, tras, "x"));
  EXPECT_EQ(d.agenda_desde(k), (Ids{k, m}));
  EXPECT_EQ(d.agenda_desde(Ids{aparte, k}), (Ids{k, aparte, m}));
}
