/*
 * Times text layout, the drawing of laid-out labels into a scene, and the search for emoji ranges.
 * The benchmarks of repeated layouts make their layouts once before the timed loop, while those of
 * fresh layouts change the text or the width on each pass so that no earlier result fits. Small
 * helpers fix the style arguments and generate texts of a chosen length. Results go through
 * DoNotOptimize so that the compiler cannot drop the work being timed.
 */
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "mirvane/scene/scene.hpp"
#include "mirvane/text/draw.hpp"
#include "mirvane/text/emoji.hpp"
#include "mirvane/text/typesetter.hpp"

namespace {

using mirvane::text::Layout;
using mirvane::text::TypesetterParley;

// Only the text and the width vary between calls, so these two decide whether a call repeats an
// earlier one.
Layout label(TypesetterParley& t, const std::string& s, std::optional<float> w = std::nullopt) {
  return t.layout(s, 14.0f, w, 0, 1.2f, false, std::nullopt, 400.0f, false, false, 0.0f, 0.0f);
}

void BM_CacheHit30Bytes(benchmark::State& st) {
  TypesetterParley t;
  const std::string s = "peso = masa * 9.8 m/s^2 (kg)";  // 30 bytes
  // This first layout stays outside the timing; the loop then repeats a text that is already
  // known.
  label(t, s);
  for (auto _ : st) benchmark::DoNotOptimize(label(t, s));
}
BENCHMARK(BM_CacheHit30Bytes);

void BM_CacheMiss30Bytes(benchmark::State& st) {
  TypesetterParley t;
  // The counter goes into the text so that none repeats. Building the string is part of the time
  // measured.
  std::uint64_t i = 0;
  for (auto _ : st)
    benchmark::DoNotOptimize(label(t, "nodo " + std::to_string(i++) + " = masa * 9.8 m/s"));
}
BENCHMARK(BM_CacheMiss30Bytes);

// Whole phrases are appended, so the result may run past `bytes` by less than one phrase, and a
// two-byte letter such as "á" is never cut in half.
std::string prose(std::size_t bytes) {
  const std::string phrase =
      "El lienzo computacional evalúa cada nodo en orden de dependencias, con magnitudes que "
      "llevan su "
      "dimensión y su unidad. ";
  std::string s;
  while (s.size() < bytes) s += phrase;
  return s;
}

void BM_WrappedProse(benchmark::State& st) {
  TypesetterParley t;
  const std::string s = prose(static_cast<std::size_t>(st.range(0)));
  float w = 400.0f;
  for (auto _ : st) {
    // A new width every time: a miss.
    benchmark::DoNotOptimize(label(t, s, w));
    // Floats near 400 lie about 0.00003 apart, so a step of 0.001 does give a different width.
    w += 0.001f;
  }
  // Counts the real size of the text, which can exceed the requested range(0).
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations()) *
                       static_cast<std::int64_t>(s.size()));
}
BENCHMARK(BM_WrappedProse)->Arg(4096)->Arg(65536);

void BM_DrawLayoutXf1000CachedLabels(benchmark::State& st) {
  TypesetterParley t;
  std::vector<Layout> ls;
  for (int i = 0; i < 1000; ++i) ls.push_back(label(t, "etiqueta " + std::to_string(i)));
  mirvane::scene::Scene scene;
  for (auto _ : st) {
    // Without the reset the scene would grow with each pass, and later passes would not time the
    // same work.
    scene.reset();
    for (int i = 0; i < 1000; ++i) {
      // The lookup is timed along with the drawing, as in a frame that asks for its labels again.
      const Layout l = label(t, "etiqueta " + std::to_string(i));
      mirvane::text::draw_layout_xf(scene, l, mirvane::scene::Color{0, 0, 0, 1},
                                    mirvane::scene::Affine::translate(10.0 * i, 20.0));
    }
    benchmark::DoNotOptimize(scene.encoding().draw_tags.size());
  }
}
BENCHMARK(BM_DrawLayoutXf1000CachedLabels)->Unit(benchmark::kMicrosecond);

