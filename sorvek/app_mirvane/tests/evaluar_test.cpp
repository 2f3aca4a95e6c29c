// The model evaluates after an edit only what the edit touched: what it
// holds after each message is what a whole evaluation of the document gives.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ayuda.hpp"
#include "sorvek/app_mirvane/modelo.hpp"

namespace sorvek::app_mirvane::modelo {
namespace {

using prueba::como_una_pasada;
using prueba::leer;
using prueba::teclear;
using prueba::texto_de;

const std::string kGuion =
    "unidad saco = 50 kg\n"
    "k = deslizador 0..10 paso 0.5 = 5\n"
    "x = k * 2\n"
    "doble = subgrafo\n"
    "  y = x * 2\n"
    "fin\n"
    "p = doble + k\n"
    "q = 1 / (k - 5)\n"
    "acum = retardo(0) <- p\n"
    "t = acum + 1\n"
    "carga = 3 saco\n";

TEST(Evaluar, UnaLineaSobreUnaConstanteQueNadieLeeEvaluaSoloEsa) {
  Modelo m = Modelo::nuevo(leer(kGuion + "n5 = 5\n"), std::nullopt);
  teclear(m, "n5 = 8");
  EXPECT_EQ(m.evaluador.evaluados(), 1u);
  EXPECT_EQ(texto_de(m, *m.por_nombre("n5")), "8");
  como_una_pasada(m, "n5");
  // A new name that a node was failing on: that node is evaluated too.
  teclear(m, "w = falta * 2");
  teclear(m, "falta = 4");
  EXPECT_EQ(texto_de(m, *m.por_nombre("w")), "8");
  EXPECT_EQ(m.evaluador.evaluados(), 2u);
  como_una_pasada(m, "falta");
}

// Back from a subgraph whose inside was edited: its node and what reads it
// are evaluated again, the rest stays.
TEST(Evaluar, VolverDeUnSubgrafoEditado) {
  Modelo m = Modelo::nuevo(leer(kGuion), std::nullopt);
  const auto doble = *m.por_nombre("doble");
  const std::string antes = texto_de(m, *m.por_nombre("p"));
  m.aplicar(msg::Entrar{doble});
  ASSERT_FALSE(m.escalones.empty());
  teclear(m, "y = x * 3");
  m.aplicar(msg::Volver{});
  ASSERT_TRUE(m.escalones.empty());
  EXPECT_NE(texto_de(m, *m.por_nombre("p")), antes);
  como_una_pasada(m, "volver");
}

// Random messages on a canvas with a knob, a subgraph, a delay, units and
// errors: typed lines (new nodes, rewrites, delays, unit lines, unnamed
// lines on the selection), knob drags, knobs made and unmade, steps, cuts,
// cables, entering and leaving the subgraph, undo.
TEST(Evaluar, CadaMensajeDejaLoQueDejaUnaPasadaEntera) {
  const char* nombres[] = {"k", "x", "p", "q", "t", "w", "z", "carga"};
  const char* formas[] = {"{} * 2", "{} + {}", "1 / ({} - 4)", "{} + 1 m",        "2 saco + {}",
                          "7",      "(",       "{} - {} * 3",  "retardo(1) <- {}"};
  for (std::uint32_t semilla = 1; semilla <= 8; ++semilla) {
    std::mt19937 g(semilla);
    const auto hasta = [&](std::size_t n) {
      return std::uniform_int_distribution<std::size_t>(0, n - 1)(g);
    };
    const auto nombre = [&] { return std::string(nombres[hasta(std::size(nombres))]); };
    const auto linea = [&] {
      std::string f = formas[hasta(std::size(formas))];
      for (std::size_t i; (i = f.find("{}")) != std::string::npos;) f.replace(i, 2, nombre());
      return f;
    };
    // Lines nothing reads, so that most cones stay a small part of the
    // document and are evaluated as cones, not as whole passes.
    std::string guion = kGuion;
    for (int i = 0; i < 16; ++i)
      guion += "r" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    Modelo m = Modelo::nuevo(leer(guion), std::nullopt);
    std::string hecho;
    for (int paso = 0; paso < 40; ++paso) {
      std::vector<std::uint64_t> ids;
      for (const auto& [id, n] : m.doc.nodos) ids.push_back(id);
      const auto alguno = [&] { return ids.empty() ? std::uint64_t{0} : ids[hasta(ids.size())]; };
      switch (hasta(12)) {
        case 0:
        case 1:
        case 2: {
          const std::string l = nombre() + " = " + linea();
          teclear(m, l);
          hecho += " · " + l;
          break;
        }
        case 3: {
          const std::string l = hasta(2) == 0
                                    ? "unidad saco = " + std::to_string(1 + hasta(60)) + " kg"
                                    : "unidad bolsa = 2 saco";
          teclear(m, l);
          hecho += " · " + l;
          break;
        }
        case 4: {
          m.aplicar(msg::Seleccionar{alguno()});
          const std::string l = linea();
          teclear(m, l);
          hecho += " · (sel) " + l;
          break;
        }
        case 5: {
          const auto id = alguno();
          m.aplicar(msg::ArrastrarPerilla{static_cast<std::uint32_t>(id),
                                          static_cast<float>(hasta(9)) - 4.0f});
          hecho += " · arrastrar " + std::to_string(id);
          break;
        }
        case 6: {
          const auto id = alguno();
          m.aplicar(msg::Perilla{static_cast<std::uint32_t>(id)});
          hecho += " · perilla " + std::to_string(id);
          break;
        }
        case 7:
          m.aplicar(msg::Avanzar{});
          hecho += " · paso";
          break;
        case 8: {
          const auto id = alguno();
          m.aplicar(msg::Seleccionar{id});
          m.aplicar(msg::Borrar{});
          hecho += " · cortar " + std::to_string(id);
          break;
        }
        case 9: {
          const auto de = alguno();
          const auto a = alguno();
          m.aplicar(msg::Conectar{static_cast<std::uint32_t>(de), static_cast<std::uint32_t>(a),
                                  static_cast<std::uint16_t>(hasta(2))});
          hecho += " · cable " + std::to_string(de) + " -> " + std::to_string(a);
          break;
        }
        case 10: {
          if (const auto doble = m.por_nombre("doble"); doble && m.escalones.empty()) {
            m.aplicar(msg::Entrar{*doble});
            teclear(m, "y = x * " + std::to_string(hasta(5)));
            m.aplicar(msg::Volver{});
            hecho += " · subgrafo";
          }
          break;
        }
        default:
          m.aplicar(msg::Deshacer{});
          hecho += " · deshacer";
          break;
      }
      como_una_pasada(m, "semilla " + std::to_string(semilla) + ":" + hecho);
      if (testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace sorvek::app_mirvane::modelo
