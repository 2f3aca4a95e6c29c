// Node bodies of small models, read off the returned view trees: texts,
// sizes, colours, and the messages their handlers send.
#include "sorvek/app_mirvane/cuerpo.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "ostrev/render/plan.hpp"
#include "sorvek/app_mirvane/tests/ayuda.hpp"
#include "sorvek/store/guion.hpp"

namespace sorvek::app_mirvane::cuerpo {
namespace {

namespace fl = platform::flexlayout;
using core::doc::cuerpo::Deslizador;
using expr::Magnitud;
using expr::Valor;
using modelo::Modelo;
using modelo::Msg;

// Default theme shared by the tests. Expected colours are read from this same object, so a test
// fixes which slot a body uses and not the colour the slot holds.
const tema::Tema kTema;

using ::sorvek::app_mirvane::prueba::leer;

// Takes the path of a typed command: the text goes into the entry's editor first, because Enviar
// carries no text of its own.
void teclear(Modelo& m, const std::string& linea) {
  m.entrada.editor.set_text(linea);
  m.aplicar(modelo::msg::Enviar{});
}

// Lines typed one after the other (ids 0, 1, ... in order).
Modelo con_lineas(const std::vector<std::string>& lineas) {
  Modelo m = Modelo::nuevo({}, std::nullopt);
  for (const auto& l : lineas) teclear(m, l);
  // Leaves nothing selected, since the selection can change how a node is shown. Tests that want a
  // curve or a field select their node afterwards.
  m.aplicar(modelo::msg::Deseleccionar{});
  return m;
}

// A knob with the given numbers, no display unit.
Modelo con_perilla(double lo, double hi, double valor) {
  // Builds the document directly rather than from typed lines, so that ranges such as 3 to 3 or 10
  // to 0 can be given as they are.
  core::doc::DocSorvek d;
  const auto n = [](double x) { return Valor::numero(Magnitud::flotante(x)); };
  // The order is minimum, maximum, step and value. The step is a hundredth of the range: 0.1 for 0
  // to 10, 0 for 3 to 3, and -0.1 for 10 to 0.
  d.agregar(Deslizador{n(lo), n(hi), n((hi - lo) / 100), n(valor)});
  (void)d.nombrar(0, "x");
  return Modelo::nuevo(d, std::nullopt);
}

// Keeps the tree and drops the height that comes with it. A missing body is recorded as a failure
// and an empty tree returned, because ASSERT cannot be used in a function that returns a value.
Arbol cuerpo(const Modelo& m, std::uint64_t id, float z = 1.0f) {
  auto b = de(m, id, z, kTema);
  EXPECT_TRUE(b);
  return b ? std::move(b->first) : Arbol{};
}

// The result refers into the tree, so the text of a temporary tree must be read within the same
// expression. The fallback is static so that the reference stays valid after a failure.
const mirvane::view::TextSpec& texto(const Arbol& v) {
  static const mirvane::view::TextSpec kNada;
  EXPECT_TRUE(v.fields.text) << "no text";
  return v.fields.text ? *v.fields.text : kNada;
}

bool llena(const Arbol& v) {
  return v.fields.style.size.width == fl::Length::percent(100) &&
         v.fields.style.size.height == fl::Length::percent(100);
}

// x goes to the first two edges and y to the last two. The callers pass plain pixels whatever the
// zoom: the padding of a body is not scaled.
fl::Edges<fl::Length> relleno(float x, float y) {
  return {fl::Length::px(x), fl::Length::px(x), fl::Length::px(y), fl::Length::px(y)};
}

// Calls the track's drag handler as the window would. The fixed 3 is there to be ignored: the
// expected displacements follow from dx alone.
std::optional<Msg> arrastrar(const Arbol& pista, mirvane::view::DragPhase fase, float dx) {
  EXPECT_TRUE(pista.fields.rare && pista.fields.rare->draggable);
  // EXPECT does not stop the function, so this check is what prevents reading an absent handler.
  if (!pista.fields.rare || !pista.fields.rare->draggable) return std::nullopt;
  return (*pista.fields.rare->draggable)(fase, dx, 3.0f);
}

TEST(Cuerpo, SinNodoNoHayCuerpo) {
  const Modelo m = con_lineas({"x = 5"});
  EXPECT_FALSE(de(m, 7, 1.0f, kTema));
  EXPECT_TRUE(de(m, 0, 1.0f, kTema));
}

TEST(Cuerpo, AlturasPorVista) {
  namespace v = modelo::vista;
  // Each whole height is 20 more than the height of the view alone, as in 30 and 50 or 140 and
  // 160. That is the room SubgrafoEntero finds taken by its button at zoom 1.
  struct Caso {
    Vista vista;
    float sola, entera;
  };
  for (const Caso& c :
       {Caso{v::Numero{}, 30, 50}, Caso{v::Perilla{}, 44, 64}, Caso{v::Curva{1}, 140, 160},
        Caso{v::Campo{1, 2}, 140, 160}, Caso{v::Error{}, 30, 50}, Caso{v::Yupana{}, 80, 100}}) {
    EXPECT_EQ(altura(c.vista, false), c.sola) << modelo::nombre_vista(c.vista);
    EXPECT_EQ(altura(c.vista, true), c.entera) << modelo::nombre_vista(c.vista);
  }
}

TEST(Cuerpo, ValorComoTexto) {
  Modelo m = con_lineas({"x = 5 kg", "y = pi", "z = nada + 1"});
  // No result for node 0 any more: a dash.
  Modelo sin = m;
  // The node stays in the document and just its result goes, so it still has a body to draw.
  sin.estado.resultados.erase(0);
  struct Caso {
    const Modelo* m;
    std::uint64_t id;
    float z;
    std::string texto;
    tema::Color color;
  };
  for (const Caso& c :
       {Caso{&m, 0, 1.0f, "5 kg", kTema.casilla(9)}, Caso{&m, 0, 2.0f, "5 kg", kTema.casilla(9)},
        Caso{&m, 1, 1.0f, m.estado.valor(1)->value().rotulo(), kTema.casilla(10)},
        Caso{&sin, 0, 0.5f, "—", kTema.casilla(9)}}) {
    auto b = de(*c.m, c.id, c.z, kTema);
    ASSERT_TRUE(b);
    // The height is given before zoom: it is 30 at zoom 0.5, 1 and 2, while the text size below
    // goes 7.5, 15 and 30.
    EXPECT_EQ(b->second, 30.0f);
    const Arbol& v = b->first;
    EXPECT_TRUE(llena(v));
    EXPECT_EQ(v.fields.style.padding, relleno(8, 2));
    EXPECT_EQ(texto(v).text, c.texto);
    EXPECT_EQ(texto(v).size, 15.0f * c.z);
    EXPECT_EQ(texto(v).color, c.color) << c.texto;
    EXPECT_EQ(texto(v).align, 1);
  }
  // An error shown as a number keeps the value text's size, in slot 9.
  const Arbol n = cuerpo_de_vista(m, 2, modelo::vista::Numero{}, 1.0f, kTema);
  // cuerpo_de_vista draws the view it is handed, whatever the model would choose. That is how this
  // failed node gets drawn as a number.
  EXPECT_EQ(texto(n).text, m.estado.valor(2)->error().texto());
  EXPECT_EQ(texto(n).color, kTema.casilla(9));
}

TEST(Cuerpo, ErrorPropio) {
  const Modelo m = con_lineas({"z = nada + 1", "x = 5"});
  // Checked first, so that a different choice of view by the model is reported as such and not as
  // a wrong text or colour below.
  ASSERT_EQ(m.vista_de(0), Vista{modelo::vista::Error{}});
  auto b = de(m, 0, 2.0f, kTema);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->second, 30.0f);
  EXPECT_EQ(texto(b->first).text, "falta conectar \"nada\"");
  // The zoom is 2, so an error is written at size 10 before scaling, against 15 for a value. The
  // height of 30 above is the same for both.
  EXPECT_EQ(texto(b->first).size, 20.0f);
  EXPECT_EQ(texto(b->first).color, kTema.casilla(12));
  EXPECT_EQ(b->first.fields.style.padding, relleno(6, 2));
  // Drawn as an error while it holds a value: no text.
  EXPECT_EQ(texto(cuerpo_de_vista(m, 1, modelo::vista::Error{}, 1.0f, kTema)).text, "");
}

TEST(Cuerpo, Perilla) {
  Modelo m = con_lineas({"x = 5"});
  // Turns the typed 5 into a knob. Its range becomes 0 to 10, as the last check of this test reads
  // back.
  m.aplicar(modelo::msg::Perilla{0});
  ASSERT_EQ(m.vista_de(0), Vista{modelo::vista::Perilla{}});
  auto b = de(m, 0, 2.0f, kTema);
  ASSERT_TRUE(b);
  // Still 44 at zoom 2, the figure AlturasPorVista gives for a knob with no button.
  EXPECT_EQ(b->second, 44.0f);
  const Arbol& col = b->first;
  EXPECT_TRUE(llena(col));
  EXPECT_EQ(col.fields.style.flex_direction, fl::FlexDirection::Column);
  EXPECT_EQ(col.fields.style.padding, relleno(8, 2));
  ASSERT_EQ(col.fields.children.size(), 2u);

  const Arbol& etiqueta = col.fields.children[0];
  EXPECT_EQ(texto(etiqueta).text, "5");
  EXPECT_EQ(texto(etiqueta).size, 26.0f);
  EXPECT_EQ(texto(etiqueta).color, kTema.casilla(9));
  EXPECT_EQ(etiqueta.fields.style.size.width, fl::Length::percent(100));
  EXPECT_EQ(etiqueta.fields.style.size.height, fl::Length::px(36));
  EXPECT_EQ(etiqueta.fields.style.padding, relleno(0, 0));

  const Arbol& pista = col.fields.children[1];
  EXPECT_EQ(pista.fields.style.size.width, fl::Length::percent(100));
  EXPECT_EQ(pista.fields.style.size.height, fl::Length::px(20));
  // Half of the track's height of 20, so its ends are round. The fill has the same radius and fits
  // inside.
  EXPECT_EQ(pista.fields.radius, 10.0);
  EXPECT_EQ(pista.fields.background, kTema.pista_perilla());
  ASSERT_EQ(pista.fields.children.size(), 1u);
  const Arbol& relleno_ = pista.fields.children[0];
  // 5 lies halfway from 0 to 10.
  EXPECT_EQ(relleno_.fields.style.size.width, fl::Length::percent(50));
  EXPECT_EQ(relleno_.fields.style.size.height, fl::Length::percent(100));
  EXPECT_EQ(relleno_.fields.radius, 10.0);
  EXPECT_EQ(relleno_.fields.background, kTema.casilla(15));

  // One node width of drag is the whole range (0 to 10), in every phase.
  for (auto fase : {mirvane::view::DragPhase::Move, mirvane::view::DragPhase::End}) {
    // The full width is 190, so 95 is half of it and moves the value by half the range: 95 / 190 *
    // 10 = 5. The body was built at zoom 2, which shows that the handler does not divide by the
    // zoom itself.
    const auto msg = arrastrar(pista, fase, 95.0f);
    ASSERT_TRUE(msg);
    // std::get throws if the handler sent some other message, and the test then fails here.
    const auto& a = std::get<modelo::msg::ArrastrarPerilla>(*msg);
    EXPECT_EQ(a.id, 0u);
    EXPECT_EQ(a.desplazamiento, 5.0f);
    EXPECT_EQ(a.fin, fase == mirvane::view::DragPhase::End);  // one undo step per drag
  }
  // Sent through the model, the drag moves the knob.
  m.aplicar(*arrastrar(pista, mirvane::view::DragPhase::Move, 19.0f));
  // 19 of 190 is a tenth of the range, so the value goes from 5 to 6. The tuple holds value,
  // minimum and maximum.
  EXPECT_EQ(m.valor_perilla(0), (std::tuple{6.0, 0.0, 10.0}));
}

TEST(Cuerpo, RellenoDeLaPerilla) {
  // The gap between 1 and the next double, 2 to the power -52. It stands in for a range of zero,
  // so the share of the fill never divides by zero.
  constexpr double kEps = 2.220446049250313e-16;
  struct Caso {
    double lo, hi, valor;
    float ancho;  // percent
    // What a drag across the full width of 190 must add to the value.
    double span;
  };
  // The fill is (value - lo) / (hi - lo), held between 2 and 100 percent. 0.1 of 10 would be 1
  // percent and is raised to 2. With 3 to 3, a value of 4 gives 1 / kEps, cut to 100. With 10 to
  // 0, 2.5 gives -7.5 / -10, or 75 percent, while the drag uses the positive span of 10.
  for (const Caso& c : {Caso{0, 10, 0, 2, 10}, Caso{0, 10, 10, 100, 10}, Caso{0, 10, 2.5, 25, 10},
                        Caso{-6, 0, -6, 2, 6}, Caso{0, 10, 0.1, 2, 10},
                        // Minimum equal to maximum: full or minimal, and the
                        // smallest span.
                        Caso{3, 3, 3, 2, kEps}, Caso{3, 3, 4, 100, kEps},
                        // A maximum below the minimum still fills by share.
                        Caso{10, 0, 2.5, 75, 10}}) {
    const Modelo m = con_perilla(c.lo, c.hi, c.valor);
    const Arbol v = cuerpo(m, 0);
    ASSERT_EQ(v.fields.children.size(), 2u);
    const Arbol& pista = v.fields.children[1];
    const auto& ancho = pista.fields.children.at(0).fields.style.size.width;
    EXPECT_EQ(ancho.unit, fl::Unit::Percent);
    EXPECT_NEAR(ancho.value, c.ancho, 1e-4) << c.lo << " " << c.hi << " " << c.valor;
    const auto msg = arrastrar(pista, mirvane::view::DragPhase::Move, 190.0f);
    ASSERT_TRUE(msg);
    // Compared exactly after narrowing to float. kEps is a power of two well within float's range,
    // so it loses nothing.
    EXPECT_EQ(std::get<modelo::msg::ArrastrarPerilla>(*msg).desplazamiento,
              static_cast<float>(c.span));
  }
}

TEST(Cuerpo, EtiquetaDeLaPerillaSinValor) {
  Modelo m = con_perilla(0, 10, 3);
  // Without a result the label falls back to the number kept in the knob itself, here 3, and not
  // to the dash of a plain value.
  m.estado.resultados.erase(0);
  const Arbol v = cuerpo(m, 0);
  ASSERT_EQ(v.fields.children.size(), 2u);
  EXPECT_EQ(texto(v.fields.children[0]).text, "3");
  // A knob whose value cannot be read (here: no knob at all): an empty box.
  const Modelo n = con_lineas({"y = 2"});
  const Arbol vacia = cuerpo_de_vista(n, 0, modelo::vista::Perilla{}, 1.0f, kTema);
  EXPECT_TRUE(llena(vacia));
  EXPECT_EQ(vacia.fields.style.padding, relleno(8, 2));
  EXPECT_TRUE(vacia.fields.children.empty());
  EXPECT_FALSE(vacia.fields.text);
}

TEST(Cuerpo, NumeroCorto) {
  struct Caso {
    double x;
    const char* texto;
  };
  // The fewest digits that read back as the same double, and never an exponent: 1e21 is written
  // out with its zeros and 5e-7 as 0.0000005.
  for (const Caso& c : {Caso{3, "3"}, Caso{0.1, "0.1"}, Caso{-2.5, "-2.5"}, Caso{0, "0"},
                        Caso{1e21, "1000000000000000000000"}, Caso{1.0 / 3, "0.3333333333333333"},
                        Caso{5e-7, "0.0000005"}}) {
    EXPECT_EQ(numero_corto(c.x), c.texto);
  }
  // The largest double is about 1.8e308, which has 309 digits before the point and none after it.
  EXPECT_EQ(numero_corto(std::numeric_limits<double>::max()).size(), 309u);
}

// Subgraphs with no, one and three pins, the first fed from outside.
const char* kSubgrafos =
    "a = 2\n"
    "s = subgrafo\n"
    "  r = 7\n"
    "fin\n"
    "t = subgrafo\n"
    "  r = a * 2\n"
    "fin\n"
    "u = subgrafo\n"
    "  r = p + q + w\n"
    "fin\n";

// The height a body has, asked without building it, for every kind of body
// (a knob, its curve, an error, a yupana, subgraphs compact and whole) and
// for a node that is not there.
TEST(Cuerpo, AlturaSinElCuerpo) {
  Modelo m = Modelo::nuevo(leer(std::string(kSubgrafos) + "k = deslizador 0..10\n"
                                                          "y = k * 2\n"
                                                          "e = 1 / 0\n"),
                           std::nullopt);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The teaching mode brings in the yupana, and selecting y brings in its curve over k. Crossing
  // both with each node reaches the different kinds of body.
  for (const bool didactico : {false, true}) {
    m.didactico = didactico;
    for (const std::optional<std::uint64_t> sel :
         {std::optional<std::uint64_t>{}, m.por_nombre("y")}) {
      m.seleccion = sel;
      // The bound is inclusive on purpose: the id in siguiente is the node that is not there, for
      // which both calls must give nothing.
      for (std::uint64_t id = 0; id <= m.doc.siguiente; ++id) {
        // 0.5 draws a subgraph compact and 0.55 draws it whole, so the two calls must switch form
        // at the same zoom. NaN counts as whole in both.
        for (const float z : {0.5f, 0.55f, 1.0f, nan}) {
          const auto b = de(m, id, z, kTema);
          const std::optional<float> h = altura_de(m, id, z);
          ASSERT_EQ(h.has_value(), b.has_value()) << id;
          if (b) {
            EXPECT_EQ(*h, b->second) << id << " " << z;
          }
        }
      }
    }
  }
}

TEST(Cuerpo, SubgrafoCompacto) {
  Modelo m = Modelo::nuevo(leer(kSubgrafos), std::nullopt);
  ASSERT_TRUE(m.estado.valor(1) && m.estado.valor(1)->has_value());
  ASSERT_TRUE(m.estado.valor(2) && m.estado.valor(2)->has_value());
  // Nothing feeds p, q and w, so u holds an error. The ids follow the script: a is 0, s is 1, t is
  // 2 and u is 3.
  ASSERT_TRUE(m.estado.valor(3) && !m.estado.valor(3)->has_value());
  Modelo sin = m;
  sin.estado.resultados.erase(2);
  struct Caso {
    const Modelo* m;
    std::uint64_t id;
    std::string texto;
  };
  // The text is the value, a cross for an error or dots when there is no result. The pin count
  // follows when there are pins, with one "pin" and three "pines"; s has none and shows its 7
  // alone.
  for (const Caso& c : {Caso{&m, 1, "7"}, Caso{&m, 2, "4  ·  1 pin"}, Caso{&m, 3, "✗  ·  3 pines"},
                        Caso{&sin, 2, "· · ·  ·  1 pin"}}) {
    auto b = de(*c.m, c.id, 0.5f, kTema);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->second, 26.0f);
    EXPECT_TRUE(llena(b->first));
    EXPECT_EQ(b->first.fields.style.padding, relleno(6, 2));
    EXPECT_EQ(texto(b->first).text, c.texto);
    // 12 at zoom 1, halved here, while the height of 26 above is not scaled.
    EXPECT_EQ(texto(b->first).size, 6.0f);
    EXPECT_EQ(texto(b->first).color, kTema.casilla(9));
    EXPECT_TRUE(b->first.fields.children.empty());
  }
}

