// verify_signature against an independent reading of its contract: the key
// decoded with GMP (y below p, (y^2 - 1) / (d y^2 + 1) zero or a square, no
// sign on x = 0), S below L compared with GMP, and the equation left to
// OpenSSL. Random inputs and valid signatures mutated where the decisions lie.
//
// CI runs a few hundred cases; PULTE_ORACLE_CASES=1000000 (and
// PULTE_ORACLE_SEED to split a long run over processes) runs more.
#include <gmpxx.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "pulte/core/signature.hpp"

namespace {
// Its own names: compiled beside other test files, whose helpers share
// names with these.
namespace signature_oracle_cases {

using pulte::core::PublicKey;
using pulte::core::PulteError;
using pulte::core::Signature;

const mpz_class kP = (mpz_class(1) << 255) - 19;
const mpz_class kL = (mpz_class(1) << 252) + mpz_class("27742317777372353535851937790883648493");

mpz_class read_le(const std::uint8_t* b, std::size_t n) {
  mpz_class v;
  mpz_import(v.get_mpz_t(), n, -1, 1, 0, 0, b);
  return v;
}

void write_le(mpz_class v, std::uint8_t* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const mpz_class byte = v & 0xFF;
    out[i] = static_cast<std::uint8_t>(byte.get_ui());
    v >>= 8;
  }
}

mpz_class inverse(const mpz_class& a) {
  mpz_class r;
  mpz_invert(r.get_mpz_t(), a.get_mpz_t(), kP.get_mpz_t());
  return r;
}

bool gmp_decodes(const PublicKey& key) {
  PublicKey yb = key;
  const bool sign = (yb[31] & 0x80) != 0;
  yb[31] &= 0x7F;
  const mpz_class y = read_le(yb.data(), yb.size());
  if (y >= kP) return false;
  const mpz_class d = (kP - 121665) * inverse(121666) % kP;
  const mpz_class u = (y * y - 1) % kP;
  const mpz_class v = (d * y * y + 1) % kP;
  const mpz_class w = u * inverse(v) % kP;
  if (w == 0) return !sign;
  return mpz_legendre(w.get_mpz_t(), kP.get_mpz_t()) == 1;
}

bool openssl_accepts(const PublicKey& key, const std::vector<std::uint8_t>& msg,
                     const Signature& sig) {
  static constexpr std::uint8_t kNothing = 0;
  EVP_PKEY* pkey = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size());
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  const bool ok = pkey && ctx && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, pkey) == 1 &&
                  EVP_DigestVerify(ctx, sig.data(), sig.size(),
                                   msg.empty() ? &kNothing : msg.data(), msg.size()) == 1;
  EVP_MD_CTX_free(ctx);
  EVP_PKEY_free(pkey);
  return ok;
}

std::string expected(const PublicKey& key, const std::vector<std::uint8_t>& msg,
                     const Signature& sig) {
  if (!gmp_decodes(key)) return "bad key";
  if (read_le(sig.data() + 32, 32) >= kL) return "bad signature";
  return openssl_accepts(key, msg, sig) ? "ok" : "bad signature";
}

std::string actual(const PublicKey& key, const std::vector<std::uint8_t>& msg,
                   const Signature& sig) {
  const auto r = pulte::core::verify_signature(key, msg, sig);
  if (r) return "ok";
  return r.error() == PulteError::InvalidPublicKey ? "bad key" : "bad signature";
}

struct Case {
  PublicKey key{};
  std::vector<std::uint8_t> msg;
  Signature sig{};
};

// The eight points of small order, and y = 1 and y = -1 with the sign bit.
const char* const kSpecialKeys[] = {
    "0000000000000000000000000000000000000000000000000000000000000000",
    "0000000000000000000000000000000000000000000000000000000000000080",
    "0100000000000000000000000000000000000000000000000000000000000000",
    "0100000000000000000000000000000000000000000000000000000000000080",
    "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05",
    "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc85",
    "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a",
    "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac03fa",
    "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
    "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
};

PublicKey from_hex(const char* h) {
  PublicKey k{};
  for (std::size_t i = 0; i < k.size(); ++i) {
    k[i] = static_cast<std::uint8_t>(std::stoi(std::string(h + 2 * i, 2), nullptr, 16));
  }
  return k;
}

class Generator {
 public:
  explicit Generator(std::uint64_t seed) : rng_(seed) {}

