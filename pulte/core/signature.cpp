#include "pulte/core/signature.hpp"

#include <openssl/evp.h>

#include <algorithm>

#include "pulte/core/field25519_p.hpp"

namespace pulte::core {

namespace {

using detail::Fe;
using detail::FeBytes;

// d = -121665 / 121666 of the curve, little-endian.
constexpr FeBytes kD = {0xa3, 0x78, 0x59, 0x13, 0xca, 0x4d, 0xeb, 0x75, 0xab, 0xd8, 0x41,
                        0x41, 0x4d, 0x0a, 0x70, 0x00, 0x98, 0xe8, 0x79, 0x77, 0x79, 0x40,
                        0xc7, 0x8c, 0x73, 0xfe, 0x6f, 0x2b, 0xee, 0x6c, 0x03, 0x52};
// A square root of -1: 2^((p - 1) / 4).
constexpr FeBytes kSqrtM1 = {0xb0, 0xa0, 0x0e, 0x4a, 0x27, 0x1b, 0xee, 0xc4, 0x78, 0xe4, 0x2f,
                             0xad, 0x06, 0x18, 0x43, 0x2f, 0xa7, 0xd7, 0xfb, 0x3d, 0x99, 0x00,
                             0x4d, 0x2b, 0x0b, 0xdf, 0xc1, 0x4f, 0x80, 0x24, 0x83, 0x2b};
// The group order L = 2^252 + 27742317777372353535851937790883648493, little-endian.
constexpr std::array<std::uint8_t, 32> kOrder = {
    0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10};

// y as the 255 low bits is below p = 2^255 - 19.
bool y_is_canonical(std::span<const std::uint8_t, 32> k) {
  if ((k[31] & 0x7F) != 0x7F) return true;
  for (std::size_t i = 30; i >= 1; --i) {
    if (k[i] != 0xFF) return true;
  }
  return k[0] < 0xED;
}

// x = 0 exactly when u = y^2 - 1 = 0, that is y = 1 or y = p - 1; zero has
// no negative, so these two with the sign bit set do not decode.
bool zero_x_with_sign(std::span<const std::uint8_t, 32> k) {
  if ((k[31] & 0x80) == 0) return false;
  const auto rest = k.subspan<1, 30>();
  if (k[0] == 0x01 && k[31] == 0x80) {
    return std::all_of(rest.begin(), rest.end(), [](std::uint8_t b) { return b == 0x00; });
  }
  if (k[0] == 0xEC && k[31] == 0xFF) {
    return std::all_of(rest.begin(), rest.end(), [](std::uint8_t b) { return b == 0xFF; });
  }
  return false;
}

bool openssl_verifies(std::span<const std::uint8_t, 32> public_key,
                      std::span<const std::uint8_t> message,
                      std::span<const std::uint8_t, 64> signature) {
  // OpenSSL checks the cofactorless equation [S]B - [k]A == R on the encodings.
  bool ok = false;
  EVP_PKEY* key =
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_key.data(), public_key.size());
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  if (key != nullptr && ctx != nullptr &&
      EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) == 1) {
    // An empty span may carry no pointer at all; give OpenSSL a valid one.
    static constexpr std::uint8_t kNothing = 0;
    const std::uint8_t* msg = message.empty() ? &kNothing : message.data();
    ok = EVP_DigestVerify(ctx, signature.data(), signature.size(), msg, message.size()) == 1;
  }
  EVP_MD_CTX_free(ctx);
  EVP_PKEY_free(key);
  return ok;
}

// S, read little-endian, is strictly below the group order.
bool s_is_canonical(std::span<const std::uint8_t, 64> sig) {
  for (std::size_t i = 32; i-- > 0;) {
    const std::uint8_t s = sig[32 + i];
    if (s != kOrder[i]) return s < kOrder[i];
  }
  return false;  // S == L
}

}  // namespace

bool decodes_to_point(std::span<const std::uint8_t, 32> public_key) noexcept {
  using namespace detail;
  // 1. y must be a canonical field element.
  if (!y_is_canonical(public_key)) return false;
  FeBytes yb;
  std::copy(public_key.begin(), public_key.end(), yb.begin());
  const bool sign = (yb[31] & 0x80) != 0;
  yb[31] &= 0x7F;
  const Fe y = fe_from_bytes(yb);
  // 2. x^2 = u / v with u = y^2 - 1, v = d y^2 + 1; candidate x = u v^3 (u v^7)^((p-5)/8).
  const Fe y2 = fe_sq(y);
  const Fe u = fe_sub(y2, fe_one());
  const Fe v = fe_add(fe_mul(fe_from_bytes(kD), y2), fe_one());
  const Fe v3 = fe_mul(fe_sq(v), v);
  const Fe v7 = fe_mul(fe_sq(v3), v);
  Fe x = fe_mul(fe_mul(u, v3), fe_pow22523(fe_mul(u, v7)));
  // 3. Either x, or x times sqrt(-1), squares to u / v; otherwise there is no root.
  const Fe vx2 = fe_mul(v, fe_sq(x));
  if (!fe_equal(vx2, u)) {
    if (!fe_equal(vx2, fe_neg(u))) return false;
    x = fe_mul(x, fe_from_bytes(kSqrtM1));
  }
  // 4. x = 0 has no negative: the sign bit must then be clear.
  return !(fe_is_zero(x) && sign);
}

platform::Result<void, PulteError> verify_signature(
    std::span<const std::uint8_t, 32> public_key, std::span<const std::uint8_t> message,
    std::span<const std::uint8_t, 64> signature) noexcept {
  // What OpenSSL would take but the key's decoding refuses, both mere byte
  // patterns: y at or above p (OpenSSL reduces it) and x = 0 with the sign bit.
  if (!y_is_canonical(public_key) || zero_x_with_sign(public_key)) {
    return platform::Err(PulteError::InvalidPublicKey);
  }
  // The rest of decoding, whether y has an x, is a field exponentiation that
  // OpenSSL's verify performs itself and fails without: an accepted signature
  // proves the key decodes, so only a rejection needs our own check.
  if (s_is_canonical(signature) && openssl_verifies(public_key, message, signature)) return {};
  if (!decodes_to_point(public_key)) return platform::Err(PulteError::InvalidPublicKey);
  return platform::Err(PulteError::InvalidSignature);
}

}  // namespace pulte::core
