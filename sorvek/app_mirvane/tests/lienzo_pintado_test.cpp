// A frame of a canvas with more texts than the typesetter's shape cache
// holds, painted through the repaint cache, draws the same pixels whether its
// texts come from the last frame or are laid out anew.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>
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
#include "sorvek/app_mirvane/tema.hpp"
#include "sorvek/app_mirvane/tests/lienzo_generado.hpp"
#include "sorvek/app_mirvane/tests/pixeles.hpp"
#include "sorvek/app_mirvane/vista.hpp"
#include "sorvek/store/guion.hpp"

namespace sorvek::app_mirvane {
namespace {

using modelo::Modelo;
using modelo::Msg;

constexpr std::uint32_t W = 1200, H = 800;

// What the runtime keeps from one frame to the next.
struct Ventana {
  mirvane::text::TypesetterParley ts;
  mirvane::layout::LayoutTree arbol;
  std::optional<mirvane::mount::RetainedLayout<Msg>> retenido;
  std::optional<mirvane::mount::Mounted<Msg>> montado;
  std::optional<mirvane::layout::ComputedLayout> layout;
  mirvane::paint::cache::RepaintCache cache = mirvane::paint::cache::RepaintCache::new_();
  mirvane::scene::Scene escena;
  mirvane::scene::Replayer reproductor;

