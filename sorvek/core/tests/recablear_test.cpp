// Wiring one changed node against the two whole passes it stands for, over
// random documents and random sequences of edits: the cables and the
// failures must come out the same, and the change must go back and forth.
#include "sorvek/core/recablear.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "ayuda.hpp"

using namespace prueba;

namespace {

constexpr const char* kNombres[] = {"a", "b", "c", "d", "entrada"};

struct AzarCables {
  std::mt19937 gen;
  std::size_t hasta(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(gen);
  }
  const char* nombre() { return kNombres[hasta(std::size(kNombres))]; }
  doc::Cuerpo cuerpo() {
    switch (hasta(6)) {
      case 0:
        return constante(static_cast<std::int64_t>(hasta(9)));
      case 1:
        return retardo(0);
      case 2:
        return doc::Cuerpo{doc::cuerpo::Expresion{std::string(nombre()) + " + 1"}};
      case 3:
        return doc::Cuerpo{doc::cuerpo::Expresion{std::string(nombre()) + " * " + nombre()}};
      case 4:
        return doc::Cuerpo{
            doc::cuerpo::Expresion{std::string(nombre()) + " + " + nombre() + " - " + nombre()}};
      default:
        return doc::Cuerpo{doc::cuerpo::Expresion{"2"}};
    }
  }
};

// A document both passes leave as it is: random nodes, wired by name until
// no loop is refused.
doc::DocSorvek documento(AzarCables& az) {
  for (;;) {
    doc::DocSorvek d;
    const std::size_t n = 2 + az.hasta(10);
    for (std::size_t i = 0; i < n; ++i) {
      const auto id = d.agregar(az.cuerpo());
      if (az.hasta(4) != 0) (void)d.nombrar(id, az.nombre());
    }
    d.podar_cables();
    if (d.cablear_por_nombre().empty()) return d;
  }
}

bool tiene_pines(const doc::DocSorvek& d, std::uint64_t id) { return !d.pines_de(id).empty(); }

TEST(Recablear, IgualQueLasDosPasadasEnteras) {
  std::size_t rechazos = 0, cables = 0;
  for (std::uint32_t semilla = 0; semilla < 300; ++semilla) {
    AzarCables az{std::mt19937(semilla)};
    doc::DocSorvek d = documento(az);
    doc::Indice indice(d);
    for (int paso = 0; paso < 12; ++paso) {
      const doc::DocSorvek antes = d;
      doc::DocSorvek oraculo = d;
      std::uint64_t id = 0;
      bool nuevo = false;
      bool tenia = false;
      doc::Cuerpo cuerpo = az.cuerpo();
      if (d.nodos.empty() || az.hasta(3) == 0) {
        nuevo = true;
        const char* nombre = az.hasta(5) == 0 ? nullptr : az.nombre();
        id = oraculo.agregar(cuerpo);
        if (nombre != nullptr) (void)oraculo.nombrar(id, nombre);
        ASSERT_EQ(d.agregar(cuerpo), id);
        if (nombre != nullptr) (void)d.nombrar(id, nombre);
      } else {
        auto it = d.nodos.begin();
        std::advance(it, static_cast<std::ptrdiff_t>(az.hasta(d.nodos.size())));
        id = it->first;
        tenia = tiene_pines(d, id);
        indice.quitar(it->second, d);
        it->second.cuerpo = cuerpo;
        oraculo.nodos.at(id).cuerpo = cuerpo;
      }
      indice.poner(d.nodos.at(id), d);
      oraculo.podar_cables();
      const auto esperados = oraculo.cablear_por_nombre();
      doc::CablesCambiados hecho;
      const auto fallos = doc::recablear(d, id, nuevo, tenia, indice, hecho);
      ASSERT_EQ(fallos, esperados) << semilla << " " << paso;
      ASSERT_EQ(d.aristas, oraculo.aristas) << semilla << " " << paso;
      // The index follows the cables moved.
      const auto [fuera, dentro] = hecho.movidos(d.aristas, true);
      indice.cablear(fuera, dentro);
      ASSERT_EQ(indice, doc::Indice(d)) << semilla << " " << paso;

      // Back, forth and back again: the very cables of each side.
      hecho.deshacer(d.aristas);
      ASSERT_EQ(d.aristas, antes.aristas) << semilla << " " << paso;
      hecho.rehacer(d.aristas);
      ASSERT_EQ(d.aristas, oraculo.aristas) << semilla << " " << paso;
      cables += hecho.quitados.size() + hecho.cuantos_puestos;
      if (!fallos.empty()) {
        // A refused edit: the document goes back as the line leaves it.
        ++rechazos;
        hecho.deshacer(d.aristas);
        indice.cablear(dentro, fuera);
        indice.quitar(d.nodos.at(id), d);
        if (nuevo) {
          d.nodos.erase(id);
        } else {
          d.nodos.at(id).cuerpo = antes.nodos.at(id).cuerpo;
          indice.poner(d.nodos.at(id), d);
        }
        ASSERT_EQ(d.aristas, antes.aristas);
        ASSERT_EQ(indice, doc::Indice(d)) << semilla << " " << paso;
      }
    }
  }
  // The cases reached both refusals and cables moved.
  EXPECT_GT(rechazos, 50u);
  EXPECT_GT(cables, 500u);
}

// A cable and a cut over random documents and random choices, against the
// document's own `conectar` and `cercenar`: the same result or error, the
// same document, and the record takes it back and makes it again exactly.
TEST(Recablear, CableYCorteComoElDocumento) {
  std::size_t hechos = 0, ciclos = 0, cortes = 0;
  for (std::uint32_t semilla = 0; semilla < 300; ++semilla) {
    AzarCables az{std::mt19937(semilla)};
    doc::DocSorvek d = documento(az);
    // Every other document with an index that follows its cables, which
    // the loop check and the cone then walk.
    std::optional<doc::Indice> indice;
    if (semilla % 2 == 1) indice.emplace(d);
    const doc::Indice* por = indice ? &*indice : nullptr;
    const auto seguir = [&](const doc::CablesCambiados& h) {
      if (!indice) return;
      const auto [fuera, dentro] = h.movidos(d.aristas, true);
      indice->cablear(fuera, dentro);
    };
    for (int paso = 0; paso < 12 && !d.nodos.empty(); ++paso) {
      const std::string donde = std::to_string(semilla) + " " + std::to_string(paso);
      const auto cualquiera = [&] {
        // Now and then an id that is not there.
        if (az.hasta(10) == 0) return d.siguiente + 3;
        auto it = d.nodos.begin();
        std::advance(it, static_cast<std::ptrdiff_t>(az.hasta(d.nodos.size())));
        return it->first;
      };
      const doc::DocSorvek antes = d;
      doc::DocSorvek oraculo = d;
      doc::CablesCambiados hecho;
      if (az.hasta(4) != 0) {
        const std::uint64_t de = cualquiera();
        const std::uint64_t a = cualquiera();
        const std::vector<std::string> pines =
            d.nodos.count(a) ? d.pines_de(a) : std::vector<std::string>{};
        const std::string pin =
            pines.empty() || az.hasta(8) == 0 ? std::string("nada") : pines[az.hasta(pines.size())];
        const auto esperado = oraculo.conectar(de, a, pin);
        const auto r = doc::conectar(d, de, a, pin, hecho, por);
        ASSERT_EQ(r, esperado) << donde;
        ASSERT_TRUE(d == oraculo) << donde;
        if (!r) {
          if (std::holds_alternative<doc::error_doc::Ciclo>(r.error().v)) ++ciclos;
          continue;
        }
        ++hechos;
        seguir(hecho);
        if (indice) {
          ASSERT_EQ(*indice, doc::Indice(d)) << donde;
        }
        hecho.deshacer(d.aristas);
        ASSERT_TRUE(d == antes) << donde;
        hecho.rehacer(d.aristas);
        ASSERT_TRUE(d == oraculo) << donde;
      } else {
        const std::uint64_t id = cualquiera();
        std::vector<doc::Nodo> fuera;
        const auto esperado = oraculo.cercenar(id);
        const auto r = doc::cercenar(d, id, fuera, hecho, por);
        ASSERT_EQ(r, esperado) << donde;
        ASSERT_TRUE(d == oraculo) << donde;
        if (!r) continue;
        ++cortes;
        seguir(hecho);
        if (indice) {
          for (const doc::Nodo& n : fuera) indice->quitar(n, d);
          ASSERT_EQ(*indice, doc::Indice(d)) << donde;
        }
        ASSERT_EQ(fuera.size(), r->size()) << donde;
        for (std::size_t i = 0; i < fuera.size(); ++i) {
          ASSERT_EQ(fuera[i].id, (*r)[i]) << donde;
          ASSERT_TRUE(fuera[i] == antes.nodos.at((*r)[i])) << donde;
        }
        // Put back, the document before; cut again, the one after.
        doc::DocSorvek vuelto = d;
        hecho.deshacer(vuelto.aristas);
        for (const doc::Nodo& n : fuera) vuelto.nodos.emplace(n.id, n);
        ASSERT_TRUE(vuelto == antes) << donde;
        hecho.rehacer(vuelto.aristas);
        for (const doc::Nodo& n : fuera) vuelto.nodos.erase(n.id);
        ASSERT_TRUE(vuelto == oraculo) << donde;
      }
    }
  }
  EXPECT_GT(hechos, 500u);
  EXPECT_GT(ciclos, 20u);
  EXPECT_GT(cortes, 300u);
}

TEST(Recablear, IndiceDeNombres) {
  doc::DocSorvek d;
  const auto a = nombrado(d, "x", "y + 1");
  const auto b = nombrado(d, "x", "2");
  (void)nombrado(d, "y", "x * z");
  const doc::Indice i(d);
  EXPECT_EQ(i.primero("x"), a);
  EXPECT_EQ(i.ultimo("x"), b);
  EXPECT_EQ(i.primero("z"), std::nullopt);
  EXPECT_EQ(std::vector<std::uint64_t>(i.lectores("x").begin(), i.lectores("x").end()),
            std::vector<std::uint64_t>{2});
  EXPECT_EQ(i.lectores("y").size(), 1u);
  EXPECT_EQ(i.retardos(), 0u);
}

TEST(Recablear, PodaAlDia) {
  doc::DocSorvek d;
  const auto x = nombrado(d, "x", "1");
  const auto y = nombrado(d, "y", "x + 1");
  (void)d.cablear_por_nombre();
  EXPECT_TRUE(doc::poda_al_dia(d));
  d.nodos.at(y).cuerpo = doc::Cuerpo{doc::cuerpo::Expresion{"3"}};
  EXPECT_FALSE(doc::poda_al_dia(d));
  d.aristas = {doc::Arista{x + 9, y, "x"}};
  EXPECT_FALSE(doc::poda_al_dia(d));
}

}  // namespace

