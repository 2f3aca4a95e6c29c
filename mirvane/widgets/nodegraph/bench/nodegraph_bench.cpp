/*
 * Times the building of node-graph views, the computing and painting of wires, the layout by rank
 * and the cone traversals, all on synthetic graphs. Helpers make the nodes, wires and DAG, the
 * random ones from constant seeds, and the inputs that do not change are prepared before the timed
 * loop. The two view benchmarks share time_builds, which stops the clock while a spec is made and
 * while the finished tree is destroyed.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "mirvane/scene/scene.hpp"
#include "mirvane/widgets/nodegraph/layout.hpp"
#include "mirvane/widgets/nodegraph/view.hpp"

namespace nodegraph = mirvane::widgets::nodegraph;
using nodegraph::Edge;
using nodegraph::NodeSpec;
using nodegraph::Wire;

namespace {

using Opt = std::optional<int>;
using V = mirvane::view::View<int>;

// 1,000 nodes with two pins each (one in, one out) on a grid, 1,500 wires.
std::vector<NodeSpec> grid_nodes() {
  std::vector<NodeSpec> nodes;
  for (std::uint32_t i = 0; i < 1000; ++i) {
    NodeSpec n;
    n.title = "nodo " + std::to_string(i);
    // Ids run from 0 to 999 and equal the index, which lets some_wires() draw valid ids with a
    // plain modulo.
    n.id = i;
    // Forty columns 230 apart and rows 120 apart: node 41 is in column 1 of row 1 at (230, 120),
    // and node 999 ends the 25th row at (8970, 2880).
    n.x = static_cast<float>(i % 40) * 230.0f;
    n.y = static_cast<float>(i / 40) * 120.0f;
    n.inputs = {"x"};
    n.outputs = {"y"};
    nodes.push_back(std::move(n));
  }
  return nodes;
}

// The seed is fixed and the standard defines the sequence of mt19937, so every run sees the same
// wires. Nothing filters the draws: a wire may repeat or lead from a node to itself.
std::vector<Wire> some_wires() {
  std::mt19937 rng(7);
  std::vector<Wire> w;
  for (int i = 0; i < 1500; ++i)
    w.push_back(
        {static_cast<std::uint32_t>(rng() % 1000), static_cast<std::uint32_t>(rng() % 1000), 0, 0});
  return w;
}

// Copies both lists, so the caller can reuse them for the next iteration. The handlers capture
// nothing and return fixed messages, and a single node, id 5, is selected.
nodegraph::NodegraphSpec<int> spec_of(const std::vector<NodeSpec>& nodes,
                                      const std::vector<Wire>& wires) {
  using mirvane::view::make_callback;
  nodegraph::NodegraphSpec<int> s;
  s.nodes = nodes;
  s.wires = wires;
  s.on_node_drag = make_callback<Opt(std::uint32_t, nodegraph::DragPhase, float, float)>(
      [](std::uint32_t, nodegraph::DragPhase, float, float) -> Opt { return 1; });
  s.on_connect = make_callback<Opt(std::uint32_t, std::uint16_t, std::uint32_t, std::uint16_t)>(
      [](std::uint32_t, std::uint16_t, std::uint32_t, std::uint16_t) -> Opt { return 2; });
  s.on_node_click = make_callback<Opt(std::uint32_t)>([](std::uint32_t) -> Opt { return 3; });
  s.is_selected = [](std::uint32_t id) { return id == 5; };
  // A small body: one coloured view 20 units tall.
  s.node_body = [](std::uint32_t, float) -> std::optional<std::pair<V, float>> {
    return std::pair{V().background({1, 1, 1, 1}), 20.0f};
  };
  s.zoom = 0.8f;
  return s;
}

// Builds the view from `make()` per iteration; making the records (the
// caller's copy of its lists) and dropping the tree are outside the cost.
template <class Make>
void time_builds(benchmark::State& st, Make make) {
  for (auto _ : st) {
    st.PauseTiming();
    auto [s, x] = make();
    st.ResumeTiming();
    V v = nodegraph::nodegraph_view_spec_ext(std::move(s), std::move(x));
    benchmark::DoNotOptimize(v);
    // Taking the tree out of `v` destroys it with the clock stopped; when `v` itself goes after
    // the resume, it has no children and no rare block left to release.
    st.PauseTiming();
    { V gone = std::move(v); }
    st.ResumeTiming();
  }
}

void BM_ViewSpec_1000Nodes_1500Wires(benchmark::State& st) {
  const auto nodes = grid_nodes();
  const auto wires = some_wires();
  time_builds(st, [&] {
    return std::pair{spec_of(nodes, wires), nodegraph::NodegraphExtras<int>{}};
  });
}
BENCHMARK(BM_ViewSpec_1000Nodes_1500Wires)->Unit(benchmark::kMicrosecond);

// The same nodes in edge-editing mode, the 1,500 pairs as node-to-node
// edges: a drop overlay per node, two handles per edge, one end dragged.
void BM_ViewSpec_1000Nodes_1500EditableEdges(benchmark::State& st) {
  using mirvane::view::make_callback;
  using nodegraph::ExtremoArista;
  const auto nodes = grid_nodes();
  std::vector<Edge> edges;
  for (const Wire& w : some_wires()) edges.emplace_back(w.from, w.to);
  time_builds(st, [&] {
    // The wire list is empty, so the pairs reach the view as edges only.
    auto s = spec_of(nodes, {});
    s.edges = edges;
    s.metrics.editable_edges = true;
    nodegraph::NodegraphExtras<int> x;
    x.on_edge_end_drag =
        make_callback<Opt(std::uint64_t, ExtremoArista, nodegraph::DragPhase, float, float)>(
            [](std::uint64_t, ExtremoArista, nodegraph::DragPhase, float, float) -> Opt {
              return 4;
            });
    x.on_edge_reattach =
        make_callback<Opt(std::uint64_t, ExtremoArista, std::uint32_t, nodegraph::Anchor)>(
            [](std::uint64_t, ExtremoArista, std::uint32_t, nodegraph::Anchor) -> Opt {
              return 5;
            });
    x.dragging_end = nodegraph::EdgeEndDrag{700, ExtremoArista::Destino, 100, 100};
    return std::pair{std::move(s), std::move(x)};
  });
}
BENCHMARK(BM_ViewSpec_1000Nodes_1500EditableEdges)->Unit(benchmark::kMicrosecond);

// The metrics are scaled once before the loop, with the same 0.8 zoom that spec_of() sets, so the
// loop times precompute_wires alone.
void BM_PrecomputeWires_1500(benchmark::State& st) {
  const auto nodes = grid_nodes();
  const auto wires = some_wires();
  const auto m = nodegraph::NodegraphMetrics{}.zoomed(0.8f);
  for (auto _ : st) {
    auto p = nodegraph::precompute_wires(nodes, wires, m, {0, 0, 1, 1}, {}, {});
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_PrecomputeWires_1500)->Unit(benchmark::kMicrosecond);

void BM_PaintWires_1500(benchmark::State& st) {
  const auto nodes = grid_nodes();
  const auto m = nodegraph::NodegraphMetrics{}.zoomed(0.8f);
  auto wires = some_wires();
  // A third dashed, as a caller marking some wires would.
  const nodegraph::WireDashedFn dashed = [](const Wire& w) { return w.from % 3 == 0; };
  // Computed once, so the loop measures painting and not the geometry.
  const auto p = nodegraph::precompute_wires(nodes, wires, m, {0, 0, 1, 1}, {}, dashed);
  mirvane::scene::Scene scene;
  for (auto _ : st) {
    scene.reset();
    nodegraph::paint_wires(scene, {0, 0}, p, m.wire_width, 0.0f);
    benchmark::DoNotOptimize(scene);
  }
}
BENCHMARK(BM_PaintWires_1500)->Unit(benchmark::kMicrosecond);

// Differs from the benchmark above in two inputs: no dashed function, and 0.5 instead of 0 as the
// last argument of paint_wires.
void BM_PaintWires_1500_Flow(benchmark::State& st) {
  const auto nodes = grid_nodes();
  const auto m = nodegraph::NodegraphMetrics{}.zoomed(0.8f);
  const auto p = nodegraph::precompute_wires(nodes, some_wires(), m, {0, 0, 1, 1}, {}, {});
  mirvane::scene::Scene scene;
  for (auto _ : st) {
    scene.reset();
    nodegraph::paint_wires(scene, {0, 0}, p, m.wire_width, 0.5f);
    benchmark::DoNotOptimize(scene);
  }
}
BENCHMARK(BM_PaintWires_1500_Flow)->Unit(benchmark::kMicrosecond);

// A 10,000-node DAG with 30,000 edges, each from a lower id to a higher one.
struct Dag {
  std::vector<std::uint32_t> ids;
  std::vector<Edge> edges;
};
Dag dag() {
  Dag d;
  for (std::uint32_t i = 0; i < 10000; ++i) d.ids.push_back(i);
  std::mt19937 rng(11);
  // Pairs with a >= b are thrown away, about half of the draws, so the loop counts stored edges
  // and not attempts. Going from a lower id to a higher one rules out cycles; the same edge may
  // appear twice.
  while (d.edges.size() < 30000) {
    const auto a = static_cast<std::uint32_t>(rng() % 10000);
    const auto b = static_cast<std::uint32_t>(rng() % 10000);
    if (a < b) d.edges.emplace_back(a, b);
  }
  return d;
}

void BM_LayoutPorRango_Dag(benchmark::State& st) {
  const Dag d = dag();
  const nodegraph::LayoutParams p{10, 40, 20, false};
  for (auto _ : st) {
    auto r = nodegraph::layout_por_rango(d.ids, d.edges, nodegraph::NodegraphMetrics{}, p);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_LayoutPorRango_Dag)->Unit(benchmark::kMicrosecond);

// One path through all 10,000 nodes, with 9,999 edges from 0 > 1 up to 9998 > 9999: the longest
// chain that many nodes allow, laid out with the same parameters as the random DAG.
void BM_LayoutPorRango_Chain(benchmark::State& st) {
  Dag d;
  for (std::uint32_t i = 0; i < 10000; ++i) d.ids.push_back(i);
  for (std::uint32_t i = 0; i + 1 < 10000; ++i) d.edges.emplace_back(i, i + 1);
  const nodegraph::LayoutParams p{10, 40, 20, false};
  for (auto _ : st) {
    auto r = nodegraph::layout_por_rango(d.ids, d.edges, nodegraph::NodegraphMetrics{}, p);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_LayoutPorRango_Chain)->Unit(benchmark::kMicrosecond);

// Both cones of that DAG: downstream from a root, upstream from a sink.
void BM_Cone(benchmark::State& st) {
  const Dag d = dag();
  // Argument 1 selects downstream from node 0, argument 0 upstream from node 9999. Since edges go
  // from lower to higher ids, node 0 has no incoming edge and node 9999 no outgoing one.
  const bool down = st.range(0) == 1;
  std::size_t n = 0;
  for (auto _ : st) {
    auto r =
        down ? nodegraph::cono_descendente(d.edges, 0) : nodegraph::cono_ascendente(d.edges, 9999);
    n = r.size();
    benchmark::DoNotOptimize(r);
  }
  st.SetLabel(down ? "descendente from 0" : "ascendente from 9999");
  st.counters["cone"] = static_cast<double>(n);
}
BENCHMARK(BM_Cone)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
