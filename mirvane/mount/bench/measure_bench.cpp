/*
 * Times the measuring of text leaves that have not changed. The leaves are looked up by id in a
 * map filled beforehand, and one pass outside the timed loop measures them all, so the loop
 * repeats requests with the same ids and the same available space.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "mirvane/mount/measure.hpp"

namespace {

using namespace mirvane;

using namespace mirvane::view;
using namespace mirvane::mount;

using namespace mirvane::mount::measure;

// A warm frame: 1,000 text leaves measured again at the widths of the last
// frame, all found in the shape cache.
void BM_MeasureTextNodeWarmFrame1000(benchmark::State& st) {
  mirvane::text::TypesetterParley ts;
  IdMap<view::TextMeasure> texts;
  for (std::uint64_t i = 0; i < 1000; ++i) {
    view::TextMeasure m;
    m.text = "nodo " + std::to_string(i) + " = 9.8 m/s";
    m.size = 14.0f;
    texts.insert_or_assign(i, m);
  }
  IdMap<IntrinsicSize> intrinsic;
  const LeafMeasure medir(ts, texts, &intrinsic);
  const Size<AvailableSpace> available{AvailableSpace::definite(300.0f),
                                       AvailableSpace::max_content()};
  // Without this pass the first timed iteration would pay for shaping.
  for (std::uint64_t i = 0; i < 1000; ++i) medir({}, available, i);
  for (auto _ : st) {
    float total = 0.0f;
    for (std::uint64_t i = 0; i < 1000; ++i) total += medir({}, available, i).width;
    // Keeps the sum in use, so the compiler cannot drop the measuring.
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_MeasureTextNodeWarmFrame1000)->Unit(benchmark::kMicrosecond);

}  // namespace
