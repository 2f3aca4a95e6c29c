// Highlighting 10,000-line files from scratch, per language; MB/s in the
// bytes_per_second counter.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "mirvane/widgets/text_editor_core/syntax/highlight.hpp"

namespace {

namespace h = mirvane::widgets::text_editor_core::highlight;
using h::Language;

// Builds the text by whole copies of block. The copy count is an integer division, so 10 lines per
// block gives 1,000 copies, while 3 would give 3,333 copies and 9,999 lines. lines_per_block is
// taken on trust rather than counted from block, and it must not be zero because it is the
// divisor.
std::string repeat(std::string_view block, std::size_t lines_per_block) {
  std::string out;
  for (std::size_t i = 0; i < 10'000 / lines_per_block; ++i) out += block;
  return out;
}

// Picks the block by comparing language in turn. Each block closes the brackets, strings and
// comments it opens, so a copy does not change how the next one reads. A block edited here needs
// its line count kept in step.
std::string sample(Language language) {
  if (language == Language::Rust)
    return repeat(
        "/// Doc comment for the item.\nfn compute(values: &[f64], scale: f64) -> Vec<f64> {\n"
        "    let mut out = Vec::with_capacity(values.len()); // reserve\n"
        "    for (i, v) in values.iter().enumerate() {\n"
        "        out.push(v * scale + i as f64 * 0.5);\n    }\n"
        "    println!(\"{} items\", out.len());\n    out\n}\n\n",
        10);
  if (language == Language::Python)
    return repeat(
        "# A comment line\ndef compute(values, scale=1.0):\n    \"\"\"Scale the values.\"\"\"\n"
        "    out = []\n    for i, v in enumerate(values):\n"
        "        out.append(v * scale + i * 0.5)\n    print(f\"{len(out)} items\")\n"
        "    return out\n\n\n",
        10);
  // The escaped \\n inside printf stays as two characters in the sample, so it does not add to the
  // ten lines.
  if (language == Language::C)
    return repeat(
        "#include <stdio.h>\n/* Block comment */\nstatic int compute(const int *values, int n) "
        "{\n"
        "    int total = 0; // running sum\n    for (int i = 0; i < n; ++i) {\n"
        "        total += values[i] * 2 + 0x1F;\n    }\n    printf(\"%d\\n\", total);\n"
        "    return total;\n}\n",
        10);
  // The template literal holds an embedded expression, which puts code inside a string.
  if (language == Language::Js)
    return repeat(
        "// A comment\nexport async function compute(values, scale = 1.0) {\n"
        "  const out = [];\n  for (const [i, v] of values.entries()) {\n"
        "    out.push(v * scale + i * 0.5);\n  }\n  console.log(`${out.length} items`);\n"
        "  return out;\n}\n\n",
        10);
  if (language == Language::Sql)
    return repeat(
        "-- report\nSELECT a.id, b.name, COUNT(*) AS total\nFROM accounts a\n"
        "INNER JOIN users b ON a.user_id = b.id\nWHERE a.created > '2024-01-01'\n"
        "GROUP BY a.id, b.name\nHAVING COUNT(*) > 10\nORDER BY total DESC\nLIMIT 100;\n\n",
        10);
  if (language == Language::Json)
    return repeat(
        "{\n  \"name\": \"item\",\n  \"values\": [1, 2.5, -3e4],\n  \"ok\": true,\n"
        "  \"nested\": {\"a\": null, \"b\": \"text with \\\"quotes\\\"\"},\n"
        "  \"list\": [\n    \"x\",\n    \"y\"\n  ],\n  \"end\": false\n},\n",
        12);
  // The closing --- starts a new YAML document, so the repeated server key does not occur twice in
  // one mapping.
  if (language == Language::Yaml)
    return repeat(
        "# config\nserver:\n  host: example.org\n  port: 8080\n  enabled: yes\n"
        "  tags:\n    - alpha\n    - \"beta\"\n  anchor: &base value\n---\n",
        10);
  if (language == Language::Toml)
    return repeat(
        "[package]\nname = \"demo\"\nversion = \"1.2.3\"\nedition = 2021\n"
        "# comment\n[dependencies]\nserde = { version = \"1\", features = [\"derive\"] }\n"
        "date = 1979-05-27T07:32:00Z\nenabled = true\n\n",
        10);
  // The code fence is opened and closed within the block; with an odd number of fences, every
  // second copy would be read as code.
  if (language == Language::Markdown)
    return repeat(
        "# Heading\n\nSome *emphasis* and **strong** text with `code` and a [link](http://x).\n"
        "- item one\n- item two\n1. first\n> quote\n```\ncode block\n```\n",
        10);
  if (language == Language::Html)
    return repeat(
        "<!DOCTYPE html>\n<div class=\"box\" id='main'>\n  <p>Text &amp; more text</p>\n"
        "  <a href=\"https://example.org\" target=_blank>link</a>\n  <!-- comment -->\n"
        "  <img src=\"x.png\" alt=\"\" />\n</div>\n<span>a</span>\n<br>\n<hr/>\n",
        10);
  if (language == Language::Css)
    return repeat(
        "/* styles */\n.box, #main > p {\n  color: #ff8800;\n  margin: 10px 2em;\n"
        "  font-family: \"Inter\", sans-serif;\n}\n@media (max-width: 600px) {\n"
        "  .box { width: 100%; }\n}\n\n",
        10);
  // A language without a branch above yields empty text, so registering it below would time an
  // empty input and report zero bytes.
  return {};
}

void Highlight(benchmark::State& state, Language language) {
  // Built once before the loop, so making the sample is not timed.
  const std::string text = sample(language);
  for (auto _ : state) {
    // From scratch: no tree is kept between iterations.
    h::invalidate_tree_cache(language);
    // The Highlighter is a temporary, so its construction is timed along with the highlight and
    // the cache invalidation above. DoNotOptimize keeps the compiler from dropping the otherwise
    // unused result.
    benchmark::DoNotOptimize(h::Highlighter{language}.highlight(text));
  }
  // Set after the loop, when the iteration count is final. For example, 100 iterations over
  // 250,000 bytes give 25,000,000 bytes, which the library divides by the elapsed time.
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * static_cast<std::int64_t>(text.size())));
}

