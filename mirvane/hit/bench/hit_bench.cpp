// Hit-testing costs over 10,000 mounted nodes: six levels deep, one node in
// ten transformed, clipping cards, one over-layer subtree. Each pointer move
// runs several queries; the counter `allocs` is allocations per query. The
// `HitIndex` cases walk over the index of rectangles by position.
#include <benchmark/benchmark.h>

#include "mirvane/hit/hit.hpp"
#include "mirvane/mount/bench/count_alloc.hpp"
#include "mirvane/paint/tests/paint_fixture.hpp"

namespace {

using namespace mirvane::view;
using namespace mirvane::mount;
using namespace mirvane::paint;
using namespace mirvane::paint::testing;

using mirvane::mount::bench::g_allocs;

using namespace mirvane;
using namespace mirvane::hit;
using testing::NodeList;

struct Tree {
  NodeList l;
  std::size_t levels = 6;
  std::size_t cards = 0;
  std::size_t fanout[6] = {1, 8, 5, 6, 6, 6};  // 1 + 8 + 40 + 240 + 1,440 + 8,640
};

// Lays node `i`'s children out as strips of its rectangle, alternating rows
// and columns per level, each child a little inset.
std::size_t build(Tree& t, layout::Rect r, std::size_t level) {
  NodeList& l = t.l;
  const std::size_t i = l.nodes.size();
  l.add(r);
  auto& n = l.nodes[i];
  if (i % 10 == 3) {
    // A tenth of the nodes are turned or scaled about their centre.
    l.rare(i).transform =
        i % 20 == 3 ? scene::Affine::rotate(0.05) : scene::Affine::scale(1.02, 0.98);
  }
  if (level == 2) n.clip = true;                           // cards
  if (level == 2 && t.cards++ == 10) n.over_layer = true;  // one popup of 259 nodes
  if (level == 1 || level == 3)
    l.rare(i).on_scroll = make_callback<std::optional<int>(float, float)>(
        [](float, float) -> std::optional<int> { return {}; });
  if (i % 7 == 0) n.on_click = static_cast<int>(i);
  if (i % 11 == 0) l.rare(i).cursor = view::CursorKind::Pointer;
  if (i % 13 == 0) l.rare(i).focus_key = i;
  if (i % 5 == 0) n.hover_fill = view::Color{};
  if (level + 1 < t.levels) {
    const std::size_t k = t.fanout[level + 1];
    const bool rows = level % 2 == 0;
    for (std::size_t c = 0; c < k; ++c) {
      const float f = static_cast<float>(c) / static_cast<float>(k);
      const float g = 1.0f / static_cast<float>(k);
      layout::Rect cr = rows ? layout::Rect{r.x + 1, r.y + f * r.h + 1, r.w - 2, g * r.h - 2}
                             : layout::Rect{r.x + f * r.w + 1, r.y + 1, g * r.w - 2, r.h - 2};
      build(t, cr, level + 1);
    }
  }
  l.nodes[i].subtree_end = l.nodes.size();
  return i;
}

const Tree& tree() {
  static const Tree tree = [] {
    Tree t;
    t.l.nodes.reserve(10500);
    build(t, {0, 0, 1200, 800}, 0);
    return t;
  }();
  return tree;
}

// Points spread over the window, the same for every query kind.
float px(std::size_t k) { return static_cast<float>((k * 7919) % 1200) + 0.5f; }
float py(std::size_t k) { return static_cast<float>((k * 104729) % 800) + 0.5f; }

template <class Query>
void run(benchmark::State& st, Query&& q) {
  const Tree& t = tree();
  std::size_t k = 0;
  const std::size_t before = g_allocs.load();
  for (auto _ : st) {
    q(t.l, px(k), py(k));
    ++k;
  }
  st.counters["nodes"] = static_cast<double>(t.l.nodes.size());
  st.counters["allocs"] =
      static_cast<double>(g_allocs.load() - before) / static_cast<double>(st.iterations());
}

void BM_HitTestClick(benchmark::State& st) {
  run(st, [](const NodeList& l, float x, float y) {
    benchmark::DoNotOptimize(hit_test_click(l.nodes, l.layout, x, y));
  });
}
BENCHMARK(BM_HitTestClick)->Unit(benchmark::kMicrosecond);

void BM_HitTestHover(benchmark::State& st) {
  run(st, [](const NodeList& l, float x, float y) {
    benchmark::DoNotOptimize(hit_test_hover(l.nodes, l.layout, x, y));
  });
}
BENCHMARK(BM_HitTestHover)->Unit(benchmark::kMicrosecond);

// The same queries over the frame's index of rectangles by position.
const HitIndex& indice() {
  static const HitIndex ix = HitIndex::from(tree().l.nodes, tree().l.layout);
  return ix;
}

void BM_HitTestHoverIndexed(benchmark::State& st) {
  run(st, [](const NodeList& l, float x, float y) {
    benchmark::DoNotOptimize(hit_test_pred(l.nodes, l.layout, indice(), x, y, pred::hover<int>));
  });
}
BENCHMARK(BM_HitTestHoverIndexed)->Unit(benchmark::kMicrosecond);

void BM_HitTestScrollChainIndexed(benchmark::State& st) {
  run(st, [](const NodeList& l, float x, float y) {
    auto chain = hit_test_scroll_chain(l.nodes, l.layout, indice(), x, y);
    benchmark::DoNotOptimize(chain.data());
  });
}
BENCHMARK(BM_HitTestScrollChainIndexed)->Unit(benchmark::kMicrosecond);

// Building the index, once per frame.
void BM_HitIndexFrom(benchmark::State& st) {
  run(st, [](const NodeList& l, float, float) {
    benchmark::DoNotOptimize(HitIndex::from(l.nodes, l.layout).size());
  });
}
BENCHMARK(BM_HitIndexFrom)->Unit(benchmark::kMicrosecond);

void BM_HitTestCursor(benchmark::State& st) {
  run(st, [](const NodeList& l, float x, float y) {
    benchmark::DoNotOptimize(hit_test_cursor(l.nodes, l.layout, x, y));
  });
}
BENCHMARK(BM_HitTestCursor)->Unit(benchmark::kMicrosecond);

void BM_HitTestScrollChain(benchmark::State& st) {
  run(st, [](const NodeList& l, float x, float y) {
    auto chain = hit_test_scroll_chain(l.nodes, l.layout, x, y);
    benchmark::DoNotOptimize(chain.data());
  });
}
BENCHMARK(BM_HitTestScrollChain)->Unit(benchmark::kMicrosecond);

void BM_FocusOrder(benchmark::State& st) {
  run(st, [](const NodeList& l, float, float) {
    auto order = hit::focus_order(l.nodes, l.layout);
    benchmark::DoNotOptimize(order.data());
  });
}
BENCHMARK(BM_FocusOrder)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {
// The floor: one read of a flag per node.
void BM_ScanFlags(benchmark::State& st) {
  run(st, [](const NodeList& l, float, float) {
    std::size_t c = 0;
    for (const auto& n : l.nodes) c += n.over_layer;
    benchmark::DoNotOptimize(c);
  });
  st.counters["sizeof"] = sizeof(testing::PNode);
}
BENCHMARK(BM_ScanFlags)->Unit(benchmark::kMicrosecond);
}  // namespace
