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
    TeclaPlataforma p;
    p.logica = logica_de_keysym(XK_s, 39);
    p.texto = texto_del_evento(p.logica, std::string("s"), tec.modificadores(),
                               mirvane::input::KeyState::Pressed);
    p.scancode = 22;
    t += std::chrono::milliseconds(1);
    benchmark::DoNotOptimize(tec.al_evento(p, t));
  }
}
BENCHMARK(BM_PulsacionDeLetra);

}  // namespace
