/*
 * Checks the order, cone and schedule queries of DepGraph on small graphs built from rows, then
 * compares GrafoDenso with it on random graphs. Expected vectors are matched element by element,
 * so the order among independent nodes is part of the contract. DepGraph thus acts as the
 * reference for the dense form, and its own hand-written cases need to hold first.
 */
#include "sorvek/dataflow/dataflow.hpp"

#include <gtest/gtest.h>

using sorvek::dataflow::DepGraph;
using V = std::vector<std::uint64_t>;

namespace {

// Each row: node → its dependencies.
DepGraph<std::uint64_t> hacer(const std::vector<std::pair<std::uint64_t, V>>& filas) {
  // Rows are entered as given, so a dependency may be named before its own row, as in "cadena".
  DepGraph<std::uint64_t> g;
  for (const auto& [n, d] : filas) g.set_deps(n, d);
  return g;
}

}  // namespace

TEST(DepGraph, TopologicalOrderIsAQueueOfSortedBatches) {
  struct Caso {
    const char* nombre;
    std::vector<std::pair<std::uint64_t, V>> filas;
    V orden;
  };
  // In "lotes", 2 and 4 start the queue; taking 2 frees 3 and taking 4 frees 1, hence 2, 4, 3, 1.
  // Always picking the smallest ready id would give 2, 3, 4, 1. Id 99 has no row, so it neither
  // blocks 1 nor appears in the result.
  const std::vector<Caso> casos = {
      {"vacío", {}, {}},
      {"lotes", {{1, {4}}, {2, {}}, {3, {2}}, {4, {}}}, {2, 4, 3, 1}},
      {"cadena", {{3, {2}}, {2, {1}}, {1, {}}}, {1, 2, 3}},
      {"liberados en orden", {{0, {}}, {9, {0}}, {5, {0}}, {7, {0}}}, {0, 5, 7, 9}},
      {"dependencia ajena", {{1, {99}}, {2, {1}}}, {1, 2}},
      {"dos veces la misma", {{1, {}}, {2, {1, 1}}}, {1, 2}},
  };
  for (const auto& c : casos) {
    auto g = hacer(c.filas);
    EXPECT_EQ(g.topo_within(g.nodes()), c.orden) << c.nombre;
    ASSERT_TRUE(g.topo_order().has_value()) << c.nombre;
  }
}

TEST(DepGraph, CyclesDropTheirMembersAndWhatFollows) {
  auto g = hacer({{1, {1}}, {2, {1}}, {3, {}}});
  EXPECT_EQ(g.topo_within(g.nodes()), (V{3}));
  EXPECT_FALSE(g.topo_order().has_value());
  // 1 and 2 wait on each other and 3 waits on 2, so only 4 ever becomes ready.
  auto h = hacer({{1, {2}}, {2, {1}}, {3, {2}}, {4, {}}});
  EXPECT_EQ(h.topo_within(h.nodes()), (V{4}));
}

TEST(DepGraph, SetDepsReplacesAndKeepsInverseInStep) {
  auto g = hacer({{1, {}}, {2, {}}, {3, {1, 2, 1}}});
  EXPECT_EQ(g.deps().at(3), (V{1, 2}));
  g.set_deps(3, {2});
  // The emptied entry for 1 must remain, since at() throws on a missing key.
  EXPECT_EQ(g.rdeps().at(1), V{});
  EXPECT_EQ(g.rdeps().at(2), (V{3}));
  EXPECT_EQ(g.dirty_cone(std::uint64_t{1}), V{});
  EXPECT_FALSE(g.nodes().count(99));
}

