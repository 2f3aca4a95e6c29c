// Bodies as a frame draws them: mounted, laid out, painted into the scene and
// replayed with cairo, then read back pixel by pixel. With CUERPO_PNG set to
// a directory each image is also written there.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "mirvane/layout/layout_tree.hpp"
#include "mirvane/mount/measure.hpp"
#include "mirvane/mount/mount.hpp"
#include "mirvane/paint/range.hpp"
#include "mirvane/scene/replay.hpp"
#include "mirvane/text/typesetter.hpp"
#include "sorvek/app_mirvane/cuerpo.hpp"

namespace sorvek::app_mirvane::cuerpo {
namespace {

namespace fl = platform::flexlayout;
using modelo::Modelo;
using Px = std::array<int, 3>;

const tema::Tema kTema;
constexpr std::uint32_t kAncho = 190;

void teclear(Modelo& m, const std::string& linea) {
  m.entrada.editor.set_text(linea);
  m.aplicar(modelo::msg::Enviar{});
}

Px rgb(const tema::Color& c) {
  const auto b = [](float f) { return static_cast<int>(f * 255.0f + 0.5f); };
  return {b(c.r), b(c.g), b(c.b)};
}

bool cerca(const Px& a, const Px& b, int tol = 3) {
  for (std::size_t i = 0; i < 3; ++i)
    if (std::abs(a[i] - b[i]) > tol) return false;
  return true;
}

struct Imagen {
  mirvane::scene::Replayer reproductor;
  Px at(std::uint32_t x, std::uint32_t y) const {
    const auto p = reproductor.rgba(x, y);  // opaque, so premultiplied is straight
    return {p[0], p[1], p[2]};
  }
};

// The body of node `id` at zoom 1 in a box of the node's width over the
// canvas background, as the node graph places it.
void pintar(const Modelo& m, std::uint64_t id, const char* nombre, Imagen& img) {
  auto cuerpo = de(m, id, 1.0f, kTema);
  ASSERT_TRUE(cuerpo);
  const auto alto = static_cast<std::uint32_t>(cuerpo->second);
  Arbol caja;
  caja.fields.style.size = {fl::Length::px(kAncho), fl::Length::px(cuerpo->second)};
  caja.fields.background = kTema.casilla(0);
  std::vector<Arbol> hijos;
  hijos.push_back(std::move(cuerpo->first));
  caja = std::move(caja).children(std::move(hijos));

  mirvane::text::TypesetterParley ts;
  mirvane::layout::LayoutTree tree;
  auto montado = mirvane::mount::mount(tree, std::move(caja));
  auto medir = mirvane::mount::measure::leaf_measure(ts, montado, true);
  auto lay = tree.compute_with_measure_reciclando(montado.root, static_cast<float>(kAncho),
                                                  static_cast<float>(alto), medir);
  ASSERT_TRUE(lay.has_value());
  mirvane::scene::Scene scene;
  mirvane::paint::range::paint_range(scene, montado.nodes, *lay, ts, 0, montado.nodes.size());
  ASSERT_TRUE(img.reproductor.render(scene, kAncho, alto, {0, 0, 0, 1}).has_value());
  if (const char* dir = std::getenv("CUERPO_PNG")) {
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(kAncho) * alto * 4);
    img.reproductor.copy_rgba(bgra, true);
    cairo_surface_t* s =
        cairo_image_surface_create_for_data(bgra.data(), CAIRO_FORMAT_ARGB32, kAncho,
                                            static_cast<int>(alto), static_cast<int>(kAncho * 4));
    cairo_surface_write_to_png(s, (std::string(dir) + "/" + nombre + ".png").c_str());
    cairo_surface_destroy(s);
  }
}

// A line of width 1 falls between pixel centres and is spread over two:
// some pixel of the 3 × 3 around (x, y) is at least 40 % of the way from the
// background to `c` in every channel.
bool linea_en(const Imagen& img, std::uint32_t x, std::uint32_t y, const Px& c) {
  const Px fondo = rgb(kTema.casilla(0));
  for (std::uint32_t yy = y - 1; yy <= y + 1; ++yy)
    for (std::uint32_t xx = x - 1; xx <= x + 1; ++xx) {
      const Px p = img.at(xx, yy);
      bool si = true;
      for (std::size_t i = 0; i < 3; ++i)
        si = si && (p[i] - fondo[i]) * 10 >= (c[i] - fondo[i]) * 4;
      if (si) return true;
    }
  return false;
}

// Rows of column x whose pixel is near `c`.
std::vector<std::uint32_t> filas_de(const Imagen& img, std::uint32_t x, std::uint32_t alto,
                                    const Px& c, int tol = 12) {
  std::vector<std::uint32_t> filas;
  for (std::uint32_t y = 0; y < alto; ++y)
    if (cerca(img.at(x, y), c, tol)) filas.push_back(y);
  return filas;
}

TEST(CuerpoPintado, Perilla) {
  Modelo m = Modelo::nuevo({}, std::nullopt);
  teclear(m, "x = 5");
  m.aplicar(modelo::msg::Perilla{0});
  Imagen img;
  pintar(m, 0, "perilla", img);
  // Padding 8 and 2: the label takes rows 2 to 20, the track 20 to 30 from
  // x 8 to 182, filled to its middle (x 95).
  EXPECT_TRUE(cerca(img.at(4, 25), rgb(kTema.casilla(0)))) << "padding";
  EXPECT_TRUE(cerca(img.at(40, 25), rgb(kTema.casilla(15)))) << "fill";
  EXPECT_TRUE(cerca(img.at(90, 25), rgb(kTema.casilla(15)))) << "fill";
  EXPECT_TRUE(cerca(img.at(100, 25), rgb(kTema.pista_perilla()))) << "track";
  EXPECT_TRUE(cerca(img.at(170, 25), rgb(kTema.pista_perilla()))) << "track";
  // The unfilled track stands out from the node's body it is drawn on, and
  // from the fill.
  for (const Px otro : {rgb(kTema.casilla(1)), rgb(kTema.casilla(15))})
    EXPECT_FALSE(cerca(img.at(170, 25), otro, 24)) << "track against body and fill";
  EXPECT_TRUE(cerca(img.at(100, 36), rgb(kTema.casilla(0)))) << "below the track";
  // The label "5", centred above the track, in slot 9.
  int claros = 0, fuera = 0;
  for (std::uint32_t y = 2; y < 20; ++y)
    for (std::uint32_t x = 0; x < kAncho; ++x) {
      const bool claro = img.at(x, y)[0] > 120;
      (x > 80 && x < 110 ? claros : fuera) += claro;
    }
  EXPECT_GT(claros, 10);
  EXPECT_EQ(fuera, 0);
}

TEST(CuerpoPintado, Curva) {
  Modelo m = Modelo::nuevo({}, std::nullopt);
  teclear(m, "a = 5");
  teclear(m, "b = a * a");
  m.aplicar(modelo::msg::Perilla{0});
  m.aplicar(modelo::msg::Seleccionar{1});
  Imagen img;
  pintar(m, 1, "curva", img);
  const std::uint32_t alto = 140;
  // Plot rectangle: x 26 to 184, y 6 to 124; data 0..10 by −8..108.
  const auto px_x = [](double x) { return 26.0 + x / 10.0 * 158.0; };
  const auto px_y = [](double y) { return 124.0 - (y + 8.0) / 116.0 * 118.0; };
  // The axes in slot 10, along the bottom and the left of the plot.
  EXPECT_TRUE(linea_en(img, 120, 124, rgb(kTema.casilla(10)))) << "x axis";
  EXPECT_TRUE(linea_en(img, 26, 60, rgb(kTema.casilla(10)))) << "y axis";
  EXPECT_FALSE(linea_en(img, 60, 60, rgb(kTema.casilla(10)))) << "inside the plot";
  // The curve crosses each column at a² in slot 15.
  for (double x : {3.0, 6.5, 8.0}) {
    const auto col = static_cast<std::uint32_t>(px_x(x) + 0.5);
    const auto filas = filas_de(img, col, alto, rgb(kTema.casilla(15)), 30);
    ASSERT_FALSE(filas.empty()) << x;
    const double medio = (filas.front() + filas.back()) / 2.0;
    EXPECT_NEAR(medio, px_y(x * x), 3.0) << x;
  }
  // The knob's marker, a vertical line in slot 10 at a = 5.
  const auto marca = static_cast<std::uint32_t>(px_x(5.0) + 0.5);
  for (std::uint32_t y : {10u, 40u, 110u})
    EXPECT_TRUE(linea_en(img, marca, y, rgb(kTema.casilla(10)))) << y;
  // Nothing of the curve's colour outside the plot.
  EXPECT_TRUE(filas_de(img, 10, alto, rgb(kTema.casilla(15)), 30).empty());
}

TEST(CuerpoPintado, Campo) {
  Modelo m = Modelo::nuevo({}, std::nullopt);
  teclear(m, "a = 5");
  teclear(m, "c = 2");
  teclear(m, "b = a * c");
  m.aplicar(modelo::msg::Perilla{0});
  m.aplicar(modelo::msg::Perilla{1});
  m.aplicar(modelo::msg::Seleccionar{2});
  Imagen img;
  pintar(m, 2, "campo", img);
  // The frame in slot 10, 4 pixels in; arrows in slot 15 inside it.
  EXPECT_TRUE(linea_en(img, 95, 4, rgb(kTema.casilla(10)))) << "frame";
  EXPECT_TRUE(linea_en(img, 4, 70, rgb(kTema.casilla(10)))) << "frame";
  EXPECT_TRUE(cerca(img.at(95, 1), rgb(kTema.casilla(0)))) << "outside the frame";
  int flechas = 0;
  for (std::uint32_t y = 6; y < 134; ++y)
    for (std::uint32_t x = 6; x < 184; ++x)
      flechas += cerca(img.at(x, y), rgb(kTema.casilla(15)), 40);
  EXPECT_GT(flechas, 200);
}

TEST(CuerpoPintado, Yupana) {
  Modelo m = Modelo::nuevo({}, std::nullopt);
  teclear(m, "n = 31");
  m.aplicar(modelo::msg::ModoDidactico{});
  Imagen img;
  pintar(m, 0, "yupana", img);
  // Inside (4, 4, 182, 72): two columns of 91, rows of 7.2 from the bottom;
  // units at the left (1 counter), tens at the right (3).
  const auto fila = [](int k) { return static_cast<std::uint32_t>(76.0 - (k + 0.5) * 7.2); };
  // Each counter is a fan of triangles, antialiased one by one: their seams
  // let some background through, so "near" is most of the way there.
  const Px ficha = rgb(kTema.casilla(15));
  EXPECT_TRUE(linea_en(img, 49, fila(0), ficha)) << "unit counter";
  EXPECT_FALSE(linea_en(img, 49, fila(1), ficha)) << "unit slot 2 empty";
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(linea_en(img, 140, fila(k), ficha)) << k;
  EXPECT_FALSE(linea_en(img, 140, fila(3), ficha)) << "tens slot 4 empty";
  // The column lines, slot 10 at alpha 0.16: faint, but there.
  const Px fondo = rgb(kTema.casilla(0));
  const Px raya = std::max(img.at(94, 40), img.at(95, 40));
  for (std::size_t i = 0; i < 3; ++i) EXPECT_GE(raya[i], fondo[i] + 8) << "column line";
  EXPECT_EQ(img.at(70, 40), fondo) << "between columns";
}

}  // namespace
}  // namespace sorvek::app_mirvane::cuerpo
