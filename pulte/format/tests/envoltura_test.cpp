// What every record shares: framing, versions and the constant error texts.
#include <gtest/gtest.h>

#include <functional>
#include <string_view>

#include "pulte/format/agente.hpp"
#include "pulte/format/firma.hpp"
#include "pulte/format/grafo.hpp"
#include "pulte/format/tipos.hpp"
#include "pulte/format/unidad.hpp"

namespace {

using namespace pulte::format;
using Bytes = std::vector<std::uint8_t>;

// Turns the result into plain text so one EXPECT_EQ covers both outcomes: a record that decodes
// gives "<ok>", which matches no error text. The view outlives r, so texto must refer to storage
// that r does not own.
template <class T>
std::string_view fallo(std::span<const std::uint8_t> b) {
  auto r = T::deserializar(b);
  return r ? std::string_view("<ok>") : r.error().texto;
}

// With no bytes at all even the first field cannot be read, so each type answers with its own
// prefix and the read error.
TEST(Envoltura, EntradaVaciaEsFalloDeLectura) {
  Bytes v;
  EXPECT_EQ(fallo<tipos::Objeto>(v), "objeto :: deserializacion fallida");
  EXPECT_EQ(fallo<tipos::SuperBloque>(v), "superbloque :: deserializacion fallida");
  EXPECT_EQ(fallo<tipos::Manifiesto>(v), "manifiesto :: deserializacion fallida");
  EXPECT_EQ(fallo<tipos::ManifiestoFirmado>(v), "manifiesto_firmado :: deserializacion fallida");
  EXPECT_EQ(fallo<tipos::Canal>(v), "canal :: deserializacion fallida");
  EXPECT_EQ(fallo<tipos::Configuracion>(v), "configuracion :: deserializacion fallida");
  EXPECT_EQ(fallo<firma::ConcesionCapacidad>(v), "concesion_capacidad :: deserializacion fallida");
  EXPECT_EQ(fallo<firma::CuadernoFirmado>(v), "cuaderno_firmado :: deserializacion fallida");
  EXPECT_EQ(fallo<firma::OverlayRevocacion>(v), "overlay_revocacion :: deserializacion fallida");
  EXPECT_EQ(fallo<agente::ConcesionAgente>(v), "concesion_agente :: deserializacion fallida");
  EXPECT_EQ(fallo<unidad::ConcesionUnidad>(v), "concesion_unidad :: deserializacion fallida");
  EXPECT_EQ(fallo<grafo::ValorConflictuado>(v), "conflicto :: deserializacion fallida");
  EXPECT_EQ(fallo<grafo::Arbol>(v), "arbol :: deserializacion fallida");
  // The cell list is decoded by a free function, so it cannot go through fallo, which needs
  // T::deserializar.
  auto c = grafo::deserializar_celdas(v);
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().texto, "celdas :: deserializacion fallida");
}

// Decoding reads a prefix and does not insist on reaching the end of the input.
TEST(Envoltura, BytesSobrantesSeIgnoran) {
  tipos::Configuracion c;
  c.numero = 9;
  Bytes b = *c.serializar();
  b.insert(b.end(), {0xde, 0xad});
  auto r = tipos::Configuracion::deserializar(b);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, c);
}

TEST(Envoltura, VersionDelManifiesto) {
  tipos::Manifiesto m;
  // One optional is absent and one present, so both marker forms take part in the round trip.
  m.entradas.push_back(tipos::EntradaApp{"app", {}, 1, 2, 3, 4, 5, 6, std::nullopt, 7, Bytes32{}});
  m.resumen_b = Bytes32{};
  Bytes siete = *m.serializar();
  EXPECT_EQ(siete[0], 0x07);
  EXPECT_EQ(tipos::Manifiesto::deserializar(siete), m);
  // serializar writes the version as it stands; only deserializar judges it.
  m.version = 1;
  Bytes uno = *m.serializar();
  EXPECT_EQ(uno[0], 0x01);
  EXPECT_EQ(fallo<tipos::Manifiesto>(uno), "manifiesto :: version de format desconocida");
  // A version is only judged once the record decoded whole.
  uno.pop_back();
  EXPECT_EQ(fallo<tipos::Manifiesto>(uno), "manifiesto :: deserializacion fallida");
}

TEST(Envoltura, MarcadorOpcionalDos) {
  tipos::Manifiesto m;
  Bytes b = *m.serializar();
  ASSERT_EQ(b, (Bytes{0x07, 0x00, 0x00, 0x00, 0x00}));
  // Byte 2 is the marker of an absent optional. A marker is 0 or 1, so 2 is a read error even
  // though the version is right.
  b[2] = 0x02;
  EXPECT_EQ(fallo<tipos::Manifiesto>(b), "manifiesto :: deserializacion fallida");
}

TEST(Envoltura, ConfiguracionBytesExactos) {
  tipos::Configuracion c{1, 4660, {}};
  // 4660 is 36 * 128 + 52, so as a varint it gives 0x34 | 0x80 = 0xB4 and then 0x24. Version,
  // number and 20 zero bytes make 23 in all.
  Bytes esperado{0x01, 0xB4, 0x24};
  esperado.insert(esperado.end(), 20, 0x00);
  EXPECT_EQ(*c.serializar(), esperado);
  EXPECT_EQ(tipos::Configuracion::deserializar(esperado), c);
  c.version = 2;
  EXPECT_EQ(fallo<tipos::Configuracion>(*c.serializar()),
            "configuracion :: version de format desconocida");
}

}  // namespace