// The second argument only labels the run, here as Highlight/Rust; the third is what reaches the
// function. The unit affects how times are shown, not what is measured.
BENCHMARK_CAPTURE(Highlight, Rust, Language::Rust)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Highlight, Python, Language::Python)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Highlight, C, Language::C)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Highlight, Js, Language::Js)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Highlight, Sql, Language::Sql)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Highlight, Json, Language::Json)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Highlight, Yaml, Language::Yaml)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Highlight, Toml, Language::Toml)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Highlight, Markdown, Language::Markdown)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Highlight, Html, Language::Html)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Highlight, Css, Language::Css)->Unit(benchmark::kMillisecond);

// One short line, as a cell or a snippet holds: what a highlight costs
// besides its text.
void HighlightLine(benchmark::State& state, Language language, std::string_view line) {
  // Copied to a string ahead of the loop, so that the allocation stays out of the timing.
  const std::string text(line);
  // Unlike Highlight, this does not invalidate the tree cache between iterations, so the two
  // timings are not directly comparable per byte.
  for (auto _ : state) benchmark::DoNotOptimize(h::Highlighter{language}.highlight(text));
}

// No unit is set, so times appear in the library's default nanoseconds, which suits a single line.
BENCHMARK_CAPTURE(HighlightLine, C, Language::C, "int main(void) { return 0; } // short\n");
BENCHMARK_CAPTURE(HighlightLine, Sql, Language::Sql, "SELECT a FROM b WHERE c = 1;\n");

}  // namespace