// Any two cable lists, duplicates and reorderings included: the record goes
// from the second to the first and back, and keeps what the second begins
// with.
TEST(Recablear, CablesEntreDosListas) {
  const doc::Arista a{1, 2, "x"}, b{1, 3, "x"}, c{2, 3, "y"}, d{4, 3, "z"};
  struct Caso {
    std::vector<doc::Arista> antes, despues;
    std::size_t quitados;
  };
  const Caso casos[] = {
      {{}, {}, 0},
      {{a, b}, {a, b}, 0},
      {{a, b, c}, {a, c}, 1},
      {{a, b}, {a, b, c, d}, 0},
      {{a, b, c}, {c, d}, 2},
      {{a, b}, {b, a}, 1},
      {{a, a, b}, {a, b, a}, 1},
      {{a, b, c}, {}, 3},
      {{}, {d, d}, 0},
  };
  for (const Caso& k : casos) {
    doc::CablesCambiados hecho = doc::cables_entre(k.antes, k.despues);
    EXPECT_EQ(hecho.quitados.size(), k.quitados);
    doc::ListaAristas l = k.despues;
    hecho.deshacer(l);
    EXPECT_EQ(l, k.antes);
    hecho.rehacer(l);
    EXPECT_EQ(l, k.despues);
    hecho.deshacer(l);
    EXPECT_EQ(l, k.antes);
  }
}
