#include "mirvane/widgets/nodegraph/layout.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace mirvane::widgets::nodegraph {
namespace {

using Ids = std::vector<std::uint32_t>;
using Edges = std::vector<Edge>;

// The canvas metrics (190 wide, 46 for one row), gaps 40 and 20, margin 10:
// steps of 230 and 66.
const LayoutParams kParams{10.0f, 40.0f, 20.0f, false};

std::vector<LayoutPos> lay(const Ids& ids, const Edges& edges, LayoutParams p = kParams) {
  return layout_por_rango(ids, edges, NodegraphMetrics{}, p);
}

TEST(LayoutByRank, EmptyAndSingle) {
  EXPECT_TRUE(lay({}, {{1, 2}}).empty());
  EXPECT_EQ(lay({5}, {}), (std::vector<LayoutPos>{{5, 10, 10}}));
}

TEST(LayoutByRank, ChainStepsAlongX) {
  EXPECT_EQ(lay({1, 2, 3}, {{1, 2}, {2, 3}}),
            (std::vector<LayoutPos>{{1, 10, 10}, {2, 240, 10}, {3, 470, 10}}));
  LayoutParams v = kParams;
  v.vertical = true;
  EXPECT_EQ(lay({1, 2, 3}, {{1, 2}, {2, 3}}, v),
            (std::vector<LayoutPos>{{1, 10, 10}, {2, 10, 76}, {3, 10, 142}}));
}

TEST(LayoutByRank, TwoRootsAndTheirChildCentred) {
  // The roots are 66 apart; the child is half a step below the first.
  EXPECT_EQ(lay({1, 2, 3}, {{1, 3}, {2, 3}}),
            (std::vector<LayoutPos>{{1, 10, 10}, {2, 10, 76}, {3, 240, 43}}));
}

TEST(LayoutByRank, CyclesKeepWhatTheirPredecessorsGave) {
  // a → b → a: both in layer 0, one column.
  EXPECT_EQ(lay({1, 2}, {{1, 2}, {2, 1}}), (std::vector<LayoutPos>{{1, 10, 10}, {2, 10, 76}}));
  // 0 → 1 ⇄ 2 → 3: 1 is placed by 0; 2 and 3, on and behind the cycle,
  // never are and stay in layer 0.
  const auto p = lay({0, 1, 2, 3}, {{0, 1}, {1, 2}, {2, 1}, {2, 3}});
  EXPECT_EQ(p[1].x, 240.0f);
  EXPECT_EQ(p[2].x, 10.0f);
  EXPECT_EQ(p[3].x, 10.0f);
  // A self-loop holds its node and what follows it in layer 0.
  const auto s = lay({1, 2}, {{1, 1}, {1, 2}});
  EXPECT_EQ(s[0].x, 10.0f);
  EXPECT_EQ(s[1].x, 10.0f);
}

TEST(LayoutByRank, AbsentIdsRepeatedEdgesAndRepeatedIds) {
  // Edges naming 9 are ignored.
  EXPECT_EQ(lay({1, 2}, {{9, 1}, {1, 9}, {1, 2}}), lay({1, 2}, {{1, 2}}));
  // A repeated edge counts each time and still releases its target.
  EXPECT_EQ(lay({1, 2, 3}, {{1, 2}, {1, 2}, {2, 3}, {2, 3}}), lay({1, 2, 3}, {{1, 2}, {2, 3}}));
  // Of the repeated id 1 the later one takes the edge; the earlier one
  // stays a root beside it, both placed in input order.
  EXPECT_EQ(lay({1, 2, 1}, {{1, 2}}),
            (std::vector<LayoutPos>{{1, 10, 10}, {2, 240, 43}, {1, 10, 76}}));
  EXPECT_EQ(lay({2, 1, 1}, {{2, 1}})[1].x, 10.0f);
}

TEST(LayoutByRank, LongChainWithoutRecursion) {
  const std::uint32_t n = 100000;
  Ids ids(n);
  std::iota(ids.begin(), ids.end(), 0u);
  Edges chain;
  for (std::uint32_t i = 0; i + 1 < n; ++i) chain.emplace_back(i, i + 1);
  const auto p = lay(ids, chain);
  ASSERT_EQ(p.size(), n);
  EXPECT_FLOAT_EQ(p.back().x, 10.0f + 99999.0f * 230.0f);
  EXPECT_EQ(p.back().y, 10.0f);
  EXPECT_EQ(cono_ascendente(chain, n - 1).size(), n);
  EXPECT_EQ(cono_descendente(chain, 0).size(), n);
}

TEST(Cones, UpstreamAndDownstream) {
  const Edges e{{1, 2}, {2, 3}, {4, 3}, {3, 5}, {6, 7}};
  EXPECT_EQ(cono_ascendente(e, 3), (Ids{1, 2, 3, 4}));
  EXPECT_EQ(cono_descendente(e, 2), (Ids{2, 3, 5}));
  EXPECT_EQ(cono_ascendente(e, 1), (Ids{1}));  // no incoming edge: alone
  EXPECT_EQ(cono_descendente(e, 5), (Ids{5}));
  EXPECT_EQ(cono_ascendente(e, 99), (Ids{99}));  // an id no edge names
  EXPECT_EQ(cono_ascendente(Edges{}, 4), (Ids{4}));
}

TEST(Cones, CyclesSelfLoopsAndRepeatsEndWithEachIdOnce) {
  const Edges e{{1, 2}, {2, 1}, {2, 3}, {3, 3}, {2, 3}, {1, 2}};
  EXPECT_EQ(cono_ascendente(e, 1), (Ids{1, 2}));
  EXPECT_EQ(cono_descendente(e, 1), (Ids{1, 2, 3}));
  EXPECT_EQ(cono_ascendente(e, 3), (Ids{1, 2, 3}));
  EXPECT_EQ(cono_descendente(Edges{{7, 7}}, 7), (Ids{7}));
  // Ids at both ends of the range.
  EXPECT_EQ(cono_descendente(Edges{{0, 0xFFFFFFFFu}}, 0), (Ids{0, 0xFFFFFFFFu}));
}

}  // namespace
}  // namespace mirvane::widgets::nodegraph
