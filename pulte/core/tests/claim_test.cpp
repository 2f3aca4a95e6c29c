/*
 * Pins the byte layout that a claim is signed in, then checks that an attestation ties that claim
 * to its attester. Several tests alter one field after signing to see which check notices it, and
 * a fixed digest guards the stable hash against layout changes.
 */
#include "pulte/core/claim.hpp"

#include <gtest/gtest.h>

#include "pulte/core/tests/prueba.hpp"

namespace {

using namespace pulte::core;

Claim afirmacion() {
  Claim c;
  c.subject.fill(0x5a);
  c.stamp = 0x0102;
  c.label = "ñ";
  c.value = "si";
  return c;
}

TEST(Claim, BytesVacios) {
  Claim c;
  c.subject.fill(0xab);
  c.stamp = 1;
  std::vector<std::uint8_t> b = c.canonical_bytes();
  // 15 tag bytes, 1 for 0x01, 32 subject, 8 stamp and two 8-byte lengths make 72.
  ASSERT_EQ(b.size(), 72u);
  std::vector<std::uint8_t> esperado = prueba::bytes("pulte_app-claim");
  esperado.push_back(0x01);
  esperado.insert(esperado.end(), 32, 0xab);
  esperado.insert(esperado.end(), {1, 0, 0, 0, 0, 0, 0, 0});
  esperado.insert(esperado.end(), 16, 0);
  EXPECT_EQ(b, esperado);
}

TEST(Claim, LargoEnBytes) {
  std::vector<std::uint8_t> b = afirmacion().canonical_bytes();
  ASSERT_EQ(b.size(), 72u + 2 + 2);
  EXPECT_EQ(b[48], 0x02);
  EXPECT_EQ(b[49], 0x01);
  EXPECT_EQ(b[56], 2);  // "ñ" is two bytes
  EXPECT_EQ(b[64], 0xc3);
  // The value's length starts after the two label bytes, 64 + 2 = 66, and its text 8 bytes later
  // at 74.
  EXPECT_EQ(b[66], 2);
  EXPECT_EQ(b[74], 's');
}

TEST(Attestation, CreaYVerifica) {
  Keypair k = prueba::par(3);
  Attestation a = Attestation::create(k, afirmacion());
  EXPECT_EQ(a.attester, k.identity_id());
  EXPECT_EQ(a.attester_key, k.public_key());
  EXPECT_TRUE(a.verify());
  EXPECT_EQ(a.stable_hash(), Attestation::create(k, afirmacion()).stable_hash());
}

TEST(Attestation, AtestadorCambiado) {
  Attestation a = Attestation::create(prueba::par(3), afirmacion());
  // Key and signature still match, so the error can only come from the id comparison.
  a.attester = prueba::par(4).identity_id();
  auto r = a.verify();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), PulteError::AttesterMismatch);
  EXPECT_EQ(texto(r.error()), "el atestador declarado no corresponde a su clave pública");
}

TEST(Attestation, ValorCambiado) {
  Attestation a = Attestation::create(prueba::par(3), afirmacion());
  a.claim.value = "no";
  auto r = a.verify();
  ASSERT_FALSE(r);
  EXPECT_EQ(texto(r.error()), "firma inválida: no corresponde al mensaje y la clave");
}

TEST(Attestation, HashEstableCubreFirma) {
  Keypair k = prueba::par(3);
  Attestation a = Attestation::create(k, afirmacion());
  Attestation b = a;
  b.signature[0] ^= 1;
  EXPECT_NE(a.stable_hash(), b.stable_hash());
  Attestation c = a;
  // The declared attester stays outside the hash, so changing it alone leaves the result equal.
  c.attester = prueba::par(9).identity_id();
  EXPECT_EQ(a.stable_hash(), c.stable_hash());
}

}  // namespace

namespace {

TEST(Attestation, HashEstableExacto) {
  pulte::core::Attestation a;
  a.claim = afirmacion();
  // Hand-filled fields keep the expected digest independent of signing.
  a.attester_key.fill(0x11);
  a.signature.fill(0x22);
  EXPECT_EQ(a.stable_hash(),
            prueba::de_hex<32>("6c4424fc6a7b474bcd055e652e85abe54e29caf293185fa8c5ad7749fa4ddc21"));
}

}  // namespace
