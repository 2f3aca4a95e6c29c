/*
 * Pins key derivation and signing to a published Ed25519 vector, then checks that equal seeds give
 * equal identities and signatures. The identity tests tie the three ways of getting an id to the
 * hash of the public key, and fix how an id prints and sorts.
 */
#include "pulte/core/keypair.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "pulte/core/signature.hpp"
#include "pulte/core/tests/prueba.hpp"
#include "pulte/format/hash.hpp"

namespace {

using namespace pulte::core;

TEST(Keypair, VectorRfc8032) {
  auto seed =
      prueba::de_hex<32>("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
  Keypair k = Keypair::from_seed(seed);
  EXPECT_EQ(k.public_key(),
            prueba::de_hex<32>("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"));
  EXPECT_EQ(k.sign({}),
            prueba::de_hex<64>("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555f"
                               "b8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"));
  EXPECT_TRUE(verify_signature(k.public_key(), {}, k.sign({})));
}

TEST(Keypair, Determinista) {
  Keypair a = prueba::par(7), b = prueba::par(7);
  EXPECT_EQ(a.identity_id(), b.identity_id());
  auto m = prueba::bytes("abc");
  EXPECT_EQ(a.sign(m), b.sign(m));
  EXPECT_NE(a.public_key(), prueba::par(8).public_key());
  EXPECT_TRUE(verify_signature(a.public_key(), m, a.sign(m)));
}

TEST(IdentityId, EsHashDeLaClave) {
  Keypair k = prueba::par(1);
  EXPECT_EQ(k.identity_id().bytes, pulte::format::hash(k.public_key()));
  Identity ident{k.public_key(), IdentityKind::Servicio};
  EXPECT_EQ(ident.id(), k.identity_id());
  EXPECT_EQ(IdentityId::from_public_key(k.public_key()), k.identity_id());
}

TEST(IdentityId, Muestra) {
  IdentityId id;
  // Seven bytes are set, but just the first six are printed, as twelve digits; 0x99 must be
  // replaced by the ellipsis.
  id.bytes = {0x0a, 0x00, 0xff, 0x10, 0x20, 0x30, 0x99};
  EXPECT_EQ(id.to_string(), "0a00ff102030\u2026");
  std::ostringstream os;
  os << id;
  EXPECT_EQ(os.str(), "0a00ff102030\u2026");
}

TEST(IdentityId, OrdenDeBytes) {
  IdentityId a, b;
  // The values tell unsigned from signed comparison: as a signed byte 0xf0 is -16 and would sort
  // before 0x01.
  a.bytes[0] = 0x01;
  b.bytes[0] = 0xf0;
  EXPECT_LT(a, b);
}

}  // namespace
