// One frame of motion over 1,000 animated nodes, and 16 running ripples.
#include <benchmark/benchmark.h>

#include <chrono>

#include "mirvane/motion/anim.hpp"
#include "mirvane/motion/hero.hpp"
#include "mirvane/motion/ripple.hpp"

namespace {

using namespace mirvane;

using namespace mirvane::view;
using namespace mirvane::mount;
using namespace mirvane::paint;
using namespace mirvane::hit;
using namespace mirvane::motion;

using namespace std::chrono_literals;
using N = mount::MountedNode<int>;

struct NodeList {
  std::vector<N> nodes;
  mirvane::layout::ComputedLayout layout;
};

// Gives each node an anim, hero and ripple spec under the same key, its index, while ids start at
// 1. n must be at least 1, because the first node is written to after the loop.
NodeList node_list(std::size_t n) {
  NodeList l;
  for (std::size_t i = 0; i < n; ++i) {
    N& m = l.nodes.emplace_back();
    m.id = i + 1;
    m.subtree_end = i + 1;
    m.rare_block = std::make_unique<view::ViewRare<int>>();
    view::AnimSpec s;
    s.key = i;
    s.duration = 200ms;
    s.enter = true;
    // One quarter of the nodes may leave; another quarter carries a swap key that stays the same
    // from frame to frame.
    s.exit = i % 4 == 0;
    if (i % 4 == 1) s.swap_key = 1;
    m.rare_block->anim = s;
    m.rare_block->hero = view::HeroSpec{i, motion::anim::ease_out_cubic, 300ms};
    m.rare_block->ripple = view::RippleSpec{{1, 1, 1, 0.4f}, i, 400ms};
    m.background = view::Color{0.5f, 0.5f, 0.5f, 1};
    // Cells of 28 on a pitch of 30, 40 to a row: i = 85 gives column 5 and row 2, so x = 150 and y
    // = 60.
    l.layout.insert(m.id,
                    {static_cast<float>(i % 40) * 30, static_cast<float>(i / 40) * 30, 28, 28});
  }
  // The first node's subtree spans the list, which makes it the root of the others.
  l.nodes[0].subtree_end = n;
  return l;
}

void BM_ReconcileUnderlaysHero(benchmark::State& state) {
  NodeList l = node_list(1000);
  motion::anim::AnimRegistry anims;
  motion::hero::HeroRegistry heroes;
  auto t = std::chrono::steady_clock::now();
  for (auto _ : state) {
    // Frame time is synthetic, so tween progress does not depend on how fast the loop runs. The
    // layout stays fixed, so no hero glide starts after the first pass records the rects.
    t += 16ms;
    benchmark::DoNotOptimize(anims.reconcile(l.nodes, t));
    anims.prepare_underlays(l.nodes, t);
    benchmark::DoNotOptimize(heroes.reconcile(l.nodes, l.layout, t));
  }
}
BENCHMARK(BM_ReconcileUnderlaysHero)->Unit(benchmark::kMicrosecond);

// The same with a stored snapshot for every node that may leave.
void BM_ReconcileWithSnapshots(benchmark::State& state) {
  NodeList l = node_list(1000);
  motion::anim::AnimRegistry anims;
  motion::hero::HeroRegistry heroes;
  auto t = std::chrono::steady_clock::now();
  for (const auto& n : l.nodes) {
    const view::AnimSpec& s = *n.rare_block->anim;
    // Stamped 1000 s ahead: elapsed clamps at zero, so a snapshot's age reads 0 until 62,500 steps
    // of 16 ms have passed.
    if (s.exit || s.swap_key) anims.store_live_exit_en(s.key, {}, 0, 0, s, t + 1000s);
  }
  for (auto _ : state) {
    t += 16ms;
    benchmark::DoNotOptimize(anims.reconcile(l.nodes, t));
    anims.prepare_underlays(l.nodes, t);
    benchmark::DoNotOptimize(heroes.reconcile(l.nodes, l.layout, t));
  }
}
BENCHMARK(BM_ReconcileWithSnapshots)->Unit(benchmark::kMicrosecond);

void BM_Ripples16(benchmark::State& state) {
  NodeList l = node_list(1000);
  motion::ripple::RippleRegistry reg;
  const auto t0 = std::chrono::steady_clock::now();
  // Keys 0 to 750 match nodes spread along the list, so the key search runs to different depths.
  // Painting at 100 ms of 1000 s keeps all 16 splashes unfinished.
  for (std::uint64_t k = 0; k < 16; ++k) reg.trigger(k * 50, 5, 5, {1, 1, 1, 0.4f}, 1000s, t0);
  mirvane::scene::Scene scene;
  for (auto _ : state) {
    // Without this, each iteration would add its splashes to those of the last.
    scene.reset();
    benchmark::DoNotOptimize(reg.paint(scene, l.nodes, l.layout, t0 + 100ms));
  }
}
BENCHMARK(BM_Ripples16)->Unit(benchmark::kMicrosecond);

}  // namespace