TEST(Cuerpo, SubgrafoEntero) {
  const Modelo m = Modelo::nuevo(leer(kSubgrafos), std::nullopt);
  struct Caso {
    std::uint64_t id;
    float z, altura;
    std::string texto;
  };
  // 0.55 is just past the zoom at which SubgrafoCompacto still sees the short form. NaN must give
  // the whole form too, with the same height of 50: a row of 30 and a button of 20.
  for (const Caso& c :
       {Caso{1, 0.55f, 50, "7"}, Caso{3, 1.0f, 50, m.estado.valor(3)->error().texto()},
        Caso{2, std::numeric_limits<float>::quiet_NaN(), 50, "4"}}) {
    auto b = de(m, c.id, c.z, kTema);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->second, c.altura);
    const Arbol& col = b->first;
    EXPECT_TRUE(llena(col));
    EXPECT_EQ(col.fields.style.flex_direction, fl::FlexDirection::Column);
    ASSERT_EQ(col.fields.children.size(), 2u);
    const Arbol& fila = col.fields.children[0];
    EXPECT_EQ(fila.fields.style.size.width, fl::Length::percent(100));
    // NaN is not equal to itself, so lengths and sizes scaled by it cannot be compared.
    if (!std::isnan(c.z)) {
      EXPECT_EQ(fila.fields.style.size.height, fl::Length::px(30 * c.z));
    }
    EXPECT_EQ(fila.fields.style.flex_shrink, 0.0f);
    ASSERT_EQ(fila.fields.children.size(), 1u);
    EXPECT_EQ(texto(fila.fields.children[0]).text, c.texto);

    const Arbol& boton = col.fields.children[1];
    EXPECT_EQ(texto(boton).text, "entrar ↵");
    EXPECT_EQ(texto(boton).color, kTema.casilla(15));
    if (!std::isnan(c.z)) {
      EXPECT_EQ(texto(boton).size, 11.0f * c.z);
      EXPECT_EQ(boton.fields.style.size.height, fl::Length::px(20 * c.z));
    }
    EXPECT_EQ(boton.fields.style.size.width, fl::Length::percent(100));
    EXPECT_EQ(boton.fields.style.flex_shrink, 0.0f);
    tema::Color fondo = kTema.casilla(15);
    // The background is the colour of the button's own text, made faint by its alpha alone.
    fondo.a = 0.16f;
    EXPECT_EQ(boton.fields.background, fondo);
    ASSERT_TRUE(boton.fields.on_click);
    ASSERT_TRUE(std::holds_alternative<modelo::msg::Entrar>(*boton.fields.on_click));
    EXPECT_EQ(std::get<modelo::msg::Entrar>(*boton.fields.on_click).id, c.id);
  }
}

