/*
 * Checks the counts that evaluar returns, with and without a list of allowed keys.
 */
#include "pulte/umbral/umbral.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using pulte::umbral::evaluar;
using pulte::umbral::Veredicto;
using Voto = pulte::umbral::Voto<int>;

TEST(Umbral, SinListaCuentaRepetidosYDistintos) {
  std::vector<Voto> votos{{1, true}, {1, true}, {2, false}, {3, true}};
  // Key 1 votes twice: three valid votes, but only keys 1 and 3 are distinct.
  EXPECT_EQ(evaluar<int>(votos), (Veredicto{3, 1, 2}));
}

TEST(Umbral, VacioEsCero) {
  std::vector<Voto> votos;
  EXPECT_EQ(evaluar<int>(votos), (Veredicto{0, 0, 0}));
}

TEST(Umbral, ListaIgnoraFueraDeLista) {
  std::vector<Voto> votos{{1, true}, {2, true}, {2, false}, {9, false}};
  std::vector<int> permitidos{2, 3};
  // Keys 1 and 9 are dropped before counting, so 9 adds no invalid vote; key 2 counts once each
  // way.
  EXPECT_EQ(evaluar<int>(votos, std::span<const int>(permitidos)), (Veredicto{1, 1, 1}));
}

TEST(Umbral, ListaVaciaNoEsSinLista) {
  std::vector<Voto> votos{{1, true}, {2, false}};
  std::vector<int> vacia;
  EXPECT_EQ(evaluar<int>(votos, std::span<const int>(vacia)), (Veredicto{0, 0, 0}));
  EXPECT_EQ(evaluar<int>(votos), (Veredicto{1, 1, 1}));
}

}  // namespace
