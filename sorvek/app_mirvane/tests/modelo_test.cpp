/*
 * Checks what a typed line does to a Modelo: nodes, edges, positions, view, status message and the
 * text left on the command line. Most tests build a model with Modelo::nuevo, pass lines to
 * teclear and then read the model's public state, with texto_de giving a node's value as text.
 * Lines typed into one model build on each other, so their order within a test matters. A refused
 * line is recognised by a set message, kept input text and no new node.
 */
#include "sorvek/app_mirvane/modelo.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "sorvek/app_mirvane/tests/ayuda.hpp"
#include "sorvek/store/guion.hpp"

namespace sorvek::app_mirvane::modelo {
namespace {

using core::doc::cuerpo::Constante;
using core::doc::cuerpo::Expresion;

using ::sorvek::app_mirvane::prueba::teclear;

using ::sorvek::app_mirvane::prueba::texto_de;

// Construction already evaluates: two nodes give two evaluations before anything else runs. Ids
// start at 0, so node 0 is "1 + 1".
TEST(Modelo, NuevoEvaluaYCuenta) {
  core::doc::DocSorvek d;
  d.expresion("1 + 1");
  d.expresion("3");
  Modelo m = Modelo::nuevo(d, std::filesystem::path("x.sorvek"));
  EXPECT_EQ(m.evaluaciones, 2u);
  EXPECT_EQ(texto_de(m, 0), "2");
  EXPECT_EQ(m.archivo, std::filesystem::path("x.sorvek"));
  EXPECT_EQ(m.zoom, 1.0f);
  EXPECT_FALSE(m.seleccion || m.mensaje || m.didactico);
}

// The formula comes before the name it uses: peso is accepted while masa is unknown, and its value
// text mentions the missing name. Typing masa later adds the edge by itself, and 70 * 9.8 gives
// 686.
TEST(Modelo, PesoYMasa) {
  Modelo m = Modelo::nuevo({}, std::nullopt);
  teclear(m, "peso = masa * 9.8 m/s^2");
  ASSERT_EQ(m.doc.nodos.size(), 1u);
  const auto peso = m.por_nombre("peso");
  ASSERT_TRUE(peso);
  const auto& np = m.doc.nodos.at(*peso);
  EXPECT_EQ(np.x, 60.0f);
  EXPECT_EQ(np.y, 60.0f);
  EXPECT_EQ(m.seleccion, peso);
  EXPECT_TRUE(m.entrada.is_empty());
  EXPECT_NE(texto_de(m, *peso).find("masa"), std::string::npos);

  teclear(m, "masa = 70 kg");
  const auto masa = m.por_nombre("masa");
  ASSERT_TRUE(masa);
  // One node width plus a gap to the right of peso: 60 + 190 + 60 = 310, at the same height.
  EXPECT_EQ(m.doc.nodos.at(*masa).x, 310.0f);
  EXPECT_EQ(m.doc.nodos.at(*masa).y, 60.0f);
  ASSERT_EQ(m.doc.aristas.size(), 1u);
  EXPECT_EQ(m.doc.aristas[0], (core::doc::Arista{*masa, *peso, "masa"}));
  EXPECT_EQ(texto_de(m, *peso), "686 m·kg/s^2");
  EXPECT_FALSE(m.mensaje);

  // A rewrite keeps the node's id, place and name. The new body mentions no other node, so the
  // edge from masa has to go.
  teclear(m, "peso = 2 kg");
  EXPECT_EQ(m.doc.nodos.size(), 2u);
  EXPECT_EQ(m.doc.nodos.at(*peso).x, 60.0f);
  EXPECT_EQ(m.doc.nodos.at(*peso).nombre, "peso");
  EXPECT_TRUE(m.doc.aristas.empty());
}

// The largest x wins, the earlier id on a tie; the sum is two f32 steps.
TEST(Modelo, LugarDelNuevoNodo) {
  core::doc::DocSorvek d;
  d.agregar_en(Constante{expr::Valor::numero(expr::Magnitud::entero(1))}, 5.0f, 7.0f);
  d.agregar_en(Constante{expr::Valor::numero(expr::Magnitud::entero(1))}, 16777216.0f, 3.0f);
  d.agregar_en(Constante{expr::Valor::numero(expr::Magnitud::entero(1))}, 16777216.0f, 9.0f);
  Modelo m = Modelo::nuevo(d, std::nullopt);
  teclear(m, "z = 1");
  const auto& n = m.doc.nodos.at(*m.por_nombre("z"));
  float x = 16777216.0f + 190.0f;
  x = x + 60.0f;
  EXPECT_EQ(n.x, x);
  // Nodes 1 and 2 share the largest x, so the height tells which was chosen: 3 belongs to node 1,
  // while node 2 would give 9.
  EXPECT_EQ(n.y, 3.0f);
}

// New nodes march to the right; once one would stand out of the canvas area
// the view follows it, and keeps following. A rewrite never moves the view,
// nor does a node placed where it already shows; a zoomed view follows too.
TEST(Modelo, LaVistaSigueAlNodoNuevo) {
  Modelo m = Modelo::nuevo({}, std::nullopt);
  // True when the whole node box is on screen: its corner is position * zoom + pan, its size 190
  // by 46 scaled by the zoom, and the area 1200 by 744.
  const auto a_la_vista = [&](const char* nombre) {
    const auto& n = m.doc.nodos.at(*m.por_nombre(nombre));
    const float x = n.x * m.zoom + m.pan.first, y = n.y * m.zoom + m.pan.second;
    return x >= 0.0f && x + 190.0f * m.zoom <= 1200.0f && y >= 0.0f && y + 46.0f * m.zoom <= 744.0f;
  };
  for (const char* l : {"a = 1", "b = 2", "c = 3", "d = 4"}) teclear(m, l);
  EXPECT_EQ(m.pan, (std::pair{0.0f, 0.0f}));  // 60 .. 1000: all in sight
  // e lands at x = 1060 and would end at 1250, past 1200, so the view has to move from here on.
  for (const char* l : {"e = 5", "f = 6", "g = 7"}) {
    teclear(m, l);
    EXPECT_TRUE(a_la_vista(std::string(l).substr(0, 1).c_str())) << l;
  }
  // The nodes stand in one row, so only the horizontal pan changes.
  EXPECT_LT(m.pan.first, 0.0f);
  EXPECT_EQ(m.pan.second, 0.0f);
  const auto pan = m.pan;
  // g ends at 1560 + 190 = 1750, so the pan is at most -550 and a, at x = 60, is left of the
  // screen.
  teclear(m, "a = 10");  // rewritten, out of sight: stays so
  EXPECT_EQ(m.pan, pan);
  EXPECT_FALSE(a_la_vista("a"));

  // With the pan reset, h at x = 1810 would start at 3620 on screen, so the follow has to take the
  // zoom into account.
  m.pan = {0.0f, 0.0f};
  m.zoom = 2.0f;
  teclear(m, "h = 8");
  EXPECT_TRUE(a_la_vista("h"));
  m.pan = {-1.0e9f, 5.0e8f};  // far away: brought back
  teclear(m, "i = 9");
  EXPECT_TRUE(a_la_vista("i"));
}

TEST(Modelo, TablaDeLineasTecleadas) {
  struct Caso {
    const char* linea;
    bool con_seleccion;
    std::size_t nodos;       // after the line
    std::string cuerpo_sel;  // expression text of the selected node afterwards
    // std::nullopt skips the check here, as an empty cuerpo_sel does above; it does not mean that
    // no message is expected.
    std::optional<std::string> mensaje;
    bool guarda_texto;
  };
  // Comparison operators do not count as an assignment, so those lines add a second node holding
  // the whole text. "2x" and "a b" are not taken as names either: with a node selected, the whole
  // line becomes its new body and the count stays at 1. A blank line changes nothing, not even the
  // message or the spaces typed.
  const Caso casos[] = {
      {"x == 3", false, 2, "x == 3", std::nullopt, false},
      {"x <= 3", false, 2, "x <= 3", std::nullopt, false},
      {"x != 3", false, 2, "x != 3", std::nullopt, false},
      {"a ≠ b", false, 2, "a ≠ b", std::nullopt, false},
      {"2x = 4", true, 1, "2x = 4", std::nullopt, false},
      {"a b = 3", true, 1, "a b = 3", std::nullopt, false},
      {"unidad saco = 50 kg", false, 1, "", "unidad saco declarada", false},
      {"   ", false, 1, "", "antes", true},
  };
  for (const auto& c : casos) {
    core::doc::DocSorvek d;
    const auto base = d.expresion("7");
    Modelo m = Modelo::nuevo(d, std::nullopt);
    if (c.con_seleccion) m.seleccion = base;
    // Set beforehand so that the blank row can show that an old message survives.
    m.mensaje = "antes";
    teclear(m, c.linea);
    EXPECT_EQ(m.doc.nodos.size(), c.nodos) << c.linea;
    if (!c.cuerpo_sel.empty()) {
      ASSERT_TRUE(m.seleccion) << c.linea;
      const auto* e = m.doc.nodos.at(*m.seleccion).cuerpo.como<Expresion>();
      ASSERT_NE(e, nullptr) << c.linea;
      EXPECT_EQ(e->texto(), c.cuerpo_sel) << c.linea;
    }
    if (c.mensaje) {
      EXPECT_EQ(m.mensaje, c.mensaje) << c.linea;
    }
    EXPECT_EQ(!m.entrada.is_empty(), c.guarda_texto) << c.linea;
  }
}

TEST(Modelo, UnidadFallidaGuardaElTexto) {
  Modelo m = Modelo::nuevo({}, std::nullopt);
  teclear(m, "unit = 5");
  ASSERT_TRUE(m.mensaje);
  EXPECT_FALSE(m.mensaje->empty());
  EXPECT_EQ(m.entrada.text(), "unit = 5");
  EXPECT_TRUE(m.doc.unidades.empty());

  // Without an equals sign the word does not open a declaration, so the line becomes a node. The
  // count of 1 also shows that the failed line above left none behind.
  teclear(m, "unidad kg");
  EXPECT_EQ(m.doc.nodos.size(), 1u);
}

TEST(Modelo, ErrorDelLectorCuentaLasLineasDeUnidad) {
  Modelo m = Modelo::nuevo({}, std::nullopt);
  for (const char* u : {"unidad aa = 2 m", "unidad bb = 3 m", "unidad cc = 4 m"}) teclear(m, u);
  ASSERT_EQ(m.doc.unidades.size(), 3u);
  teclear(m, "x = deslizador 1..=");
  ASSERT_TRUE(m.mensaje);
  EXPECT_EQ(m.mensaje->rfind("línea 4: ", 0), 0u) << *m.mensaje;
  EXPECT_EQ(m.entrada.text(), "x = deslizador 1..=");
  EXPECT_TRUE(m.doc.nodos.empty());
}

// The scratch name of the built script is never one the line uses.
TEST(Modelo, UnNodoLlamadoTmp) {
  Modelo m = Modelo::nuevo({}, std::nullopt);
  teclear(m, "tmp = 4");
  teclear(m, "x = tmp * 2");
  // The streamed operand is evaluated only if the expectation fails, which is when the message
  // exists, so the dereference is not reached on an empty optional.
  EXPECT_FALSE(m.mensaje) << *m.mensaje;
  ASSERT_TRUE(m.por_nombre("x"));
  EXPECT_EQ(texto_de(m, *m.por_nombre("x")), "8");
}

// A delay typed on the command line takes its input from the node it
// names: a node of the document, or the line's own node.
TEST(Modelo, RetardoTecleado) {
  // sig is typed while cuenta does not exist yet; the second line then closes the loop, which is
  // accepted because it passes through a delay.
  Modelo m = Modelo::nuevo({}, std::nullopt);
  teclear(m, "sig = cuenta + 1");
  teclear(m, "cuenta = retardo(0) <- sig");
  EXPECT_FALSE(m.mensaje) << *m.mensaje;
  EXPECT_TRUE(m.entrada.is_empty());
  const auto sig = m.por_nombre("sig");
  const auto cuenta = m.por_nombre("cuenta");
  ASSERT_TRUE(sig && cuenta);
  ASSERT_EQ(m.doc.nodos.size(), 2u);
  EXPECT_TRUE(m.doc.nodos.at(*cuenta).cuerpo.es<core::doc::cuerpo::Retardo>());
  EXPECT_EQ(m.seleccion, cuenta);
  ASSERT_EQ(m.doc.aristas.size(), 2u);
  EXPECT_EQ(m.doc.aristas[0], (core::doc::Arista{*sig, *cuenta, "entrada"}));
  EXPECT_EQ(m.doc.aristas[1], (core::doc::Arista{*cuenta, *sig, "cuenta"}));
  // The delay starts at 0 and takes the value of sig at each step: 0, 1, 2. After two steps sig is
  // therefore 2 + 1 = 3.
  m.aplicar(msg::Avanzar{});
  m.aplicar(msg::Avanzar{});
  EXPECT_EQ(texto_de(m, *cuenta), "2");
  EXPECT_EQ(texto_de(m, *sig), "3");

  // Rewritten onto itself: the old input goes, the new one comes.
  teclear(m, "cuenta = retardo(5) <- cuenta");
  EXPECT_FALSE(m.mensaje) << *m.mensaje;
  EXPECT_EQ(m.doc.nodos.size(), 2u);
  EXPECT_EQ(m.doc.retardos().size(), 1u);
  // Counts the edges into the delay's input pin, since a leftover edge from sig would make two.
  std::size_t entradas = 0;
  for (const auto& a : m.doc.aristas) {
    if (a.a == *cuenta && a.pin == "entrada") {
      ++entradas;
      EXPECT_EQ(a.de, *cuenta);
    }
  }
  EXPECT_EQ(entradas, 1u);

  // A new node fed by itself.
  teclear(m, "q = retardo(1) <- q");
  const auto q = m.por_nombre("q");
  ASSERT_TRUE(q);
  EXPECT_NE(
      std::find(m.doc.aristas.begin(), m.doc.aristas.end(), core::doc::Arista{*q, *q, "entrada"}),
      m.doc.aristas.end());

  // A source nobody has is the reader's error; the text stays to be fixed.
  teclear(m, "r = retardo(0) <- nadie");
  EXPECT_EQ(m.mensaje, "línea 1: el retardo apunta a \"nadie\", que no existe");
  EXPECT_EQ(m.entrada.text(), "r = retardo(0) <- nadie");
  EXPECT_FALSE(m.por_nombre("r"));
  // So is any other fault of the line, even with a known source.
  teclear(m, "r = retardo(x y) <- sig");
  ASSERT_TRUE(m.mensaje);
  EXPECT_NE(m.mensaje->find("valor inicial"), std::string::npos) << *m.mensaje;
  EXPECT_FALSE(m.por_nombre("r"));
}

// Inside a subgraph a delay is refused: the saved script could not be read.
TEST(Modelo, RetardoTecleadoDentroDeUnSubgrafo) {
  auto d = store::guion::parsear("lado = 4\ndoble = subgrafo\n  interno = lado * 2\nfin\n");
  ASSERT_TRUE(d);
  Modelo m = Modelo::nuevo(std::move(*d), std::nullopt);
  m.entrar(*m.por_nombre("doble"));
  ASSERT_FALSE(m.escalones.empty());
  // Taken after entering, so it counts the nodes of the document that is now open.
  const std::size_t antes = m.doc.nodos.size();
  teclear(m, "r = retardo(0) <- interno");
  EXPECT_EQ(m.mensaje, "el subgrafo no puede contener un retardo en esta versión");
  EXPECT_EQ(m.doc.nodos.size(), antes);
  EXPECT_EQ(m.entrada.text(), "r = retardo(0) <- interno");
}

TEST(Modelo, LineasHostiles) {
  for (const std::string& linea :
       {std::string(100'000, '9'), std::string("x = 1\ny = 2"), std::string("\x01\x02\x7f"),
        std::string("s = subgrafo"), std::string("subgrafo"), std::string("y = retardo(x, 0)"),
        std::string("unidad = "), std::string("\xff = 1")}) {
    Modelo m = Modelo::nuevo({}, std::nullopt);
    teclear(m, linea);
    // Each line must leave a trace, either a message or a node. The printed text is cut to 40
    // bytes because the first line is 100,000 digits long.
    EXPECT_TRUE(m.mensaje || !m.doc.nodos.empty()) << linea.substr(0, 40);
    // The line with an embedded newline must not slip in two nodes.
    EXPECT_LE(m.doc.nodos.size(), 1u);
  }
}

TEST(Modelo, PinesVivosDentroDeUnSubgrafo) {
  core::doc::DocSorvek dentro;
  dentro.expresion("a + b");
  Modelo m = Modelo::nuevo(dentro, std::nullopt);
  // The subgraph level and its pins are set by hand instead of through entrar. Modelo::nuevo
  // evaluated before the pins existed, so reevaluar_todo is needed to get 1 + 2 = 3.
  m.escalones.push_back(Escalon{});
  m.pines = {{"a", expr::Valor::numero(expr::Magnitud::entero(1))},
             {"b", expr::Valor::numero(expr::Magnitud::entero(2))}};
  m.reevaluar_todo();
  EXPECT_EQ(texto_de(m, 0), "3");
  EXPECT_EQ(m.pines_vivos().size(), 2u);

  const auto antes = m.evaluaciones;
  // A node named like a pin takes its place: b leaves the live pins and the sum becomes 1 + 10 =
  // 11. That costs two evaluations, the new node and the sum that uses it.
  teclear(m, "b = 10");
  ASSERT_EQ(m.pines_vivos().size(), 1u);
  EXPECT_EQ(m.pines_vivos()[0].nombre, "a");
  EXPECT_EQ(texto_de(m, 0), "11");
  EXPECT_EQ(m.evaluaciones, antes + 2);
}

}  // namespace
}  // namespace sorvek::app_mirvane::modelo
