// Highlighting texts that tree-sitter parses slowly or into broken trees,
// from 1 KB to 1 MB, from scratch each time: the time of one call is what the
// editor waits for.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>
#include <string>

#include "mirvane/widgets/text_editor_core/syntax/highlight.hpp"

namespace {

namespace h = mirvane::widgets::text_editor_core::highlight;
using h::Language;

std::string repeat(std::string_view piece, std::size_t bytes) {
  std::string out;
  out.reserve(bytes + piece.size());
  while (out.size() < bytes) out += piece;
  return out;
}

// Lines of `a:` a hundred times each.
std::string colons(std::size_t bytes) {
  std::string line;
  for (int i = 0; i < 100; ++i) line += "a:";
  line += '\n';
  return repeat(line, bytes);
}

// Page faults of this process so far: on a fresh process the first call pays
// one for every page of memory it touches first.
std::int64_t page_faults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt + u.ru_majflt;
}

void Hostile(benchmark::State& state, Language language, std::string (*make_text)(std::size_t)) {
  const std::string text = make_text(static_cast<std::size_t>(state.range(0)));
  std::int64_t faults = 0;
  for (auto _ : state) {
    h::invalidate_tree_cache(language);
    const std::int64_t before = page_faults();
    benchmark::DoNotOptimize(h::Highlighter{language}.highlight(text));
    faults += page_faults() - before;
  }
  h::invalidate_tree_cache(language);
  state.counters["faults"] =
      benchmark::Counter(static_cast<double>(faults), benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * static_cast<std::int64_t>(text.size())));
}

std::string tags(std::size_t bytes) { return repeat("<a>", bytes); }
std::string minuses(std::size_t bytes) { return std::string(bytes, '-'); }
std::string line_feeds(std::size_t bytes) { return std::string(bytes, '\n'); }
std::string crlf(std::size_t bytes) { return repeat("\r\n", bytes); }
std::string commas(std::size_t bytes) { return repeat("1,", bytes); }
std::string rust_code(std::size_t bytes) {
  return repeat(
      "/// Doc comment for the item.\nfn compute(values: &[f64], scale: f64) -> Vec<f64> {\n"
      "    let mut out = Vec::with_capacity(values.len()); // reserve\n"
      "    for (i, v) in values.iter().enumerate() {\n"
      "        out.push(v * scale + i as f64 * 0.5);\n    }\n"
      "    println!(\"{} items\", out.len());\n    out\n}\n\n",
      bytes);
}

// 60 KB and 97 KB are the sizes the hang was first seen at.
BENCHMARK_CAPTURE(Hostile, PythonEtiquetas, Language::Python, tags)
    ->Arg(1 << 10)
    ->Arg(8 << 10)
    ->Arg(60'000)
    ->Arg(97'000)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Hostile, RustDosPuntos, Language::Rust, colons)
    ->Arg(1 << 10)
    ->Arg(8 << 10)
    ->Arg(64'320)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);
// 65,535 and more prefix operators: a tree tree-sitter breaks.
BENCHMARK_CAPTURE(Hostile, RustMenos, Language::Rust, minuses)
    ->Arg(65'535)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);
// A million empty lines: what a line costs, whatever it holds.
BENCHMARK_CAPTURE(Hostile, RustLineFeeds, Language::Rust, line_feeds)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Hostile, RustCrLf, Language::Rust, crlf)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Hostile, TextLineFeeds, Language::Text, line_feeds)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Hostile, MarkdownLineFeeds, Language::Markdown, line_feeds)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Hostile, CssLineFeeds, Language::Css, line_feeds)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Hostile, JsonLineFeeds, Language::Json, line_feeds)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);
// One line of a million tokens in the languages with their own lexers.
BENCHMARK_CAPTURE(Hostile, MarkdownEtiquetas, Language::Markdown, tags)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Hostile, CssDosPuntos, Language::Css, colons)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Hostile, JsonComas, Language::Json, commas)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Hostile, TomlComas, Language::Toml, commas)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Hostile, YamlDosPuntos, Language::Yaml, colons)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Hostile, WatEtiquetas, Language::Wat, tags)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);
// A line lexer that does not cut long lines: a million spans in one line.
BENCHMARK_CAPTURE(Hostile, HtmlEtiquetas, Language::Html, tags)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);
// Ordinary code, for what the bounds cost it.
BENCHMARK_CAPTURE(Hostile, RustCodigo, Language::Rust, rust_code)
    ->Arg(16 << 10)
    ->Arg(96 << 10)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);

}  // namespace