// A knob a (0 to 10, at 5) and b computed from it, selected.
Modelo con_curva(const std::string& b) {
  Modelo m = con_lineas({"a = 5", b});
  // The knob has to exist before b can be shown as its curve, and selecting b is what makes the
  // model choose that view.
  m.aplicar(modelo::msg::Perilla{0});
  m.aplicar(modelo::msg::Seleccionar{1});
  return m;
}

TEST(Cuerpo, Curva) {
  const Modelo m = con_curva("b = a * a");
  ASSERT_EQ(m.vista_de(1), Vista{modelo::vista::Curva{0}});
  auto b = de(m, 1, 2.0f, kTema);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->second, 140.0f);
  EXPECT_TRUE(llena(b->first));
  EXPECT_TRUE(b->first.fields.paint_with);
  EXPECT_FALSE(b->first.fields.text);

  // Values of node 1 as knob 0 runs through its range, at 64 evenly counted points from 0 to 10.
  const auto puntos = m.barrido(0, 1, 64);
  ASSERT_TRUE(puntos);
  ASSERT_EQ(puntos->size(), 64u);
  const auto chart = grafico_curva(*puntos, 5.0, kTema);
  ASSERT_TRUE(chart);
  EXPECT_EQ(chart->viewport.x_min, 0.0);
  EXPECT_EQ(chart->viewport.x_max, 10.0);
  // b runs from 0 to 100, and 8 percent of that span is added at each end. The x range is left as
  // it is.
  EXPECT_DOUBLE_EQ(chart->viewport.y_min, -8.0);
  EXPECT_DOUBLE_EQ(chart->viewport.y_max, 108.0);
  EXPECT_EQ(chart->axis_color, color_grafico(kTema.casilla(10)));
  EXPECT_EQ(chart->margin_top, 6.0f);
  EXPECT_EQ(chart->margin_right, 6.0f);
  EXPECT_EQ(chart->margin_bottom, 16.0f);
  EXPECT_EQ(chart->margin_left, 26.0f);
  EXPECT_FALSE(chart->cache);
  EXPECT_FALSE(chart->background);
  ASSERT_EQ(chart->series.size(), 2u);
  // The marker first, then the curve.
  const auto& marca = chart->series[0];
  EXPECT_EQ(marca.style, (ostrev::render::StrokeStyle{color_grafico(kTema.casilla(10)), 1.0f}));
  ASSERT_EQ(marca.buffer.len(), 2u);
  // A vertical line at the knob's value of 5, from the bottom to the top of the padded range.
  EXPECT_EQ(std::vector<float>(marca.buffer.coords().begin(), marca.buffer.coords().end()),
            (std::vector<float>{5.0f, -8.0f, 5.0f, 108.0f}));
  const auto& curva = chart->series[1];
  EXPECT_EQ(curva.style, (ostrev::render::StrokeStyle{color_grafico(kTema.casilla(15)), 1.6f}));
  ASSERT_EQ(curva.buffer.len(), 64u);
  // Coordinates lie as x, y, x, y, so 126 and 127 are the last of the 64 points: a = 10 and b =
  // 100.
  EXPECT_EQ(curva.buffer.coords()[126], 10.0f);
  EXPECT_EQ(curva.buffer.coords()[127], 100.0f);
}

