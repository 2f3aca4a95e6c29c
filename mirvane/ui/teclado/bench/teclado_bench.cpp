// One key press through the road: keysym to key, text rules, repeat bookkeeping.
#include <X11/keysym.h>
#include <benchmark/benchmark.h>

#include "mirvane/ui/teclado/repeticion.hpp"

namespace {

using namespace mirvane::ui::teclado;

void BM_PulsacionDeLetra(benchmark::State& st) {
  Teclado tec(false);
  Instante t{};
  for (auto _ : st) {
    mirvane::input::PlatformKeyEvent p;
    p.logical = logica_de_keysym(XK_s, 39);
    p.text = mirvane::input::event_text(p.logical, std::string("s"), tec.modificadores(),
                                        mirvane::input::KeyState::Pressed);
    p.scancode = 22;
    t += std::chrono::milliseconds(1);
    benchmark::DoNotOptimize(tec.al_evento(p, t));
  }
}
BENCHMARK(BM_PulsacionDeLetra);

}  // namespace
