/*
 * Checks verify_signature against published vectors, altered inputs and the corner cases of
 * Ed25519 decoding. The key is judged apart from the signature: a key that does not decode to a
 * point gives one error text, and a signature that fails gives another. Scalars at or above the
 * group order L are refused, while small-order keys in their proper encoding are accepted. OpenSSL
 * serves both as a source of fresh keys and as a comparison for encodings it takes but this code
 * refuses.
 */
#include "pulte/core/signature.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using pulte::core::PublicKey;
using pulte::core::PulteError;
using pulte::core::Signature;
using pulte::core::verify_signature;

// Takes the digits in pairs and drops an odd last one. An empty string gives an empty vector,
// which the first vector's message relies on.
std::vector<std::uint8_t> unhex(std::string_view h) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

// Lets the array size state the expected length of a hex constant.
template <std::size_t N>
std::array<std::uint8_t, N> fixed(std::string_view h) {
  const auto v = unhex(h);
  std::array<std::uint8_t, N> a{};
  // A constant of the wrong length is reported as a failure. The copy below is limited to the
  // shorter of the two lengths, so the remaining bytes stay zero and nothing is read past the end.
  EXPECT_EQ(v.size(), N) << h;
  std::copy_n(v.begin(), std::min(N, v.size()), a.begin());
  return a;
}

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Turns the outcome into text so that a comparison shows which error came back, not merely that
// there was one.
std::string text(const platform::Result<void, PulteError>& r) {
  return r ? std::string("ok") : std::string(pulte::core::texto(r.error()));
}

// These two texts must stay different: the tests use them to tell a refused key from a refused
// signature.
constexpr std::string_view kBadKey = "clave pública ed25519 inválida";
constexpr std::string_view kBadSig = "firma inválida: no corresponde al mensaje y la clave";

// The first three vectors of RFC 8032, section 7.1.
TEST(VerifySignature, Rfc8032Vectors) {
  const struct {
    const char *key, *msg, *sig;
  } cases[] = {
      {"d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
       "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf"
       "9b46bd25bf5f0595bbe24655141438e7a100b"},
      {"3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
       "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f"
       "11d8c387b2eaeb4302aeeb00d291612bb0c00"},
      {"fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
       "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984"
       "dc6594a7c15e9716ed28dc027beceea1ec40a"},
  };
  for (const auto& c : cases) {
    const auto key = fixed<32>(c.key);
    const auto msg = unhex(c.msg);
    auto sig = fixed<64>(c.sig);
    EXPECT_EQ(text(verify_signature(key, msg, sig)), "ok") << c.key;
    // Any flipped bit of R or S, or of the message, breaks it.
    for (std::size_t bit : {0u, 100u, 255u, 256u, 300u, 511u}) {
      auto bad = sig;
      // The byte is bit / 8 and the mask 1 << (bit % 8): bit 300 is byte 37 with mask 0x10. Bits
      // below 256 fall in R, the others in S.
      bad[bit / 8] = static_cast<std::uint8_t>(bad[bit / 8] ^ (1u << (bit % 8)));
      EXPECT_EQ(text(verify_signature(key, msg, bad)), kBadSig) << c.key << " bit " << bit;
    }
    // A trailing zero byte must matter, so the message's length is bound by the signature and not
    // just its nonzero content.
    auto longer = msg;
    longer.push_back(0);
    EXPECT_EQ(text(verify_signature(key, longer, sig)), kBadSig) << c.key;
  }
}

