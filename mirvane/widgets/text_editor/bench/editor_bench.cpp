/*
 * Measures layout and editing costs on generated 10,000-line texts: building a wrap map with and
 * without floor rows, updating it after one edit, querying a folded layout, recording edits, and
 * replacing all matches with or without undo. The benchmarks prepare their state before the timed
 * loop; the replace-all also reloads its text inside the loop, with the clock paused. The random
 * text comes from a fixed seed, so repeated runs of one build measure the same lines.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "mirvane/widgets/text_editor/geometria.hpp"
#include "mirvane/widgets/text_editor/state.hpp"
#include "mirvane/widgets/text_editor_core/ops.hpp"

namespace {

namespace g = mirvane::widgets::text_editor::geometria;
namespace st = mirvane::widgets::text_editor::state;
namespace ops = mirvane::widgets::text_editor_core::ops;

// 10,000 lines of 0..120 characters (words of 1..9 letters), one in 500 of
// 400, indented in steps of 4 so that folds have regions.
std::string make_text() {
  std::mt19937 rng(5);
  std::string s;
  std::size_t depth = 0;
  for (int i = 0; i < 10000; ++i) {
    // The indent depth goes up, down or stays, and is held to 0..6, so a line starts with at most
    // 24 spaces.
    const int step = std::uniform_int_distribution<int>(-1, 1)(rng);
    if (step < 0 && depth > 0) --depth;
    if (step > 0 && depth < 6) ++depth;
    std::size_t len = std::uniform_int_distribution<std::size_t>(0, 120)(rng);
    if (i % 500 == 0) len = 400;
    std::string line(depth * 4, ' ');
    while (line.size() < len) {
      line.append(std::uniform_int_distribution<std::size_t>(1, 9)(rng), 'x');
      line.push_back(' ');
    }
    // The loop overshoots by up to a word and its space, which this cuts off. The indent is never
    // cut: depth 6 with a length of 10 stays 24 spaces.
    line.resize(std::max(len, depth * 4));
    s += line;
    if (i + 1 < 10000) s.push_back('\n');
  }
  return s;
}

st::EditorState make_state() {
  st::EditorState s;
  s.set_text(make_text());
  return s;
}

void BM_BuildWithFloors(benchmark::State& state) {
  const st::EditorState s = make_state();
  const std::vector<std::size_t> lens = s.buffer.line_lens();
  std::vector<std::size_t> floors(lens.size(), 1);
  // Every hundredth line gets a floor of 3 rows. A floor of 1 adds nothing, since a line has at
  // least one row.
  for (std::size_t i = 0; i < floors.size(); i += 100) floors[i] = 3;
  for (auto _ : state) {
    auto map = g::MapaAjuste::construir(80, lens.size(), lens, s.buffer);
    // con_piso consumes the map, so each pass builds a new one and the time covers both steps. The
    // 400-character lines wrap at 80, so the optional holds a map.
    benchmark::DoNotOptimize(g::MapaAjuste::con_piso(std::move(*map), floors));
  }
}
BENCHMARK(BM_BuildWithFloors)->Unit(benchmark::kMicrosecond);

void BM_Build(benchmark::State& state) {
  const st::EditorState s = make_state();
  const std::vector<std::size_t> lens = s.buffer.line_lens();
  for (auto _ : state) {
    benchmark::DoNotOptimize(g::MapaAjuste::construir(80, lens.size(), lens, s.buffer));
  }
}
BENCHMARK(BM_Build)->Unit(benchmark::kMicrosecond);

// The map after one typed character: only its line is broken again.
void BM_UpdateOneLine(benchmark::State& state) {
  st::EditorState s = make_state();
  const std::vector<std::size_t> lens = s.buffer.line_lens();
  const auto map = *g::MapaAjuste::construir(80, lens.size(), lens, s.buffer);
  s.cursor.set_caret(s.buffer, 5000, 10);
  // Typed after the map is built: the map describes the text before the edit, and the lengths
  // taken next describe the text after it.
  ops::replace_selection(s.buffer, s.cursor, "a");
  const std::vector<std::size_t> after = s.buffer.line_lens();
  for (auto _ : state) {
    benchmark::DoNotOptimize(g::MapaAjuste::update(map, 5000, 1, 1, after, s.buffer));
  }
}
BENCHMARK(BM_UpdateOneLine)->Unit(benchmark::kMicrosecond);

// The layout of a frame: map and 200 folds, then two row queries.
void BM_LayoutWithQueries(benchmark::State& state) {
  st::EditorState s = make_state();
  const std::vector<std::size_t> lens = s.buffer.line_lens();
  s.mapa_ajuste = std::make_shared<const g::MapaAjuste>(
      *g::MapaAjuste::construir(80, lens.size(), lens, s.buffer));
  const auto source = s.line_source();
  // Tries every seventh line until 200 folds are found or the text ends, so the folds are listed
  // in ascending order.
  for (std::size_t line = 0; line < lens.size() && s.plegados.size() < 200; line += 7) {
    if (mirvane::widgets::text_editor_core::plegado::hay_plegable_en(line, source)) {
      s.plegados.push_back(line);
    }
  }
  std::size_t row = 0;
  for (auto _ : state) {
    const g::Disposicion d = s.disposicion();
    benchmark::DoNotOptimize(d.fila_de_pos(5000, 30));
    benchmark::DoNotOptimize(d.linea_de_fila(row));
    // A long stride spreads the queries over the layout, and the modulo keeps row below filas(),
    // which is at least 1.
    row = (row + 7919) % d.filas();
  }
  state.counters["folds"] = static_cast<double>(s.plegados.size());
}
BENCHMARK(BM_LayoutWithQueries)->Unit(benchmark::kMicrosecond);

void BM_RegistrarEdicion(benchmark::State& state) {
  st::EditorState s = make_state();
  s.cursor.set_caret(s.buffer, 5000, 10);
  // Counts edits, so that the queue is emptied every 1,024 and does not grow with the number of
  // passes.
  std::size_t n = 0;
  for (auto _ : state) {
    s.registrar_edicion(ops::replace_selection(s.buffer, s.cursor, "a"));
    // The highlighter drains the queue now and then.
    if (++n % 1024 == 0) s.pending_edits()->clear();
  }
}
BENCHMARK(BM_RegistrarEdicion)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// The editor's replace-all of 10,000 matches on 10,000 lines, with its undo
// entry, and the undo that restores the text.
std::string make_code(std::size_t lines) {
  std::string s;
  for (std::size_t i = 0; i < lines; ++i) {
    s += "    let value_" + std::to_string(i) + " = compute(Needle, " + std::to_string(i % 97) +
         ");\n";
  }
  return s;
}

void BM_ReemplazarTodo(benchmark::State& state) {
  const std::string text = make_code(10'000);
  st::EditorState s;
  for (auto _ : state) {
    // A replacement leaves no matches for the next pass, so the text is loaded again, outside the
    // measured time.
    state.PauseTiming();
    s.set_text(text);
    state.ResumeTiming();
    benchmark::DoNotOptimize(s.reemplazar_todo({"Needle", true}, "Pin"));
    // Argument 1 times the undo as well, argument 0 the replacement alone.
    if (state.range(0) != 0) benchmark::DoNotOptimize(s.undo.undo(s.buffer, s.cursor));
  }
}
BENCHMARK(BM_ReemplazarTodo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
