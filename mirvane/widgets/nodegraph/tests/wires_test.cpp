#include "mirvane/widgets/nodegraph/wires.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "mirvane/text/typesetter.hpp"

namespace mirvane::widgets::nodegraph {
namespace {
// Its own names: compiled beside other test files, whose helpers share
// names with these.
namespace wires_cases {

namespace tag = scene::path_tag;
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
const Color kBlue = NodegraphPalette{}.wire;

NodeSpec node(std::uint32_t id, float x, float y, std::size_t ins = 1, std::size_t outs = 1) {
  NodeSpec n;
  n.id = id;
  n.x = x;
  n.y = y;
  n.inputs.assign(ins, "i");
  n.outputs.assign(outs, "o");
  return n;
}

std::vector<WirePainted> wires_of(const std::vector<NodeSpec>& nodes, const std::vector<Wire>& w,
                                  const NodegraphMetrics& m = {}, const WireColorFn& c = {},
                                  const WireDashedFn& d = {}) {
  return precompute_wires(nodes, w, m, kBlue, c, d);
}

TEST(PrecomputeWires, RightSideIntoLeftSideOnThePinBands) {
  const std::vector<NodeSpec> nodes{node(1, 0, 0), node(2, 300, 100)};
  const auto p = wires_of(nodes, {{1, 2, 1, 2}});
  ASSERT_EQ(p.size(), 1u);
  // 3 pixels below the band's centre: 22 + 3 + 1.5 × 18 and 100 + 22 + 3 + 2.5 × 18.
  EXPECT_EQ(p[0].from, (Vec2f{190, 52}));
  EXPECT_EQ(p[0].to, (Vec2f{300, 170}));
  EXPECT_EQ(p[0].dir_from, 1.0f);
  EXPECT_EQ(p[0].dir_to, -1.0f);
  EXPECT_FALSE(p[0].vertical);
  EXPECT_FALSE(p[0].dashed);
  EXPECT_EQ(p[0].color, kBlue);
  // A pin index past the node's pins is not refused: the end lies below.
  const auto far = wires_of(nodes, {{1, 2, 0, 40}});
  EXPECT_EQ(far[0].to.y, 100 + 22 + 3 + 40.5f * 18);
}

TEST(PrecomputeWires, BackwardWiresFlipOnlyWhenAsked) {
  const std::vector<NodeSpec> nodes{node(1, 500, 0), node(2, 0, 0)};
  const auto loop = wires_of(nodes, {{1, 2, 0, 0}});
  EXPECT_EQ(loop[0].from.x, 690.0f);  // leaves the right side, loops back
  EXPECT_EQ(loop[0].to.x, 0.0f);
  NodegraphMetrics m;
  m.flip_backward_wires = true;
  const auto flip = wires_of(nodes, {{1, 2, 0, 0}}, m);
  EXPECT_EQ(flip[0].from.x, 500.0f);
  EXPECT_EQ(flip[0].to.x, 190.0f);
  EXPECT_EQ(flip[0].dir_from, -1.0f);
  EXPECT_EQ(flip[0].dir_to, 1.0f);
  // A coordinate that is no number counts as backward.
  const auto odd = wires_of({node(1, 0, 0), node(2, nan, 0)}, {{1, 2, 0, 0}}, m);
  EXPECT_EQ(odd[0].dir_from, -1.0f);
}

// A long row seen through a narrow window: the wires left out before their
// routing are those whose drawn curve stays wholly beside the window, and
// those kept are routed as they are without one.
TEST(PrecomputeWires, AVisibleSpanLeavesOutOnlyWiresBesideIt) {
  std::vector<NodeSpec> nodes;
  for (std::uint32_t i = 0; i < 60; ++i)
    nodes.push_back(node(i + 1, 250.0f * static_cast<float>(i), i % 3 == 0 ? 100.0f : 160.0f));
  std::vector<Wire> w;
  for (std::uint32_t i = 1; i < 60; ++i) w.push_back({i, i + 1, 0, 0});
  for (std::uint32_t i = 1; i + 7 <= 60; i += 5) w.push_back({i, i + 7, 0, 0});  // over boxes
  for (std::uint32_t i = 9; i <= 60; i += 11) w.push_back({i, i - 8, 0, 0});     // backwards
  NodegraphMetrics m;
  m.route_wires_over_boxes = true;
  const auto all = wires_of(nodes, w, m);
  for (const Span span : {Span{-64, 864}, Span{5000, 6200}, Span{20000, 21000}}) {
    SCOPED_TRACE(span.lo);
    const auto seen = precompute_wires(nodes, w, m, kBlue, {}, {}, {}, span);
    std::size_t k = 0;
    for (const WirePainted& p : all) {
      const WireCurve c = wire_curve(p);
      bool inside = false;
      for (std::size_t i = 0; i < c.count; ++i) {
        const WirePiece& q = c.pieces[i];
        for (int j = 0; j <= 32; ++j) {
          const float t = static_cast<float>(j) / 32, u = 1 - t;
          const float x = u * u * u * q.from.x + 3 * u * u * t * q.c0.x + 3 * u * t * t * q.c1.x +
                          t * t * t * q.to.x;
          inside = inside || (x >= span.lo && x <= span.hi);
        }
      }
      if (k < seen.size() && seen[k] == p) {
        ++k;
      } else {
        EXPECT_FALSE(inside) << p.from.x << " → " << p.to.x;
      }
    }
    EXPECT_EQ(k, seen.size());  // nothing kept that the whole list lacks
    EXPECT_LT(seen.size(), all.size() / 4);
  }
}

// A grid of boxes, some stacked close enough for a lane to climb over
// several: a visible span of y leaves out exactly the wires whose ends and
// lane stay wholly above or below it; those kept are routed as they are
// without it.
TEST(PrecomputeWires, AVisibleHeightLeavesOutOnlyWiresAboveOrBelowIt) {
  std::vector<NodeSpec> nodes;
  for (std::uint32_t i = 0; i < 400; ++i) {
    const float gap = i / 20 < 10 ? 70.0f : 110.0f;  // the first ten rows touch when grown
    nodes.push_back(node(i + 1, 230.0f * static_cast<float>(i % 20),
                         gap * static_cast<float>(i / 20), 1 + i % 3));
  }
  std::vector<Wire> w;
  for (std::uint32_t i = 1; i + 43 <= 400; i += 3) w.push_back({i, i + 43, 0, 0});  // down, over
  for (std::uint32_t i = 50; i <= 400; i += 7) w.push_back({i, i - 45, 0, 1});      // up, back
  for (std::uint32_t i = 1; i < 400; i += 2) w.push_back({i, i + 1, 0, 0});
  NodegraphMetrics m;
  m.route_wires_over_boxes = true;
  const auto all = wires_of(nodes, w, m);
  std::size_t lanes = 0;
  for (const WirePainted& p : all) lanes += p.lane.has_value();
  EXPECT_GT(lanes, 50u);
  for (const Span span : {Span{-64, 864}, Span{600, 1400}, Span{1500, 2400}, Span{5000, 6000}}) {
    SCOPED_TRACE(span.lo);
    const auto seen = precompute_wires(nodes, w, m, kBlue, {}, {}, {}, std::nullopt, span);
    std::vector<WirePainted> reaching;
    for (const WirePainted& p : all) {
      const float top =
          p.lane ? std::min({p.from.y, p.to.y, p.lane->y}) : std::min(p.from.y, p.to.y);
      if (top <= span.hi && std::max(p.from.y, p.to.y) >= span.lo) reaching.push_back(p);
    }
    // Every wire that reaches the span is kept, and routed the same.
    for (const WirePainted& p : reaching)
      EXPECT_NE(std::find(seen.begin(), seen.end(), p), seen.end()) << p.from.y << " → " << p.to.y;
    for (const WirePainted& p : seen)
      EXPECT_NE(std::find(all.begin(), all.end(), p), all.end()) << p.from.y << " → " << p.to.y;
    EXPECT_LT(seen.size(), all.size());
  }
}

// Four boxes in a row, 60 apart: a wire to the next box keeps its one
// curve; one past boxes goes over them on a lane, higher the more it jumps,
// drawn as one continuous run of pieces from its source to its target.
TEST(PrecomputeWires, AWireUnderBoxesGoesOverThem) {
  const std::vector<NodeSpec> nodes{node(1, 0, 100), node(2, 250, 100), node(3, 500, 100),
                                    node(4, 750, 100)};
  NodegraphMetrics m;
  m.flip_backward_wires = true;
  const std::vector<Wire> w{{1, 2, 0, 0}, {1, 3, 0, 0}, {1, 4, 0, 0}, {4, 1, 0, 0}};
  EXPECT_FALSE(wires_of(nodes, w, m)[2].lane);  // only when asked
  m.route_wires_over_boxes = true;
  const auto p = wires_of(nodes, w, m);
  ASSERT_EQ(p.size(), 4u);
  EXPECT_FALSE(p[0].lane);
  EXPECT_EQ(wire_curve(p[0]).count, 1u);
  for (std::size_t k : {1u, 2u, 3u}) {
    SCOPED_TRACE(k);
    ASSERT_TRUE(p[k].lane);
    EXPECT_LT(p[k].lane->y, 100.0f);  // above the row's top
    const WireCurve c = wire_curve(p[k]);
    ASSERT_EQ(c.count, 9u);
    EXPECT_EQ(c.pieces[0].from, p[k].from);
    EXPECT_EQ(c.pieces[c.count - 1].to, p[k].to);
    for (std::size_t i = 1; i < c.count; ++i) EXPECT_EQ(c.pieces[i].from, c.pieces[i - 1].to);
  }
  // The legs stand halfway into the 60 pixels beside each end.
  EXPECT_EQ(p[2].lane->from_x, 220.0f);
  EXPECT_EQ(p[2].lane->to_x, 720.0f);
  EXPECT_LT(p[2].lane->y, p[1].lane->y);
  // The flipped backward wire leaves 4's left side and enters 1's right side.
  EXPECT_EQ(p[3].lane->from_x, 720.0f);
  EXPECT_EQ(p[3].lane->to_x, 220.0f);

  // Not flipped, a wire into a node on the left, even the next one, leaves
  // the source's output and goes over both ends into the target's input.
  m.flip_backward_wires = false;
  const auto back = wires_of(nodes, {{2, 1, 0, 0}, {4, 1, 0, 0}}, m);
  ASSERT_EQ(back.size(), 2u);
  for (const auto& b : back) {
    ASSERT_TRUE(b.lane);
    EXPECT_EQ(b.dir_from, 1.0f);
    EXPECT_GT(b.lane->from_x, b.from.x);
    EXPECT_EQ(b.to.x, 0.0f);
    // Nothing lies left of node 1: the leg stands 1.5 title heights out.
    EXPECT_EQ(b.lane->to_x, -33.0f);
    EXPECT_LT(b.lane->y, 100.0f);
  }
  EXPECT_EQ(back[0].lane->from_x, 470.0f);
}

// Thousands of cables from one node into a column of boxes, with a few
// boxes in the way: a cable goes over the boxes exactly when its plain curve
// passes through one other than its ends (31 samples along it, as the
// router looks), however many rows of boxes its curve spans.
TEST(PrecomputeWires, CablesIntoAColumnGoOverOnlyTheBoxesInTheirWay) {
  NodegraphMetrics m;
  m.route_wires_over_boxes = true;
  std::vector<NodeSpec> nodes{node(0, 0, 0)};
  std::vector<Wire> w;
  for (std::uint32_t i = 1; i <= 1500; ++i) {
    nodes.push_back(node(i, 300, 60.0f * static_cast<float>(i - 1)));
    w.push_back({0, i, 0, 0});
  }
  // In the gap between the source and the column, at a few heights.
  for (std::uint32_t k = 0; k < 6; ++k)
    nodes.push_back(node(2000 + k, 220, 700.0f + 9000.0f * static_cast<float>(k)));
  const float alto = m.node_height(1, 1);
  const auto p = wires_of(nodes, w, m);
  ASSERT_EQ(p.size(), w.size());
  std::size_t por_encima = 0;
  for (std::size_t k = 0; k < p.size(); ++k) {
    WirePainted llano = p[k];
    llano.lane.reset();
    const WirePiece c = wire_curve(llano).pieces[0];
    bool debajo = false;
    for (int s = 1; s < 32 && !debajo; ++s) {
      const float t = static_cast<float>(s) / 32, u = 1 - t;
      const float x = u * u * u * c.from.x + 3 * u * u * t * c.c0.x + 3 * u * t * t * c.c1.x +
                      t * t * t * c.to.x;
      const float y = u * u * u * c.from.y + 3 * u * u * t * c.c0.y + 3 * u * t * t * c.c1.y +
                      t * t * t * c.to.y;
      for (const NodeSpec& n : nodes) {
        if (n.id == 0 || n.id == w[k].to) continue;
        if (x > n.x + 0.5f && x < n.x + m.node_width - 0.5f && y > n.y + 0.5f &&
            y < n.y + alto - 0.5f)
          debajo = true;
      }
    }
    EXPECT_EQ(p[k].lane.has_value(), debajo) << k;
    por_encima += debajo;
  }
  // Both kinds are there.
  EXPECT_GT(por_encima, 0u);
  EXPECT_LT(por_encima, p.size());
}

// The numbers a record is drawn from, bit for bit (a NaN equals itself).
std::vector<std::uint32_t> bits(const std::vector<WirePainted>& list) {
  std::vector<std::uint32_t> out;
  const auto f = [&](float v) { out.push_back(std::bit_cast<std::uint32_t>(v)); };
  for (const WirePainted& p : list) {
    for (float v : {p.color.r, p.color.g, p.color.b, p.color.a, p.from.x, p.from.y, p.to.x, p.to.y,
                    p.dir_from, p.dir_to})
      f(v);
    out.push_back(static_cast<std::uint32_t>(p.vertical | p.dashed << 1 | p.lane.has_value() << 2));
    if (p.lane)
      for (float v : {p.lane->y, p.lane->from_x, p.lane->to_x, p.lane->radius}) f(v);
  }
  return out;
}

// A canvas edited frame after frame (a box moved a little or far, a body
// grown, the canvas panned, a cable added or taken out, the title height
// changed, a coordinate that is no number, nothing, seen through windows
// of several sizes): routing with the routes kept from the frame before
// gives exactly what routing from scratch gives.
TEST(PrecomputeWires, KeptRoutesRouteAsFromScratchOverRandomEdits) {
  NodegraphMetrics m;
  m.route_wires_over_boxes = true;
  for (std::uint32_t seed = 1; seed <= 6; ++seed) {
    std::mt19937 rng(seed);
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    std::vector<NodeSpec> nodes;
    std::vector<float> heights;
    for (std::uint32_t i = 0; i < 240; ++i) {
      nodes.push_back(node(i, 230.0f * static_cast<float>(i % 20),
                           110.0f * static_cast<float>(i / 20), 1 + i % 3));
      heights.push_back(m.node_height(1 + i % 3, 1) + static_cast<float>(pick(3)) * 25.0f);
    }
    std::vector<Wire> w;
    for (std::uint32_t i = 1; i < 240; ++i) w.push_back({0, i, 0, 0});  // one source, as a knob
    for (int k = 0; k < 300; ++k)
      w.push_back({static_cast<std::uint32_t>(pick(240)), static_cast<std::uint32_t>(pick(240)), 0,
                   static_cast<std::uint16_t>(pick(3))});
    WireRoutes kept;
    std::size_t reused = 0;
    for (int step = 0; step < 60; ++step) {
      SCOPED_TRACE(::testing::Message() << "seed " << seed << " step " << step);
      NodeSpec& n = nodes[pick(nodes.size())];
      switch (pick(10)) {
        case 0:
        case 1:
        case 2:  // a drag step
          n.x += static_cast<float>(pick(7)) - 3.0f;
          n.y += static_cast<float>(pick(5)) - 2.0f;
          break;
        case 3:  // dropped far away
          n.x = static_cast<float>(pick(4600));
          n.y = static_cast<float>(pick(2600));
          break;
        case 4:
          heights[static_cast<std::size_t>(&n - nodes.data())] += 40.0f;
          break;
        case 5:  // a pan
          for (NodeSpec& k : nodes) k.x += 17.0f;
          break;
        case 6:
          if (pick(2) == 0 || w.empty()) {
            w.push_back({static_cast<std::uint32_t>(pick(240)), n.id, 0, 0});
          } else {
            w.erase(w.begin() + static_cast<std::ptrdiff_t>(pick(w.size())));
          }
          break;
        case 7:
          m.header_height = m.header_height == 22.0f ? 24.0f : 22.0f;
          break;
        case 8:
          n.y = step % 2 ? nan : 300.0f;
          break;
        default:  // nothing
          break;
      }
      std::optional<Span> vx, vy;
      if (pick(2) == 0) {
        const float x0 = static_cast<float>(pick(3000)), y0 = static_cast<float>(pick(1600));
        vx = Span{x0, x0 + 1200.0f};
        vy = Span{y0, y0 + 800.0f};
      }
      const auto fresh = precompute_wires(nodes, w, m, kBlue, {}, {}, heights, vx, vy);
      const auto memo = precompute_wires(nodes, w, m, kBlue, {}, {}, heights, vx, vy, &kept);
      ASSERT_EQ(bits(memo), bits(fresh));
      reused += kept.reused();
    }
    EXPECT_GT(reused, 0u);
  }
}

// A frame that moves one box routes again only the cables near it.
TEST(PrecomputeWires, MovingOneBoxRoutesAgainOnlyTheCablesNearIt) {
  NodegraphMetrics m;
  m.route_wires_over_boxes = true;
  std::vector<NodeSpec> nodes;
  for (std::uint32_t i = 0; i < 400; ++i)
    nodes.push_back(
        node(i, 230.0f * static_cast<float>(i % 20), 110.0f * static_cast<float>(i / 20)));
  std::vector<Wire> w;
  for (std::uint32_t i = 0; i + 22 < 400; ++i) w.push_back({i, i + 22, 0, 0});  // over one box
  WireRoutes kept;
  (void)precompute_wires(nodes, w, m, kBlue, {}, {}, {}, std::nullopt, std::nullopt, &kept);
  EXPECT_EQ(kept.routed(), w.size());
  (void)precompute_wires(nodes, w, m, kBlue, {}, {}, {}, std::nullopt, std::nullopt, &kept);
  EXPECT_EQ(kept.reused(), w.size());
  nodes[205].y -= 3.0f;
  const auto memo =
      precompute_wires(nodes, w, m, kBlue, {}, {}, {}, std::nullopt, std::nullopt, &kept);
  EXPECT_EQ(bits(memo), bits(precompute_wires(nodes, w, m, kBlue, {}, {})));
  EXPECT_GT(kept.routed(), 0u);
  EXPECT_LT(kept.routed(), 20u);
}

TEST(PrecomputeWires, MissingAndDuplicateIds) {
  const std::vector<NodeSpec> nodes{node(1, 0, 0), node(2, 300, 0), node(2, 900, 900)};
  const WireColorFn colour = [](const Wire& w) -> std::optional<Color> {
    if (w.to_pin == 1) return Color{1, 0, 0, 1};
    return std::nullopt;
  };
  const WireDashedFn dashed = [](const Wire& w) { return w.from_pin == 1; };
  const auto p =
      wires_of(nodes, {{1, 9, 0, 0}, {1, 2, 1, 0}, {7, 1, 0, 0}, {1, 2, 0, 1}}, {}, colour, dashed);
  ASSERT_EQ(p.size(), 2u);       // the wires naming 9 and 7 are left out
  EXPECT_EQ(p[0].to.x, 300.0f);  // the first node with id 2
  EXPECT_TRUE(p[0].dashed);
  EXPECT_EQ(p[0].color, kBlue);
  EXPECT_FALSE(p[1].dashed);
  EXPECT_EQ(p[1].color, (Color{1, 0, 0, 1}));
  EXPECT_TRUE(wires_of({}, {{1, 2, 0, 0}}).empty());
}

std::vector<WirePainted> edges_of(const std::vector<NodeSpec>& nodes, const std::vector<Edge>& e,
                                  const NodegraphMetrics& m, const std::vector<float>& heights = {},
                                  const EdgeAnchorsFn& anchors = nullptr,
                                  std::vector<EdgeGeometry>* geometry = nullptr) {
  return precompute_edges(nodes, e, m, kBlue, {}, {}, heights, anchors, geometry);
}

TEST(PrecomputeEdges, SidesTopsAndBottoms) {
  const std::vector<NodeSpec> nodes{node(1, 0, 0), node(2, 400, 200), node(3, -400, -300)};
  const std::vector<float> heights{100, 60};  // node 3 gets its pin height, 46
  const auto side = edges_of(nodes, {{1, 2}, {1, 3}}, {}, heights);
  ASSERT_EQ(side.size(), 2u);
  EXPECT_EQ(side[0].from, (Vec2f{190, 50}));
  EXPECT_EQ(side[0].to, (Vec2f{400, 230}));
  EXPECT_EQ(side[1].from, (Vec2f{0, 50}));
  EXPECT_EQ(side[1].to, (Vec2f{-210, -277}));
  EXPECT_EQ(side[1].dir_from, -1.0f);

  NodegraphMetrics m;
  m.vertical_edges = true;
  const auto vert = edges_of(nodes, {{1, 2}, {1, 3}}, m, heights);
  EXPECT_TRUE(vert[0].vertical);
  EXPECT_EQ(vert[0].from, (Vec2f{95, 100}));  // bottom centre of 1
  EXPECT_EQ(vert[0].to, (Vec2f{495, 200}));   // top centre of 2
  EXPECT_EQ(vert[0].dir_from, 1.0f);
  EXPECT_EQ(vert[1].from, (Vec2f{95, 0}));     // top centre of 1
  EXPECT_EQ(vert[1].to, (Vec2f{-305, -254}));  // bottom centre of 3
  EXPECT_EQ(vert[1].dir_from, -1.0f);
  EXPECT_EQ(vert[1].dir_to, 1.0f);
}

TEST(PrecomputeEdges, BorderModeMeetsTheBoxEdgesAndAnchors) {
  NodegraphMetrics m;
  m.editable_edges = true;
  m.vertical_edges = true;  // border anchoring comes first
  const std::vector<NodeSpec> nodes{node(1, 0, 0), node(2, 400, 0), node(3, 0, 0), node(4, 0, 300)};
  const std::vector<float> heights{46, 46, 46, 46};
  const auto e = edges_of(nodes, {{1, 2}, {1, 3}, {1, 4}}, m, heights);
  ASSERT_EQ(e.size(), 3u);
  EXPECT_FALSE(e[0].vertical);
  EXPECT_EQ(e[0].from, (Vec2f{190, 23}));  // right edge of 1
  EXPECT_EQ(e[0].to, (Vec2f{400, 23}));    // left edge of 2
  EXPECT_EQ(e[0].dir_from, 1.0f);
  EXPECT_EQ(e[0].dir_to, -1.0f);
  // The same centre: right-edge midpoint to right-edge midpoint.
  EXPECT_EQ(e[1].from, (Vec2f{190, 23}));
  EXPECT_EQ(e[1].to, (Vec2f{190, 23}));
  // Straight down: bottom centre to top centre, tangents towards the other.
  EXPECT_EQ(e[2].from, (Vec2f{95, 46}));
  EXPECT_EQ(e[2].to, (Vec2f{95, 300}));

  const EdgeAnchorsFn anchors =
      view::make_callback<EdgeAnchors(std::uint64_t)>([](std::uint64_t k) -> EdgeAnchors {
        if (k == 1) return {Anchor{0, 0}, Anchor{1, 1}};
        return {};
      });
  std::vector<EdgeGeometry> geo;
  const auto a = edges_of(nodes, {{1, 9}, {1, 2}}, m, heights, anchors, &geo);
  ASSERT_EQ(a.size(), 1u);
  // The anchors are asked by the edge's index, the skipped edge counted.
  EXPECT_EQ(a[0].from, (Vec2f{0, 0}));
  EXPECT_EQ(a[0].to, (Vec2f{590, 46}));
  EXPECT_EQ(a[0].dir_from, -1.0f);
  EXPECT_EQ(a[0].dir_to, 1.0f);
  ASSERT_EQ(geo.size(), 1u);
  EXPECT_EQ(geo[0], (EdgeGeometry{{0, 0}, {590, 46}, 1}));
}

TEST(AnclaNormalizada, InverseOfTheAnchorRuleAndClamped) {
  EXPECT_EQ(ancla_normalizada(10, 20, 100, 50, 35, 45), (Anchor{0.25f, 0.5f}));
  EXPECT_EQ(ancla_normalizada(10, 20, 100, 50, -100, 500), (Anchor{0, 1}));
  EXPECT_EQ(ancla_normalizada(10, 20, 0, 0, 99, 99), (Anchor{0.5f, 0.5f}));
  EXPECT_EQ(ancla_normalizada(10, 20, 100, 50, nan, nan), (Anchor{0, 0}));
}

// ---- the painter --------------------------------------------------------------

std::vector<float> path_floats(const scene::Scene& s) {
  std::vector<float> out;
  for (std::uint32_t w : s.encoding().path_data) out.push_back(scene::bits_f32(w));
  return out;
}

WirePainted wire(Vec2f from, Vec2f to, bool dashed = false, bool vertical = false) {
  return {kBlue, from, to, 1.0f, -1.0f, vertical, dashed, std::nullopt};
}

TEST(PaintWires, OneCubicPerRecordWithRoundStrokes) {
  scene::Scene s;
  // Ten units apart: the tangents are still 20 long, so the curve bulges.
  const std::vector<WirePainted> p{wire({100, 50}, {110, 80})};
  paint_wires(s, {5, 7}, p, 2.0f, 0.0f);
  const auto& enc = s.encoding();
  // The identity transform is the scene's default: no transform marker.
  EXPECT_EQ(enc.path_tags,
            (std::vector<std::uint8_t>{tag::STYLE, tag::MOVE_TO, tag::CUBIC_TO, tag::PATH}));
  EXPECT_EQ(path_floats(s), (std::vector<float>{105, 57, 125, 57, 95, 87, 115, 87}));
  ASSERT_EQ(enc.styles.size(), 1u);
  namespace f = scene::style_flag;
  const std::uint32_t round = 2;
  EXPECT_EQ(enc.styles[0].flags_and_miter_limit,
            f::STROKE | round << f::JOIN_SHIFT | round << f::START_CAP_SHIFT |
                round << f::END_CAP_SHIFT | 0x400u);  // miter 4 in 8.8
  EXPECT_EQ(enc.styles[0].line_width, 2.0f);
  EXPECT_EQ(enc.draw_tags, (std::vector<std::uint32_t>{scene::draw_tag::COLOR}));
  EXPECT_EQ(enc.draw_data, (std::vector<std::uint32_t>{scene::pack_premul(kBlue)}));
}

TEST(PaintWires, VerticalCurvesBendAlongY) {
  scene::Scene s;
  paint_wires(s, {0, 0}, std::vector{wire({10, 0}, {10, 200}, false, true)}, 1.0f, 0.0f);
  EXPECT_EQ(path_floats(s), (std::vector<float>{10, 0, 10, 100, 10, 100, 10, 200}));
}

std::vector<float> dashes(const scene::Scene& s, std::size_t at) {
  std::vector<float> out;
  const auto& dd = s.encoding().draw_data;
  const std::uint32_t n = dd.at(at);
  for (std::uint32_t i = 0; i <= n; ++i) out.push_back(scene::bits_f32(dd.at(at + 1 + i)));
  return out;  // offset, then the lengths
}

TEST(PaintWires, DashedAndFlowStrokes) {
  scene::Scene s;
  const std::vector<WirePainted> p{wire({0, 0}, {100, 0}, true)};
  paint_wires(s, {0, 0}, p, 1.0f, 0.25f);
  const auto& enc = s.encoding();
  using scene::draw_tag::COLOR;
  using scene::draw_tag::DASHED;
  ASSERT_EQ(enc.draw_tags, (std::vector<std::uint32_t>{COLOR | DASHED, COLOR | DASHED}));
  // Dashed: [d, d], d = max(2.2 w, 4), offset 0.
  EXPECT_EQ(dashes(s, 1), (std::vector<float>{0, 4, 4}));
  // Flow: [e, 2.4 e], e = max(3 w, 5), offset −c × 3.4 e; 0.9 w wide, in a
  // half-transparent colour halfway to white.
  const std::vector<float> flow = dashes(s, 6);
  EXPECT_FLOAT_EQ(flow[0], -0.25f * 17.0f);
  EXPECT_FLOAT_EQ(flow[1], 5.0f);
  EXPECT_FLOAT_EQ(flow[2], 12.0f);
  const Color half{(kBlue.r + 1) / 2, (kBlue.g + 1) / 2, (kBlue.b + 1) / 2, 0.5f};
  EXPECT_EQ(enc.draw_data.at(5), scene::pack_premul(half));
  ASSERT_EQ(enc.styles.size(), 2u);
  EXPECT_FLOAT_EQ(enc.styles[1].line_width, 0.9f);
  // A phase of 1 moves the dashes by one whole period.
  scene::Scene one;
  paint_wires(one, {0, 0}, std::vector{wire({0, 0}, {100, 0})}, 4.0f, 1.0f);
  const float e = 12.0f;
  EXPECT_FLOAT_EQ(dashes(one, 2)[0], -(e + 2.4f * e));
  // No phase, no overlay.
  scene::Scene none;
  paint_wires(none, {0, 0}, std::vector{wire({0, 0}, {100, 0})}, 4.0f, 0.0f);
  EXPECT_EQ(none.encoding().draw_tags.size(), 1u);
}

TEST(PaintWires, NothingForAnEmptyListOrAPointThatIsNowhere) {
  scene::Scene s;
  paint_wires(s, {0, 0}, {}, 1.0f, 1.0f);
  const std::vector<WirePainted> bad{wire({nan, 0}, {1, 1}),
                                     wire({0, 0}, {std::numeric_limits<float>::infinity(), 0})};
  paint_wires(s, {0, 0}, bad, 1.0f, 1.0f);
  EXPECT_TRUE(s.encoding().draw_tags.empty());
}

TEST(WiresLayer, CoversTheCanvasAndPaintsAtItsCorner) {
  using V = view::View<int>;
  V empty = wires_layer<int>({}, 1.0f, 0.0f);
  EXPECT_FALSE(empty.fields.paint_with);
  EXPECT_EQ(empty.fields.style.position, platform::flexlayout::Position::Absolute);
  EXPECT_EQ(empty.fields.style.inset.right, platform::flexlayout::Length::px(0));
  V layer = wires_layer<int>({wire({0, 0}, {100, 0})}, 1.0f, 0.0f);
  ASSERT_TRUE(layer.fields.paint_with);
  scene::Scene s;
  static text::TypesetterParley ts;
  (*layer.fields.paint_with)(s, ts, view::PaintRect{10, 20, 300, 200});
  EXPECT_EQ(path_floats(s).at(0), 10.0f);
  EXPECT_EQ(path_floats(s).at(1), 20.0f);
}

}  // namespace wires_cases
}  // namespace
}  // namespace mirvane::widgets::nodegraph