TEST(DepGraph, DirtyConeAndSchedule) {
  // 1 → 2 → 3, 1 → 4, 3 → 1 closes nothing since 1 has no deps here.
  auto g = hacer({{1, {}}, {2, {1}}, {3, {2}}, {4, {1}}, {5, {}}});
  EXPECT_EQ(g.dirty_cone(std::uint64_t{1}), (V{2, 4, 3}));
  // 2 follows from 1 but is itself changed, so it is left out; 4 comes from 1 and 3 from 2.
  EXPECT_EQ(g.dirty_cone(V{1, 2}), (V{4, 3}));
  EXPECT_EQ(g.dirty_cone(std::uint64_t{5}), V{});
  EXPECT_EQ(g.schedule_including(std::uint64_t{2}), (V{2, 3}));
  // The changed ids are included and the result follows dependencies, not the argument order.
  EXPECT_EQ(g.schedule_including(V{4, 1}), (V{1, 2, 4, 3}));
  EXPECT_EQ(g.schedule_including(std::uint64_t{42}), (V{42}));
  // A cycle back to a changed id never lists it in the cone.
  auto c = hacer({{1, {2}}, {2, {1}}});
  EXPECT_EQ(c.dirty_cone(std::uint64_t{1}), (V{2}));
}

// One stack frame per link could exhaust the stack at this depth.
TEST(DepGraph, LongChainsNeedNoRecursion) {
  DepGraph<std::uint64_t> g;
  const std::uint64_t n = 200000;
  g.set_deps(0, {});
  for (std::uint64_t i = 1; i < n; ++i) g.set_deps(i, {i - 1});
  auto o = g.topo_order();
  ASSERT_TRUE(o.has_value());
  EXPECT_EQ(o->size(), n);
  EXPECT_EQ(g.dirty_cone(std::uint64_t{0}).size(), n - 1);
}

#include <random>

#include "sorvek/dataflow/denso.hpp"

TEST(GrafoDenso, SameOrderAndScheduleAsDepGraphOnRandomGraphs) {
  std::mt19937 rng(5);
  for (int ronda = 0; ronda < 300; ++ronda) {
    const std::size_t n = std::uniform_int_distribution<std::size_t>(0, 40)(rng);
    std::vector<sorvek::dataflow::GrafoDenso::Arco> arcos;
    DepGraph<std::uint64_t> g;
    std::vector<V> deps(n);
    // Mostly forward arcs, a few backward ones (loops) and repeats.
    const std::size_t m = n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, 2 * n)(rng);
    for (std::size_t k = 0; k < m; ++k) {
      // This runs only when m > 0, which implies n > 0, so n - 1 cannot wrap.
      const auto max = static_cast<std::uint32_t>(n - 1);
      auto a = std::uniform_int_distribution<std::uint32_t>(0, max)(rng);
      auto de = std::uniform_int_distribution<std::uint32_t>(0, max)(rng);
      // About seven in eight backward arcs are turned round: 7 → 3 becomes 3 → 7. Equal ends stay
      // as self-loops.
      if (de > a && rng() % 8 != 0) std::swap(de, a);
      arcos.push_back({de, a});
      deps[a].push_back(de);
    }
    // Every position is registered, even without arcs, so both graphs hold the same nodes.
    for (std::size_t i = 0; i < n; ++i) g.set_deps(i, deps[i]);
    const sorvek::dataflow::GrafoDenso denso(n, arcos);
    const auto o = denso.orden();
    EXPECT_EQ(V(o.begin(), o.end()), g.topo_within(g.nodes())) << "ronda " << ronda;
    // The schedule of a change of one, two or three positions, repeats
    // included.
    if (n == 0) continue;
    std::vector<std::uint32_t> cambiados;
    for (int c = 0; c < 1 + ronda % 3; ++c)
      cambiados.push_back(
          std::uniform_int_distribution<std::uint32_t>(0, static_cast<std::uint32_t>(n - 1))(rng));
    const auto a = denso.agenda(cambiados);
    EXPECT_EQ(V(a.begin(), a.end()), g.schedule_including(V(cambiados.begin(), cambiados.end())))
        << "ronda " << ronda;
  }
}
