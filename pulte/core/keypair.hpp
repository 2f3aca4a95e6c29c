// Ed25519 key pairs and the identity ids derived from public keys.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>

#include "pulte/core/signature.hpp"

namespace pulte::core {

using Semilla = std::array<std::uint8_t, 32>;

// 32 bytes, always the BLAKE3-256 hash of a public key. Compares and sorts as
// a byte string.
struct IdentityId {
  std::array<std::uint8_t, 32> bytes{};

  static IdentityId from_public_key(const PublicKey& public_key);

  // The first 6 bytes as 12 lower-case hex digits, then "…".
  std::string to_string() const;

  friend auto operator<=>(const IdentityId&, const IdentityId&) = default;
  friend std::ostream& operator<<(std::ostream& os, const IdentityId& id) {
    return os << id.to_string();
  }
};

enum class IdentityKind : std::uint8_t { Persona, Servicio, Dispositivo };

struct Identity {
  PublicKey public_key{};
  IdentityKind tipo = IdentityKind::Persona;

  IdentityId id() const { return IdentityId::from_public_key(public_key); }
  friend bool operator==(const Identity&, const Identity&) = default;
};

// The only holder of secret material in the library. Made from a 32-byte seed
// (RFC 8032 key generation), so the same seed always gives the same pair.
class Keypair {
 public:
  static Keypair from_seed(const Semilla& seed);

  const PublicKey& public_key() const { return public_key_; }
  IdentityId identity_id() const { return IdentityId::from_public_key(public_key_); }

  // Deterministic Ed25519 signature of exactly `message`.
  Signature sign(std::span<const std::uint8_t> message) const;

  Keypair(const Keypair&) = default;
  Keypair& operator=(const Keypair&) = default;
  ~Keypair();  // wipes the seed

 private:
  Keypair() = default;
  Semilla seed_{};
  PublicKey public_key_{};
};

}  // namespace pulte::core
