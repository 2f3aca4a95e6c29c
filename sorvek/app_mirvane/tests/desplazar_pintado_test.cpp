// A pan of the canvas, as the window draws it: the frame that moves what
// stays on screen and redraws only the rest draws the same pixels as one
// drawn whole, at any pan and zoom.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mirvane/layout/layout_tree.hpp"
#include "mirvane/mount/measure.hpp"
#include "mirvane/mount/retained.hpp"
#include "mirvane/paint/cache.hpp"
#include "mirvane/runtime/frame.hpp"
#include "mirvane/scene/damage.hpp"
#include "mirvane/scene/replay.hpp"
#include "mirvane/text/typesetter.hpp"
#include "sorvek/app_mirvane/app.hpp"
#include "sorvek/app_mirvane/tests/lienzo_generado.hpp"
#include "sorvek/app_mirvane/tests/pixeles.hpp"
#include "sorvek/app_mirvane/vista.hpp"
#include "sorvek/store/guion.hpp"

namespace sorvek::app_mirvane {
namespace {

using modelo::Modelo;
using modelo::Msg;

constexpr std::uint32_t kAncho = 1200, kAlto = 800;
const mirvane::scene::Color kFondo{0, 0, 0, 1};

// The window's frames of a model: its scene drawn whole, and drawn as the
// renderer does (moved when the tracker finds a pan, then what changed).
struct Panorama {
  mirvane::text::TypesetterParley ts;
  mirvane::layout::LayoutTree arbol;
  std::optional<mirvane::mount::RetainedLayout<Msg>> retenido;
  std::optional<mirvane::mount::Mounted<Msg>> montado;
  std::optional<mirvane::layout::ComputedLayout> layout;
  mirvane::paint::cache::RepaintCache cache = mirvane::paint::cache::RepaintCache::new_();
  mirvane::scene::Scene escena;
  mirvane::scene::Replayer entero, parcial;
  mirvane::scene::DamageTracker danio;
  std::optional<mirvane::scene::Shift> movido;
  std::uint64_t redibujado = 0;  // pixels the last partial frame drew

