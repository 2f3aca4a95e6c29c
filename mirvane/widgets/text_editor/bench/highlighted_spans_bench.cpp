// The editor's highlighted spans: re-highlighting after one typed character
// (incremental parse) and a cache hit, on 10,000-line files.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "mirvane/widgets/text_editor/state.hpp"
#include "mirvane/widgets/text_editor_core/ops.hpp"

namespace {

namespace st = mirvane::widgets::text_editor::state;
namespace ops = mirvane::widgets::text_editor_core::ops;
using mirvane::widgets::text_editor_core::highlight::Language;

std::string sample(Language language) {
  const std::string_view block =
      language == Language::Rust
          ? "fn compute(values: &[f64], scale: f64) -> Vec<f64> {\n"
            "    let mut out = Vec::with_capacity(values.len()); // reserve\n"
            "    for (i, v) in values.iter().enumerate() {\n"
            "        out.push(v * scale + i as f64 * 0.5);\n    }\n"
            "    println!(\"{} items\", out.len());\n    out\n}\n\n\n"
          : "# A comment line\ndef compute(values, scale=1.0):\n    \"\"\"Scale.\"\"\"\n"
            "    out = []\n    for i, v in enumerate(values):\n"
            "        out.append(v * scale + i * 0.5)\n    print(len(out))\n"
            "    return out\n\n\n";
  std::string out;
  for (int i = 0; i < 1000; ++i) out += block;
  return out;
}

void TypedCharacter(benchmark::State& state, Language language) {
  st::EditorState s;
  const std::string text = sample(language);
  // The text is loaded and highlighted once before the loop, so the first full pass over it is not
  // timed.
  s.set_text(text);
  (void)s.highlighted_spans(language);
  // Steps the caret through 64 columns, 9 to 72, and then starts over.
  std::size_t n = 0;
  for (auto _ : state) {
    // Inside a line in the middle of the file: an identifier grows.
    s.set_caret_at(5001, 9 + (n++ % 64));
    // The time covers the edit and its recording as well as the new spans.
    s.registrar_edicion(ops::replace_selection(s.buffer, s.cursor, "x"));
    benchmark::DoNotOptimize(s.highlighted_spans(language));
  }
  // Counts the whole starting text for each pass, though one character changed, and leaves out the
  // characters typed since.
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * static_cast<std::int64_t>(text.size())));
}

void CacheHit(benchmark::State& state) {
  st::EditorState s;
  s.set_text(sample(Language::Rust));
  (void)s.highlighted_spans(Language::Rust);
  // The text stays the same and its spans were asked for before the loop, so no pass has an edit
  // to catch up with.
  for (auto _ : state) benchmark::DoNotOptimize(s.highlighted_spans(Language::Rust));
}

BENCHMARK_CAPTURE(TypedCharacter, Rust, Language::Rust)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TypedCharacter, Python, Language::Python)->Unit(benchmark::kMillisecond);
BENCHMARK(CacheHit)->Unit(benchmark::kMillisecond);

}  // namespace