TEST(Cuerpo, RangosDeLaCurva) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  using Puntos = std::vector<std::pair<double, double>>;
  struct Caso {
    const char* nombre;
    Puntos puntos;
    double x0, x1, y0, y1;
  };
  // A span of zero is first widened by a tenth of the value, or by 0.1 at zero: 3 becomes 2.7 to
  // 3.3. The y range then gets its 8 percent, 0.048 of 0.6. The x range is not padded further, so
  // 2 gives 1.8 to 2.2.
  for (const Caso& c : {
           Caso{"all 3", {{0, 3}, {1, 3}, {2, 3}}, 0, 2, 2.7 - 0.048, 3.3 + 0.048},
           Caso{"all 0", {{0, 0}, {1, 0}}, 0, 1, -0.1 - 0.016, 0.1 + 0.016},
           Caso{"NaN left out", {{0, 1}, {1, nan}, {2, 2}}, 0, 2, 1 - 0.08, 2 + 0.08},
           Caso{"infinity left out", {{0, 1}, {1, inf}, {2, 2}}, 0, 2, 1 - 0.08, 2 + 0.08},
           // A knob whose minimum is its maximum: both spans padded.
           Caso{"no x span", {{2, 3}, {2, 3}}, 1.8, 2.2, 2.7 - 0.048, 3.3 + 0.048},
           Caso{"no x span at 0", {{0, 1}, {0, 2}}, -0.1, 0.1, 1 - 0.08, 2 + 0.08},
       }) {
    const auto chart = grafico_curva(c.puntos, std::nullopt, kTema);
    ASSERT_TRUE(chart) << c.nombre;
    EXPECT_DOUBLE_EQ(chart->viewport.x_min, c.x0) << c.nombre;
    EXPECT_DOUBLE_EQ(chart->viewport.x_max, c.x1) << c.nombre;
    EXPECT_DOUBLE_EQ(chart->viewport.y_min, c.y0) << c.nombre;
    EXPECT_DOUBLE_EQ(chart->viewport.y_max, c.y1) << c.nombre;
    // No knob value, no marker; the curve is there all the same.
    ASSERT_EQ(chart->series.size(), 2u);
    // The marker keeps its place as an empty series, so the curve is at index 1 with or without a
    // knob value.
    EXPECT_EQ(chart->series[0].buffer.len(), 0u) << c.nombre;
    // NaN and infinite samples are left out of the range but stay in the curve's buffer.
    EXPECT_EQ(chart->series[1].buffer.len(), c.puntos.size()) << c.nombre;
  }
  // Nothing finite to frame.
  for (const Puntos& p : {Puntos{{0, inf}, {1, -inf}}, Puntos{{0, nan}, {1, nan}},
                          Puntos{{nan, 1}, {1, 2}}, Puntos{{0, 1}, {inf, 2}}, Puntos{}}) {
    // One finite y is enough to frame a curve, but an x that is not finite at either end refuses
    // the chart, even when both y values are finite.
    EXPECT_FALSE(grafico_curva(p, 1.0, kTema));
  }
}

