// Painting costs: the paint walk, the repaint cache hit and miss frames,
// the boundary hash and the boundary advisor.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "mirvane/paint/cache.hpp"
#include "mirvane/paint/hints.hpp"
#include "mirvane/paint/range.hpp"
#include "mirvane/paint/tests/paint_fixture.hpp"
#include "mirvane/scene/replay.hpp"
#include "mirvane/text/typesetter.hpp"

namespace {

using namespace mirvane::view;
using namespace mirvane::mount;
using namespace mirvane::paint;
using namespace mirvane::paint::testing;

using namespace mirvane;
using testing::NodeList;

text::TypesetterParley& typesetter() { return testing::no_typesetter(); }

// A canvas list: groups of ten under clipping cards with shadows and
// borders; three in ten leaves are labels.
NodeList canvas(std::size_t groups, bool boundaries) {
  NodeList l;
  // The second argument is the index just past the node's subtree: the root itself, then a card
  // and ten leaves for each group.
  l.add({0, 0, 1200, 800}, 1 + groups * 11);
  for (std::size_t g = 0; g < groups; ++g) {
    const std::size_t card = l.nodes.size();
    // Twenty cards to a row at a pitch of 60 by 40, so cards of 56 by 36 do not overlap.
    const float x = static_cast<float>(g % 20) * 60, y = static_cast<float>(g / 20) * 40;
    auto& c = l.add({x, y, 56, 36}, card + 11);
    c.background = view::Color{1, 1, 1, 1};
    c.radius = 4;
    // A card either clips or is a repaint boundary, depending on the flag.
    c.clip = !boundaries;
    l.rare(card).shadow = view::Shadow{{0, 0, 0, 0.3f}, 2, {0, 1}, 0};
    l.rare(card).border = view::Border{{0, 0, 0, 1}, 1};
    if (boundaries) l.rare(card).repaint_boundary = g;
    for (std::size_t k = 0; k < 10; ++k) {
      // The last leaf starts at y + 29 and ends at y + 32, inside the card's 36, so the clip cuts
      // no leaf away.
      auto& leaf = l.add({x + 2, y + 2 + static_cast<float>(k) * 3, 50, 3});
      if (k % 10 < 3) {
        view::TextSpec t;
        t.text = "etiqueta " + std::to_string(k);
        t.size = 11;
        leaf.text = t;
      } else {
        leaf.background = view::Color{0.2f, 0.4f, 0.8f, 1};
      }
    }
  }
  return l;
}

void BM_PaintRange1000(benchmark::State& st) {
  const NodeList l = canvas(91, false);  // 1,002 nodes, 273 labels
  scene::Scene s;
  for (auto _ : st) {
    // Emptied in each pass, so that a pass measures one walk and the scene does not grow with the
    // iteration count.
    s.reset();
    paint::range::paint_range(s, l.nodes, l.layout, typesetter(), 0, l.nodes.size());
    benchmark::DoNotOptimize(s.encoding().draw_tags.data());
  }
}
BENCHMARK(BM_PaintRange1000)->Unit(benchmark::kMicrosecond);

NodeList cached_list() {
  // 50 boundaries of 200 nodes each.
  NodeList l;
  // 10,001 nodes in all: the root and 50 blocks of 200.
  l.add({0, 0, 1200, 800}, 1 + 50 * 200);
  for (std::size_t b = 0; b < 50; ++b) {
    const std::size_t root = l.nodes.size();
    const float x = static_cast<float>(b % 10) * 120, y = static_cast<float>(b / 10) * 160;
    l.add({x, y, 110, 150}, root + 200).background = view::Color{1, 1, 1, 1};
    // Keys run from 1 to 50 without repeats. The cache stores one recording under a key, so two
    // boundaries sharing one would replace each other's entry and miss.
    l.rare(root).repaint_boundary = b + 1;
    // Starts at 1 because the boundary node is itself one of the 200. The lowest child ends at 19
    // * 7 + 6 = 139, within the boundary's 150.
    for (std::size_t k = 1; k < 200; ++k)
      l.add({x + static_cast<float>(k % 10) * 10, y + static_cast<float>(k / 10) * 7, 9, 6})
          .background = view::Color{0.1f, 0.2f, 0.3f, 1};
  }
  return l;
}

void BM_PaintCachedHits(benchmark::State& st) {
  const NodeList l = cached_list();
  auto cache = paint::cache::RepaintCache::new_();
  scene::Scene s;
  // A first paint outside the timed loop records all 50 boundaries. The list does not change
  // afterwards, so the timed passes find matching hashes, and what they cost is the hashing and
  // the appending of stored scenes.
  paint::cache::paint_cached(s, l.nodes, l.layout, typesetter(), std::nullopt, std::nullopt, cache);
  for (auto _ : st) {
    s.reset();
    paint::cache::paint_cached(s, l.nodes, l.layout, typesetter(), std::nullopt, std::nullopt,
                               cache);
  }
}
BENCHMARK(BM_PaintCachedHits)->Unit(benchmark::kMicrosecond);

void BM_PaintCachedMisses(benchmark::State& st) {
  const NodeList l = cached_list();
  scene::Scene s;
  for (auto _ : st) {
    // A new cache in each pass makes all 50 look-ups miss. Building and destroying it is part of
    // the time measured.
    auto cache = paint::cache::RepaintCache::new_();
    s.reset();
    paint::cache::paint_cached(s, l.nodes, l.layout, typesetter(), std::nullopt, std::nullopt,
                               cache);
  }
}
BENCHMARK(BM_PaintCachedMisses)->Unit(benchmark::kMicrosecond);

void BM_BoundaryHash(benchmark::State& st) {
  // The whole list is hashed as one range with its origin at 0, 0, through the walk that does not
  // test whether the range may be recorded.
  const NodeList l = cached_list();
  for (auto _ : st)
    benchmark::DoNotOptimize(
        paint::cache::boundary_hash(l.nodes, l.layout, 0, l.nodes.size(), 0, 0));
  // Counts nodes rather than passes, so the report gives a rate per node.
  st.SetItemsProcessed(
      static_cast<std::int64_t>(st.iterations() * static_cast<std::int64_t>(l.nodes.size())));
}
BENCHMARK(BM_BoundaryHash)->Unit(benchmark::kMicrosecond);

// The cairo replay one frame of the cached list costs, which a hit frame of
// the retained path saves when nothing changed.
void BM_ReplayCachedList(benchmark::State& st) {
  const NodeList l = cached_list();
  scene::Scene s;
  // The scene is built once, outside the loop, so that the timing holds the replay without the
  // paint walk.
  paint::range::paint_range(s, l.nodes, l.layout, typesetter(), 0, l.nodes.size());
  scene::Replayer r;
  for (auto _ : st) benchmark::DoNotOptimize(r.render(s, 1200, 800, {1, 1, 1, 1}).has_value());
}
BENCHMARK(BM_ReplayCachedList)->Unit(benchmark::kMillisecond);

void BM_AdvisorDepth4(benchmark::State& st) {
  // 10 × 10 × 10 × 10 under one root.
  NodeList l;
  // 11,111 nodes. Below, a subtree's end is its own index plus one plus the sizes of the levels
  // under it, for instance ia + 1,111 for a node of the first level.
  l.add({0, 0, 1000, 1000}, 1 + 10 + 100 + 1000 + 10000);
  for (int a = 0; a < 10; ++a) {
    const std::size_t ia = l.nodes.size();
    l.add({0, 0, 100, 100}, ia + 1 + 10 + 100 + 1000);
    for (int b = 0; b < 10; ++b) {
      const std::size_t ib = l.nodes.size();
      l.add({0, 0, 10, 10}, ib + 1 + 10 + 100);
      for (int c = 0; c < 10; ++c) {
        const std::size_t ic = l.nodes.size();
        l.add({0, 0, 1, 1}, ic + 1 + 10);
        for (int d = 0; d < 10; ++d) l.add({0, 0, 1, 1});
      }
    }
  }
  // One detector serves all passes, so whatever it keeps between calls carries over; after the
  // first pass it meets a list it has already seen.
  auto det = paint::hints::DetectorBoundaries::new_();
  for (auto _ : st) benchmark::DoNotOptimize(det.observar(l.nodes, l.layout, {}, {}));
}
BENCHMARK(BM_AdvisorDepth4)->Unit(benchmark::kMicrosecond);

void BM_AdvisorChain1000(benchmark::State& st) {
  NodeList l;
  // All the subtrees end at 1000, which makes each node the parent of the next: a chain 1,000 deep
  // with a single leaf.
  for (std::size_t i = 0; i < 1000; ++i) l.add({0, 0, 10, 10}, 1000);
  auto det = paint::hints::DetectorBoundaries::new_();
  for (auto _ : st) benchmark::DoNotOptimize(det.observar(l.nodes, l.layout, {}, {}));
}
BENCHMARK(BM_AdvisorChain1000)->Unit(benchmark::kMicrosecond);

}  // namespace
