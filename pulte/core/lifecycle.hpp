// Key rotation, revocation and retraction: each signs a fixed, tagged message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/result/result.hpp"
#include "pulte/core/keypair.hpp"
#include "pulte/core/multisig.hpp"
#include "pulte/core/signature.hpp"

namespace pulte::core {

// Written in the signed message as its index in one byte.
enum class RevReason : std::uint8_t { Comprometida = 0, Reemplazada = 1, Retirada = 2, Otra = 3 };

struct KeyRotation {
  PublicKey old_key{};
  PublicKey new_key{};
  std::uint64_t stamp = 0;
  Signature old_signature{};
  Signature new_signature{};

  static std::vector<std::uint8_t> canonical_bytes(const PublicKey& old_key,
                                                   const PublicKey& new_key, std::uint64_t stamp);
  static KeyRotation create(const Keypair& old_pair, const Keypair& new_pair, std::uint64_t stamp);
  // The old key's signature is checked first; its error wins.
  platform::Result<void, PulteError> verify() const;
  IdentityId old_id() const { return IdentityId::from_public_key(old_key); }
  IdentityId new_id() const { return IdentityId::from_public_key(new_key); }

  friend bool operator==(const KeyRotation&, const KeyRotation&) = default;
};

struct Revocation {
  PublicKey target_key{};
  RevReason reason = RevReason::Comprometida;
  std::uint64_t stamp = 0;
  std::optional<std::uint64_t> optional_stamp;
  std::vector<SingleSig> signatures;

  static std::vector<std::uint8_t> canonical_bytes(const PublicKey& target_key, RevReason reason,
                                                   std::uint64_t stamp,
                                                   std::optional<std::uint64_t> optional_stamp);
  static Revocation create(const PublicKey& target_key, RevReason reason, std::uint64_t stamp,
                           std::optional<std::uint64_t> optional_stamp,
                           std::span<const Keypair* const> signers);
  // True only when every signature is valid and there is at least one.
  bool signatures_valid() const;
  // Distinct valid signers on `allowed` against `threshold`; invalid ones alone
  // do not fail it.
  platform::Result<Veredicto, MultiSigError> verify(std::size_t threshold,
                                                    const std::vector<IdentityId>& allowed) const;
  IdentityId target_id() const { return IdentityId::from_public_key(target_key); }

  friend bool operator==(const Revocation&, const Revocation&) = default;
};

struct Retractacion {
  std::array<std::uint8_t, 32> objeto{};
  std::uint64_t stamp = 0;
  IdentityId author;
  PublicKey author_key{};
  Signature signature{};

  // "pulte-retractacion", 0x01, objeto, stamp little-endian: 59 bytes.
  static std::vector<std::uint8_t> canonical_bytes(const std::array<std::uint8_t, 32>& objeto,
                                                   std::uint64_t stamp);
  static Retractacion create(const Keypair& author, const std::array<std::uint8_t, 32>& objeto,
                             std::uint64_t stamp);
  platform::Result<void, PulteError> verify() const;

  friend bool operator==(const Retractacion&, const Retractacion&) = default;
};

}  // namespace pulte::core
