/*
 * Hashes a public key into its id and prints that id abbreviated.
 */
#include "pulte/core/keypair.hpp"
#include "pulte/format/hash.hpp"

namespace pulte::core {

IdentityId IdentityId::from_public_key(const PublicKey& public_key) {
  return IdentityId{::pulte::format::hash(public_key)};
}

std::string IdentityId::to_string() const {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s;
  // 12 hex digits plus the three bytes U+2026 takes in UTF-8.
  s.reserve(12 + 3);
  for (std::size_t i = 0; i < 6; ++i) {
    s.push_back(kHex[bytes[i] >> 4]);
    s.push_back(kHex[bytes[i] & 0x0f]);
  }
  s += "\u2026";
  return s;
}

}  // namespace pulte::core
