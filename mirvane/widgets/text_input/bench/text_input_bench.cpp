// The command line's keystroke costs: one typed key into a 200-character
// line, and the pointer mapping with the scroll it depends on.
#include <benchmark/benchmark.h>

#include <string>

#include "mirvane/clipboard/interface.hpp"
#include "mirvane/widgets/text_input/state.hpp"

namespace {

namespace ti = mirvane::widgets::text_input;
namespace input = mirvane::input;

std::string linea(std::size_t n) {
  const std::string base = "peso = masa * 9.81 kg ";
  std::string s;
  while (s.size() < n) s += base;
  s.resize(n);
  return s;
}

ti::TextInputState campo(std::size_t n) {
  ti::TextInputState t;
  t.editor.set_text(linea(n));
  *t.box_width = 600.0f;
  return t;
}

void BM_KeyInLine200(benchmark::State& st) {
  ti::TextInputState t = campo(200);
  mirvane::clipboard::NullClipboard cb;
  input::KeyEvent a;
  a.key = input::Key::Character{"a"};
  a.text = "a";
  input::KeyEvent borrar;
  borrar.key = input::NamedKey::Backspace;
  // Typing and erasing keeps the line at 200 characters.
  for (auto _ : st) {
    benchmark::DoNotOptimize(t.handle(ti::event::Key{a}, cb));
    benchmark::DoNotOptimize(t.handle(ti::event::Key{borrar}, cb));
  }
  st.SetItemsProcessed(2 * st.iterations());
}
BENCHMARK(BM_KeyInLine200)->Unit(benchmark::kMicrosecond);

void BM_ColAtXWithScroll(benchmark::State& st) {
  ti::TextInputState t = campo(static_cast<std::size_t>(st.range(0)));
  t.editor.set_caret_at(0, static_cast<std::size_t>(st.range(0)) / 2);
  const std::string d = t.display_text();
  for (auto _ : st) {
    benchmark::DoNotOptimize(t.scroll_x(d));
    benchmark::DoNotOptimize(t.col_at_x(300.0f));
  }
}
BENCHMARK(BM_ColAtXWithScroll)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The same after each keystroke: a text not measured before, so the
// typesetter's shaping cache misses as it does while typing.
void BM_ColAtXWithScrollNewText(benchmark::State& st) {
  const std::size_t n = static_cast<std::size_t>(st.range(0));
  ti::TextInputState t = campo(n);
  const std::string base = linea(n - 8);
  std::uint64_t k = 0;
  for (auto _ : st) {
    st.PauseTiming();
    std::string s = base + std::to_string(10000000 + (k++ % 90000000));
    t.editor.set_text(s);
    t.editor.set_caret_at(0, n / 2);
    const std::string d = t.display_text();
    st.ResumeTiming();
    benchmark::DoNotOptimize(t.scroll_x(d));
    benchmark::DoNotOptimize(t.col_at_x(300.0f));
  }
}
BENCHMARK(BM_ColAtXWithScrollNewText)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