TEST(Cuerpo, SinCurvaNiCampoConTamanoFijo) {
  // b does not depend on c, so neither study can be made.
  Modelo m = con_lineas({"a = 5", "c = 1", "b = a * 2"});
  m.aplicar(modelo::msg::Perilla{0});
  m.aplicar(modelo::msg::Perilla{1});
  for (float z : {0.3f, 1.0f, 2.5f}) {
    const Arbol curva = cuerpo_de_vista(m, 2, modelo::vista::Curva{1}, z, kTema);
    const Arbol campo_ = cuerpo_de_vista(m, 2, modelo::vista::Campo{0, 1}, z, kTema);
    EXPECT_EQ(texto(curva).text, "sin curva");
    EXPECT_EQ(texto(campo_).text, "sin campo");
    for (const Arbol* v : {&curva, &campo_}) {
      // Unlike the other texts, these notices keep size 10 at each zoom tried.
      EXPECT_EQ(texto(*v).size, 10.0f);
      EXPECT_EQ(texto(*v).color, kTema.casilla(10));
      EXPECT_EQ(v->fields.style.padding, relleno(6, 2));
    }
  }
  // A curve whose samples all fail.
  Modelo f = con_curva("b = 1 / (a - a)");
  // a - a is 0 wherever the knob stands, so no sample has a value.
  EXPECT_EQ(texto(cuerpo_de_vista(f, 1, modelo::vista::Curva{0}, 1.0f, kTema)).text, "sin curva");
}

