// Typed lines that write one node take a path of their own, which wires,
// counts and keeps for undo only that node. Here the same random lines, undos
// and redos go to two models, one of them made to take the whole path every
// time: what each stores, shows, says and takes back must be the same, and
// what the first keeps between lines must be what the document gives anew.
#include "sorvek/app_mirvane/seguimiento.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "sorvek/app_mirvane/modelo.hpp"
#include "sorvek/app_mirvane/tests/ayuda.hpp"
#include "sorvek/store/guion.hpp"

namespace sorvek::app_mirvane::modelo {
namespace {

using ::sorvek::app_mirvane::prueba::leer;
using ::sorvek::app_mirvane::prueba::texto_de;

struct Lineas {
  std::mt19937 gen;
  std::size_t hasta(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(gen);
  }
  std::string nombre() { return std::string(1, static_cast<char>('a' + hasta(6))); }
  std::string numero() { return std::to_string(hasta(20)); }
  std::string linea() {
    switch (hasta(10)) {
      case 0:
        return numero();
      case 1:
        return nombre() + " + " + numero();
      case 2:
        return nombre() + " = retardo(0) <- " + nombre();
      case 3:
        return nombre() + " = " + numero() + " m";
      case 4:
        return nombre() + " = " + nombre() + " * " + nombre();
      case 5:
        return hasta(4) == 0 ? "u" + numero() + " = 3 m" : nombre() + " = " + nombre() + " + 1";
      case 6:
        return nombre() + " = " + nombre() + " + " + nombre() + " - x";
      default:
        return nombre() + " = " + numero();
    }
  }
};

// What a person and the file see of the model.
void iguales(const Modelo& r, const Modelo& t, const std::string& donde) {
  ASSERT_EQ(r.doc, t.doc) << donde;
  EXPECT_EQ(r.seleccion, t.seleccion) << donde;
  EXPECT_EQ(r.mensaje, t.mensaje) << donde;
  EXPECT_EQ(r.reescritura, t.reescritura) << donde;
  EXPECT_EQ(r.anuncio.texto, t.anuncio.texto) << donde;
  EXPECT_EQ(r.pan, t.pan) << donde;
  EXPECT_EQ(r.entrada.text(), t.entrada.text()) << donde;
  EXPECT_EQ(r.cambiados, t.cambiados) << donde;
  EXPECT_EQ(r.historia.pasos_atras(), t.historia.pasos_atras()) << donde;
  EXPECT_EQ(r.historia.pasos_adelante(), t.historia.pasos_adelante()) << donde;
  for (const auto& [id, n] : r.doc.nodos) EXPECT_EQ(texto_de(r, id), texto_de(t, id)) << donde;
  // What the first model keeps is what the document gives anew.
  if (r.seguido && r.seguido->generacion == r.generacion) {
    EXPECT_EQ(r.seguido->indice, core::doc::Indice(r.doc)) << donde;
    EXPECT_EQ(r.seguido->cuenta.definiciones, store::guion::contar(r.doc).definiciones) << donde;
    EXPECT_EQ(r.seguido->cuenta.expresiones, store::guion::contar(r.doc).expresiones) << donde;
    // The node a new one goes right of, as the walk over every node finds it.
    if (const auto id = r.seguido->derecha()) {
      ASSERT_NE(mas_a_la_derecha(r.doc), nullptr) << donde;
      EXPECT_EQ(*id, mas_a_la_derecha(r.doc)->id) << donde;
    }
  }
}

TEST(Seguimiento, LaLineaDeUnNodoEsLaDelDocumentoEntero) {
  std::size_t seguidas = 0, deshechas = 0, derechas = 0;
  for (std::uint32_t semilla = 0; semilla < 40; ++semilla) {
    Lineas az{std::mt19937(semilla)};
    const auto doc = leer("a = 1\nb = a + 1\nc = b * z\nr = retardo(1) <- a\n");
    Modelo r = Modelo::nuevo(doc, std::nullopt);
    Modelo t = Modelo::nuevo(doc, std::nullopt);
    for (int paso = 0; paso < 40; ++paso) {
      const std::string donde = std::to_string(semilla) + "/" + std::to_string(paso);
      const std::size_t que = az.hasta(10);
      if (que == 0 || que == 1) {
        const Msg m = que == 0 ? Msg{msg::Deshacer{}} : Msg{msg::Rehacer{}};
        if (r.historia.nodo_atras() || r.historia.nodo_adelante()) ++deshechas;
        r.aplicar(m);
        t.aplicar(m);
      } else {
        if (que == 2 && !r.doc.nodos.empty()) {
          auto it = r.doc.nodos.begin();
          std::advance(it, static_cast<std::ptrdiff_t>(az.hasta(r.doc.nodos.size())));
          r.seleccion = t.seleccion = it->first;
        } else if (que == 3) {
          r.seleccion = t.seleccion = std::nullopt;
        }
        const std::string linea = az.linea();
        const core::doc::DocSorvek antes = r.doc;
        const bool seguida = r.seguido && r.seguido->generacion == r.generacion;
        const std::uint64_t pasos = r.historia.registrados();
        t.seguido.reset();
        r.entrada.editor.set_text(linea);
        t.entrada.editor.set_text(linea);
        r.aplicar(msg::Enviar{});
        t.aplicar(msg::Enviar{});
        iguales(r, t, donde + " «" + linea + "»");
        if (seguida && r.historia.registrados() != pasos && r.historia.nodo_atras()) {
          // Back, forth and back: the documents of each side exactly.
          ++seguidas;
          const core::doc::DocSorvek despues = r.doc;
          r.aplicar(msg::Deshacer{});
          ASSERT_EQ(r.doc, antes) << donde;
          r.aplicar(msg::Rehacer{});
          ASSERT_EQ(r.doc, despues) << donde;
          r.aplicar(msg::Deshacer{});
          ASSERT_EQ(r.doc, antes) << donde;
          t.aplicar(msg::Deshacer{});
          iguales(r, t, donde + " deshecha");
          r.aplicar(msg::Rehacer{});
          t.aplicar(msg::Rehacer{});
        }
      }
      iguales(r, t, donde);
      if (r.seguido && r.seguido->generacion == r.generacion && r.seguido->derecha()) ++derechas;
    }
  }
  EXPECT_GT(seguidas, 300u);
  EXPECT_GT(derechas, 500u);
  EXPECT_GT(deshechas, 50u);
}

// The same with cuts, cables, time steps and knobs between the lines, on a
// document whose delays read nodes a cut takes out, a node named like a
// delay's pin, unnamed nodes and names a script writes for them: the
// record goes along those too, counting the delays' lines, and the first
// model's results are a whole evaluation's, node by node.
TEST(Seguimiento, LosCortesYLosCablesSiguenLaLineaDelDocumentoEntero) {
  std::size_t seguidas = 0, tras_otro = 0;
  for (std::uint32_t semilla = 0; semilla < 40; ++semilla) {
    Lineas az{std::mt19937(semilla)};
    const auto doc = leer(
        "a = 1\nb = a + 1\nc = b * z\nr = retardo(1) <- a\ns = retardo(0) <- c\n"
        "k = deslizador 0..10 paso 1 = 4\nd = k + b\nentrada = 7\n");
    Modelo r = Modelo::nuevo(doc, std::nullopt);
    Modelo t = Modelo::nuevo(doc, std::nullopt);
    bool otro = false;  // the last message was no line
    for (int paso = 0; paso < 40; ++paso) {
      const std::string donde = std::to_string(semilla) + "/" + std::to_string(paso);
      std::vector<std::uint64_t> ids;
      for (const auto& [id, n] : r.doc.nodos) ids.push_back(id);
      const auto alguno = [&] {
        return ids.empty() ? std::uint64_t{0} : ids[az.hasta(ids.size())];
      };
      const std::size_t que = az.hasta(12);
      std::optional<Msg> m;
      if (que == 0) {
        m = msg::Deshacer{};
      } else if (que == 1) {
        m = msg::Rehacer{};
      } else if (que == 2) {
        r.seleccion = t.seleccion = alguno();
        m = msg::Borrar{};
      } else if (que == 3 || que == 4) {
        m = msg::Conectar{static_cast<std::uint32_t>(alguno()),
                          static_cast<std::uint32_t>(alguno()),
                          static_cast<std::uint16_t>(az.hasta(2))};
      } else if (que == 5) {
        m = msg::Avanzar{};
      } else if (que == 6) {
        m = msg::ArrastrarPerilla{static_cast<std::uint32_t>(alguno()),
                                  static_cast<float>(az.hasta(5)) - 2.0f, true};
      }
      if (m) {
        r.aplicar(*m);
        t.aplicar(*m);
        otro = true;
      } else {
        // A node named as a script writes an unnamed one ("n7"), and
        // unnamed nodes, which a cable may make a delay's source.
        std::string linea;
        if (que == 7) {
          linea = "entrada = " + az.numero();
        } else if (que == 8) {
          linea = "n" + std::to_string(alguno());
          linea += az.hasta(2) == 0 ? " = " + az.numero() : " = 2 * x";
        } else if (que == 9) {
          r.seleccion = t.seleccion = std::nullopt;
          linea = az.numero() + " + 1";
        } else {
          linea = az.linea();
        }
        if (r.seguido && r.seguido->generacion == r.generacion) {
          ++seguidas;
          if (otro) ++tras_otro;
        }
        t.seguido.reset();
        r.entrada.editor.set_text(linea);
        t.entrada.editor.set_text(linea);
        r.aplicar(msg::Enviar{});
        t.aplicar(msg::Enviar{});
        otro = false;
        iguales(r, t, donde + " «" + linea + "»");
      }
      iguales(r, t, donde);
      prueba::como_una_pasada(r, donde);
      if (testing::Test::HasFailure()) return;
    }
  }
  EXPECT_GT(seguidas, 200u);
  EXPECT_GT(tras_otro, 100u);
}

// A cut that leaves a delay without its source, while a node bears the
// name of the delay's pin: the next line feeds the delay from it, as the
// whole wiring does.
TEST(Seguimiento, UnCorteDejaUnPinLibreConTocayo) {
  Modelo m = Modelo::nuevo(leer("a = 1\nr = retardo(0) <- a\nentrada = 7\nb = 2\n"), std::nullopt);
  prueba::teclear(m, "b = 3");
  ASSERT_TRUE(m.seguido);
  m.aplicar(msg::Seleccionar{*m.por_nombre("a")});
  m.aplicar(msg::Borrar{});
  prueba::teclear(m, "b = 4");
  const auto r = *m.por_nombre("r");
  EXPECT_EQ(m.doc.origen_de(r, "entrada"), m.por_nombre("entrada"));
}

// A delay fed from an unnamed node writes the name the script gives that
// node, which a node named so later changes: the count follows it.
TEST(Seguimiento, ElRetardoEscribeElNombreDadoASuFuente) {
  Modelo m = Modelo::nuevo(leer("a = 1\nr = retardo(0) <- a\nb = 2\n"), std::nullopt);
  const auto contado = [&](const std::string& donde) {
    ASSERT_TRUE(m.seguido && m.seguido->generacion == m.generacion) << donde;
    EXPECT_EQ(m.seguido->cuenta, store::guion::contar(m.doc)) << donde;
  };
  prueba::teclear(m, "5 + 1");
  const std::uint64_t u = *m.seleccion;
  ASSERT_FALSE(m.doc.nodos.at(u).nombre);
  contado("sin nombre");
  m.aplicar(msg::Conectar{static_cast<std::uint32_t>(u),
                          static_cast<std::uint32_t>(*m.por_nombre("r")), 0});
  contado("cable");
  const std::string tocayo = "n" + std::to_string(u);
  prueba::teclear(m, tocayo + " = 3");
  contado(tocayo);
  prueba::teclear(m, tocayo + "_1 = 4");
  contado(tocayo + "_1");
  m.aplicar(msg::Deshacer{});
  contado("deshecho");
  m.aplicar(msg::Seleccionar{*m.por_nombre(tocayo)});
  m.aplicar(msg::Borrar{});
  contado("cortado");
}

// The first line after opening builds the record of names and count; from
// then on a line that rewrites a constant keeps the record along.
TEST(Seguimiento, SeSigueDeLineaEnLinea) {
  Modelo m = Modelo::nuevo(leer("a = 1\nb = a + 1\n"), std::nullopt);
  EXPECT_FALSE(m.seguido);
  prueba::teclear(m, "a = 2");
  ASSERT_TRUE(m.seguido);
  EXPECT_EQ(m.seguido->generacion, m.generacion);
  prueba::teclear(m, "a = 3");
  ASSERT_TRUE(m.seguido);
  EXPECT_EQ(m.seguido->generacion, m.generacion);
  EXPECT_EQ(texto_de(m, *m.por_nombre("b")), "4");
  EXPECT_TRUE(m.historia.nodo_atras());
  m.aplicar(msg::Deshacer{});
  EXPECT_EQ(texto_de(m, *m.por_nombre("b")), "3");
  EXPECT_EQ(m.mensaje, "deshecho: reescribir «a»");
}

}  // namespace
}  // namespace sorvek::app_mirvane::modelo
