/*
 * Measures what a key press costs an editor state with a 10,000-line text: typing with 1 or 100
 * cursors, moving over wrapped rows, and typing followed by a view's own work. Each benchmark
 * builds its state before the timed loop and sends keys through apply_key. The typing ones keep
 * editing the same state, so their text grows as they run.
 */
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "mirvane/input/key.hpp"
#include "mirvane/widgets/text_editor/state.hpp"

namespace {

namespace st = mirvane::widgets::text_editor::state;
namespace g = mirvane::widgets::text_editor::geometria;
using mirvane::input::KeyEvent;
using mirvane::input::NamedKey;
using mirvane::widgets::text_editor_core::cursor::Cursor;
using mirvane::widgets::text_editor_core::cursor::Pos;

// 10,000 lines of words, 0..120 characters, one in 500 of 400.
std::string make_text() {
  std::mt19937 rng(7);
  std::string s;
  for (int i = 0; i < 10000; ++i) {
    std::size_t len = std::uniform_int_distribution<std::size_t>(0, 120)(rng);
    if (i % 500 == 0) len = 400;
    std::string line;
    while (line.size() < len) {
      line.append(std::uniform_int_distribution<std::size_t>(1, 9)(rng), 'w');
      line.push_back(' ');
    }
    s += line;
    s.push_back('\n');
  }
  return s;
}

KeyEvent typed(const char* t) {
  KeyEvent e;
  e.key = mirvane::input::Key::Character{t};
  e.text = t;
  return e;
}

st::EditorState make_state(std::size_t cursors) {
  st::EditorOptions o;
  o.auto_pairs = false;
  st::EditorState s = st::EditorState::with_options(o);
  s.set_text(make_text());
  s.cursor = Cursor{std::nullopt, Pos{5000, 0}, 0};
  for (std::size_t i = 1; i < cursors; ++i) s.add_cursor_at(i * 97, 0);
  return s;
}

void BM_TypedCharacter(benchmark::State& state) {
  st::EditorState s = make_state(static_cast<std::size_t>(state.range(0)));
  const KeyEvent k = typed("x");
  for (auto _ : state) benchmark::DoNotOptimize(s.apply_key(k));
}
BENCHMARK(BM_TypedCharacter)->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond);

g::Viewport viewport() {
  g::Viewport vp = g::Viewport::por_lineas(40, g::EditorMetrics{});
  // This is 597. ancho_ajuste_cols takes 20 off, and 577 / 7.2 gives 80 columns; the extra 1 keeps
  // rounding from making it 79.
  vp.ancho = 20.0f + 80 * 7.2f + 1.0f;
  return vp;
}

void BM_ArrowDownWrapped(benchmark::State& state) {
  st::EditorState s = make_state(1);
  s.set_ajuste(true);
  s.preparar_ajuste(viewport().ancho, {});
  KeyEvent down;
  down.key = NamedKey::ArrowDown;
  KeyEvent up;
  up.key = NamedKey::ArrowUp;
  // Down and up alternate, so the caret never reaches the end of the text, however many passes
  // run.
  bool flip = false;
  for (auto _ : state) {
    benchmark::DoNotOptimize(s.apply_key(flip ? up : down));
    flip = !flip;
  }
}
BENCHMARK(BM_ArrowDownWrapped)->Unit(benchmark::kMicrosecond);

// What a view does per key: the key, the wrap map, the scroll position.
void BM_KeyWithViewWork(benchmark::State& state) {
  const bool wrap = state.range(0) != 0;
  st::EditorState s = make_state(1);
  s.set_ajuste(wrap);
  const g::Viewport vp = viewport();
  s.asegurar_caret_visible(vp);
  const KeyEvent k = typed("x");
  for (auto _ : state) {
    s.apply_key(k);
    // The order matters: the key changes the text, the wrap map follows the text, and the scroll
    // position is counted in rows.
    s.preparar_ajuste(vp.ancho, vp.metricas);
    s.asegurar_caret_visible(vp);
  }
}
BENCHMARK(BM_KeyWithViewWork)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
