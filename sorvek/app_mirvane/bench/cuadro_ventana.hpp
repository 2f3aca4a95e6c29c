// What the window-frame benchmarks share: the process's memory, and one
// frame made as the window makes it.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "mirvane/layout/layout_tree.hpp"
#include "mirvane/mount/layout_builder.hpp"
#include "mirvane/mount/measure.hpp"
#include "mirvane/mount/mount.hpp"
#include "mirvane/mount/retained.hpp"
#include "mirvane/text/typesetter.hpp"
#include "sorvek/app_mirvane/modelo.hpp"
#include "sorvek/app_mirvane/tema.hpp"
#include "sorvek/app_mirvane/vista.hpp"

namespace sorvek::app_mirvane::banco {

// Resident memory now, in bytes.
inline double rss() {
  long paginas = 0, residentes = 0;
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  if (std::fscanf(f, "%ld %ld", &paginas, &residentes) != 2) residentes = 0;
  std::fclose(f);
  return static_cast<double>(residentes) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// The most resident memory so far, in bytes.
inline double pico() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) * 1024.0;
}

// What the window keeps between frames.
struct Ventana {
  mirvane::text::TypesetterParley ts;
  mirvane::layout::LayoutTree arbol;
  std::optional<mirvane::mount::RetainedLayout<modelo::Msg>> retenido;
  std::optional<mirvane::mount::Mounted<modelo::Msg>> montado;
  std::optional<mirvane::layout::ComputedLayout> layout;
};

// One frame of a window `w` by `h`, as the runtime makes it: the canvas
// expanded at its size, the view mounted onto the last one and laid out.
inline void cuadro(const modelo::Modelo& m, Ventana& v, float w, float h) {
  const tema::Tema tema;
  std::vector<mirvane::view::Constraints> medidas;
  {
    mirvane::layout::LayoutTree t;
    auto mm = mirvane::mount::mount(t, vista::raiz_a_medida(m, tema));
    auto c = t.compute_with_measure_reciclando(
        mm.root, w, h, mirvane::mount::measure::leaf_measure(v.ts, mm, false));
    if (!c) std::abort();
    medidas = mirvane::mount::layout_builder::collect_builder_constraints(mm.nodes, *c);
  }
  std::size_t k = 0;
  auto vista =
      mirvane::mount::layout_builder::expand_rec(vista::raiz_a_medida(m, tema), medidas, k);
  auto rm = mirvane::mount::retained::mount_incremental_reciclando(
      v.arbol, std::move(vista), std::move(v.retenido), std::move(v.montado));
  v.retenido = std::move(rm.retained);
  auto lay = v.arbol.compute_with_measure_reciclando(
      rm.mounted.root, w, h, mirvane::mount::measure::leaf_measure(v.ts, rm.mounted, true),
      std::move(v.layout));
  if (!lay) std::abort();
  v.montado = std::move(rm.mounted);
  v.layout = std::move(*lay);
}

}  // namespace sorvek::app_mirvane::banco
