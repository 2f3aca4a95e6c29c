/*
 * Exercises knobs: turning a constant into a slider and back, moving and dragging it, and the view
 * a node gets. The tests build a Modelo from typed lines, a script or a hand-made document, and
 * then read the slider from m.doc and the results from m.estado, which have to agree after a move.
 * perilla must come before mover_perilla on a typed constant, because moving a node that is not a
 * knob does nothing. A requested value is limited to the bounds, snapped to the step grid counted
 * from the minimum, and then passed to the nodes that depend on it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "sorvek/app_mirvane/modelo.hpp"
#include "sorvek/app_mirvane/tests/ayuda.hpp"
#include "sorvek/app_mirvane/tests/lienzo_generado.hpp"
#include "sorvek/store/guion.hpp"

namespace sorvek::app_mirvane::modelo {
namespace {

using core::doc::cuerpo::Constante;
using core::doc::cuerpo::Deslizador;
using expr::Magnitud;
using expr::Valor;

using ::sorvek::app_mirvane::prueba::teclear;

// The number in the value's display unit, so 30 cm reads as 30. The value must be numeric, as the
// result is dereferenced unchecked.
double f(const Valor& v) { return v.en_presentacion()->a_f64(); }

// The node must exist and be a knob: at() throws on an unknown id, but the cast's pointer is not
// checked. The reference points into m.doc, so fetch it again once the node's body may have
// changed.
const Deslizador& perilla_de(const Modelo& m, std::uint64_t id) {
  return *m.doc.nodos.at(id).cuerpo.como<Deslizador>();
}

// A knob named x with the given bounds and step, no display unit.
Modelo con_perilla(double lo, double hi, double paso) {
  core::doc::DocSorvek d;
  const auto n = [](double x) { return Valor::numero(Magnitud::flotante(x)); };
  // The order is minimum, maximum, step, value. The knob starts at 0 and, as the first node, has
  // id 0.
  d.agregar(Deslizador{n(lo), n(hi), n(paso), n(0)});
  (void)d.nombrar(0, "x");
  return Modelo::nuevo(d, std::nullopt);
}

// The range runs between 0 and twice the value, with the lower end first, and the step is a
// hundredth of its span: -3 gives -6..0 by 0.06. Zero would give an empty range, so it gets -1..1.
TEST(Perilla, RangosDesdeElValor) {
  struct Caso {
    const char* linea;
    double lo, hi, paso;
  };
  for (const Caso& c :
       {Caso{"x = 5", 0, 10, 0.1}, Caso{"x = -3", -6, 0, 0.06}, Caso{"x = 0", -1, 1, 0.02}}) {
    Modelo m = Modelo::nuevo({}, std::nullopt);
    teclear(m, c.linea);
    m.perilla(0);
    EXPECT_EQ(m.mensaje, "perilla: arrastrala") << c.linea;
    const auto& s = perilla_de(m, 0);
    EXPECT_DOUBLE_EQ(f(s.min), c.lo) << c.linea;
    EXPECT_DOUBLE_EQ(f(s.max), c.hi) << c.linea;
    EXPECT_DOUBLE_EQ(f(s.paso), c.paso) << c.linea;
    EXPECT_EQ(m.vista_de(0), Vista{vista::Perilla{}});
  }
}

TEST(Perilla, ConUnidadDePresentacion) {
  Modelo m = Modelo::nuevo({}, std::nullopt);
  teclear(m, "x = 30 cm");
  m.perilla(0);
  const auto& s = perilla_de(m, 0);
  EXPECT_EQ(expr::a_texto(s.min), "0 cm");
  EXPECT_EQ(expr::a_texto(s.max), "60 cm");
  EXPECT_DOUBLE_EQ(f(s.paso), 0.6);
  // The tuple holds the current value first and the maximum third, both in the display unit: 30
  // and 60, not 0.3 and 0.6.
  const auto vp = m.valor_perilla(0);
  ASSERT_TRUE(vp);
  EXPECT_DOUBLE_EQ(std::get<0>(*vp), 30);
  EXPECT_DOUBLE_EQ(std::get<2>(*vp), 60);

  // perilla is a toggle: a second call on a knob makes a constant of its present value, unit
  // included.
  m.perilla(0);
  EXPECT_EQ(m.mensaje, "de vuelta a constante");
  const auto* c = m.doc.nodos.at(0).cuerpo.como<Constante>();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(expr::a_texto(c->valor), "30 cm");
}

// A knob keeps its value's dimension, in base units when the value has no
// display unit, and a drag on the grid of an exact minimum and step lands on
// an exact decimal: the nodes downstream keep their units and conversions.
TEST(Perilla, ConservaLaDimensionYEncajaExacto) {
  struct Caso {
    const char* linea;
    const char* min;
    const char* max;
    const char* paso;
    double pedido;
    const char* rotulo;
  };
  // The requested numbers are in the display unit and snap from the minimum. For 28.21 cm, 28.21 /
  // 0.6 is about 47.02, so 47 steps give 28.2. For -1.01 s, 4.99 / 0.06 above -6 is about 83.2,
  // and 83 steps give -1.02.
  for (const Caso& c : {Caso{"x = 2 kg", "0 kg", "4 kg", "0.04 kg", 2.8, "2.8 kg"},
                        Caso{"x = 30 cm", "0 cm", "60 cm", "0.6 cm", 28.21, "28.2 cm"},
                        Caso{"x = 5", "0", "10", "0.1", 7.33, "7.3"},
                        Caso{"x = -3 s", "-6 s", "0 s", "0.06 s", -1.01, "-1.02 s"},
                        Caso{"x = 0 m", "-1 m", "1 m", "0.02 m", 0.5, "0.5 m"}}) {
    SCOPED_TRACE(c.linea);
    Modelo m = Modelo::nuevo({}, std::nullopt);
    teclear(m, c.linea);
    m.perilla(0);
    const auto& s = perilla_de(m, 0);
    EXPECT_EQ(expr::a_texto(s.min), c.min);
    EXPECT_EQ(expr::a_texto(s.max), c.max);
    EXPECT_EQ(expr::a_texto(s.paso), c.paso);
    m.mover_perilla(0, c.pedido);
    EXPECT_EQ(perilla_de(m, 0).valor.rotulo(), c.rotulo);
    // The evaluated result must follow the document in the same call, with no separate
    // re-evaluation.
    EXPECT_EQ(m.estado.valor(0)->value().rotulo(), c.rotulo);
  }

  Modelo m = Modelo::nuevo({}, std::nullopt);
  teclear(m, "masa = 2 kg");
  teclear(m, "energia = masa * 9.8 m/s^2 * 10 m -> kJ");
  m.perilla(0);
  m.mover_perilla(0, 2.8);
  const auto* e = m.estado.valor(1);
  ASSERT_TRUE(e != nullptr && e->has_value());
  // 2.8 kg * 9.8 m/s^2 * 10 m is 274.4 J, shown as 0.2744 kJ. The label is compared as text, so a
  // rounding tail from binary floating point would show here.
  EXPECT_EQ(e->value().rotulo(), "0.2744 kJ");

  // Saved and read back, the knob still holds kilograms on its grid.
  const std::string guion = store::guion::escribir(m.doc);
  EXPECT_NE(guion.find("masa = deslizador 0 kg..4 kg paso 0.04 kg = 2.8 kg"), std::string::npos)
      << guion;
  auto leido = store::guion::parsear(guion);
  ASSERT_TRUE(leido) << guion;
  Modelo otra = Modelo::nuevo(std::move(*leido), std::nullopt);
  const auto* s = otra.doc.nodos.at(0).cuerpo.como<Deslizador>();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->valor.rotulo(), "2.8 kg");
  // 1.3 is exactly 32.5 steps of 0.04. The tie goes up to 33, which is 1.32 kg.
  otra.mover_perilla(0, 1.3);
  EXPECT_EQ(otra.doc.nodos.at(0).cuerpo.como<Deslizador>()->valor.rotulo(), "1.32 kg");
}

// Three reasons for refusal: b reads another node, c is an error because metres and seconds do not
// add, and 99 does not exist and shares c's message. None may alter the document.
TEST(Perilla, Rechazos) {
  Modelo m = Modelo::nuevo({}, std::nullopt);
  teclear(m, "a = 1");
  teclear(m, "b = a + 1");
  teclear(m, "c = 1 m + 1 s");
  const auto antes = m.doc;
  m.perilla(1);
  EXPECT_EQ(m.mensaje, "tiene entradas: volverlo perilla tiraría el cálculo");
  m.perilla(2);
  EXPECT_EQ(m.mensaje, "eso no vale un número todavía");
  m.perilla(99);
  EXPECT_EQ(m.mensaje, "eso no vale un número todavía");
  EXPECT_EQ(m.doc, antes);
}

// 2P would overflow, so such a number gets no knob.
TEST(Perilla, NumeroEnormeSeRechaza) {
  core::doc::DocSorvek d;
  d.agregar(Constante{Valor::numero(Magnitud::flotante(std::numeric_limits<double>::max()))});
  Modelo m = Modelo::nuevo(d, std::nullopt);
  m.perilla(0);
  EXPECT_EQ(m.mensaje, "no se puede hacer una perilla de eso");
  EXPECT_TRUE(m.doc.nodos.at(0).cuerpo.es<Constante>());
}

TEST(Perilla, MoverSujetaYEncaja) {
  struct Caso {
    double lo, hi, paso, pedido, esperado;
  };
  // Limiting comes before snapping. With step 3, a request of 11 becomes 10, then 3 steps, 9; with
  // step 4, 10 is 2.5 steps, rounds to 3 and lands on 12, past the maximum. A step of 0 means no
  // snapping, and bounds given in reverse still admit 4. In the last case 5e299 / 1e-300 overflows
  // a double, yet the result must stay finite.
  for (const Caso& c : {Caso{0, 10, 3, 10, 9}, Caso{0, 10, 3, 11, 9}, Caso{0, 10, 4, 10, 12},
                        Caso{0, 10, 0.1, 99, 10}, Caso{0, 10, 0.1, -5, 0}, Caso{10, 0, 0, 4, 4},
                        Caso{0, 10, 0, 3.3, 3.3}, Caso{0, 1e300, 1e-300, 5e299, 5e299}}) {
    Modelo m = con_perilla(c.lo, c.hi, c.paso);
    m.mover_perilla(0, c.pedido);
    const double v = f(perilla_de(m, 0).valor);
    EXPECT_TRUE(std::isfinite(v));
    // The tolerance is relative for large values and never below 1e-9, so it suits both 0 and
    // 5e299.
    EXPECT_NEAR(v, c.esperado, 1e-9 * std::max(1.0, std::fabs(c.esperado)))
        << c.lo << ".." << c.hi << " paso " << c.paso << " pide " << c.pedido;
  }
}

// A NaN in the bounds or in the request leaves the knob at its old value, so no NaN reaches the
// document.
TEST(Perilla, SinLimitesNumericosNoSeMueve) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Modelo m = con_perilla(nan, nan, 1);
  m.mover_perilla(0, 3);
  EXPECT_DOUBLE_EQ(f(perilla_de(m, 0).valor), 0);
  Modelo m2 = con_perilla(0, 10, 1);
  m2.mover_perilla(0, nan);
  EXPECT_DOUBLE_EQ(f(perilla_de(m2, 0).valor), 0);
}

// At the root only the knob's cone is recomputed.
TEST(Perilla, MoverEnLaRaizRecalculaSoloElCono) {
  Modelo m = Modelo::nuevo({}, std::nullopt);
  teclear(m, "a = 5");
  teclear(m, "b = a * 2");
  teclear(m, "c = 7");
  m.perilla(0);
  const auto antes = m.evaluaciones;
  m.mover_perilla(0, 2);
  // Two evaluations, a and b; c does not depend on the knob.
  EXPECT_EQ(m.evaluaciones, antes + 2);
  EXPECT_EQ(expr::a_texto(m.estado.valor(1)->value()), "4");
  EXPECT_EQ(m.mensaje, "perilla: arrastrala");
  m.mover_perilla(2, 1);  // not a knob
  EXPECT_EQ(m.evaluaciones, antes + 2);
}

// A drag gives the values and provenance a fresh pass over the dragged
// document gives, and counts the knob's schedule: on the generated canvas and
// on one with units, errors, a delay and a node the knob does not reach. Undo
// brings back the values from before the drag.
TEST(Perilla, ArrastrarDaLoQueDaUnaPasadaEntera) {
  // At k = 4 kg, q divides by zero. r adds quantities of different dimensions, so it is an error
  // throughout, and aparte lies outside the knob's reach.
  const std::string guion =
      "unidad saco = 50 kg\n"
      "k = deslizador 0 kg..10 saco paso 1 kg = 2 kg\n"
      "p = k * 2\n"
      "q = 1 / (k - 4 kg)\n"
      "r = q + p\n"
      "acum = retardo(0 kg) <- p\n"
      "t = acum + k\n"
      "aparte = 3 m\n";
  auto d = store::guion::parsear(guion);
  ASSERT_TRUE(d);
  Modelo casos[] = {pruebas::lienzo_generado(1000), Modelo::nuevo(std::move(*d), std::nullopt)};
  for (Modelo& m : casos) {
    const std::uint64_t k = 0;
    ASSERT_TRUE(m.valor_perilla(k));
    // One step first, so that the delay holds a value taken from p and not its initial 0 kg.
    m.avanzar();
    const core::eval::Estado inicial = m.estado;
    // On the script's canvas, 1.9 takes k from 2 to 3.9 kg, which snaps to 4, where q fails. 1000
    // runs into the top of the range, 10 saco or 500 kg.
    for (float paso : {1.9f, -3.7f, 0.25f, 1000.0f, -0.05f}) {
      const std::uint64_t antes = m.evaluaciones;
      m.aplicar(msg::ArrastrarPerilla{static_cast<std::uint32_t>(k), paso});
      // The full pass runs on a copy, which carries the same delay memory. Running it on m itself
      // would hide what the partial update missed.
      core::eval::Estado entero = m.estado;
      entero.evaluar_todo(m.doc);
      EXPECT_TRUE(m.estado == entero) << "paso " << paso;
      EXPECT_EQ(m.evaluaciones - antes, m.doc.agenda_desde(k).size());
    }
    // The true flag ends the drag. One undo then takes back all the moves together, not just the
    // last.
    m.aplicar(msg::ArrastrarPerilla{static_cast<std::uint32_t>(k), 0.0f, true});
    m.aplicar(msg::Deshacer{});
    EXPECT_TRUE(m.estado.resultados == inicial.resultados);
  }
}

TEST(Perilla, VistaDeCurvaYCampo) {
  Modelo m = Modelo::nuevo({}, std::nullopt);
  teclear(m, "a = 1");
  teclear(m, "b = 2");
  teclear(m, "e = 3");
  teclear(m, "s = a + b");
  teclear(m, "t = a + b + e");
  teclear(m, "u = a * 3");
  for (std::uint64_t k : std::initializer_list<std::uint64_t>{0, 1, 2}) m.perilla(k);
  // The view depends on the selection and on the knobs upstream: s has two and gets a field, u has
  // one and gets a curve once selected, and t has three and stays a number.
  m.seleccion = 3;
  EXPECT_EQ(m.vista_de(3), (Vista{vista::Campo{0, 1}}));
  EXPECT_EQ(m.vista_de(5), Vista{vista::Numero{}});
  m.seleccion = 4;
  EXPECT_EQ(m.perillas_arriba(4), (std::vector<std::uint64_t>{0, 1, 2}));
  EXPECT_EQ(m.vista_de(4), Vista{vista::Numero{}});
  m.seleccion = 5;
  EXPECT_EQ(m.vista_de(5), (Vista{vista::Curva{0}}));
}

TEST(Perilla, Yupana) {
  Modelo m = Modelo::nuevo({}, std::nullopt);
  for (const char* l : {"a = 7", "b = 7.5", "c = -7", "d = 7 m", "e = 1 m + 1 s"}) teclear(m, l);
  // With nothing selected, didactico is all that changes between the two checks of node 0.
  m.seleccion.reset();
  EXPECT_EQ(m.vista_de(0), Vista{vista::Numero{}});
  m.didactico = true;
  EXPECT_EQ(m.entero_yupana(0), 7);
  EXPECT_EQ(m.vista_de(0), Vista{vista::Yupana{}});
  // A fraction, a negative number and a number with a unit have no yupana, and fall back to the
  // plain number.
  for (std::uint64_t k : std::initializer_list<std::uint64_t>{1, 2, 3}) {
    EXPECT_FALSE(m.entero_yupana(k)) << k;
    EXPECT_EQ(m.vista_de(k), Vista{vista::Numero{}}) << k;
  }
  // An error keeps its own view even with didactico on.
  EXPECT_EQ(m.vista_de(4), Vista{vista::Error{}});
}

}  // namespace
}  // namespace sorvek::app_mirvane::modelo
