/*
 * Turns a claim into one fixed byte string, signs it into an attestation, and checks or hashes the
 * result. Signing, verifying and hashing share canonical_bytes, so a change in its layout makes
 * existing signatures fail and changes the hashes.
 */
#include "pulte/core/claim.hpp"

#include <openssl/sha.h>

#include "pulte/format/mensaje.hpp"

namespace pulte::core {

std::vector<std::uint8_t> Claim::canonical_bytes() const {
  static constexpr std::string_view kEtiqueta = "pulte_app-claim";
  pulte::format::Mensaje m(kEtiqueta.size() + 1 + 32 + 8 + 8 + label.size() + 8 + value.size());
  m.ascii(kEtiqueta).u8(0x01).bytes(subject).u64(stamp);
  // The lengths keep label "ab" with value "c" apart from label "a" with value "bc".
  m.u64(label.size()).ascii(label);
  m.u64(value.size()).ascii(value);
  return std::move(m).fin();
}

Attestation Attestation::create(const Keypair& attester, Claim claim) {
  Attestation a;
  // The bytes are built before `claim` is moved from below.
  std::vector<std::uint8_t> bytes = claim.canonical_bytes();
  a.signature = attester.sign(bytes);
  a.attester_key = attester.public_key();
  a.attester = IdentityId::from_public_key(a.attester_key);
  a.claim = std::move(claim);
  return a;
}

platform::Result<void, PulteError> Attestation::verify() const {
  // The signature covers the claim bytes and not the id, so an altered `attester` shows up only in
  // this comparison.
  if (IdentityId::from_public_key(attester_key) != attester) {
    return platform::Err(PulteError::AttesterMismatch);
  }
  return verify_signature(attester_key, claim.canonical_bytes(), signature);
}

std::array<std::uint8_t, 32> Attestation::stable_hash() const {
  std::vector<std::uint8_t> entrada = claim.canonical_bytes();
  entrada.insert(entrada.end(), attester_key.begin(), attester_key.end());
  entrada.insert(entrada.end(), signature.begin(), signature.end());
  std::array<std::uint8_t, 32> h{};
  SHA256(entrada.data(), entrada.size(), h.data());
  return h;
}

}  // namespace pulte::core
