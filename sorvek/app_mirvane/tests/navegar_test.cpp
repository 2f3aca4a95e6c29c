/*
 * Exercises moving between the levels of a nested canvas, and stepping and deleting on it, through
 * the model with no window. The tests read a short script into a Modelo, act on it, and check what
 * it then shows. Entering a subgraph makes its document m.doc and leaves the outer one in
 * m.escalones, so a node id means something only within the open level. Leaving puts the edited
 * inner document back into its node, re-evaluates it there, and restores the outer view and
 * selection.
 */
#include <gtest/gtest.h>

#include <string>

#include "sorvek/app_mirvane/modelo.hpp"
#include "sorvek/app_mirvane/tests/ayuda.hpp"
#include "sorvek/store/guion.hpp"

namespace sorvek::app_mirvane::modelo {
namespace {

using ::sorvek::app_mirvane::prueba::leer;

using ::sorvek::app_mirvane::prueba::texto_de;

using ::sorvek::app_mirvane::prueba::teclear;

// a=2, b=3 feed s (inside: a * b); u feeds nothing.
const char* kDos =
    "a = 2\n"
    "b = 3\n"
    "s = subgrafo\n"
    "  r = a * b\n"
    "fin\n"
    "t = subgrafo\n"
    "  r = a + zz\n"
    "fin\n";

// Ids follow the order of the script from 0: a is 0, b is 1, s is 2 and t is 3.
TEST(Navegar, EntrarYVolver) {
  Modelo m = Modelo::nuevo(leer(kDos), std::nullopt);
  m.pan = {5, 6};
  m.zoom = 2;
  m.seleccion = 2;
  m.entrada.editor.set_text("algo");

  // A refused entry changes the message and pushes no level, whether the id is missing or names a
  // node of another kind.
  m.entrar(9);
  EXPECT_EQ(m.mensaje, "ese nodo no existe");
  m.entrar(0);
  EXPECT_EQ(m.mensaje, "eso no es un subgrafo");
  EXPECT_TRUE(m.escalones.empty());

  // Entering starts the level with a fresh view, an empty command line and nothing selected. Its
  // pins a and b take the outer values, so r = 2 * 3 = 6.
  m.entrar(2);
  EXPECT_EQ(m.mensaje, "adentro");
  EXPECT_FALSE(m.seleccion);
  EXPECT_TRUE(m.entrada.is_empty());
  EXPECT_EQ(m.pan, (std::pair{0.0f, 0.0f}));
  EXPECT_EQ(m.zoom, 1.0f);
  EXPECT_EQ(texto_de(m, 0), "6");
  EXPECT_EQ(m.miga(), std::vector<std::string>{"s"});

  teclear(m, "r = a * b * 10");
  EXPECT_EQ(texto_de(m, 0), "60");
  // Unlike pan, zoom and selection, the command line does not return to its outer text: what was
  // typed inside stays, not "algo".
  m.entrada.editor.set_text("queda");
  m.volver();
  EXPECT_EQ(m.mensaje, "de vuelta");
  EXPECT_EQ(m.seleccion, 2u);
  EXPECT_EQ(m.pan, (std::pair{5.0f, 6.0f}));
  EXPECT_EQ(m.zoom, 2.0f);
  EXPECT_EQ(m.entrada.text(), "queda");
  EXPECT_EQ(texto_de(m, 2), "60");
  // At the root there is no level to pop, so the selection must survive the refused call.
  m.volver();
  EXPECT_EQ(m.mensaje, "ya estás en la raíz");
  EXPECT_EQ(m.seleccion, 2u);

  // zz is fed by nothing outside, a by a node whose value is an error.
  m.entrar(3);
  EXPECT_EQ(m.mensaje, "adentro · 1 pin(s) sin valor desde afuera");
  m.volver();
  // With a = 1 / 0 the cable is still there but carries no value, so a joins zz in the count.
  teclear(m, "a = 1 / 0");
  m.entrar(3);
  EXPECT_EQ(m.mensaje, "adentro · 2 pin(s) sin valor desde afuera");
}

// A pin the edit inside takes away loses its outer cable.
TEST(Navegar, VolverPodaLosCables) {
  Modelo m = Modelo::nuevo(leer(kDos), std::nullopt);
  m.entrar(2);
  // Defining b inside gives r a local source, so s no longer needs a pin for it and r = 2 * 4 = 8.
  teclear(m, "b = 4");
  m.volver();
  for (const auto& c : m.doc.aristas) EXPECT_NE(c.pin, "b");
  EXPECT_EQ(texto_de(m, 2), "8");
}

// Two levels deep, the inner pin is fed from the middle level's own pin.
TEST(Navegar, DosNiveles) {
  Modelo m = Modelo::nuevo(leer("k = 7\n"
                                "m = subgrafo\n"
                                "  k2 = k + 1\n"
                                "  n = subgrafo\n"
                                "    o = k * 2 + k2\n"
                                "  fin\n"
                                "fin\n"),
                           std::nullopt);
  m.entrar(1);
  ASSERT_EQ(m.mensaje, "adentro");
  const auto n = m.por_nombre("n");
  ASSERT_TRUE(n);
  m.entrar(*n);
  EXPECT_EQ(m.mensaje, "adentro");
  ASSERT_EQ(m.pines.size(), 2u);
  // k = 7 comes down through both levels and k2 = 7 + 1 = 8 from the middle one: 7 * 2 + 8 = 22.
  EXPECT_EQ(texto_de(m, 0), "22");
  EXPECT_EQ(m.miga(), (std::vector<std::string>{"m", "n"}));
  // Node 1 of the outermost document is m, the one entered through. With it gone the trail shows
  // "?" in its place and does not fail.
  m.escalones[0].doc.nodos.erase(1);
  EXPECT_EQ(m.miga(), (std::vector<std::string>{"?", "n"}));
}

// Leaving brings back the outer step count and delay memory.
TEST(Navegar, VolverConservaElEstadoDeAfuera) {
  Modelo m = Modelo::nuevo(leer("c = 1\n"
                                "d = retardo(0) <- e\n"
                                "e = d + c\n"
                                "s = subgrafo\n"
                                "  r = c * 3\n"
                                "fin\n"),
                           std::nullopt);
  // At first d = 0 and e = 1. The first step gives d = 1 and e = 2, the second d = 2 and e = 3.
  m.avanzar();
  m.avanzar();
  ASSERT_EQ(m.mensaje, "paso 2");
  ASSERT_EQ(texto_de(m, 2), "3");
  m.entrar(3);
  m.volver();
  EXPECT_EQ(m.estado.pasos, 2u);
  EXPECT_EQ(texto_de(m, 2), "3");
  m.avanzar();
  EXPECT_EQ(m.mensaje, "paso 3");
}

// A knob inside that shares the outer knob's id starts from its own value.
TEST(Navegar, EntrarYVolverOlvidanElArrastre) {
  Modelo m = Modelo::nuevo(leer("x = deslizador 0..10 = 5\n"
                                "s = subgrafo\n"
                                "  y = deslizador 0..100 = 50\n"
                                "fin\n"),
                           std::nullopt);
  m.aplicar(msg::ArrastrarPerilla{0, 1.0f});
  ASSERT_TRUE(m.arrastre);
  m.entrar(1);
  EXPECT_FALSE(m.arrastre);
  // Both knobs are node 0 of their own level. The drag must start from y's 50, giving 60, not from
  // where x's drag had got to.
  m.aplicar(msg::ArrastrarPerilla{0, 10.0f});
  EXPECT_NEAR(std::get<0>(*m.valor_perilla(0)), 60.0, 1e-9);
  m.volver();
  EXPECT_FALSE(m.arrastre);
  // x kept the 6 from its first drag, so one more gives 7.
  m.aplicar(msg::ArrastrarPerilla{0, 1.0f});
  EXPECT_NEAR(std::get<0>(*m.valor_perilla(0)), 7.0, 1e-9);
}

TEST(Pasos, AvanzarYBorrar) {
  Modelo m = Modelo::nuevo(leer("a = 1\nb = a + 1\nc = a * 2\nz = 9\n"), std::nullopt);
  m.avanzar();
  EXPECT_EQ(m.mensaje, "no hay retardos: nada que avanzar");
  m.mensaje = "queda";
  // With nothing selected, borrar returns without touching the message.
  m.borrar();
  EXPECT_EQ(m.mensaje, "queda");
  m.seleccion = 0;
  m.borrar();
  EXPECT_EQ(m.mensaje, "cortado");
  EXPECT_FALSE(m.seleccion);
  // Cutting a also takes b and c, which read it; z alone is left, with id 3.
  EXPECT_EQ(m.doc.nodos.size(), 1u);
  // Id 0 is now stale: borrar drops the selection and reports nothing.
  m.seleccion = 0;
  m.mensaje = "queda";
  m.borrar();
  EXPECT_EQ(m.mensaje, "queda");
  EXPECT_FALSE(m.seleccion);
}

// Inside, a step evaluates the level alone: the pins fed from outside show
// the missing-cable error until the next re-evaluation.
TEST(Pasos, AvanzarAdentro) {
  Modelo m = Modelo::nuevo(leer("p = 4\n"
                                "s = subgrafo\n"
                                "  r = p * 2\n"
                                "fin\n"),
                           std::nullopt);
  m.entrar(1);
  ASSERT_EQ(texto_de(m, 0), "8");
  // The delay is added straight to the open document, since avanzar refuses to step a level
  // without one. It gets id 1, after r, and the cable feeds it from r.
  m.doc.agregar(core::doc::cuerpo::Retardo{expr::Valor::numero(expr::Magnitud::entero(0))});
  (void)m.doc.conectar(0, 1, "entrada");
  m.avanzar();
  EXPECT_EQ(m.mensaje, "paso 1");
  EXPECT_EQ(texto_de(m, 0).rfind("ERROR", 0), 0u) << texto_de(m, 0);
  m.reevaluar_todo();
  EXPECT_EQ(texto_de(m, 0), "8");
}

}  // namespace
}  // namespace sorvek::app_mirvane::modelo