  void cuadro(const Modelo& m) {
    auto v = mirvane::runtime::resolve_layout_builders<app::Sorvek>(m, static_cast<float>(kAncho),
                                                                    static_cast<float>(kAlto), ts);
    auto rm = mirvane::mount::retained::mount_incremental_reciclando(
        arbol, std::move(v), std::move(retenido), std::move(montado));
    retenido = std::move(rm.retained);
    auto lay = arbol.compute_with_measure_reciclando(
        rm.mounted.root, static_cast<float>(kAncho), static_cast<float>(kAlto),
        mirvane::mount::measure::leaf_measure(ts, rm.mounted, true), std::move(layout));
    ASSERT_TRUE(lay.has_value());
    escena.reset();
    mirvane::paint::cache::paint_cached(escena, rm.mounted.nodes, *lay, ts, std::nullopt,
                                        std::nullopt, cache,
                                        mirvane::scene::Rect{0, 0, kAncho, kAlto});
    montado = std::move(rm.mounted);
    layout = std::move(*lay);
    ASSERT_TRUE(entero.render(escena, kAncho, kAlto, kFondo));
    danio.allow_moves(true);
    const mirvane::scene::Damage& d = danio.update(escena, kAncho, kAlto, kFondo);
    movido = d.moved;
    redibujado = 0;
    for (const auto& r : d.rects) redibujado += std::uint64_t{r.x1 - r.x0} * (r.y1 - r.y0);
    if (d.full) {
      ASSERT_TRUE(parcial.render(escena, kAncho, kAlto, kFondo));
      return;
    }
    if (d.moved) parcial.shift(d.moved->dx, d.moved->dy, d.moved->within);
    ASSERT_TRUE(parcial.render_within(escena, d.rects, danio.skip(), kFondo));
  }
  std::size_t distintos() const {
    return prueba::bytes_distintos(entero.pixels(), parcial.pixels());
  }
};

// Drags of the background over the generated canvas, from a pan of whole
// pixels or between them, at zoom 1 and after a wheel turn.
void arrastrar(std::pair<float, float> pan, float rueda, bool movidos_esperados) {
  Modelo m = pruebas::lienzo_generado(120);
  m.pan = pan;
  if (rueda != 0.0f) m.aplicar(modelo::msg::Zoom{rueda});
  Panorama v;
  v.cuadro(m);
  std::size_t movidos = 0;
  const std::pair<float, float> pasos[] = {{-3, 0}, {0, -5}, {7, 4}, {-40, 33}};
  for (const auto& [dx, dy] : pasos) {
    m.aplicar(modelo::msg::Desplazar{dx, dy});
    v.cuadro(m);
    ASSERT_EQ(v.distintos(), 0u) << "pan " << m.pan.first << "," << m.pan.second << " zoom "
                                 << m.zoom;
    if (v.movido) {
      ++movidos;
      EXPECT_EQ(v.movido->dx, static_cast<std::int32_t>(dx));
      EXPECT_EQ(v.movido->dy, static_cast<std::int32_t>(dy));
      // Not the whole window.
      EXPECT_LT(v.redibujado, std::uint64_t{kAncho} * kAlto) << dx << "," << dy;
    }
  }
  if (movidos_esperados) {
    EXPECT_GE(movidos, 3u);
  }
}

TEST(DesplazarPintado, ArrastrarElFondoDibujaLoQueUnCuadroEntero) {
  arrastrar({0, 0}, 0, true);
  arrastrar({0.3f, 0.7f}, 0, false);
  arrastrar({12, -7}, -3, false);
}

// A column of a few boxes on an empty canvas, dragged down and back by what
// a wheel turn scrolls: the column's tiles are redrawn, not the window (a
// move of the whole image would redraw the status line too, which stays:
// a move, when taken, is the canvas's alone).
TEST(DesplazarPintado, UnaColumnaSobreElFondoVacioRedibujaLaColumna) {
  std::string guion;
  for (int i = 0; i < 40; ++i) guion += "n" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  auto leido = store::guion::parsear(guion);
  ASSERT_TRUE(leido);
  // One a row, as the window lays out a script that gives no places.
  for (auto& [id, n] : leido->nodos) {
    n.x = 60.0f;
    n.y = 60.0f + static_cast<float>(id) * 196.0f;
  }
  Modelo m = Modelo::nuevo(std::move(*leido), std::nullopt);
  Panorama v;
  v.cuadro(m);
  for (float dy : {56.0f, -56.0f, 56.0f, -56.0f}) {
    m.aplicar(modelo::msg::Desplazar{0, dy});
    v.cuadro(m);
    ASSERT_EQ(v.distintos(), 0u) << dy;
    if (v.movido) {
      EXPECT_FALSE(v.movido->within.empty()) << dy;
      EXPECT_LT(v.movido->within.y1, kAlto) << dy;
    }
    EXPECT_LT(v.redibujado, std::uint64_t{kAncho} * kAlto / 4) << dy;
  }
}

// The generated canvas dragged down and back by what a wheel turn scrolls,
// its places between pixels: the nodes the canvas's edge cuts move too, and
// the shadows with them, so what is redrawn is the strip that appears and
// little more.
TEST(DesplazarPintado, UnGiroDeRuedaRedibujaLaFranjaQueAparece) {
  Modelo m = pruebas::lienzo_generado(120);
  m.pan = {0.3f, 0.7f};
  Panorama v;
  v.cuadro(m);
  for (float dy : {56.0f, -56.0f, 56.0f, -56.0f}) {
    m.aplicar(modelo::msg::Desplazar{0, dy});
    v.cuadro(m);
    ASSERT_EQ(v.distintos(), 0u) << dy;
    ASSERT_TRUE(v.movido) << dy;
    EXPECT_LT(v.redibujado, std::uint64_t{kAncho} * kAlto / 4) << dy;
  }
}

}  // namespace
}  // namespace sorvek::app_mirvane
