// What typing costs in memory: one line typed into the command input a
// character at a time and erased a character at a time, in rounds, each key
// followed by a frame laid out as the window lays it out (the canvas and the
// command row measured, the field's caret and scroll placed). Reports the
// process's resident memory per character typed, its peak, and what is left
// once the line is erased: a process of its own, so that nothing else is
// counted.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

#include "mirvane/input/key.hpp"
#include "mirvane/layout/layout_tree.hpp"
#include "mirvane/mount/layout_builder.hpp"
#include "mirvane/mount/measure.hpp"
#include "mirvane/mount/mount.hpp"
#include "mirvane/mount/retained.hpp"
#include "mirvane/text/typesetter.hpp"
#include "sorvek/app_mirvane/bench/cuadro_ventana.hpp"
#include "sorvek/app_mirvane/modelo.hpp"
#include "sorvek/app_mirvane/tema.hpp"
#include "sorvek/app_mirvane/vista.hpp"

namespace {

namespace app = sorvek::app_mirvane;
using app::banco::cuadro;
using app::banco::pico;
using app::banco::rss;
using app::banco::Ventana;
using app::modelo::Modelo;
using app::modelo::Msg;
using mirvane::input::Key;
using mirvane::input::KeyEvent;
using mirvane::input::NamedKey;

constexpr float W = 1200, H = 800;

void tecla(Modelo& m, Key k, std::optional<std::string> texto) {
  KeyEvent e;
  e.key = std::move(k);
  e.text = std::move(texto);
  m.aplicar(app::modelo::msg::Campo{mirvane::widgets::text_input::event::Key{std::move(e)}});
}

void BM_TeclearYBorrar(benchmark::State& st) {
  const std::int64_t n = st.range(0);
  constexpr int kRondas = 3;
  double antes = 0, tecleado = 0, borrado = 0, final = 0;
  for (auto _ : st) {
    Modelo m = Modelo::nuevo({}, std::nullopt);
    Ventana v;
    cuadro(m, v, W, H);
    antes = rss();
    for (int r = 0; r < kRondas; ++r) {
      for (std::int64_t i = 0; i < n; ++i) {
        tecla(m, Key::Character{"a"}, "a");
        cuadro(m, v, W, H);
      }
      if (r == 0) tecleado = rss();
      for (std::int64_t i = 0; i < n; ++i) {
        tecla(m, NamedKey::Backspace, std::nullopt);
        cuadro(m, v, W, H);
      }
      if (r == 0) borrado = rss();
    }
    if (!m.entrada.is_empty()) st.SkipWithError("not erased");
    final = rss();
  }
  st.counters["KB_por_caracter"] = (tecleado - antes) / 1e3 / static_cast<double>(n);
  st.counters["tecleado_MB"] = tecleado / 1e6;
  st.counters["borrado_MB"] = borrado / 1e6;
  st.counters["final_MB"] = final / 1e6;
  st.counters["crecio_MB"] = (final - antes) / 1e6;
  st.counters["pico_MB"] = pico() / 1e6;
}
BENCHMARK(BM_TeclearYBorrar)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
