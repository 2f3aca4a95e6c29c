/*
 * Builds one small document, evaluates it and checks the navigation graph made from it, first
 * without evaluation state, where every mark is 0, then with that state and a selected node, which
 * set the marks.
 */
#include "sorvek/core/nav.hpp"

#include <gtest/gtest.h>

#include "ayuda.hpp"
#include "sorvek/core/doc_p.hpp"

using namespace prueba;
using sorvek::core::nav::GrafoSorvek;
using Ids = std::vector<std::uint64_t>;

// Ids run 0 to 4 in order of adding. Two cables from 2 to 1, on pins x and y, count as one edge;
// nodes 1 and 3 are heads because no cable leaves them.
TEST(Nav, NodesEdgesActionsAndHeads) {
  doc::DocSorvek d;
  auto a = d.expresion("1 / 0");
  auto b = d.expresion("x + y");
  auto c = d.agregar(retardo(0));
  d.expresion("z");
  d.expresion("1");
  d.aristas.push_back({2, 5 - 4, "x"});
  d.aristas.push_back({a, b, "y"});
  d.aristas.push_back({2, 1, "y"});
  d.aristas.push_back({4, c, "entrada"});
  ev::Estado e;
  e.evaluar_todo(d);
  GrafoSorvek sin(d);
  EXPECT_EQ(sin.aristas(), (std::vector<sorvek::grafo_nav::Arista>{{0, 1}, {2, 1}, {4, 2}}));
  EXPECT_EQ(sin.cabezas(), (Ids{1, 3}));
  EXPECT_EQ(sorvek::core::detail::cabezas(d), sin.cabezas());
  for (const auto& n : sin.nodos()) EXPECT_EQ(n.marca, 0);
  GrafoSorvek con(d, &e, 3);
  auto nodos = con.nodos();
  ASSERT_EQ(nodos.size(), 5u);
  EXPECT_EQ(nodos[0].marca, 2);  // fails by itself
  EXPECT_EQ(nodos[1].marca, 0);  // waits for a failing input
  EXPECT_EQ(nodos[3].marca, 1);  // selected, though it fails too
  EXPECT_EQ(nodos[3].etiqueta, "z");
  EXPECT_EQ(GrafoSorvek(d, &e, a).nodos()[0].marca, 1);
  EXPECT_EQ(con.acciones(std::nullopt), std::vector<std::uint8_t>{});
  EXPECT_EQ(con.acciones(77), std::vector<std::uint8_t>{});
  EXPECT_EQ(con.acciones(2), (std::vector<std::uint8_t>{0, 1, 2}));
}