// Shared with kAbc by the tests below: together with the message "abc" they form a valid triple,
// so a test can spoil one part and know the others are sound.
const PublicKey kKey =
    fixed<32>("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
// A signature of "abc" by the key of the first RFC 8032 vector.
const Signature kAbc = fixed<64>(
    "80d724b01e7ca260f4cc7f8de7c95f73cfac615bab1f762b6435b6ec26c8cf6d2c758dae2f87399a8eeda1cbcd283"
    "5ac5ba66d6ecaa3aba5e567a751053dc207");

TEST(VerifySignature, TamperedMessage) {
  EXPECT_EQ(text(verify_signature(kKey, bytes("abc"), kAbc)), "ok");
  EXPECT_EQ(text(verify_signature(kKey, bytes("abd"), kAbc)), kBadSig);
  // An empty message is a legal input and must fail as a wrong message, not as a bad key.
  EXPECT_EQ(text(verify_signature(kKey, {}, kAbc)), kBadSig);
}

// Key and signature may be views into a larger record.
TEST(VerifySignature, ViewsIntoABuffer) {
  // The record is 96 bytes: the key at 0 to 31 and the signature at 32 to 95. The fixed-size spans
  // below point into it without copying.
  std::vector<std::uint8_t> record(kKey.begin(), kKey.end());
  record.insert(record.end(), kAbc.begin(), kAbc.end());
  const std::span<const std::uint8_t> all(record);
  EXPECT_EQ(text(verify_signature(all.first<32>(), bytes("abc"), all.subspan<32, 64>())), "ok");
}

TEST(VerifySignature, NonCanonicalSIsRejected) {
  // The same signature with S + L: the equation still holds, S is not canonical.
  const auto plus_l = fixed<64>(
      "80d724b01e7ca260f4cc7f8de7c95f73cfac615bab1f762b6435b6ec26c8cf6d1949830b4aea4bf2648a996eac2"
      "214c15ba66d6ecaa3aba5e567a751053dc217");
  // The base point has order L, so S + L gives the same point as S. Without the range check one
  // message would have two accepted signatures. In the last byte the addition shows as 0x07 + 0x10
  // = 0x17.
  EXPECT_EQ(text(verify_signature(kKey, bytes("abc"), plus_l)), kBadSig);
  // S = L exactly, and S all ones.
  auto s_is_l = kAbc;
  // L in little-endian order. The bound is strict, so S equal to L is already refused; the largest
  // allowed value is L - 1.
  const auto order = unhex("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
  std::copy(order.begin(), order.end(), s_is_l.begin() + 32);
  EXPECT_EQ(text(verify_signature(kKey, bytes("abc"), s_is_l)), kBadSig);
  auto s_ones = kAbc;
  // Gives S = 2^256 - 1, the largest value that 32 bytes can hold.
  std::fill(s_ones.begin() + 32, s_ones.end(), 0xFF);
  EXPECT_EQ(text(verify_signature(kKey, bytes("abc"), s_ones)), kBadSig);
}

// Keys that RFC 8032 decoding refuses, whatever the signature.
TEST(VerifySignature, UndecodableKeys) {
  const char* keys[] = {
      // y has no x: (y^2 - 1) / (d y^2 + 1) is not a square for y = 2, 7, 8
      "0200000000000000000000000000000000000000000000000000000000000000",
      "0700000000000000000000000000000000000000000000000000000000000000",
      "0800000000000000000000000000000000000000000000000000000000000000",
      // y = p and y = p + 1: not below the field prime
      "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
      "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
      "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
      // x = 0 with the sign bit set: y = 1 and y = -1
      "0100000000000000000000000000000000000000000000000000000000000080",
      "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
  };
  for (const char* k : keys) {
    const auto key = fixed<32>(k);
    // The decoder is asked directly first, then through verify_signature, so both must agree on
    // the same key.
    EXPECT_FALSE(pulte::core::decodes_to_point(key)) << k;
    // kAbc is well formed but belongs to another key. The expected text is still the key error, so
    // an undecodable key takes precedence over a signature that does not match.
    EXPECT_EQ(text(verify_signature(key, bytes("abc"), kAbc)), kBadKey) << k;
  }
}

// The verdict of OpenSSL alone, without the key decoding that verify_signature adds. The message
// must not be relied on for ownership: only its pointer and length are passed on.
bool openssl_accepts(const PublicKey& key, std::span<const std::uint8_t> msg,
                     const Signature& sig) {
  EVP_PKEY* pkey = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size());
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // The chain stops at the first step that fails, so a key or context that could not be created is
  // not used. Ed25519 does its own hashing, hence the null digest and the one-shot verify call.
  bool ok = pkey && ctx && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, pkey) == 1 &&
            EVP_DigestVerify(ctx, sig.data(), sig.size(), msg.data(), msg.size()) == 1;
  // Both free functions accept null, so this cleanup also serves the paths where creation failed.
  EVP_MD_CTX_free(ctx);
  EVP_PKEY_free(pkey);
  return ok;
}

// Non-canonical encodings of the identity point with R = B, S = 1: OpenSSL alone
// accepts them, which is why the key is decoded first.
TEST(VerifySignature, NonCanonicalIdentityKeysThatOpensslWouldTake) {
  const auto sig = fixed<64>(
      "5866666666666666666666666666666666666666666666666666666666666666010000000000000000000000000"
      "0000000000000000000000000000000000000");
  const auto canonical =
      fixed<32>("0100000000000000000000000000000000000000000000000000000000000000");
  // The same signature passes with the proper encoding of the identity, so the refusals below can
  // only come from how the key is written.
  EXPECT_EQ(text(verify_signature(canonical, bytes("abc"), sig)), "ok");
  // The first key is p + 1, which reduces to y = 1; the second is y = 1 with the sign bit set
  // although x is 0.
  for (const char* k : {"eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
                        "0100000000000000000000000000000000000000000000000000000000000080"}) {
    const auto key = fixed<32>(k);
    // Confirms the premise: if OpenSSL refused these keys too, the next check would not show that
    // the decoding step matters.
    EXPECT_TRUE(openssl_accepts(key, bytes("abc"), sig)) << k;
    EXPECT_EQ(text(verify_signature(key, bytes("abc"), sig)), kBadKey) << k;
  }
}

