/*
 * Checks the signed records for key rotation, revocation and retraction. Each group fixes the byte
 * layout that gets signed, builds a record with create, then alters a field or signature and looks
 * at what verification reports. Rotation needs both the old and the new key to sign the same
 * bytes. Revocation counts signers against a threshold and an allowed list, while a retraction has
 * a single author whose id must match its key.
 */
#include "pulte/core/lifecycle.hpp"

#include <gtest/gtest.h>

#include "pulte/core/tests/prueba.hpp"

namespace {

using namespace pulte::core;

TEST(KeyRotation, CreaYVerifica) {
  Keypair viejo = prueba::par(1), nuevo = prueba::par(2);
  KeyRotation r = KeyRotation::create(viejo, nuevo, 42);
  std::vector<std::uint8_t> m =
      KeyRotation::canonical_bytes(viejo.public_key(), nuevo.public_key(), 42);
  // The 18-byte tag, one more byte and two 32-byte keys take 83 bytes, and the 8-byte stamp brings
  // it to 91. Byte 83 is therefore the lowest byte of the stamp, stored first.
  ASSERT_EQ(m.size(), 91u);
  EXPECT_EQ(std::string(m.begin(), m.begin() + 18), "pulte-key-rotation");
  EXPECT_EQ(m[83], 42);
  EXPECT_TRUE(r.verify());
  EXPECT_EQ(r.old_id(), viejo.identity_id());
  EXPECT_EQ(r.new_id(), nuevo.identity_id());
}

TEST(KeyRotation, FirmaNuevaDeTercero) {
  Keypair viejo = prueba::par(1), nuevo = prueba::par(2), otro = prueba::par(3);
  KeyRotation r = KeyRotation::create(viejo, nuevo, 42);
  // The third key signs exactly the right message, so the only thing wrong is who signed: the
  // signature does not fit new_key.
  r.new_signature = otro.sign(KeyRotation::canonical_bytes(r.old_key, r.new_key, r.stamp));
  auto v = r.verify();
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error(), PulteError::InvalidSignature);
}

TEST(KeyRotation, ClaveViejaPrimero) {
  KeyRotation r = KeyRotation::create(prueba::par(1), prueba::par(2), 42);
  // An old key that is not a point and a broken new signature: the old key's
  // error is the one reported.
  r.old_key.fill(0xff);
  r.new_signature[0] ^= 1;
  auto v = r.verify();
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error(), PulteError::InvalidPublicKey);
}

TEST(KeyRotation, SelloCambiado) {
  KeyRotation r = KeyRotation::create(prueba::par(1), prueba::par(2), 42);
  // The stamp is part of the signed bytes, so changing it after signing invalidates the record.
  r.stamp = 43;
  EXPECT_FALSE(r.verify());
  KeyRotation s = KeyRotation::create(prueba::par(1), prueba::par(2), 42);
  // Only r's stamp was changed, not its signatures. Signing is deterministic, so r's old signature
  // over stamp 42 equals the one it replaces and s still verifies.
  s.old_signature = r.old_signature;
  s.stamp = 42;
  EXPECT_TRUE(s.verify());
}

TEST(Revocation, SinFirmas) {
  Revocation r =
      Revocation::create(prueba::par(9).public_key(), RevReason::Retirada, 7, std::nullopt, {});
  // An empty list does not count as validly signed, yet a threshold of 0 is met without any
  // signature.
  EXPECT_FALSE(r.signatures_valid());
  EXPECT_TRUE(r.verify(0, {}));
}

TEST(Revocation, UnaFirmaRota) {
  Keypair a = prueba::par(1), b = prueba::par(2), c = prueba::par(3);
  std::vector<const Keypair*> ks{&a, &b, &c};
  Revocation r = Revocation::create(prueba::par(9).public_key(), RevReason::Comprometida, 7, 8, ks);
  EXPECT_TRUE(r.signatures_valid());
  // One broken signature makes signatures_valid false for the whole record, while verify still
  // counts the other two signers.
  r.signatures[1].signature[10] ^= 0x10;
  EXPECT_FALSE(r.signatures_valid());
  std::vector<IdentityId> lista{a.identity_id(), b.identity_id(), c.identity_id()};
  auto v = r.verify(2, lista);
  ASSERT_TRUE(v);
  // The fields are valid signatures, failed signatures and distinct valid signers.
  EXPECT_EQ(*v, (Veredicto{2, 1, 2}));
  auto f = r.verify(3, lista);
  ASSERT_FALSE(f);
  // The error carries the number required, then the number reached.
  EXPECT_EQ(f.error(), (MultiSigError{3, 2}));
}

TEST(Revocation, SelloOpcionalCambiaElMensaje) {
  Keypair a = prueba::par(1);
  std::vector<const Keypair*> ks{&a};
  Revocation r =
      Revocation::create(prueba::par(9).public_key(), RevReason::Otra, 7, std::nullopt, ks);
  // The optional stamp adds its 8 bytes only when present, 59 against 67. The reason sits at
  // offset 49.
  EXPECT_EQ(Revocation::canonical_bytes(r.target_key, r.reason, 7, std::nullopt).size(), 59u);
  EXPECT_EQ(Revocation::canonical_bytes(r.target_key, r.reason, 7, 1).size(), 67u);
  EXPECT_EQ(Revocation::canonical_bytes(r.target_key, RevReason::Retirada, 7, std::nullopt)[49], 2);
  EXPECT_TRUE(r.signatures_valid());
  // An absent stamp and a stamp of 0 are signed as different messages, so filling in a zero breaks
  // the signature.
  r.optional_stamp = 0;
  EXPECT_FALSE(r.signatures_valid());
  EXPECT_EQ(r.target_id(), prueba::par(9).identity_id());
}

TEST(Retractacion, BytesYVerificacion) {
  Keypair k = prueba::par(5);
  std::array<std::uint8_t, 32> objeto{};
  objeto.fill(0x77);
  // The stamp 0x0100 has two different low bytes, which shows the byte order: offset 51 holds 0x00
  // and offset 52 holds 0x01. The layout is 18 + 1 + 32 + 8 = 59 bytes.
  std::vector<std::uint8_t> m = Retractacion::canonical_bytes(objeto, 0x0100);
  ASSERT_EQ(m.size(), 59u);
  EXPECT_EQ(std::string(m.begin(), m.begin() + 18), "pulte-retractacion");
  EXPECT_EQ(m[18], 0x01);
  EXPECT_EQ(m[19], 0x77);
  EXPECT_EQ(m[51], 0x00);
  EXPECT_EQ(m[52], 0x01);
  Retractacion r = Retractacion::create(k, objeto, 0x0100);
  EXPECT_EQ(r.author, k.identity_id());
  EXPECT_TRUE(r.verify());
  // The key and signature still agree; only the declared author is another identity, and that gets
  // its own error rather than an invalid signature.
  r.author = prueba::par(6).identity_id();
  auto v = r.verify();
  ASSERT_FALSE(v);
  EXPECT_EQ(texto(v.error()), "el atestador declarado no corresponde a su clave pública");
}

TEST(Retractacion, ObjetoCambiado) {
  std::array<std::uint8_t, 32> objeto{};
  Retractacion r = Retractacion::create(prueba::par(5), objeto, 1);
  // The author still matches the key here, so the failure comes from the signature, which covers
  // the last byte of the object too.
  r.objeto[31] = 1;
  auto v = r.verify();
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error(), PulteError::InvalidSignature);
}

}  // namespace
