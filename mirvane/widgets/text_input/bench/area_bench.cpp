// Wrapping the multi-line area: every vertical caret move lays the whole
// text out again, so this is what one ArrowDown costs in a long text.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "mirvane/clipboard/interface.hpp"
#include "mirvane/widgets/text_input/area.hpp"
#include "mirvane/widgets/text_input/state.hpp"

namespace {

namespace ti = mirvane::widgets::text_input;

// 200 lines of 99 characters and a line break: 20,000 characters of words
// of varied lengths, drawn so that no two lines are alike (alike lines would
// be measured once and then found in the typesetter's cache).
std::string texto() {
  const std::string palabras[] = {"peso", "=",  "masa", "*",         "9.81",      "m/s^2", "unidad",
                                  "saco", "50", "kg",   "velocidad", "distancia", "tiempo"};
  std::string t;
  std::uint32_t k = 12345;
  for (int l = 0; l < 200; ++l) {
    std::string linea;
    while (linea.size() < 99) {
      k = k * 1664525u + 1013904223u;
      linea += palabras[(k >> 16) % std::size(palabras)];
      linea += ' ';
    }
    linea.resize(99);
    t += linea;
    t += '\n';
  }
  return t;
}

void BM_VisualLayout(benchmark::State& st, const ti::Metricas& m) {
  const std::string t = texto();
  std::size_t filas = 0;
  for (auto _ : st) {
    const auto r = ti::area::visual_layout(t, 400.0f, m);
    filas = r.size();
    benchmark::DoNotOptimize(r.data());
  }
  st.counters["filas"] = static_cast<double>(filas);
}
BENCHMARK_CAPTURE(BM_VisualLayout, por_defecto, ti::Metricas{})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_VisualLayout, mono_13, ti::Metricas::mono(13.0f))
    ->Unit(benchmark::kMillisecond);

// One ArrowDown and one ArrowUp in the same text, 400 px of wrap width.
void BM_ArrowDownAndUp(benchmark::State& st) {
  ti::TextInputState s = ti::TextInputState::multiline();
  s.editor.set_text(texto());
  s.editor.set_caret_at(100, 40);
  const ti::Metricas m = s.metricas();
  s.fijar_ancho_caja(400.0f + m.margen_izq + m.margen_der);
  for (auto _ : st) {
    benchmark::DoNotOptimize(s.move_vertical_visual(1, false));
    benchmark::DoNotOptimize(s.move_vertical_visual(-1, false));
  }
  st.SetItemsProcessed(2 * st.iterations());
}
BENCHMARK(BM_ArrowDownAndUp)->Unit(benchmark::kMillisecond);

}  // namespace
