/*
 * Checks how a list of signatures over one message is judged. create signs with each key in turn,
 * firma_valida judges one entry, and verdict counts valid entries, failed entries and distinct
 * valid signers. The two threshold calls compare the distinct count with the number required, one
 * of them after dropping signers that are not on a list. The last test flips single bits to show
 * that an entry is bound to its signature, key and message.
 */
#include "pulte/core/multisig.hpp"

#include <gtest/gtest.h>

#include "pulte/core/tests/prueba.hpp"

namespace {

using namespace pulte::core;

const std::vector<std::uint8_t> kMensaje = prueba::bytes("mensaje");

TEST(MultiSignature, CreaEnOrden) {
  Keypair a = prueba::par(1), b = prueba::par(2);
  // b comes first on purpose: the entries must follow the order of the keys given, not a sorted
  // one.
  std::vector<const Keypair*> ks{&b, &a};
  MultiSignature m = MultiSignature::create(ks, kMensaje);
  ASSERT_EQ(m.signatures.size(), 2u);
  EXPECT_EQ(m.signatures[0].signer, b.identity_id());
  EXPECT_EQ(m.signatures[1].public_key, a.public_key());
  EXPECT_EQ(m.signatures[1].signature, a.sign(kMensaje));
}

TEST(MultiSignature, UmbralCeroSiempre) {
  MultiSignature vacia;
  auto r = vacia.verify_threshold(kMensaje, 0);
  ASSERT_TRUE(r);
  // Zero required signers is met even by an empty list, with all counts at zero.
  EXPECT_EQ(*r, (Veredicto{0, 0, 0}));
}

TEST(MultiSignature, RepetidoCuentaUnaVez) {
  Keypair a = prueba::par(1);
  std::vector<const Keypair*> ks{&a, &a, &a};
  MultiSignature m = MultiSignature::create(ks, kMensaje);
  // Three valid entries but one distinct signer. The threshold looks at the last number, so
  // repeating a signature cannot reach 2.
  EXPECT_EQ(m.verdict(kMensaje), (Veredicto{3, 0, 1}));
  auto r = m.verify_threshold(kMensaje, 2);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), (MultiSigError{2, 1}));
  EXPECT_EQ(r.error().texto(),
            "multifirma insuficiente: 1 firmantes distintos válidos, se requerían 2");
}

TEST(MultiSignature, FirmanteSuplantado) {
  Keypair a = prueba::par(1), b = prueba::par(2);
  std::vector<const Keypair*> ks{&a};
  MultiSignature m = MultiSignature::create(ks, kMensaje);
  // The key and signature remain a's and still match the message. The entry must fail because the
  // declared signer is not the identity of that key.
  m.signatures[0].signer = b.identity_id();
  EXPECT_FALSE(MultiSignature::firma_valida(m.signatures[0], kMensaje));
  EXPECT_EQ(m.verdict(kMensaje), (Veredicto{0, 1, 0}));
}

TEST(MultiSignature, ListaPermitida) {
  Keypair a = prueba::par(1), b = prueba::par(2), c = prueba::par(3);
  std::vector<const Keypair*> ks{&a, &b, &c};
  MultiSignature m = MultiSignature::create(ks, kMensaje);
  m.signatures[1].signature[5] ^= 0x40;  // b's is forged
  std::vector<IdentityId> lista{a.identity_id(), b.identity_id()};
  auto r = m.verify_threshold_in(kMensaje, 1, lista);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (Veredicto{1, 1, 1}));  // c is off the list and counted nowhere
  // Only a is both listed and valid, so a threshold of 2 is missed.
  EXPECT_FALSE(m.verify_threshold_in(kMensaje, 2, lista));

  std::vector<IdentityId> vacia;
  // An empty list allows nobody; it does not mean that the list is ignored.
  auto v = m.verify_threshold_in(kMensaje, 1, vacia);
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error(), (MultiSigError{1, 0}));
  // Without a list c counts again, and a and c together reach 2 despite b's forged entry.
  EXPECT_TRUE(m.verify_threshold(kMensaje, 2));
}

TEST(MultiSignature, DosValidasYUnaFalsa) {
  Keypair a = prueba::par(1), b = prueba::par(2), c = prueba::par(3);
  std::vector<const Keypair*> ks{&a, &b, &c};
  MultiSignature m = MultiSignature::create(ks, kMensaje);
  // A genuine signature of the same message, but by a: under c's key it fails and adds nothing to
  // a's count.
  m.signatures[2].signature = a.sign(kMensaje);
  auto r = m.verify_threshold(kMensaje, 2);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (Veredicto{2, 1, 2}));
}

TEST(MultiSignature, OtroMensaje) {
  Keypair a = prueba::par(1);
  std::vector<const Keypair*> ks{&a};
  MultiSignature m = MultiSignature::create(ks, kMensaje);
  EXPECT_EQ(m.verdict(prueba::bytes("otro")), (Veredicto{0, 1, 0}));
}

}  // namespace

namespace {

// No single flipped bit of the signature, key or message lets a vote count.
TEST(MultiSignature, NingunBitCambiadoPasa) {
  Keypair a = pulte::core::Keypair::from_seed(pulte::core::Semilla{1, 2, 3});
  std::vector<const Keypair*> ks{&a};
  const MultiSignature buena = MultiSignature::create(ks, kMensaje);
  ASSERT_TRUE(MultiSignature::firma_valida(buena.signatures[0], kMensaje));
  // A step of 5 shares no factor with 8, so the 103 cases reach each bit position within a byte.
  // Bits 0 to 255 lie in R, the rest in S.
  for (std::size_t bit = 0; bit < 64 * 8; bit += 5) {
    SingleSig s = buena.signatures[0];
    s.signature[bit / 8] = static_cast<std::uint8_t>(s.signature[bit / 8] ^ (1u << (bit % 8)));
    EXPECT_FALSE(MultiSignature::firma_valida(s, kMensaje)) << "firma, bit " << bit;
  }
  // An altered key no longer hashes to the declared signer, so these entries have that mismatch as
  // well as a signature that does not fit.
  for (std::size_t bit = 0; bit < 32 * 8; bit += 7) {
    SingleSig s = buena.signatures[0];
    s.public_key[bit / 8] = static_cast<std::uint8_t>(s.public_key[bit / 8] ^ (1u << (bit % 8)));
    EXPECT_FALSE(MultiSignature::firma_valida(s, kMensaje)) << "clave, bit " << bit;
  }
  // The message has 7 bytes, so this tries 19 of its 56 bits.
  for (std::size_t bit = 0; bit < kMensaje.size() * 8; bit += 3) {
    std::vector<std::uint8_t> m = kMensaje;
    m[bit / 8] = static_cast<std::uint8_t>(m[bit / 8] ^ (1u << (bit % 8)));
    EXPECT_FALSE(MultiSignature::firma_valida(buena.signatures[0], m)) << "mensaje, bit " << bit;
  }
}

}  // namespace
