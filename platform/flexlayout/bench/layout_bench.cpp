// Full and incremental passes over large trees.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/flexlayout/tree.hpp"

namespace fl = platform::flexlayout;

namespace {

using fl::AvailableSpace;
using fl::Length;

const fl::Size<AvailableSpace> kScreen{AvailableSpace::definite(1200),
                                       AvailableSpace::definite(800)};

// Text-like leaves: 8 units per character of a made-up word, wrapping when narrow.
auto measure = [](fl::Size<std::optional<float>> known, fl::Size<AvailableSpace> avail,
                  fl::NodeId id) {
  // Seven natural widths from 20 to 68, chosen by id. The answer depends on the arguments alone,
  // so asking again with the same ones gives the same size.
  const float natural = 20.0f + static_cast<float>(id % 7) * 8.0f;
  float w = natural;
  // A known width wins over any space on offer, so a leaf stretched or shrunk by its container is
  // measured at exactly that width.
  if (known.width) {
    w = *known.width;
  } else if (avail.width.kind == AvailableSpace::Kind::MinContent) {
    w = natural / 2.0f;
  } else if (avail.width.is_definite() && avail.width.value < natural) {
    // Half the natural width is the floor, matching the min-content answer: a leaf of 68 offered
    // 30 takes 34.
    w = std::max(avail.width.value, natural / 2.0f);
  }
  // Anything below the natural width counts as two lines, 28 high instead of 14. A known height is
  // not taken into account.
  return fl::Size<float>{w, w < natural ? 28.0f : 14.0f};
};

fl::Style row_style(bool wrap) {
  fl::Style s;
  s.flex_wrap = wrap ? fl::FlexWrap::Wrap : fl::FlexWrap::NoWrap;
  s.padding = {Length::px(4), Length::px(4), Length::px(2), Length::px(2)};
  s.gap = {Length::px(3), Length::px(3)};
  return s;
}

fl::Style leaf_style(int i) {
  fl::Style s;
  // Every third leaf grows, so lines mix flexible and fixed items.
  s.flex_grow = i % 3 == 0 ? 1.0f : 0.0f;
  s.margin.left = Length::px(1);
  return s;
}

// One root with `n` text leaves in wrapping rows of 100.
fl::NodeId wide_tree(fl::Tree& t, int n, std::vector<fl::NodeId>& leaves) {
  // Only whole rows are built: 10,000 leaves make 100 rows and 10,101 nodes with the root, while a
  // count of 250 would give just 200 leaves.
  std::vector<fl::NodeId> rows;
  for (int r = 0; r < n / 100; ++r) {
    std::vector<fl::NodeId> kids;
    for (int i = 0; i < 100; ++i) {
      kids.push_back(*t.new_leaf(leaf_style(i)));
      leaves.push_back(kids.back());
    }
    rows.push_back(*t.new_node(row_style(true), kids));
  }
  fl::Style col;
  col.flex_direction = fl::FlexDirection::Column;
  col.size = {Length::percent(100), Length::percent(100)};
  return *t.new_node(col, rows);
}

// Depth 4 with fan-out 10 at every level: 10 + 100 + 1,000 + 10,000 nodes.
fl::NodeId deep4_tree(fl::Tree& t, int depth, std::vector<fl::NodeId>& leaves) {
  if (depth == 0) {
    // The number of leaves so far serves as the index, so the growing pattern runs on across
    // parents: the first ten leaves hold four growing ones, the next ten three.
    leaves.push_back(*t.new_leaf(leaf_style(static_cast<int>(leaves.size()))));
    return leaves.back();
  }
  std::vector<fl::NodeId> kids;
  // Children come first because new_node takes their ids. With the root the tree has 11,111 nodes
  // at depth 4.
  for (int i = 0; i < 10; ++i) kids.push_back(deep4_tree(t, depth - 1, leaves));
  // Even depths are wrapping rows and odd ones plain columns, so the main axis turns at every
  // level.
  fl::Style s = row_style(depth % 2 == 0);
  s.flex_direction = depth % 2 == 0 ? fl::FlexDirection::Row : fl::FlexDirection::Column;
  s.flex_grow = 1;
  return *t.new_node(s, kids);
}

// Built from the leaf outwards in a loop, so only the layout has to cope with the nesting. At
// depth 1000 there are 1,001 nodes, and the left paddings add up to 1000, still inside the 1200
// wide screen.
fl::NodeId chain(fl::Tree& t, int depth, std::vector<fl::NodeId>& leaves) {
  leaves.push_back(*t.new_leaf({}));
  fl::NodeId n = leaves.back();
  fl::Style s;
  s.padding.left = Length::px(1);
  s.flex_direction = fl::FlexDirection::Column;
  for (int i = 0; i < depth; ++i) n = *t.new_node(s, std::vector<fl::NodeId>{n});
  return n;
}

// The first pass over a freshly built tree: nothing is cached yet. The tree
// is rebuilt in the same Tree each time, as a long-lived UI would, so the
// figure is the pass and not the system's page faults on new memory.
template <class Build>
void full_pass(benchmark::State& state, Build build) {
  fl::Tree t;
  std::size_t nodes = 0;
  for (auto _ : state) {
    // Clearing and rebuilding happen off the clock, so only compute_layout is timed.
    state.PauseTiming();
    t.clear();
    std::vector<fl::NodeId> leaves;
    const fl::NodeId root = build(t, leaves);
    nodes = t.node_count();
    state.ResumeTiming();
    auto r = t.compute_layout(root, kScreen, measure);
    // Uses the result, so the optimizer cannot drop it.
    benchmark::DoNotOptimize(r);
  }
  state.counters["nodes"] = static_cast<double>(nodes);
}

// A pass after every leaf was marked dirty: every measure is asked again.
void remeasure_all(benchmark::State& state) {
  fl::Tree t;
  std::vector<fl::NodeId> leaves;
  const fl::NodeId root = deep4_tree(t, 4, leaves);
  (void)t.compute_layout(root, kScreen, measure);
  for (auto _ : state) {
    // Marking all 10,000 leaves is inside the timed part, so the figure covers both the marking
    // and the pass.
    for (fl::NodeId l : leaves) (void)t.mark_dirty(l);
    auto r = t.compute_layout(root, kScreen, measure);
    benchmark::DoNotOptimize(r);
  }
}

void BM_Wide10k(benchmark::State& s) {
  full_pass(s, [](fl::Tree& t, auto& l) { return wide_tree(t, 10000, l); });
}
void BM_Depth4_10k(benchmark::State& s) {
  full_pass(s, [](fl::Tree& t, auto& l) { return deep4_tree(t, 4, l); });
}
void BM_Chain1000(benchmark::State& s) {
  full_pass(s, [](fl::Tree& t, auto& l) { return chain(t, 1000, l); });
}

void BM_AllLeavesDirty10k(benchmark::State& s) { remeasure_all(s); }

void BM_DirtyLeafRelayout10k(benchmark::State& state) {
  fl::Tree t;
  std::vector<fl::NodeId> leaves;
  const fl::NodeId root = deep4_tree(t, 4, leaves);
  (void)t.compute_layout(root, kScreen, measure);
  // Picks a different leaf each time and starts over after the last, so the figure averages over
  // positions in the tree instead of favouring one path.
  std::size_t i = 0;
  for (auto _ : state) {
    (void)t.mark_dirty(leaves[i++ % leaves.size()]);
    auto r = t.compute_layout(root, kScreen, measure);
    benchmark::DoNotOptimize(r);
  }
}

// Nothing is marked between passes and the screen stays the same, so this is the cost of a pass
// with no changes, a floor to compare the dirty-leaf figure with.
void BM_SteadyPass10k(benchmark::State& state) {
  fl::Tree t;
  std::vector<fl::NodeId> leaves;
  const fl::NodeId root = deep4_tree(t, 4, leaves);
  (void)t.compute_layout(root, kScreen, measure);
  for (auto _ : state) {
    auto r = t.compute_layout(root, kScreen, measure);
    benchmark::DoNotOptimize(r);
  }
}

}  // namespace

BENCHMARK(BM_Wide10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Depth4_10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Chain1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllLeavesDirty10k)->Unit(benchmark::kMillisecond);
// The last two do little work per pass, hence the finer unit.
BENCHMARK(BM_DirtyLeafRelayout10k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SteadyPass10k)->Unit(benchmark::kMicrosecond);
