// A generated canvas for the frame benchmark and the tests that check what
// its frames draw: a knob k feeding n1..n100, every later node reading the
// one 100 before it (and n101..n601 also the one just before), on a grid of
// 40 columns, with the node over the knob selected (its body is a curve).
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "sorvek/app_mirvane/modelo.hpp"
#include "sorvek/store/guion.hpp"

namespace sorvek::app_mirvane::pruebas {

// `nodos` nodes in all, the knob included (1,000 nodes: 1,500 cables).
// With `cono`, only the nodes below it read the knob: n{cono} to
// n{cono + 99} are constants, and the later ones read the one 100 before
// them as before, so a larger canvas drives the same cone from its knob.
inline modelo::Modelo lienzo_generado(int nodos = 1000, int cono = 0) {
  std::string guion = "k = deslizador 0..10 paso 0.1 = 5\n";
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"  // GCC 12's false alarm on a short concatenation
  for (int i = 1; i <= 100 && i < nodos; ++i)
    guion += "n" + std::to_string(i) + " = k * " + std::to_string(i) + "\n";
  for (int i = 101; i < nodos; ++i) {
    if (cono > 0 && i >= cono && i < cono + 100) {
      guion += "n" + std::to_string(i) + " = " + std::to_string(i) + "\n";
      continue;
    }
    guion += "n" + std::to_string(i) + " = n" + std::to_string(i - 100);
    guion += i <= 601 ? " + n" + std::to_string(i - 1) + "\n" : " + 1\n";
  }
#pragma GCC diagnostic pop
  auto d = store::guion::parsear(guion);
  if (!d) std::abort();
  for (auto& [id, n] : d->nodos) {
    n.x = 20.0f + static_cast<float>(id % 40) * 230.0f;
    n.y = 20.0f + static_cast<float>(id / 40) * 110.0f;
  }
  modelo::Modelo m = modelo::Modelo::nuevo(std::move(*d), std::nullopt);
  m.seleccion = 1;
  return m;
}

}  // namespace sorvek::app_mirvane::pruebas
