/*
 * Pins the exact bytes of the messages that get signed: fields are laid end to end with
 * fixed-width little-endian integers, unlike the varints of the stored records, so a changed width
 * or order shows up as a wrong size or offset.
 */
#include "pulte/format/grafo_mensajes.hpp"

#include <gtest/gtest.h>

namespace {

using namespace pulte::format;
using namespace pulte::format::grafo;

Bytes32 lleno(std::uint8_t b) {
  Bytes32 a;
  a.fill(b);
  return a;
}

TEST(MensajesGrafo, Rotacion) {
  ByteVec m = mensaje_rotacion_clave(lleno(0x11), lleno(0x22), 0x0102030405060708ULL);
  // 18 bytes of label, one byte, two 32-byte keys and a 64-bit number: 18 + 1 + 64 + 8 = 91.
  ASSERT_EQ(m.size(), 91u);
  EXPECT_EQ(std::string(m.begin(), m.begin() + 18), "pulte-key-rotation");
  EXPECT_EQ(m[18], 0x01);
  EXPECT_EQ(m[19], 0x11);
  EXPECT_EQ(m[50], 0x11);
  EXPECT_EQ(m[51], 0x22);
  EXPECT_EQ(m[82], 0x22);
  EXPECT_EQ((ByteVec(m.begin() + 83, m.end())), (ByteVec{8, 7, 6, 5, 4, 3, 2, 1}));
}

TEST(MensajesGrafo, Revocacion) {
  ByteVec m = mensaje_revocacion_clave(lleno(0x33), 2, 5, std::nullopt);
  ASSERT_EQ(m.size(), 59u);
  EXPECT_EQ(std::string(m.begin(), m.begin() + 16), "pulte-revocation");
  EXPECT_EQ(m[16], 0x01);
  EXPECT_EQ(m[17], 0x33);
  EXPECT_EQ(m[49], 0x02);
  EXPECT_EQ(m[50], 0x05);
  EXPECT_EQ(m[58], 0x00);
  // A present optional turns the marker at 58 into 1 and appends eight bytes, so 59 becomes 67.
  ByteVec c = mensaje_revocacion_clave(lleno(0x33), 2, 5, 0x100);
  ASSERT_EQ(c.size(), 67u);
  EXPECT_EQ(c[58], 0x01);
  EXPECT_EQ((ByteVec(c.begin() + 59, c.end())), (ByteVec{0, 1, 0, 0, 0, 0, 0, 0}));
}

TEST(MensajesGrafo, AFirmarYCapacidad) {
  // An empty payload leaves 8 + 32 bytes; the payload carries no length prefix.
  EXPECT_EQ(mensaje_a_firmar({}, 1, lleno(0)).size(), 40u);
  ByteVec p{'a', 'b'};
  ByteVec m = mensaje_a_firmar(p, 0x0a, lleno(0x44));
  ASSERT_EQ(m.size(), 42u);
  EXPECT_EQ((ByteVec(m.begin(), m.begin() + 10)), (ByteVec{'a', 'b', 0x0a, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(m[10], 0x44);
  ByteVec c = mensaje_capacidad(lleno(0x55), 0x1000);
  ASSERT_EQ(c.size(), 36u);
  EXPECT_EQ((ByteVec(c.begin() + 32, c.end())), (ByteVec{0x00, 0x10, 0, 0}));
}

}  // namespace
