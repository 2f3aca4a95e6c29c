/*
 * Pins the encoded sizes, byte offsets and error texts of the signed records by serializing them,
 * altering the bytes and decoding again.
 */
#include "pulte/format/firma.hpp"

#include <gtest/gtest.h>

namespace {

using namespace pulte::format;
using namespace pulte::format::firma;
using Bytes = std::vector<std::uint8_t>;

TEST(CuadernoFirmado, Exacto) {
  // Distinct fills make the comparison catch a field read from another's place.
  CuadernoFirmado c;
  c.cuaderno.fill(1);
  c.clave.fill(2);
  c.firma.fill(3);
  Bytes b = *c.serializar();
  ASSERT_EQ(b.size(), 128u);
  b.push_back(9);
  EXPECT_EQ(CuadernoFirmado::deserializar(b), c);
  // From 129 bytes this drops the extra byte and the last real one.
  b.resize(127);
  EXPECT_EQ(CuadernoFirmado::deserializar(b).error().texto,
            "cuaderno_firmado :: deserializacion fallida");
}

TEST(ConcesionCapacidad, Tamanos) {
  ConcesionCapacidad c;
  EXPECT_EQ(c.serializar()->size(), 129u);
  // 128 bytes are fixed and the mask is a varint at offset 32: zero takes one byte, 0x1000 takes
  // two, 0x80 and then 4096 >> 7 = 0x20.
  c.capacidades = 0x1000;
  Bytes b = *c.serializar();
  ASSERT_EQ(b.size(), 130u);
  EXPECT_EQ(b[32], 0x80);
  EXPECT_EQ(b[33], 0x20);
  EXPECT_EQ(ConcesionCapacidad::deserializar(b), c);
}

TEST(OverlayRevocacion, BytesYVersion) {
  OverlayRevocacion o;
  EXPECT_EQ(*o.serializar(), (Bytes{0x01, 0x00}));
  RevocacionFirmada r;
  r.numero_a = 255;
  r.numero_b = 1;
  Bytes sola = *OverlayRevocacion{1, {r}}.serializar();
  EXPECT_EQ((Bytes(sola.end() - 2, sola.end())), (Bytes{0x00, 0x00}));
  // Version, count and a 32-byte field come before numero_a.
  EXPECT_EQ(sola[2 + 32], 0xff);

  r.numero_c = 7;
  r.firmas.push_back({});
  // The second entry is found only if the first, of variable length, is consumed exactly.
  OverlayRevocacion llena{1, {r, r}};
  Bytes b = *llena.serializar();
  EXPECT_EQ(OverlayRevocacion::deserializar(b), llena);

  b[0] = 2;
  EXPECT_EQ(OverlayRevocacion::deserializar(b).error().texto,
            "overlay_revocacion :: version de format desconocida");
  // A list that fails to decode wins over a wrong version.
  b.pop_back();
  EXPECT_EQ(OverlayRevocacion::deserializar(b).error().texto,
            "overlay_revocacion :: deserializacion fallida");
}

TEST(OverlayRevocacion, CuentaMentirosa) {
  // The count reads as 2^32 - 1 with no entry behind it.
  Bytes b{0x01, 0xff, 0xff, 0xff, 0xff, 0x0f};
  EXPECT_EQ(OverlayRevocacion::deserializar(b).error().texto,
            "overlay_revocacion :: deserializacion fallida");
}

}  // namespace
