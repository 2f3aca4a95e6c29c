// The accessibility tree of 1,000 mounted nodes.
#include <benchmark/benchmark.h>

#include "mirvane/runtime/a11y/a11y.hpp"

namespace {

using namespace mirvane;
using N = mount::MountedNode<int>;

void BM_BuildTree(benchmark::State& state) {
  std::vector<N> nodes;
  layout::ComputedLayout l;
  const std::size_t n = 1000;
  for (std::size_t i = 0; i < n; ++i) {
    N& m = nodes.emplace_back();
    m.id = i + 1;
    // Cards of ten: a group with nine buttons.
    const bool group = i % 10 == 0;
    // Ends are exclusive: the group at 20 ends at 30 and the button at 21 ends at 22.
    m.subtree_end = group ? std::min(i + 10, n) : i + 1;
    m.semantics.emplace();
    m.semantics->role = group ? view::Role::Group : view::Role::Button;
    if (!group) {
      m.semantics->label.emplace("botón");
      m.on_click = static_cast<int>(i);
    }
    // Forty cells to a row on a 30-unit grid, so entry 41 sits at (30, 30). The root added later
    // gets no rect and so has no bounds.
    l.insert(m.id, {static_cast<float>(i % 40) * 30, static_cast<float>(i / 40) * 30, 28, 28});
  }
  N root;
  root.id = n + 1;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnull-dereference"  // GCC 12's false alarm inside vector::insert
  nodes.insert(nodes.begin(), std::move(root));
#pragma GCC diagnostic pop
  // Inserting the root moved each entry up by one, so the ends must follow: the group now at 21
  // ends at 31.
  for (std::size_t i = 1; i < nodes.size(); ++i) nodes[i].subtree_end += 1;
  nodes[0].subtree_end = nodes.size();
  const std::array<std::uint8_t, 16> id{};
  for (auto _ : state)
    benchmark::DoNotOptimize(runtime::a11y::build_tree(nodes, l, 5, "lienzo", id));
}
BENCHMARK(BM_BuildTree)->Unit(benchmark::kMicrosecond);

}  // namespace
