#include "pulte/core/keypair.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <memory>

namespace pulte::core {
namespace {

struct LiberarClave {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct LiberarContexto {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using ClaveSsl = std::unique_ptr<EVP_PKEY, LiberarClave>;

ClaveSsl clave_privada(const Semilla& seed) {
  ClaveSsl k(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()));
  // Only allocation can fail for a 32-byte Ed25519 seed; the library has no way
  // to report it from an operation that cannot fail.
  if (!k) std::abort();
  return k;
}

}  // namespace

Keypair Keypair::from_seed(const Semilla& seed) {
  Keypair par;
  par.seed_ = seed;
  ClaveSsl k = clave_privada(seed);
  std::size_t largo = par.public_key_.size();
  if (EVP_PKEY_get_raw_public_key(k.get(), par.public_key_.data(), &largo) != 1 ||
      largo != par.public_key_.size()) {
    std::abort();
  }
  return par;
}

Signature Keypair::sign(std::span<const std::uint8_t> message) const {
  ClaveSsl k = clave_privada(seed_);
  std::unique_ptr<EVP_MD_CTX, LiberarContexto> ctx(EVP_MD_CTX_new());
  if (!ctx) std::abort();
  Signature firma{};
  std::size_t largo = firma.size();
  // Pure Ed25519: no digest is named, the message is signed as it is.
  if (EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, k.get()) != 1 ||
      EVP_DigestSign(ctx.get(), firma.data(), &largo, message.data(), message.size()) != 1 ||
      largo != firma.size()) {
    std::abort();
  }
  return firma;
}

Keypair::~Keypair() { OPENSSL_cleanse(seed_.data(), seed_.size()); }

}  // namespace pulte::core
