/*
 * Checks heads and reachability on tiny graphs; a fixed in-memory graph supplies the `nodos` and
 * `aristas` that the inherited `cabezas` reads.
 */
#include "sorvek/grafo_nav/grafo_nav.hpp"

#include <gtest/gtest.h>

namespace gn = sorvek::grafo_nav;
using V = std::vector<std::uint64_t>;

namespace {

class Fijo final : public gn::GrafoNavegable {
 public:
  Fijo(V ids, std::vector<gn::Arista> a) : ids_(std::move(ids)), a_(std::move(a)) {}
  std::vector<gn::Nodo> nodos() const override {
    std::vector<gn::Nodo> r;
    for (auto i : ids_) r.push_back({"n", i, 0});
    return r;
  }
  std::vector<gn::Arista> aristas() const override { return a_; }
  std::vector<std::uint8_t> acciones(std::optional<std::uint64_t>) const override { return {}; }

 private:
  V ids_;
  std::vector<gn::Arista> a_;
};

}  // namespace

TEST(GrafoNav, Heads) {
  // Ids out of order show that heads keep the order of `nodos`, unsorted.
  EXPECT_EQ(Fijo({3, 1, 2}, {}).cabezas(), (V{3, 1, 2}));
  EXPECT_EQ(Fijo({1, 2, 3}, {{1, 2}, {2, 3}}).cabezas(), (V{3}));
  EXPECT_EQ(Fijo({1, 2}, {{1, 2}, {2, 1}}).cabezas(), V{});
  // An edge into an id that is no node still counts for its source.
  EXPECT_EQ(Fijo({1, 2}, {{1, 77}}).cabezas(), (V{2}));
}

TEST(GrafoNav, Cone) {
  const std::vector<gn::Arista> cadena{{1, 2}, {2, 3}};
  EXPECT_EQ(gn::cono(cadena, 1, true), (V{1, 2, 3}));
  EXPECT_EQ(gn::cono(cadena, 3, false), (V{1, 2, 3}));
  EXPECT_EQ(gn::cono(cadena, 1, false), (V{1}));
  EXPECT_EQ(gn::cono({}, 9, true), (V{9}));
  // From 5 the search finds 1, then 0; the edge back to 5 adds nothing, and sorting puts 0 first
  // though found last.
  EXPECT_EQ(gn::cono({{5, 1}, {1, 5}, {1, 0}}, 5, true), (V{0, 1, 5}));
}
