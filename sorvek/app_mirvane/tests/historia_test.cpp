#include "sorvek/app_mirvane/historia.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "sorvek/app_mirvane/modelo.hpp"
#include "sorvek/app_mirvane/tests/ayuda.hpp"
#include "sorvek/store/guion.hpp"

namespace sorvek::app_mirvane::modelo {
namespace {

using ::sorvek::app_mirvane::prueba::leer;

using ::sorvek::app_mirvane::prueba::texto_de;

using ::sorvek::app_mirvane::prueba::teclear;

// masa feeds peso; k is a free number; c is not cabled yet.
const char* kLienzo =
    "masa = 2 kg\n"
    "peso = masa * 9.8 m/s^2\n"
    "k = 5\n"
    "c = q + 1\n";

// One drag of node `id` in several events, the last one with no movement.
void arrastrar(Modelo& m, std::uint32_t id, float dx) {
  m.aplicar(msg::MoverNodo{id, dx / 2, 0});
  m.aplicar(msg::MoverNodo{id, dx / 2, 1});
  m.aplicar(msg::MoverNodo{id, 0, 0, true});
}

// Each change the canvas can take back: undo gives the document before it
// and a fresh evaluation of it, redo the document after it.
TEST(Historia, CadaCambioSeDeshaceYSeRehace) {
  struct Caso {
    std::string que;
    std::function<void(Modelo&)> hacer;
  };
  const Caso casos[] = {
      {"escribir «w»", [](Modelo& m) { teclear(m, "w = masa * 2"); }},
      {"reescribir «masa»", [](Modelo& m) { teclear(m, "masa = 3 kg"); }},
      {"reescribir «masa»",
       [](Modelo& m) {
         m.seleccion = 0;
         teclear(m, "7 kg");
       }},
      {"declarar unidad «saco»", [](Modelo& m) { teclear(m, "unidad saco = 50 kg"); }},
      {"cortar «masa»",
       [](Modelo& m) {
         m.seleccion = 0;
         m.aplicar(msg::Borrar{});
       }},
      {"hacer perilla «k»", [](Modelo& m) { m.aplicar(msg::Perilla{2}); }},
      {"volver constante «k»",
       [](Modelo& m) {
         m.perilla(2);
         m.historia = {};
         m.aplicar(msg::Perilla{2});
       }},
      {"mover perilla «k»",
       [](Modelo& m) {
         m.perilla(2);
         m.historia = {};
         m.aplicar(msg::ArrastrarPerilla{2, 1.0f});
         m.aplicar(msg::ArrastrarPerilla{2, 2.0f});
         m.aplicar(msg::ArrastrarPerilla{2, 0.0f, true});
       }},
      {"cablear «k» → «c»",
       [](Modelo& m) {
         m.aplicar(msg::Conectar{2, 3, 0});
       }},
      {"mover «peso»", [](Modelo& m) { arrastrar(m, 1, 40); }},
  };
  for (const auto& c : casos) {
    Modelo m = Modelo::nuevo(leer(kLienzo), std::nullopt);
    c.hacer(m);
    const core::doc::DocSorvek antes = [&] {
      Modelo p = Modelo::nuevo(leer(kLienzo), std::nullopt);
      if (c.que.find("constante") != std::string::npos ||
          c.que.find("mover perilla") != std::string::npos)
        p.perilla(2);
      return p.doc;
    }();
    const core::doc::DocSorvek despues = m.doc;
    ASSERT_FALSE(despues == antes) << c.que;
    ASSERT_EQ(m.historia.pasos_atras(), 1u) << c.que;

    m.aplicar(msg::Deshacer{});
    EXPECT_EQ(m.mensaje, "deshecho: " + c.que);
    EXPECT_TRUE(m.doc == antes) << c.que;
    core::eval::Estado fresco;
    fresco.evaluar_todo(m.doc);
    EXPECT_TRUE(m.estado.resultados == fresco.resultados) << c.que;

    m.aplicar(msg::Rehacer{});
    EXPECT_EQ(m.mensaje, "rehecho: " + c.que);
    EXPECT_TRUE(m.doc == despues) << c.que;
    m.aplicar(msg::Rehacer{});
    EXPECT_EQ(m.mensaje, "nada que rehacer") << c.que;
    EXPECT_TRUE(m.doc == despues) << c.que;
  }
}

// What changes nothing leaves no step: a refused line, a cable refused, a
// cut with nothing selected, a knob of something that is no number, a zero
// drag, the view.
TEST(Historia, LoQueNoCambiaNadaNoDejaPaso) {
  Modelo m = Modelo::nuevo(leer(kLienzo), std::nullopt);
  teclear(m, "w = subgrafo");
  teclear(m, "unidad kg = 3 m");
  teclear(m, "masa = peso + 1");      // a loop
  m.aplicar(msg::Conectar{1, 0, 0});  // a loop
  m.aplicar(msg::Conectar{0, 9, 0});
  m.aplicar(msg::Borrar{});
  m.aplicar(msg::Perilla{3});
  m.aplicar(msg::MoverNodo{1, 0, 0, true});
  m.aplicar(msg::MoverNodo{8, 4, 4});
  m.aplicar(msg::Desplazar{3, 3});
  m.aplicar(msg::Zoom{1});
  m.aplicar(msg::Avanzar{});
  EXPECT_EQ(m.historia.pasos_atras(), 0u);
  m.aplicar(msg::Deshacer{});
  EXPECT_EQ(m.mensaje, "nada que deshacer");
}

// The rewrite of the example, and what undo then brings back: the
// selection, the old value, and the values downstream.
TEST(Historia, DeshacerUnaReescritura) {
  Modelo m = Modelo::nuevo(leer("w0 = 2 kg\ndoble = w0 * 2\n"), std::nullopt);
  m.seleccion = 0;
  teclear(m, "5 kg + 10 lb");
  EXPECT_EQ(m.mensaje, "reescrito «w0» · antes: 2 kg");
  EXPECT_EQ(texto_de(m, 0), "9.5359237 kg");
  m.seleccion.reset();
  m.aplicar(msg::Deshacer{});
  EXPECT_EQ(m.mensaje, "deshecho: reescribir «w0»");
  EXPECT_EQ(texto_de(m, 0), "2 kg");
  EXPECT_EQ(texto_de(m, 1), "4 kg");
  EXPECT_EQ(m.seleccion, 0u);
}

// The status line after a typed line that lands on an existing node.
TEST(Historia, AvisoDeReescritura) {
  struct Caso {
    const char* linea;
    bool con_seleccion;
    const char* estado;
  };
  const Caso casos[] = {
      {"5 kg + 10 lb", true, "reescrito «w0» · antes: 2 kg"},
      // Named: the line says which node it is.
      {"w0 = 3 kg", false, "-"},
      {"w0 = 3 kg", true, "-"},
      // Unselected, an unnamed line makes a new node.
      {"5 kg", false, "-"},
      // A refused line rewrites nothing.
      {"b + 1", true,
       "b: conectar 1 a 0 cerraría un lazo; intercalá un retardo para que el valor viaje al paso "
       "siguiente · la línea no se aplicó"},
  };
  for (const auto& c : casos) {
    Modelo m = Modelo::nuevo(leer("w0 = 2 kg\nb = w0 * 2\n"), std::nullopt);
    if (c.con_seleccion) m.seleccion = 0;
    teclear(m, c.linea);
    EXPECT_EQ(m.mensaje.value_or("-"), c.estado) << c.linea;
  }

  // An unnamed node is named by what it shows; a long body is cut as on
  // its box.
  core::doc::DocSorvek d;
  d.expresion("1 + 2 + 3 + 4 + 5 + 6 + 7 + 8 + 9");
  Modelo m = Modelo::nuevo(d, std::nullopt);
  m.seleccion = 0;
  teclear(m, "4");
  EXPECT_EQ(m.mensaje, "reescrito «1 + 2 + 3 + 4 + 5 + 6 +…» · antes: 1 + 2 + 3 + 4 + 5 + 6 +…");
  m.seleccion = 0;
  teclear(m, "5");
  EXPECT_EQ(m.mensaje, "reescrito «4» · antes: 4");
}

TEST(Historia, UnArrastreEsUnPasoYElTopeEsCien) {
  Modelo m = Modelo::nuevo(leer(kLienzo), std::nullopt);
  const float x0 = m.doc.nodos.at(1).x;
  arrastrar(m, 1, 10);
  arrastrar(m, 1, 10);
  EXPECT_EQ(m.historia.pasos_atras(), 2u);
  m.aplicar(msg::Deshacer{});
  EXPECT_EQ(m.doc.nodos.at(1).x, x0 + 10);
  m.aplicar(msg::Deshacer{});
  EXPECT_EQ(m.doc.nodos.at(1).x, x0);

  for (int i = 0; i < 130; ++i) arrastrar(m, 1, 1);
  EXPECT_EQ(m.historia.pasos_atras(), Historia::kPasos);
  for (std::size_t i = 0; i < Historia::kPasos; ++i) m.aplicar(msg::Deshacer{});
  EXPECT_EQ(m.mensaje, "deshecho: mover «peso»");
  EXPECT_EQ(m.doc.nodos.at(1).x, x0 + 30);
  m.aplicar(msg::Deshacer{});
  EXPECT_EQ(m.mensaje, "nada que deshacer");
  EXPECT_EQ(m.doc.nodos.at(1).x, x0 + 30);

  // A new change drops what could be redone.
  m.aplicar(msg::Rehacer{});
  arrastrar(m, 0, 5);
  m.aplicar(msg::Rehacer{});
  EXPECT_EQ(m.mensaje, "nada que rehacer");
}

// A large document keeps fewer steps, never none (here with a budget of
// 100 nodes).
TEST(Historia, ElTopeDeNodos) {
  core::doc::DocSorvek grande;
  for (int i = 0; i < 25; ++i) grande.expresion("1");
  core::doc::DocSorvek enorme;
  for (int i = 0; i < 101; ++i) enorme.expresion("1");
  // Nested nodes count too: 26.
  core::doc::DocSorvek con_sub;
  con_sub.agregar(core::doc::cuerpo::Subgrafo{core::doc::CajaDoc(grande)});

  Historia h(100);
  for (int i = 0; i < 10; ++i) h.registrar(Paso{grande, std::nullopt, "a"});
  EXPECT_EQ(h.pasos_atras(), 4u);
  for (int i = 0; i < 10; ++i) h.registrar(Paso{con_sub, std::nullopt, "b"});
  EXPECT_EQ(h.pasos_atras(), 3u);
  h.registrar(Paso{enorme, std::nullopt, "c"});
  EXPECT_EQ(h.pasos_atras(), 1u);
  ASSERT_TRUE(h.deshacer(Paso{}));
  EXPECT_EQ(h.pasos_adelante(), 1u);
  h.registrar(Paso{});
  h.registrar(Paso{});
  EXPECT_EQ(h.pasos_atras(), 2u);
  EXPECT_EQ(h.pasos_adelante(), 0u);
  EXPECT_EQ(Historia().pasos_atras(), 0u);
}

// A drag without its end is closed by the next message of another kind.
TEST(Historia, OtroMensajeCierraElArrastre) {
  Modelo m = Modelo::nuevo(leer(kLienzo), std::nullopt);
  m.aplicar(msg::MoverNodo{1, 5, 0});
  m.aplicar(msg::Seleccionar{1});
  m.aplicar(msg::MoverNodo{1, 5, 0});
  m.aplicar(msg::MoverNodo{2, 5, 0});
  EXPECT_EQ(m.historia.pasos_atras(), 3u);
}

// Undo takes back the document, not time: the step count and a delay's
// memory stay.
TEST(Historia, ElTiempoNoSeDeshace) {
  Modelo m = Modelo::nuevo(leer("sig = cuenta + 1\ncuenta = retardo(0) <- sig\n"), std::nullopt);
  m.aplicar(msg::Avanzar{});
  m.aplicar(msg::Avanzar{});
  teclear(m, "w = sig * 10");
  ASSERT_TRUE(m.por_nombre("w"));
  m.aplicar(msg::Deshacer{});
  EXPECT_FALSE(m.por_nombre("w"));
  EXPECT_EQ(m.estado.pasos, 2u);
  EXPECT_EQ(texto_de(m, *m.por_nombre("cuenta")), "2");
  EXPECT_EQ(texto_de(m, *m.por_nombre("sig")), "3");
}

// a=2, b=3 feed s (inside: r = a * b).
const char* kSub =
    "a = 2\n"
    "b = 3\n"
    "s = subgrafo\n"
    "  r = a * b\n"
    "fin\n";

// Each open level has its history; leaving folds the inside's changes into
// one step of the outer level, and a visit that changed nothing adds none.
TEST(Historia, CadaNivelTieneLaSuya) {
  Modelo m = Modelo::nuevo(leer(kSub), std::nullopt);
  teclear(m, "a = 5");
  ASSERT_EQ(m.historia.pasos_atras(), 1u);

  m.entrar(2);
  EXPECT_EQ(m.historia.pasos_atras(), 0u);
  m.aplicar(msg::Deshacer{});
  EXPECT_EQ(m.mensaje, "nada que deshacer");
  m.volver();
  EXPECT_EQ(m.historia.pasos_atras(), 1u);

  m.entrar(2);
  teclear(m, "r = a + b");
  arrastrar(m, 0, 30);
  m.aplicar(msg::Deshacer{});
  EXPECT_EQ(m.mensaje, "deshecho: mover «r»");
  m.volver();
  EXPECT_EQ(m.historia.pasos_atras(), 2u);
  EXPECT_EQ(texto_de(m, 2), "8");

  m.aplicar(msg::Deshacer{});
  EXPECT_EQ(m.mensaje, "deshecho: editar «s»");
  EXPECT_EQ(texto_de(m, 2), "15");
  EXPECT_TRUE(m.escalones.empty());
  m.aplicar(msg::Deshacer{});
  EXPECT_EQ(m.mensaje, "deshecho: reescribir «a»");
  EXPECT_EQ(texto_de(m, 2), "6");
  m.aplicar(msg::Rehacer{});
  m.aplicar(msg::Rehacer{});
  EXPECT_EQ(m.mensaje, "rehecho: editar «s»");
  EXPECT_EQ(texto_de(m, 2), "8");
}

}  // namespace
}  // namespace sorvek::app_mirvane::modelo