void BM_RangosEmojiWithoutEmoji(benchmark::State& st) {
  // With no byte of 0xE2 or more, rangos_emoji returns after its first scan, so ICU is never
  // reached and only that scan is timed.
  const std::string s = prose(1 << 20);  // Spanish: bytes below 0xE2 only
  for (auto _ : st) benchmark::DoNotOptimize(mirvane::text::rangos_emoji(s));
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations()) *
                       static_cast<std::int64_t>(s.size()));
}
BENCHMARK(BM_RangosEmojiWithoutEmoji);

void BM_RangosEmojiWithEmoji(benchmark::State& st) {
  std::string s;
  // Each repeat yields four ranges: the two adjacent emoji merged into one, the heart with its
  // selector, the keycap and the flag.
  while (s.size() < (1 << 20))
    s += "hola \U0001F600\U0001F680 \u2764\uFE0F 1\uFE0F\u20E3 \U0001F1EA\U0001F1F8 ";
  for (auto _ : st) benchmark::DoNotOptimize(mirvane::text::rangos_emoji(s));
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations()) *
                       static_cast<std::int64_t>(s.size()));
}
BENCHMARK(BM_RangosEmojiWithEmoji);

void BM_TypesetterNew(benchmark::State& st) {
  for (auto _ : st) {
    // The typesetter is also destroyed within the pass, so the time covers both ends of its life.
    TypesetterParley t;
    benchmark::DoNotOptimize(&t);
  }
}
BENCHMARK(BM_TypesetterNew)->Unit(benchmark::kMillisecond);

// A node title as the node graph fits it: one line, cut anywhere, "…". The
// name is a descriptive one repeated to `range(0)` characters.
std::string long_name(std::size_t chars, bool spaces) {
  const std::string word =
      spaces ? "masa_total_del_saco_de_cemento " : "masa_total_del_saco_de_cemento_";
  std::string s;
  while (s.size() < chars) s += word;
  // Cuts the excess to an exact length, possibly inside a word: for 1000, 33 words of 31
  // characters make 1023 and the last 23 go. The words are ASCII, so bytes and characters agree.
  s.resize(chars);
  return s;
}

// As with label, only the text and the width vary, so a repeated pair asks for the very same
// layout.
Layout title(TypesetterParley& t, const std::string& s, float w) {
  return t.layout_clamped(s, 13.0f, w, 0, 1.2f, false, std::nullopt, 600.0f, 1, true, false, false,
                          0.0f, 0.0f, true, {}, {}, 100.0f);
}

// The first frame that shows the title: nothing cached (a new width each
// time). range(1): whether the name has spaces (a name without them is one
// word, which the line breaker treats differently).
void BM_FittedTitleCold(benchmark::State& st) {
  TypesetterParley t;
  const std::string s = long_name(static_cast<std::size_t>(st.range(0)), st.range(1) != 0);
  float w = 184.0f;
  for (auto _ : st) {
    benchmark::DoNotOptimize(title(t, s, w));
    w += 0.001f;
  }
}
BENCHMARK(BM_FittedTitleCold)
    ->ArgsProduct({{1000, 10'000, 64'000, 1'000'000}, {1, 0}})
    ->Unit(benchmark::kMillisecond);

// Every later frame: the same title at the same width.
void BM_FittedTitlePerFrame(benchmark::State& st) {
  TypesetterParley t;
  const std::string s = long_name(static_cast<std::size_t>(st.range(0)), st.range(1) != 0);
  // Takes the cost of the first layout out of the timing.
  title(t, s, 184.0f);
  for (auto _ : st) benchmark::DoNotOptimize(title(t, s, 184.0f));
}
BENCHMARK(BM_FittedTitlePerFrame)
    ->ArgsProduct({{1000, 10'000, 64'000, 1'000'000}, {1, 0}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