  // One frame of `m`, rasterised by cairo; its pixels. Through the repaint
  // cache, as the runtime paints (passing over what lies outside the window
  // when `recortado`), or straight, every text laid out anew. With
  // `a_medida`, the view is the application's, its canvas built for its
  // size as the window builds it; else every node is built.
  std::vector<std::uint8_t> cuadro(const Modelo& m, bool directo = false, bool recortado = false,
                                   bool a_medida = false) {
    const tema::Tema tema;
    auto v = a_medida ? mirvane::runtime::resolve_layout_builders<app::Sorvek>(
                            m, static_cast<float>(W), static_cast<float>(H), ts)
                      : vista::raiz(m, tema);
    auto rm = mirvane::mount::retained::mount_incremental_reciclando(
        arbol, std::move(v), std::move(retenido), std::move(montado));
    retenido = std::move(rm.retained);
    auto lay = arbol.compute_with_measure_reciclando(
        rm.mounted.root, static_cast<float>(W), static_cast<float>(H),
        mirvane::mount::measure::leaf_measure(ts, rm.mounted, true), std::move(layout));
    EXPECT_TRUE(lay.has_value());
    escena.reset();
    if (directo) {
      mirvane::paint::range::paint_range(escena, rm.mounted.nodes, *lay, ts, 0,
                                         rm.mounted.nodes.size());
    } else {
      std::optional<mirvane::scene::Rect> ventana;
      if (recortado) ventana = mirvane::scene::Rect{0, 0, W, H};
      mirvane::paint::cache::paint_cached(escena, rm.mounted.nodes, *lay, ts, std::nullopt,
                                          std::nullopt, cache, ventana);
    }
    EXPECT_TRUE(reproductor.render(escena, W, H, {0, 0, 0, 1}).has_value());
    montado = std::move(rm.mounted);
    layout = std::move(*lay);
    const auto px = reproductor.pixels();
    return {px.begin(), px.end()};
  }
};

// With SORVEK_VISTA_PNG=dir, the frame is written there for a look.
void guardar_png(std::vector<std::uint8_t> px, const char* nombre) {
  const char* dir = std::getenv("SORVEK_VISTA_PNG");
  if (dir == nullptr) return;
  cairo_surface_t* s = cairo_image_surface_create_for_data(px.data(), CAIRO_FORMAT_ARGB32, W, H,
                                                           static_cast<int>(W * 4));
  cairo_surface_write_to_png(s, (std::string(dir) + "/" + nombre).c_str());
  cairo_surface_destroy(s);
}

// The colour channels of pixel (x, y) of a frame.
std::array<std::uint8_t, 3> pixel(const std::vector<std::uint8_t>& px, std::uint32_t x,
                                  std::uint32_t y) {
  const std::size_t i = (static_cast<std::size_t>(y) * W + x) * 4;
  return {px[i], px[i + 1], px[i + 2]};
}

mirvane::input::KeyEvent tecla(std::string t) {
  mirvane::input::KeyEvent k;
  k.key = mirvane::input::Key::Character{t};
  k.text = std::move(t);
  return k;
}

TEST(LienzoPintado, UnTextoDelCuadroAnteriorDibujaLosMismosPixeles) {
  // 400 nodes: about 1,200 texts, more than the shape cache's two
  // generations hold, so a frame cannot find them all there.
  Modelo m = pruebas::lienzo_generado(400);
  Ventana retenida;
  retenida.cuadro(m);
  if (auto msg = m.on_key(tecla("a"))) m.aplicar(std::move(*msg));
  const auto shaped = retenida.ts.shaped_count();
  const std::vector<std::uint8_t> despues = retenida.cuadro(m);
  // Only the command row changed: of some 1,200 texts, what was laid out
  // anew is its measuring, its drawing and the uncached run layouts.
  EXPECT_LT(retenida.ts.shaped_count() - shaped, 20u);
  EXPECT_GT(retenida.cache.texts().size(), 2 * mirvane::text::ShapeCache::CAPACITY);

  // The same frame painted straight, with every text laid out anew.
  Ventana nueva;
  const std::vector<std::uint8_t> antes = nueva.cuadro(m, true);
  EXPECT_EQ(nueva.cache.texts().size(), 0u);
  ASSERT_EQ(despues.size(), antes.size());
  EXPECT_EQ(prueba::bytes_distintos(antes, despues), 0u);
  // Something was drawn: the canvas is not one flat colour.
  std::size_t fondo = 0;
  for (std::size_t i = 0; i + 4 <= antes.size(); i += 4)
    fondo += antes[i] == antes[0] && antes[i + 1] == antes[1] && antes[i + 2] == antes[2];
  EXPECT_LT(fondo, antes.size() / 4);
  guardar_png(despues, "lienzo_retenido.png");
}

// Passing over what lies outside the window changes no pixel of a frame,
// wherever the canvas is panned and however far it is zoomed.
TEST(LienzoPintado, RecortarALaVentanaDibujaLosMismosPixeles) {
  Modelo m = pruebas::lienzo_generado(300);
  Ventana recortada, entera;
  const std::pair<float, float> pans[] = {{0, 0}, {-700, -350}, {-1500, -120}, {90, 40}};
  const float zooms[] = {1.0f, 0.6f, 1.7f, 0.35f};
  for (std::size_t k = 0; k < std::size(pans); ++k) {
    SCOPED_TRACE(k);
    m.pan = pans[k];
    m.zoom = zooms[k];
    const std::vector<std::uint8_t> a = recortada.cuadro(m, false, true);
    const std::vector<std::uint8_t> b = entera.cuadro(m);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(prueba::bytes_distintos(a, b), 0u);
    // Most of the 300 boxes lie outside: their drawing is left out.
    EXPECT_LT(recortada.escena.encoding().draw_tags.size(),
              entera.escena.encoding().draw_tags.size() / 2);
  }
}

// The window builds only the boxes and cables that may show in its
// canvas, and takes each node's pins from its kept reading. Its frames at
// a few pans and zooms have the pixels they had when every text was read
// again and every cable in the canvas's columns was routed (the first
// frame's digest was recorded then; the others, which had lost every body
// below a node above the canvas, since those came back; all of them again
// once cables of one colour were stroked in batches of bounded size, where
// the cables of two batches that overlap blend their edges; the last once
// shadows between pixels were placed on cairo's grid of 1/256 pixel, which
// moved 607 bytes by one). A change to
// how texts or shapes are drawn changes them as well; record them again
// only after looking at the frames (SORVEK_VISTA_PNG).
TEST(LienzoPintado, LaVentanaDibujaLoQueDibujaba) {
  Modelo m = pruebas::lienzo_generado(1000);
  struct Caso {
    std::pair<float, float> pan;
    float zoom;
    std::uint64_t huella;
  };
  const Caso casos[] = {
      {{0, 0}, 1.0f, 5978542725792027200u},          {{-1500, -900}, 1.0f, 309381920465051491u},
      {{-700, -1900}, 1.0f, 14697999583645728919u},  {{-300, -250}, 0.5f, 17658977895577032163u},
      {{-2600, -1300}, 2.0f, 13571716656207613183u}, {{40, -200}, 0.25f, 10801540836013268782u},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(testing::Message() << c.pan.first << ", " << c.pan.second << " × " << c.zoom);
    m.pan = c.pan;
    m.zoom = c.zoom;
    Ventana v;
    const std::vector<std::uint8_t> px = v.cuadro(m, false, true, true);
    // FNV-1a over the bytes.
    std::uint64_t h = 14695981039346656037u;
    for (const std::uint8_t b : px) h = (h ^ b) * 1099511628211u;
    EXPECT_EQ(h, c.huella);
    // Boxes and cables are on screen: the canvas is not one flat colour.
    std::size_t fondo = 0;
    const auto f = pixel(px, W - 2, 2);
    for (std::uint32_t y = 0; y + 60 < H; ++y)
      for (std::uint32_t x = 0; x < W; ++x) fondo += pixel(px, x, y) == f;
    EXPECT_LT(fondo, static_cast<std::size_t>(W) * (H - 60) * 9 / 10);
    guardar_png(px, ("lienzo_ventana_" + std::to_string(&c - casos) + ".png").c_str());
  }
}

// A name longer than its box is cut: its title row draws nothing right of
// the box and its shadow, where the next node's title would be. (Its value
// fails, so that the status line below has a long text too.)
TEST(LienzoPintado, UnNombreLargoNoPasaDeSuCaja) {
  Modelo m = Modelo::nuevo({}, std::nullopt);
  m.entrada.editor.set_text(
      "nombre_muy_largo_de_una_variable_que_no_cabe_en_su_caja = 12 kg + 1 m");
  m.enviar();
  ASSERT_EQ(m.doc.nodos.size(), 1u);
  const auto& n = m.doc.nodos.begin()->second;
  m.seleccion.reset();
  Ventana v;
  const std::vector<std::uint8_t> px = v.cuadro(m, true);
  guardar_png(px, "lienzo_nombre_largo.png");
  const auto en = [&](std::uint32_t x, std::uint32_t y) { return pixel(px, x, y); };
  // The box is 190 wide at zoom 1; its title row is the first 22 pixels.
  const auto x0 = static_cast<std::uint32_t>(n.x), y0 = static_cast<std::uint32_t>(n.y);
  const auto fondo = en(x0 + 190 + 40, y0 + 11);
  std::size_t tinta_dentro = 0, tinta_fuera = 0;
  for (std::uint32_t y = y0 + 2; y < y0 + 20; ++y) {
    for (std::uint32_t x = x0 + 8; x < x0 + 182; ++x) tinta_dentro += en(x, y) != en(x0 + 4, y);
    for (std::uint32_t x = x0 + 190 + 24; x < x0 + 190 + 240; ++x) tinta_fuera += en(x, y) != fondo;
  }
  EXPECT_GT(tinta_dentro, 100u);  // the title is there, cut
  EXPECT_EQ(tinta_fuera, 0u);

  // Selected, its failed value makes the status line its name, ": " and the
  // help text, longer than the window is wide: cut with "…", it keeps to its
  // one line, and the window's bottom rows stay the band's own colour.
  m.seleccion = m.doc.nodos.begin()->first;
  const std::vector<std::uint8_t> sel = v.cuadro(m, true);
  guardar_png(sel, "lienzo_estado_largo.png");
  const auto en_sel = [&](std::uint32_t x, std::uint32_t y) { return pixel(sel, x, y); };
  const auto banda = en_sel(W - 2, H - 1);
  std::size_t tinta_abajo = 0;
  for (std::uint32_t y = H - 3; y < H; ++y)
    for (std::uint32_t x = 0; x < W; ++x) tinta_abajo += en_sel(x, y) != banda;
  EXPECT_EQ(tinta_abajo, 0u);
}

// A name of thousands of characters, of which a box shows a few dozen, is
// drawn as one of a thousand: the same first characters and ellipsis, the
// rest of the canvas as it was (a box's title is cut before it is laid out).
TEST(LienzoPintado, UnNombreDeMilesDeCaracteresSeDibujaComoUnoDeMil) {
  const auto cuadro_de = [](std::size_t largo) {
    auto leido = store::guion::parsear(std::string(largo, 'a') + " = 1\nb = 2\n");
    EXPECT_TRUE(leido.has_value());
    Modelo m = Modelo::nuevo(std::move(*leido), std::nullopt);
    Ventana v;
    return v.cuadro(m, false, false, true);
  };
  const std::vector<std::uint8_t> mil = cuadro_de(1000);
  guardar_png(mil, "lienzo_nombre_de_mil.png");
  EXPECT_TRUE(mil == cuadro_de(1025));
  EXPECT_TRUE(mil == cuadro_de(100'000));
}

// An opened script is placed in layers; a selected subgraph that draws its
// curve over a knob grows downward, and still ends above the next node of its
// layer: some rows of the canvas's own colour stay between the two boxes.
TEST(LienzoPintado, UnSubgrafoElegidoNoTapaAlDeAbajo) {
  auto leido = store::guion::parsear(
      "unidad saco = 50 kg\n"
      "masa = 3 saco\n"
      "g = 9.8 m/s^2\n"
      "ancho = deslizador 0..10 paso 1 = 4\n"
      "caja = subgrafo\n"
      "  area = ancho * ancho\n"
      "  vol = area * masa\n"
      "fin\n"
      "peso = masa * g\n");
  ASSERT_TRUE(leido.has_value());
  vista::colocar_apilados(*leido);
  Modelo m = Modelo::nuevo(std::move(*leido), std::nullopt);
  const auto lugar = [&](const char* nombre) -> std::pair<std::uint64_t, const core::doc::Nodo*> {
    for (const auto& [id, n] : m.doc.nodos)
      if (n.nombre == nombre) return {id, &n};
    return {0, nullptr};
  };
  const auto [caja, c] = lugar("caja");
  const auto [peso, p] = lugar("peso");
  ASSERT_TRUE(c && p);
  const core::doc::Nodo& nc = *c;
  const core::doc::Nodo& np = *p;
  ASSERT_EQ(nc.x, np.x);
  ASSERT_LT(nc.y, np.y);
  m.seleccion = caja;
  Ventana v;
  const std::vector<std::uint8_t> px = v.cuadro(m, true);
  guardar_png(px, "lienzo_subgrafo_elegido.png");
  const auto en = [&](std::uint32_t x, std::uint32_t y) { return pixel(px, x, y); };
  const auto fondo = en(W - 4, 4);
  // Between two boxes the shadows darken the canvas a little.
  const auto cerca_de = [](std::array<std::uint8_t, 3> a, std::array<std::uint8_t, 3> b) {
    for (std::size_t k = 0; k < 3; ++k)
      if (std::abs(int{a[k]} - int{b[k]}) > 4) return false;
    return true;
  };
  const auto x = static_cast<std::uint32_t>(nc.x + 95);
  // The selected box is drawn (its inside is not the canvas's colour) ...
  EXPECT_FALSE(cerca_de(en(x, static_cast<std::uint32_t>(nc.y + 100)), fondo));
  // ... and ends before the title of the node under it.
  std::uint32_t libres = 0;
  for (auto y = static_cast<std::uint32_t>(nc.y + 60); y < static_cast<std::uint32_t>(np.y); ++y)
    libres += cerca_de(en(x, y), fondo);
  EXPECT_GE(libres, 4u);
}

// A canvas edited at random (typing, a knob dragged, a node moved, panned,
// zoomed, another node selected), rasterised only where its scene changed,
// draws every frame byte for byte as a whole raster does.
TEST(LienzoPintado, LoQueCambioSeRedibujaComoElCuadroEntero) {
  Modelo m = pruebas::lienzo_generado(300);
  Ventana v;
  const mirvane::scene::Color negro{0, 0, 0, 1};
  mirvane::scene::Replayer parcial;
  mirvane::scene::DamageTracker danio;
  std::mt19937 rng(11);
  std::size_t parciales = 0;
  for (int paso = 0; paso < 40; ++paso) {
    const std::vector<std::uint8_t> entero = v.cuadro(m);
    const mirvane::scene::Damage& d = danio.update(v.escena, W, H, negro);
    if (d.full) {
      ASSERT_TRUE(parcial.render(v.escena, W, H, negro).has_value());
    } else {
      ASSERT_TRUE(parcial.render_within(v.escena, d.rects, danio.skip(), negro).has_value());
      std::size_t px = 0;
      for (const auto& r : d.rects) px += std::size_t{r.x1 - r.x0} * (r.y1 - r.y0);
      parciales += px < W * H / 2;
    }
    const auto px = parcial.pixels();
    ASSERT_EQ(px.size(), entero.size());
    ASSERT_EQ(prueba::bytes_distintos(px, entero), 0u) << "paso " << paso;

    const float signo = rng() % 2 ? 1.0f : -1.0f;
    switch (rng() % 7) {
      case 0:
        if (auto msg = m.on_key(tecla("a"))) m.aplicar(std::move(*msg));
        break;
      case 1: {
        mirvane::input::KeyEvent k;
        k.key = mirvane::input::NamedKey::Backspace;
        if (auto msg = m.on_key(k)) m.aplicar(std::move(*msg));
        break;
      }
      case 2:
        m.aplicar(modelo::msg::ArrastrarPerilla{0, 1.9f * signo});
        break;
      case 3:
        m.aplicar(modelo::msg::MoverNodo{static_cast<std::uint32_t>(rng() % 12), 7.0f * signo, 3.0f,
                                         rng() % 2 == 0});
        break;
      case 4:
        m.aplicar(modelo::msg::Desplazar{13.0f * signo, -5.0f});
        break;
      case 5:
        m.aplicar(modelo::msg::Zoom{signo});
        break;
      default:
        m.aplicar(modelo::msg::Seleccionar{rng() % 20});
        break;
    }
  }
  // Most frames redrew less than half the window.
  EXPECT_GT(parciales, 20u);
}

// The bytes that differ between a frame of `m` in the window, found through
// where its boxes and cables stand, and one that looks at every box and
// cable (sharing the routes of the cables, `rutas`).
std::size_t distintos_del_entero(
    Ventana& ventana, Ventana& entera, const Modelo& m,
    const std::shared_ptr<mirvane::widgets::nodegraph::WireRoutes>& rutas) {
  const std::vector<std::uint8_t> a = ventana.cuadro(m, false, true, true);
  Modelo todo = m;
  todo.plano = std::make_shared<lugares::Lugares>(true);
  todo.rutas = rutas;
  const std::vector<std::uint8_t> b = entera.cuadro(todo, false, true, true);
  EXPECT_EQ(a.size(), b.size());
  std::size_t distintos = a.size() == b.size() ? 0 : a.size() + b.size();
  for (std::size_t k = 0; k < std::min(a.size(), b.size()); ++k) distintos += a[k] != b[k];
  return distintos;
}

// The window finds what may show through where the boxes and cables stand,
// kept from frame to frame. Edited at random (a knob dragged, a node moved,
// a line typed, panned, zoomed, another node selected), on the canvas as an
// opened script is placed (in layers, cables over the boxes) and on a grid,
// every frame draws what it draws when every box and cable is looked at.
TEST(LienzoPintado, LoQueSeVeEsLoQueDibujaElLienzoEntero) {
  for (const bool apilado : {true, false}) {
    SCOPED_TRACE(apilado);
    Modelo m = pruebas::lienzo_generado(120);
    if (apilado) {
      for (auto& [id, n] : m.doc.nodos) n.x = n.y = 0.0f;
      vista::colocar_apilados(m.doc);
      ++m.generacion;
    }
    Ventana ventana, entera;
    const auto rutas = std::make_shared<mirvane::widgets::nodegraph::WireRoutes>();
    std::mt19937 rng(apilado ? 5 : 7);
    for (int paso = 0; paso < 7; ++paso) {
      ASSERT_EQ(distintos_del_entero(ventana, entera, m, rutas), 0u) << "paso " << paso;
      const float signo = rng() % 2 ? 1.0f : -1.0f;
      switch (rng() % 6) {
        case 0:
          m.aplicar(modelo::msg::ArrastrarPerilla{0, 1.9f * signo});
          break;
        case 1:
          m.aplicar(modelo::msg::MoverNodo{static_cast<std::uint32_t>(rng() % 40), 90.0f * signo,
                                           40.0f, true});
          break;
        case 2:
          m.aplicar(
              modelo::msg::Desplazar{-700.0f * static_cast<float>(rng() % 3), -400.0f * signo});
          break;
        case 3:
          m.aplicar(modelo::msg::Zoom{3.0f * signo});
          break;
        case 4:
          m.entrada.editor.set_text("z" + std::to_string(paso) + " = n" +
                                    std::to_string(rng() % 120) + " + 1");
          m.aplicar(modelo::msg::Enviar{});
          break;
        default:
          m.aplicar(modelo::msg::Seleccionar{rng() % 120, true});
          break;
      }
    }
  }
}

// Nodes each reading the same few hundred others, placed as an opened script
// is: the tall boxes the sums make send cables across the whole canvas. Each
// cable's reach is filed in four cells at most, and at every pan and zoom the
// window draws what the whole canvas draws.
TEST(LienzoPintado, UnAbanicoSeVeComoElLienzoEntero) {
  std::string guion, suma;
  for (int i = 0; i < 300; ++i) {
    guion += "n" + std::to_string(i) + " = " + std::to_string(i % 7) + "\n";
    suma += (i > 0 ? " + n" : "n") + std::to_string(i);
  }
  for (int j = 0; j < 6; ++j) guion += "s" + std::to_string(j) + " = " + suma + "\n";
  auto d = store::guion::parsear(guion);
  ASSERT_TRUE(d);
  vista::colocar_apilados(*d);
  Modelo m = Modelo::nuevo(std::move(*d), std::nullopt);
  Ventana ventana, entera;
  const auto rutas = std::make_shared<mirvane::widgets::nodegraph::WireRoutes>();
  const std::pair<float, float> pasos[] = {{0, 0}, {-300, -9000}, {-300, -30000}, {0, -70000}};
  for (const auto& [x, y] : pasos) {
    for (const float zoom : {1.0f, 0.3f}) {
      SCOPED_TRACE(testing::Message() << x << ", " << y << " a " << zoom);
      m.pan = {x * zoom, y * zoom};
      m.zoom = zoom;
      ++m.generacion;
      EXPECT_EQ(distintos_del_entero(ventana, entera, m, rutas), 0u);
      EXPECT_LE(m.plano->entradas_de_cables(), 4 * m.doc.aristas.size());
    }
  }
}

}  // namespace
}  // namespace sorvek::app_mirvane
