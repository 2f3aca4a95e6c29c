#include "sorvek/app_mirvane/historia.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <optional>
#include <random>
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
  core::doc::DocSorvek en_pantalla;
  std::optional<std::uint64_t> sel;
  ASSERT_EQ(h.deshacer_en(en_pantalla, sel), "c");
  EXPECT_TRUE(en_pantalla == enorme);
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

// Knobs made, turned and unmade, cables, moves, cuts, lines, undos and
// redos in random order on random documents. Every step of a few nodes
// keeps only those, and must give what the whole document gave: after each
// message the values of a whole evaluation, node by node, errors included;
// a cable and a cut the document's own `conectar` and `cercenar`; each step
// taken back and made again the very documents of either side; and the
// record of names and count, when kept along, what the document gives anew.
TEST(Historia, PasosDeUnosNodosComoElDocumentoEntero) {
  std::size_t pasos_nodo = 0, deshechos = 0, seguidos = 0;
  for (std::uint32_t semilla = 0; semilla < 30; ++semilla) {
    std::mt19937 gen(semilla);
    const auto hasta = [&](std::size_t n) {
      return std::uniform_int_distribution<std::size_t>(0, n - 1)(gen);
    };
    const char* const lineas[] = {"a = 3",     "b = a * k", "z = 7",     "q = e + z",
                                  "c = b + q", "w = 2 m",   "e = k + 1", "k = 5"};
    Modelo m = Modelo::nuevo(
        leer("a = 1\nb = a + 1\nc = b * z\nk = 4\nz = 2\ne = k * 3\nf = e + c\n"), std::nullopt);
    core::doc::DocSorvek antes_del_paso = m.doc;
    bool arriba = false;
    for (int paso = 0; paso < 60; ++paso) {
      const std::string donde = std::to_string(semilla) + "/" + std::to_string(paso);
      const auto cualquiera = [&]() -> std::uint32_t {
        if (m.doc.nodos.empty()) return 0;
        auto it = m.doc.nodos.begin();
        std::advance(it, static_cast<std::ptrdiff_t>(hasta(m.doc.nodos.size())));
        return static_cast<std::uint32_t>(it->first);
      };
      const auto perilla = [&]() -> std::optional<std::uint32_t> {
        for (const auto& [id, n] : m.doc.nodos)
          if (n.cuerpo.es<core::doc::cuerpo::Deslizador>() && hasta(2) == 0)
            return static_cast<std::uint32_t>(id);
        return std::nullopt;
      };
      Msg msg = msg::Nada{};
      switch (hasta(11)) {
        case 0:
        case 1:
          msg = msg::Perilla{cualquiera()};
          break;
        case 2:
        case 3:
          if (const auto k = perilla())
            msg = msg::ArrastrarPerilla{*k, static_cast<float>(hasta(9)) - 4.0f, hasta(3) == 0};
          break;
        case 4:
          msg = msg::Conectar{cualquiera(), cualquiera(), static_cast<std::uint16_t>(hasta(2))};
          break;
        case 5:
          msg = msg::MoverNodo{cualquiera(), static_cast<float>(hasta(40)), 3.0f, hasta(2) == 0};
          break;
        case 6:
          m.seleccion = cualquiera();
          msg = msg::Borrar{};
          break;
        case 7:
          msg = msg::Deshacer{};
          break;
        case 8:
          msg = msg::Rehacer{};
          break;
        default:
          m.entrada.editor.set_text(lineas[hasta(std::size(lineas))]);
          msg = msg::Enviar{};
      }
      const core::doc::DocSorvek antes = m.doc;
      const bool gesto = m.historia.gesto_abierto();
      const std::uint64_t registrados = m.historia.registrados();
      const std::optional<std::uint64_t> seleccion = m.seleccion;
      m.aplicar(msg);
      core::eval::Estado fresco;
      fresco.evaluar_todo(m.doc);
      ASSERT_TRUE(m.estado.resultados == fresco.resultados) << donde;
      if (m.seguido && m.seguido->generacion == m.generacion) {
        ++seguidos;
        ASSERT_EQ(m.seguido->indice, core::doc::Indice(m.doc)) << donde;
        ASSERT_EQ(m.seguido->cuenta, store::guion::contar(m.doc)) << donde;
      }
      const bool nuevo = m.historia.registrados() != registrados;
      if (nuevo) antes_del_paso = antes;
      // The last step kept is the one on top of the history.
      if (nuevo) arriba = true;
      if (std::holds_alternative<msg::Deshacer>(msg) || std::holds_alternative<msg::Rehacer>(msg))
        arriba = false;
      if (nuevo && m.historia.nodo_atras()) ++pasos_nodo;
      // As the document's own edits make them.
      if (nuevo && std::holds_alternative<msg::Conectar>(msg)) {
        const auto& c = std::get<msg::Conectar>(msg);
        core::doc::DocSorvek oraculo = antes;
        ASSERT_TRUE(oraculo.conectar(c.de, c.a, oraculo.pines_de(c.a).at(c.pin))) << donde;
        ASSERT_TRUE(m.doc == oraculo) << donde;
      }
      if (nuevo && std::holds_alternative<msg::Borrar>(msg)) {
        core::doc::DocSorvek oraculo = antes;
        ASSERT_TRUE(oraculo.cercenar(*seleccion)) << donde;
        ASSERT_TRUE(m.doc == oraculo) << donde;
      }
      (void)gesto;
      // A step whole: back, forth, and back where it was.
      if (arriba && m.historia.pasos_atras() > 0 && !m.historia.gesto_abierto() && hasta(3) == 0) {
        ++deshechos;
        const core::doc::DocSorvek despues = m.doc;
        m.aplicar(msg::Deshacer{});
        ASSERT_TRUE(m.doc == antes_del_paso) << donde << " " << msg.index();
        fresco.evaluar_todo(m.doc);
        ASSERT_TRUE(m.estado.resultados == fresco.resultados) << donde;
        m.aplicar(msg::Rehacer{});
        ASSERT_TRUE(m.doc == despues) << donde;
        fresco.evaluar_todo(m.doc);
        ASSERT_TRUE(m.estado.resultados == fresco.resultados) << donde;
      }
    }
  }
  EXPECT_GT(pasos_nodo, 400u);
  EXPECT_GT(deshechos, 100u);
  EXPECT_GT(seguidos, 100u);
}

}  // namespace
}  // namespace sorvek::app_mirvane::modelo
