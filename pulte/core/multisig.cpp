/*
 * Reduces a list of signatures to votes, pairs of signer id and validity, and lets the shared rule
 * evaluar count them into a Veredicto. The threshold checks then compare its distintas with the
 * number asked for and return either the whole verdict or an error with both numbers.
 */
#include "pulte/core/multisig.hpp"

#include <fmt/format.h>

#include <optional>

#include "pulte/core/signature.hpp"

namespace pulte::core {

std::string MultiSigError::texto() const {
  return fmt::format("multifirma insuficiente: {} firmantes distintos válidos, se requerían {}",
                     obtenidos, requeridos);
}

Veredicto contar_firmas(std::span<const SingleSig> firmas, std::span<const std::uint8_t> message,
                        const std::vector<IdentityId>* permitidos) {
  std::vector<pulte::umbral::Voto<IdentityId>> votos;
  votos.reserve(firmas.size());
  for (const SingleSig& s : firmas) {
    votos.push_back({s.signer, MultiSignature::firma_valida(s, message)});
  }
  std::optional<std::span<const IdentityId>> lista;
  // Null is passed on as no list at all, unlike a pointer to an empty vector, which becomes a list
  // with nobody on it.
  if (permitidos) lista = std::span<const IdentityId>(*permitidos);
  return pulte::umbral::evaluar<IdentityId>(votos, lista);
}

MultiSignature MultiSignature::create(std::span<const Keypair* const> signers,
                                      std::span<const std::uint8_t> message) {
  MultiSignature m;
  m.signatures.reserve(signers.size());
  for (const Keypair* k : signers) {
    m.signatures.push_back({k->identity_id(), k->public_key(), k->sign(message)});
  }
  return m;
}

bool MultiSignature::firma_valida(const SingleSig& sig, std::span<const std::uint8_t> message) {
  // signer is not covered by the signature. Without this comparison one key could fill several
  // entries under different ids and count as several signers.
  if (IdentityId::from_public_key(sig.public_key) != sig.signer) return false;
  return verify_signature(sig.public_key, message, sig.signature).has_value();
}

Veredicto MultiSignature::verdict(std::span<const std::uint8_t> message) const {
  return contar_firmas(signatures, message, nullptr);
}

namespace {
platform::Result<Veredicto, MultiSigError> umbral_alcanzado(const Veredicto& v, std::size_t t) {
  // Three valid signatures from two keys with t = 3 fail with MultiSigError{3, 2}.
  if (v.distintas >= t) return v;
  return platform::Err(MultiSigError{t, v.distintas});
}
}  // namespace

platform::Result<Veredicto, MultiSigError> MultiSignature::verify_threshold(
    std::span<const std::uint8_t> message, std::size_t threshold) const {
  return umbral_alcanzado(verdict(message), threshold);
}

platform::Result<Veredicto, MultiSigError> MultiSignature::verify_threshold_in(
    std::span<const std::uint8_t> message, std::size_t threshold,
    const std::vector<IdentityId>& allowed) const {
  return umbral_alcanzado(contar_firmas(signatures, message, &allowed), threshold);
}

}  // namespace pulte::core