TEST(Cuerpo, Campo) {
  Modelo m = con_lineas({"a = 5", "c = 2", "b = a * c"});
  m.aplicar(modelo::msg::Perilla{0});
  m.aplicar(modelo::msg::Perilla{1});
  m.aplicar(modelo::msg::Seleccionar{2});
  // With two knobs behind b the model chooses a field over both and not a curve over one. The
  // outer parentheses keep the comma in the braces from splitting the macro's arguments.
  ASSERT_EQ(m.vista_de(2), (Vista{modelo::vista::Campo{0, 1}}));
  auto b = de(m, 2, 1.0f, kTema);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->second, 140.0f);
  EXPECT_TRUE(llena(b->first));
  EXPECT_TRUE(b->first.fields.paint_with);
  EXPECT_EQ(b->first.fields.style.flex_direction, fl::FlexDirection::Row);
}

TEST(Cuerpo, EspejarY) {
  // 2 columns, 3 rows: row 0 of the result is row 2 of the source, v negated.
  const auto c = ostrev::quiver::CampoVectorial::desde_datos({1, 2, 3, 4, 5, 6},
                                                             {10, 20, 30, 40, 50, 60}, 2, 3);
  ASSERT_TRUE(c);
  const auto e = espejar_y(*c);
  EXPECT_EQ(e.cols, 2u);
  EXPECT_EQ(e.rows, 3u);
  // Whole rows change places, {1, 2}, {3, 4}, {5, 6} becoming {5, 6}, {3, 4}, {1, 2}. The order
  // within a row stays.
  EXPECT_EQ(e.u, (std::vector<float>{5, 6, 3, 4, 1, 2}));
  EXPECT_EQ(e.v, (std::vector<float>{-50, -60, -30, -40, -10, -20}));
  // A record whose lists do not hold its grid turns into an empty grid.
  const auto mal = espejar_y(ostrev::quiver::CampoVectorial{{1, 2}, {1, 2}, 1000000, 1000000});
  // The claimed size is kept although two entries cannot fill it, and no lists of that size are
  // made.
  EXPECT_EQ(mal.cols, 1000000u);
  EXPECT_TRUE(mal.u.empty());
  EXPECT_TRUE(mal.v.empty());
  EXPECT_TRUE(espejar_y(ostrev::quiver::CampoVectorial{}).u.empty());
}

