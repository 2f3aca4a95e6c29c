// Mounting a canvas-like tree of 10,000 views (30% text leaves): fresh, the
// retained mount of an unchanged tree and of one with one text changed, and a
// memo hit of 1,000 entries. Allocations are counted by replacing the global
// operator new; `allocs` is per iteration, `text_copies` how many of them the
// text copies account for (texts past the small-string buffer).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "mirvane/mount/bench/count_alloc.hpp"
#include "mirvane/mount/memo.hpp"
#include "mirvane/mount/retained.hpp"

namespace {

using namespace mirvane;

using namespace mirvane::view;
using namespace mirvane::mount;

using mirvane::mount::bench::g_allocs;

namespace fl = platform::flexlayout;

struct Msg {
  std::string what;
};
using V = view::View<Msg>;

const view::Color kInk{0.1f, 0.1f, 0.1f, 1};
const view::Color kCard{0.95f, 0.95f, 0.97f, 1};

fl::Style sized(float w, float h) {
  fl::Style s;
  s.size = {fl::Length::px(w), fl::Length::px(h)};
  return s;
}

// card → 3 rows of three leaves; 2 rows (text, box, box), 1 row (text, text,
// box): 13 views, 4 texts.
V card(int i, const std::string& value) {
  fl::Style row;
  row.flex_direction = fl::FlexDirection::Row;
  fl::Style column;
  column.flex_direction = fl::FlexDirection::Column;
  column.padding = {fl::Length::px(4), fl::Length::px(4), fl::Length::px(4), fl::Length::px(4)};
  std::vector<V> rows;
  // The "peso" text is 23 bytes long and the other texts of a card stay within 15, so each card
  // adds one text that long_texts counts.
  for (int r = 0; r < 2; ++r) {
    std::vector<V> leaves;
    leaves.push_back(
        V().text(r == 0 ? "peso = masa * 9.8 m/s^2" : "entrada " + std::to_string(i), 12, kInk));
    leaves.push_back(
        V().style(sized(10, 10)).background(kInk).on_click(Msg{"puerto " + std::to_string(i)}));
    leaves.push_back(V().style(sized(10, 10)).background(kInk));
    rows.push_back(V().style(row).children(std::move(leaves)));
  }
  std::vector<V> last;
  last.push_back(V().text(value, 14, kInk));
  last.push_back(V().text("kg·m/s²", 10, kInk));
  last.push_back(V().style(sized(6, 6)).radius(3));
  rows.push_back(V().style(row).children(std::move(last)));
  return V().style(column).background(kCard).radius(6).border(1, kInk).children(std::move(rows));
}

// A card is itself, 3 rows and 9 leaves, 13 views; 769 * 13 + 1 = 9,998.
constexpr int kCards = 769;  // 769 × 13 + the root ≈ 10,000 views

// The default of -1 matches no card. `version` ends up in the changed card's text, so two calls
// with different versions differ in exactly that text.
V canvas(int changed = -1, int version = 0) {
  fl::Style wrap;
  wrap.flex_wrap = fl::FlexWrap::Wrap;
  std::vector<V> cards;
  cards.reserve(kCards);
  for (int i = 0; i < kCards; ++i) {
    std::string value = std::to_string(i) + ".5 kg";
    if (i == changed) value = std::to_string(version) + ".25 kg";
    cards.push_back(card(i, value));
  }
  return V().style(wrap).children(std::move(cards));
}

// With libstdc++, a string of more than 15 bytes does not fit its inline buffer, so a copy of it
// allocates. For canvas() this gives 769, one per card.
std::size_t long_texts(const Mounted<Msg>& m) {
  std::size_t n = 0;
  for (const auto& e : m.nodes)
    if (e.text && e.text->text.size() > 15) ++n;
  return n;
}

void BM_MountFresh(benchmark::State& state) {
  mirvane::layout::LayoutTree tree;
  std::size_t allocs = 0, nodes = 0;
  for (auto _ : state) {
    // Clearing the tree and building the views stay out of the time.
    state.PauseTiming();
    tree.clear();
    V v = canvas();
    state.ResumeTiming();
    // Read right before and after the mount, so neither view building nor the benchmark library
    // adds to the count. The value reported is that of the last iteration, not a sum.
    const std::size_t before = g_allocs.load();
    Mounted<Msg> m = mount::mount(tree, std::move(v));
    allocs = g_allocs.load() - before;
    nodes = m.nodes.size();
    // The result is destroyed while the clock is stopped; left to the end of the loop body, its
    // teardown would be timed.
    state.PauseTiming();
    { Mounted<Msg> gone = std::move(m); }
    state.ResumeTiming();
  }
  state.counters["views"] = static_cast<double>(nodes);
  state.counters["allocs"] = static_cast<double>(allocs);
}
BENCHMARK(BM_MountFresh)->Unit(benchmark::kMillisecond);

void incremental(benchmark::State& state, bool change_one) {
  mirvane::layout::LayoutTree tree;
  // The first mount has nothing to reuse, hence the two empty optionals. It is done before the
  // loop, so the timed mounts all have a previous frame to work from.
  auto first =
      mount::retained::mount_incremental_reciclando(tree, canvas(), std::nullopt, std::nullopt);
  std::optional<RetainedLayout<Msg>> retained = std::move(first.retained);
  std::optional<Mounted<Msg>> mounted = std::move(first.mounted);
  (void)tree.compute(mounted->root, 1200, 800);
  std::size_t allocs = 0, copies = 0, recycled = 0, iterations = 0;
  int version = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The version rises with each iteration, so card 400 differs from the retained frame each
    // time. A fixed version would make the second and later iterations an unchanged tree.
    V v = change_one ? canvas(400, ++version) : canvas();
    state.ResumeTiming();
    const std::size_t before = g_allocs.load();
    // The previous frame is moved in, so `retained` and `mounted` must be refilled from the result
    // below before the next iteration uses them.
    auto r = mount::retained::mount_incremental_reciclando(tree, std::move(v), std::move(retained),
                                                           std::move(mounted));
    allocs = g_allocs.load() - before;
    state.PauseTiming();
    recycled += r.recycled ? 1 : 0;
    ++iterations;
    retained = std::move(r.retained);
    mounted = std::move(r.mounted);
    copies = long_texts(*mounted);
    state.ResumeTiming();
  }
  state.counters["allocs"] = static_cast<double>(allocs);
  state.counters["text_copies"] = static_cast<double>(copies);
  // A share of the iterations: 1 means that all of them recycled.
  state.counters["recycled"] = static_cast<double>(recycled) / static_cast<double>(iterations);
}
void BM_IncrementalUnchanged(benchmark::State& state) { incremental(state, false); }
void BM_IncrementalOneTextChanged(benchmark::State& state) { incremental(state, true); }
BENCHMARK(BM_IncrementalUnchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IncrementalOneTextChanged)->Unit(benchmark::kMillisecond);