  Case next() {
    // Signing is the slow part under the sanitizers: mostly reuse fresh ones.
    if (pool_.size() < 64) {
      pool_.push_back(valid());
    } else if (rng_() % 8 == 0) {
      pool_[rng_() % pool_.size()] = valid();
    }
    Case c = pool_[rng_() % pool_.size()];
    switch (rng_() % 10) {
      case 0:  // a valid signature
        break;
      case 1:  // nothing valid at all
        fill(c.key.data(), c.key.size());
        fill(c.sig.data(), c.sig.size());
        break;
      case 2:  // one bit of the key, R, S or the message
        flip(c);
        break;
      case 3:  // a special key: small order, or x = 0 with and without the sign
        c.key = from_hex(kSpecialKeys[rng_() % std::size(kSpecialKeys)]);
        if (rng_() % 2 == 0) c.sig = small_order_signature(c.key);
        break;
      case 4:  // y + p for the y below 19 (y at or above p), with or without the sign
        noncanonical_y(c.key);
        break;
      case 5:  // S + L, S = L, S = L - 1, S = 0 or S near 2^256
        change_s(c);
        break;
      case 6:  // R a small-order point or not a point
        c.sig = with_r(c.sig, from_hex(kSpecialKeys[rng_() % std::size(kSpecialKeys)]));
        break;
      case 7:  // a random y with the sign bit either way: about half decode
        fill(c.key.data(), c.key.size());
        break;
      case 8:  // top bits of the key's last byte
        c.key[31] = static_cast<std::uint8_t>(c.key[31] ^ (0x80u >> (rng_() % 3)));
        break;
      default:  // several flips
        for (int i = 0; i < 3; ++i) flip(c);
        break;
    }
    return c;
  }

 private:
  void fill(std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(rng_());
  }

  Case valid() {
    std::uint8_t seed[32];
    fill(seed, sizeof seed);
    Case c;
    c.msg.resize(rng_() % 80);
    fill(c.msg.data(), c.msg.size());
    EVP_PKEY* pkey = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed, sizeof seed);
    std::size_t len = c.key.size();
    EVP_PKEY_get_raw_public_key(pkey, c.key.data(), &len);
    std::size_t sig_len = c.sig.size();
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    static constexpr std::uint8_t kNothing = 0;
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, pkey);
    EVP_DigestSign(ctx, c.sig.data(), &sig_len, c.msg.empty() ? &kNothing : c.msg.data(),
                   c.msg.size());
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(pkey);
    return c;
  }

  void flip(Case& c) {
    const std::uint64_t where = rng_() % 4;
    const auto bit = static_cast<unsigned>(rng_() % 8);
    const auto mask = static_cast<std::uint8_t>(1u << bit);
    if (where == 0) c.key[rng_() % 32] ^= mask;
    if (where == 1) c.sig[rng_() % 32] ^= mask;
    if (where == 2) c.sig[32 + rng_() % 32] ^= mask;
    if (where == 3) {
      if (c.msg.empty()) c.msg.push_back(0);
      c.msg[rng_() % c.msg.size()] ^= mask;
    }
  }

  void noncanonical_y(PublicKey& key) {
    write_le(kP + static_cast<unsigned long>(rng_() % 19), key.data(), key.size());
    if (rng_() % 2 == 0) key[31] |= 0x80;
  }

  void change_s(Case& c) {
    const mpz_class s = read_le(c.sig.data() + 32, 32);
    mpz_class n;
    switch (rng_() % 5) {
      case 0:
        n = s + kL;
        break;
      case 1:
        n = kL;
        break;
      case 2:
        n = kL - 1;
        break;
      case 3:
        n = 0;
        break;
      default:
        n = (mpz_class(1) << 256) - 1 - static_cast<unsigned long>(rng_() % 1000);
        break;
    }
    write_le(n, c.sig.data() + 32, 32);
  }

  static Signature with_r(Signature sig, const PublicKey& r) {
    std::copy(r.begin(), r.end(), sig.begin());
    return sig;
  }

  // R = the key itself and S = 0 or S = 1 with R = B: some hold for small orders.
  Signature small_order_signature(const PublicKey& key) {
    Signature sig{};
    std::copy(key.begin(), key.end(), sig.begin());
    sig[32] = static_cast<std::uint8_t>(rng_() % 8);
    return sig;
  }

  std::mt19937_64 rng_;
  std::vector<Case> pool_;
};

std::uint64_t env_or(const char* name, std::uint64_t fallback) {
  const char* v = std::getenv(name);
  return v != nullptr ? std::strtoull(v, nullptr, 10) : fallback;
}

TEST(VerifySignatureOracle, SameAnswersAsTheContract) {
  const std::uint64_t cases = env_or("PULTE_ORACLE_CASES", 600);
  Generator gen(env_or("PULTE_ORACLE_SEED", 34));
  std::uint64_t accepted = 0;
  std::uint64_t bad_keys = 0;
  int failures = 0;
  for (std::uint64_t i = 0; i < cases && failures < 10; ++i) {
    const Case c = gen.next();
    const std::string want = expected(c.key, c.msg, c.sig);
    const std::string got = actual(c.key, c.msg, c.sig);
    accepted += want == "ok" ? 1u : 0u;
    bad_keys += want == "bad key" ? 1u : 0u;
    if (got != want) {
      ++failures;
      ADD_FAILURE() << "case " << i << ": " << got << " where " << want << " was due";
    }
  }
  // Every outcome is well represented.
  EXPECT_GT(accepted, cases / 20);
  EXPECT_GT(bad_keys, cases / 20);
  EXPECT_GT(cases - accepted - bad_keys, cases / 20);
}

}  // namespace signature_oracle_cases
}  // namespace