TEST(Cuerpo, CeldaCeroAbajoConVInvertida) {
  // Only the study's cell (row 0, column 0) is non-zero, pointing up in the
  // study's terms (v > 0): drawn in the bottom row, pointing up on screen.
  std::vector<float> u(81, 0.0f), v(81, 0.0f);
  v[0] = 1.0f;
  PintorCampo p{*ostrev::quiver::CampoVectorial::desde_datos(u, v, 9, 9), {}, {}};
  // Without a head the arrow is one line, which keeps the recorded plan down to the frame and the
  // shaft.
  p.estilo.head = 0.0f;
  ostrev::render::PlanRecorder rec;
  p.pintar(rec, {0, 0, 98, 98});  // inside: (4, 4, 90, 90), cells of 10
  const auto& cmds = rec.plan().cmds;
  // The frame and one arrow: the 80 cells with a zero vector draw nothing.
  ASSERT_EQ(cmds.size(), 2u);
  const auto& marco = std::get<ostrev::render::cmd::StrokeRect>(cmds[0]);
  EXPECT_EQ(marco.rect, (ostrev::render::ChartRect{4, 4, 90, 90}));
  EXPECT_EQ(marco.style.width, 1.0f);
  const auto& flecha = std::get<ostrev::render::cmd::StrokeLine>(cmds[1]);
  // Centre of column 0, bottom row: (9, 89).
  EXPECT_FLOAT_EQ((flecha.x0 + flecha.x1) / 2, 9.0f);
  // The bottom row starts at 4 + 8 * 10 = 84, and its centre is 5 further down.
  EXPECT_FLOAT_EQ((flecha.y0 + flecha.y1) / 2, 89.0f);
  // Screen y grows downwards, so an arrow that points up ends at the smaller y.
  EXPECT_GT(flecha.y0, flecha.y1) << "points up";
}

