// Every decoder takes arbitrary bytes and answers, never crashes or runs away;
// mutations of valid records are the most searching inputs.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pulte/format/agente.hpp"
#include "pulte/format/concesion_tejido.hpp"
#include "pulte/format/firma.hpp"
#include "pulte/format/grafo.hpp"
#include "pulte/format/mensaje_asistente.hpp"
#include "pulte/format/recado.hpp"
#include "pulte/format/tipos.hpp"
#include "pulte/format/unidad.hpp"

namespace {

using namespace pulte::format;
using Bytes = std::vector<std::uint8_t>;

// A xorshift generator with a fixed start, so every run replays the same inputs and a failure can
// be repeated. The state must not be zero, since shifts and xors would keep it there.
struct Azar {
  std::uint64_t x = 0x243f6a8885a308d3ULL;
  std::uint64_t operator()() {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  }
};

// The results are thrown away because either answer is fine; what matters is that each call
// returns. A new decoder has to be added here to be covered by the random and mutation tests.
void decodificar_todo(const Bytes& b) {
  (void)tipos::Objeto::deserializar(b);
  (void)tipos::SuperBloque::deserializar(b);
  (void)tipos::Manifiesto::deserializar(b);
  (void)tipos::ManifiestoFirmado::deserializar(b);
  (void)tipos::Canal::deserializar(b);
  (void)tipos::Configuracion::deserializar(b);
  (void)firma::ConcesionCapacidad::deserializar(b);
  (void)firma::CuadernoFirmado::deserializar(b);
  (void)firma::OverlayRevocacion::deserializar(b);
  (void)agente::ConcesionAgente::deserializar(b);
  (void)unidad::ConcesionUnidad::deserializar(b);
  (void)grafo::ValorConflictuado::deserializar(b);
  (void)grafo::Arbol::deserializar(b);
  (void)grafo::deserializar_celdas(b);
  (void)concesion_tejido::ConcesionTejido::deserializar(b);
  (void)recado::Recado::deserializar(b);
  (void)cable::MensajeAsistente::deserializar(b);
}

// The seeds fill lists, optionals and nested records so that a small mutation still leaves enough
// valid structure to reach the deeper decoding steps. None of them is empty, which
// MutacionesYCortes needs because it takes positions modulo the size.
std::vector<Bytes> semillas() {
  tipos::Manifiesto m;
  m.entradas.push_back(tipos::EntradaApp{"app", {}, 1, 2, 3, 4, 5, 6, Bytes32{}, 7, std::nullopt});
  tipos::SuperBloque s;
  s.sello = tipos::SelloEpoca{};
  tipos::Canal c;
  c.nombre = "canal";
  c.raices.resize(2);
  firma::OverlayRevocacion o{1,
                             {firma::RevocacionFirmada{{}, 1, 2, 3, {firma::FirmaRevocacion{}}}}};
  recado::Recado r;
  r.cuerpo.nombre = "a.b";
  r.cuerpo.destino = std::string("x");
  return {*m.serializar(),
          *s.serializar(),
          *c.serializar(),
          *o.serializar(),
          *r.serializar(),
          *grafo::serializar_celdas({grafo::CeldaVimo{1, {}, Bytes32{}, -5, true}}),
          *grafo::ValorConflictuado::de_tres(grafo::TerminoConflicto{}, std::nullopt, std::nullopt)
               .serializar(),
          cable::MensajeAsistente{cable::Consulta{1, "q", {{"a"}, Bytes32{}, std::nullopt}}}
              .serializar()};
}

TEST(Hostil, BytesAlAzar) {
  Azar azar;
  for (int i = 0; i < 3000; ++i) {
    // Lengths run from 0 to 199, so empty input turns up as well.
    Bytes b(azar() % 200);
    for (auto& x : b) x = static_cast<std::uint8_t>(azar());
    decodificar_todo(b);
  }
}

TEST(Hostil, MutacionesYCortes) {
  Azar azar;
  for (const Bytes& semilla : semillas()) {
    // Cuts the seed at every length, from nothing up to and including the whole record, so input
    // ends inside each field once.
    for (std::size_t n = 0; n <= semilla.size(); ++n) {
      decodificar_todo(Bytes(semilla.begin(), semilla.begin() + static_cast<std::ptrdiff_t>(n)));
    }
    for (int i = 0; i < 400; ++i) {
      Bytes b = semilla;
      // Overwrites one to four bytes. Positions may repeat and a new byte may equal the old one,
      // so some rounds change less than k suggests.
      for (std::uint64_t k = azar() % 4 + 1; k > 0; --k) {
        b[azar() % b.size()] = static_cast<std::uint8_t>(azar());
      }
      decodificar_todo(b);
    }
  }
}

TEST(Hostil, CuentasEnormesNoReservan) {
  // Counts of 2^63 and 2^32 ahead of almost nothing.
  for (Bytes b : {Bytes{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01},
                  Bytes{0x80, 0x80, 0x80, 0x80, 0x10, 0x00}}) {
    // A decoder that reserved room for the announced count before reading elements would ask for a
    // huge block here; it must fail on the missing data instead.
    EXPECT_FALSE(grafo::deserializar_celdas(b));
    EXPECT_FALSE(tipos::Objeto::deserializar(b));
    Bytes con_version = b;
    // The manifest starts with its version byte, so a valid 7 goes in front to make the huge
    // number land on the entry count.
    con_version.insert(con_version.begin(), 0x07);
    EXPECT_FALSE(tipos::Manifiesto::deserializar(con_version));
  }
}

}  // namespace
