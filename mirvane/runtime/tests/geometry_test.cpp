#include "mirvane/runtime/geometry.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace geometry = mirvane::runtime::geometry;
using mirvane::layout::ComputedLayout;
using mirvane::layout::Rect;
using mirvane::mount::Mounted;
using mirvane::mount::MountedNode;
using mirvane::view::ViewRare;

namespace {

struct Msg {};

// A mounted list of `claves.size()` nodes with ids 1..n; a key when present.
Mounted<Msg> lista(std::initializer_list<std::optional<std::uint64_t>> keys_) {
  Mounted<Msg> m;
  std::uint64_t id = 1;
  for (const auto& c : keys_) {
    MountedNode<Msg> n;
    n.id = id++;
    if (c) {
      n.rare_block = std::make_unique<ViewRare<Msg>>();
      n.rare_block->geometry_key = *c;
    }
    m.nodes.push_back(std::move(n));
  }
  return m;
}

Rect caja(float i) { return Rect{i, 2 * i, 10, 20}; }

// Each case runs in its own process (one CTest entry per test), so the
// process-wide slot starts empty in every test.

TEST(Geometria, WithoutKeyedNodesNothingIsPublished) {
  ComputedLayout l;
  l.insert(1, caja(1));
  geometry::publicar_de(lista({std::nullopt}), l);
  EXPECT_EQ(geometry::geometria(), nullptr);
  EXPECT_EQ(geometry::cuadro(), 0u);
}

TEST(Geometria, PublishesInOrderAndCountsEveryPosition) {
  ComputedLayout l;
  for (std::uint64_t id = 1; id <= 4; ++id) {
    if (id != 2) l.insert(id, caja(static_cast<float>(id)));
  }
  // Node 2 is keyed but has no rectangle: left out, still counted.
  geometry::publicar_de(lista({7, 8, std::nullopt, 9}), l);
  const auto g = geometry::geometria();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->cuadro, 1u);
  EXPECT_EQ(g->medidos, (std::vector<geometry::Medido>{{caja(1), 7, 0}, {caja(4), 9, 3}}));
  EXPECT_EQ(g->rect(9), caja(4));
  EXPECT_EQ(g->rect(8), std::nullopt);
}

TEST(Geometria, AFrameWithoutKeysAfterwardsPublishesEmpty) {
  ComputedLayout l;
  l.insert(1, caja(1));
  l.insert(2, caja(2));
  geometry::publicar_de(lista({1, 2}), l);
  const auto old = geometry::geometria();
  geometry::publicar_de(lista({std::nullopt}), l);
  const auto g = geometry::geometria();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->cuadro, 2u);
  EXPECT_TRUE(g->medidos.empty());
  // Whoever held the old snapshot still has it unchanged.
  EXPECT_EQ(old->medidos.size(), 2u);
  EXPECT_EQ(old->cuadro, 1u);
}

TEST(Geometria, RepeatedKeyGivesTheFirst) {
  ComputedLayout l;
  l.insert(1, caja(1));
  l.insert(2, caja(2));
  geometry::publicar_de(lista({5, 5}), l);
  EXPECT_EQ(geometry::geometria()->rect(5), caja(1));
}

TEST(Geometria, OtherThreadsReadWhilePublishing) {
  ComputedLayout l;
  l.insert(1, caja(1));
  const auto m = lista({3});
  std::thread lector([] {
    std::uint64_t last = 0;
    for (int i = 0; i < 2000; ++i) {
      if (auto g = geometry::geometria()) {
        EXPECT_GE(g->cuadro, last);  // snapshots only move forward
        last = g->cuadro;
        EXPECT_EQ(g->rect(3), caja(1));
      }
    }
  });
  for (int i = 0; i < 500; ++i) geometry::publicar_de(m, l);
  lector.join();
  EXPECT_EQ(geometry::cuadro(), 500u);
}

}  // namespace
