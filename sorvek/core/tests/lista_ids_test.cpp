/*
 * Compares the id list with a std::vector of the same ids at several lengths, through building,
 * reading both ways, copying, moving, assigning and refilling after a clear.
 */
#include "sorvek/core/lista_ids.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace {

using sorvek::core::origen::ListaIds;

std::vector<std::uint64_t> como_vector(const ListaIds& l) { return {l.begin(), l.end()}; }

std::vector<std::uint64_t> hasta(std::size_t n) {
  std::vector<std::uint64_t> v;
  // Distinct rising ids, 1000, 1007, 1014 for n = 3, so a lost or swapped one shows.
  for (std::size_t i = 0; i < n; ++i) v.push_back(1000 + 7 * i);
  return v;
}

// Whatever its length, inside its own room or outside, a list answers as the
// vector of its ids, through copies, moves and assignments between lengths.
TEST(ListaIds, AnswersAsAVectorAtEveryLength) {
  for (const std::size_t n : {0u, 1u, 2u, 3u, 4u, 17u, 100u}) {
    const std::vector<std::uint64_t> v = hasta(n);
    ListaIds l;
    for (const std::uint64_t id : v) l.push_back(id);
    ASSERT_EQ(como_vector(l), v) << n;
    EXPECT_EQ(l.size(), n);
    EXPECT_EQ(l.empty(), n == 0);
    EXPECT_EQ(l, ListaIds(v)) << n;
    if (n > 0) {
      EXPECT_EQ(l[n - 1], v.back());
    }
    EXPECT_EQ(std::vector<std::uint64_t>(l.rbegin(), l.rend()),
              std::vector<std::uint64_t>(v.rbegin(), v.rend()));

    // Copied before the move empties l; copia stays the reference for the assignments below.
    const ListaIds copia = l;
    ListaIds movida = std::move(l);
    EXPECT_EQ(como_vector(copia), v) << n;
    EXPECT_EQ(como_vector(movida), v) << n;
    EXPECT_TRUE(l.empty());  // NOLINT: a moved-from list is empty
    l.push_back(5);          // and usable
    EXPECT_EQ(como_vector(l), std::vector<std::uint64_t>{5});

    // Targets already hold m ids, so assigning covers growing and shrinking: 3 ids over 50 must
    // leave just 3.
    for (const std::size_t m : {0u, 2u, 3u, 50u}) {
      ListaIds otra(hasta(m));
      otra = copia;
      EXPECT_EQ(como_vector(otra), v) << m << " ← " << n;
      ListaIds tomada(hasta(m));
      // Moves from a temporary, keeping copia whole for the next m.
      tomada = ListaIds(copia);
      EXPECT_EQ(como_vector(tomada), v) << m << " ← " << n;
    }

    movida.clear();
    EXPECT_TRUE(movida.empty());
    movida.push_back(9);
    movida.push_back(8);
    movida.push_back(7);
    EXPECT_EQ(como_vector(movida), (std::vector<std::uint64_t>{9, 8, 7}));
    EXPECT_NE(movida, copia);
  }
}

}  // namespace
