// Claims (statements to be signed) and attestations (claims signed by an
// attester).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/result/result.hpp"
#include "pulte/core/keypair.hpp"
#include "pulte/core/signature.hpp"

namespace pulte::core {

struct Claim {
  std::array<std::uint8_t, 32> subject{};
  std::uint64_t stamp = 0;
  std::string label;
  std::string value;

  // "pulte_app-claim", 0x01, subject, stamp, then label and value each behind
  // a 64-bit length; integers little-endian. These are the bytes signed.
  std::vector<std::uint8_t> canonical_bytes() const;

  friend bool operator==(const Claim&, const Claim&) = default;
};

struct Attestation {
  Claim claim;
  IdentityId attester;
  PublicKey attester_key{};
  Signature signature{};

  static Attestation create(const Keypair& attester, Claim claim);

  // Checks that `attester` is the id of `attester_key` before the signature.
  platform::Result<void, PulteError> verify() const;

  // SHA-256 of the canonical claim bytes, the key and the signature (the id is
  // derived from the key, so it is left out).
  std::array<std::uint8_t, 32> stable_hash() const;

  friend bool operator==(const Attestation&, const Attestation&) = default;
};

}  // namespace pulte::core