TEST(Cuerpo, Yupana) {
  Modelo m = con_lineas({"a = 7", "b = -3", "c = 2.5", "d = 3 m"});
  m.aplicar(modelo::msg::ModoDidactico{});
  // A whole number that is not negative, here 7, is shown as a yupana in teaching mode.
  ASSERT_EQ(m.vista_de(0), Vista{modelo::vista::Yupana{}});
  auto b = de(m, 0, 1.0f, kTema);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->second, 80.0f);
  EXPECT_TRUE(llena(b->first));
  EXPECT_TRUE(b->first.fields.paint_with);
  // Drawn as a yupana, a negative, fractional or dimensioned value is an
  // empty box.
  for (std::uint64_t id : {1u, 2u, 3u}) {
    const Arbol v = cuerpo_de_vista(m, id, modelo::vista::Yupana{}, 1.0f, kTema);
    EXPECT_TRUE(llena(v)) << id;
    EXPECT_FALSE(v.fields.paint_with) << id;
    EXPECT_FALSE(v.fields.text) << id;
    EXPECT_EQ(v.fields.style.padding, relleno(6, 2)) << id;
  }
}

TEST(Cuerpo, PintorYupana) {
  const ostrev::yupana::EstiloYupana estilo{color_grafico(kTema.casilla(15)),
                                            color_grafico(kTema.casilla(10), 0.28f),
                                            color_grafico(kTema.casilla(10), 0.16f)};
  PintorYupana p{estilo, 305};
  ostrev::render::PlanRecorder rec;
  // The lines checked below run from 14 to 114: the box from 10 to 118 with 4 taken off at each
  // end.
  p.pintar(rec, {10, 10, 68, 108});
  std::size_t lineas = 0, fichas = 0;
  for (const auto& c : rec.plan().cmds) {
    if (const auto* l = std::get_if<ostrev::render::cmd::StrokeLine>(&c)) {
      ++lineas;
      EXPECT_EQ(l->style.color, estilo.marco);
      EXPECT_EQ(l->y0, 14.0f);
      EXPECT_EQ(l->y1, 114.0f);
    }
    if (std::holds_alternative<ostrev::render::cmd::FillTriangleStrip>(c)) ++fichas;
  }
  EXPECT_EQ(lineas, 4u);
  // One counter for each unit of each digit: 3 + 0 + 5 for 305. The four lines above are one more
  // than its three digits.
  EXPECT_EQ(fichas, 8u);
}

TEST(Cuerpo, ColoresDelGrafico) {
  struct Caso {
    tema::Color entrada;
    ostrev::render::Color salida;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Channels are clamped to 0 to 1 and rounded to steps of 1/255: 0.5 * 255 = 127.5 gives 128, and
  // 0.2 gives 51. NaN becomes 0, and a colour's own alpha is rounded in the same way.
  for (const Caso& c : {Caso{{0.5f, 1.2f, -0.1f, 1.0f}, {128 / 255.0f, 1.0f, 0.0f, 1.0f}},
                        Caso{{nan, 0.2f, 1.0f, 0.5f}, {0.0f, 51 / 255.0f, 1.0f, 128 / 255.0f}}}) {
    EXPECT_EQ(color_grafico(c.entrada), c.salida);
  }
  // The theme's own colours already lie on those steps, so they must come through unchanged.
  for (int s = 0; s < 16; ++s) {
    const tema::Color t = kTema.colores[static_cast<std::size_t>(s)];
    const ostrev::render::Color g = color_grafico(t);
    EXPECT_EQ(g.r, t.r) << s;
    EXPECT_EQ(g.g, t.g) << s;
    EXPECT_EQ(g.b, t.b) << s;
    EXPECT_EQ(g.a, 1.0f) << s;
  }
  // An alpha given apart is passed on as it is. Rounded, 0.28 would become 71 / 255, about 0.278.
  EXPECT_EQ(color_grafico(kTema.casilla(10), 0.28f).a, 0.28f);
}

}  // namespace
}  // namespace sorvek::app_mirvane::cuerpo