// All eight points of small order decode, and a signature that satisfies the
// cofactorless equation for them is accepted.
TEST(VerifySignature, SmallOrderKeysAreAccepted) {
  const struct {
    const char *key, *sig;
  } cases[] = {
      {"0000000000000000000000000000000000000000000000000000000000000000",
       "b862409fb5c4c4123df2abf7462b88f041ad36dd6864ce872fd5472be363c5b1070000000000000000000000000"
       "0000000000000000000000000000000000000"},
      {"0000000000000000000000000000000000000000000000000000000000000080",
       "edc876d6831fd2105d0b4389ca2e283166469289146e2ce06faefe98b22548df050000000000000000000000000"
       "0000000000000000000000000000000000000"},
      {"0100000000000000000000000000000000000000000000000000000000000000",
       "5866666666666666666666666666666666666666666666666666666666666666010000000000000000000000000"
       "0000000000000000000000000000000000000"},
      {"26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05",
       "d4b4f5784868c3020403246717ec169ff79e26608ea126a1ab69ee77d1b16712030000000000000000000000000"
       "0000000000000000000000000000000000000"},
      {"26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc85",
       "d4b4f5784868c3020403246717ec169ff79e26608ea126a1ab69ee77d1b16712030000000000000000000000000"
       "0000000000000000000000000000000000000"},
      {"c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a",
       "c9a3f86aae465f0e56513864510f3997561fa2c9e85ea21dc2292309f3cd6022020000000000000000000000000"
       "0000000000000000000000000000000000000"},
      {"c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac03fa",
       "5866666666666666666666666666666666666666666666666666666666666666010000000000000000000000000"
       "0000000000000000000000000000000000000"},
      {"ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
       "2f1132ca61ab38dff00f2fea3228f24c6c71d58085b80e47e19515cb27e8d047040000000000000000000000000"
       "0000000000000000000000000000000000000"},
  };
  // The equation is [S]B = R + [k]A, with k hashed from R, the key and the message. If k is a
  // multiple of the order of A, the last term vanishes and R is simply [S]B. That is why R = B
  // with S = 1 serves both the identity and one of the keys of order eight. Since k depends on the
  // message, these signatures hold for "abc" and cannot be reused for another text.
  for (const auto& c : cases) {
    const auto key = fixed<32>(c.key);
    EXPECT_TRUE(pulte::core::decodes_to_point(key)) << c.key;
    EXPECT_EQ(text(verify_signature(key, bytes("abc"), fixed<64>(c.sig))), "ok") << c.key;
  }
}

// Keys made by OpenSSL from many seeds all decode, and sign and verify.
TEST(VerifySignature, FreshKeysRoundTrip) {
  // The seed bytes are (i * 37 + k * 11) modulo 256, for example 59 for i = 1 and k = 2. As 37 is
  // odd, the first byte differs in each of the 64 rounds, so no seed repeats.
  for (int i = 0; i < 64; ++i) {
    std::array<std::uint8_t, 32> seed{};
    for (std::size_t k = 0; k < seed.size(); ++k)
      seed[k] = static_cast<std::uint8_t>(static_cast<std::size_t>(i) * 37 + k * 11);
    EVP_PKEY* pkey =
        EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size());
    ASSERT_NE(pkey, nullptr);
    PublicKey key{};
    // On input the length is the room in the buffer; OpenSSL overwrites it with the size written.
    // sig_len below works the same way.
    std::size_t len = key.size();
    ASSERT_EQ(EVP_PKEY_get_raw_public_key(pkey, key.data(), &len), 1);
    const auto msg = bytes("mensaje " + std::to_string(i));
    Signature sig{};
    std::size_t sig_len = sig.size();
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // The digest is null because Ed25519 fixes its own hash; the message is then signed in a
    // single call.
    ASSERT_EQ(EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, pkey), 1);
    ASSERT_EQ(EVP_DigestSign(ctx, sig.data(), &sig_len, msg.data(), msg.size()), 1);
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(pkey);
    EXPECT_TRUE(pulte::core::decodes_to_point(key)) << i;
    // The signature comes from OpenSSL, so this checks that verify_signature accepts what another
    // implementation produces.
    EXPECT_EQ(text(verify_signature(key, msg, sig)), "ok") << i;
  }
}

TEST(PulteError, DisplayTexts) {
  EXPECT_EQ(pulte::core::texto(PulteError::InvalidPublicKey), kBadKey);
  EXPECT_EQ(pulte::core::texto(PulteError::InvalidSignature), kBadSig);
  EXPECT_EQ(pulte::core::texto(PulteError::AttesterMismatch),
            "el atestador declarado no corresponde a su clave pública");
  // Streaming an error must give the same text as texto, so logs and direct calls agree.
  std::ostringstream os;
  os << PulteError::InvalidSignature;
  EXPECT_EQ(os.str(), kBadSig);
}

}  // namespace