// A memo whose subtree has 1,000 entries (77 cards and the container's row).
V memo_tree() {
  // 76 cards of 13 views make 988, and the last child with its 11 leaves adds 12: 1,000 entries
  // below the wrapping root.
  return V().style(sized(1200, 800)).children([] {
    std::vector<V> kids;
    // The same two numbers are passed in each frame, so frames after the first can reuse what the
    // registry holds.
    kids.push_back(V().style(sized(1000, 700)).memo(1, 99, [] {
      fl::Style wrap;
      wrap.flex_wrap = fl::FlexWrap::Wrap;
      std::vector<V> cards;
      for (int i = 0; i < 76; ++i) cards.push_back(card(i, std::to_string(i) + " kg"));
      std::vector<V> pad;
      for (int i = 0; i < 11; ++i) pad.push_back(V().style(sized(2, 2)));
      cards.push_back(V().children(std::move(pad)));
      return V().style(wrap).children(std::move(cards));
    }));
    return kids;
  }());
}

// Stands in for the typesetter to keep shaping out of the measurement: 7 per byte and no wrapping,
// so 10 bytes are 70 by 14 whatever the available width.
fl::Size<float> stub_measure(const view::TextMeasure& t, std::optional<float>,
                             mirvane::layout::AvailableSpace) {
  return {7.0f * static_cast<float>(t.text.size()), 14.0f};
}

void BM_SpliceMemoHit(benchmark::State& state) {
  MemoRegistry<Msg> registry;
  mirvane::layout::LayoutTree tree;
  const auto frame = [&](bool timed) {
    // The warm-up call runs before the state loop has started the timer, so it must not pause or
    // resume it.
    if (timed) state.PauseTiming();
    V v = memo_tree();
    std::vector<MemoBuilderRecord<Msg>> records;
    // Has to come before the mount, which consumes `v`; the records taken here are what
    // splice_memos works from.
    mount::memo::take_memo_builders(v, records);
    tree.clear();
    Mounted<Msg> m = mount::mount(tree, std::move(v));
    mirvane::layout::ComputedLayout computed = *tree.compute(m.root, 1200, 800);
    if (timed) state.ResumeTiming();
    // The one timed step of a frame; mounting, layout and teardown are done with the clock
    // stopped.
    mount::memo::splice_memos(m.nodes, computed, records, registry, stub_measure);
    if (timed) state.PauseTiming();
    // Read before `m` is moved away and destroyed.
    const std::size_t n = m.nodes.size();
    { Mounted<Msg> gone = std::move(m); }
    if (timed) state.ResumeTiming();
    return n;
  };
  // The registry outlives the frames while the tree is cleared in each, so what this call stores
  // is there for the timed ones.
  std::size_t spliced = frame(false);  // builds the memo
  for (auto _ : state) spliced = frame(true);
  state.counters["entries"] = static_cast<double>(spliced);
}
BENCHMARK(BM_SpliceMemoHit)->Unit(benchmark::kMicrosecond);

}  // namespace
