/*
 * Builds and checks three signed records on one pattern: canonical_bytes lays out the fields,
 * create signs those bytes, and checking lays them out again from the record's current fields, so
 * editing a signed field afterwards makes its signatures fail. A rotation needs both keys to sign,
 * a retraction one author, and a revocation holds a list that contar_firmas turns into counts.
 * Which revocation signers count towards a threshold is up to the list the caller passes to
 * verify.
 */
#include "pulte/core/lifecycle.hpp"

#include <string_view>

#include "pulte/format/grafo_mensajes.hpp"
#include "pulte/format/mensaje.hpp"

namespace pulte::core {

std::vector<std::uint8_t> KeyRotation::canonical_bytes(const PublicKey& old_key,
                                                       const PublicKey& new_key,
                                                       std::uint64_t stamp) {
  return pulte::format::grafo::mensaje_rotacion_clave(old_key, new_key, stamp);
}

KeyRotation KeyRotation::create(const Keypair& old_pair, const Keypair& new_pair,
                                std::uint64_t stamp) {
  KeyRotation r;
  r.old_key = old_pair.public_key();
  r.new_key = new_pair.public_key();
  r.stamp = stamp;
  // Both pairs sign the same message, so verify can rebuild it once and test it against each key.
  std::vector<std::uint8_t> m = canonical_bytes(r.old_key, r.new_key, stamp);
  r.old_signature = old_pair.sign(m);
  r.new_signature = new_pair.sign(m);
  return r;
}

platform::Result<void, PulteError> KeyRotation::verify() const {
  std::vector<std::uint8_t> m = canonical_bytes(old_key, new_key, stamp);
  if (auto r = verify_signature(old_key, m, old_signature); !r) return r;
  return verify_signature(new_key, m, new_signature);
}

std::vector<std::uint8_t> Revocation::canonical_bytes(const PublicKey& target_key, RevReason reason,
                                                      std::uint64_t stamp,
                                                      std::optional<std::uint64_t> optional_stamp) {
  // The enumerator's number goes into the signed bytes, so renumbering RevReason would break
  // signatures already made.
  return pulte::format::grafo::mensaje_revocacion_clave(
      target_key, static_cast<std::uint8_t>(reason), stamp, optional_stamp);
}

Revocation Revocation::create(const PublicKey& target_key, RevReason reason, std::uint64_t stamp,
                              std::optional<std::uint64_t> optional_stamp,
                              std::span<const Keypair* const> signers) {
  Revocation r;
  r.target_key = target_key;
  r.reason = reason;
  r.stamp = stamp;
  r.optional_stamp = optional_stamp;
  // With no signers the list stays empty, and signatures_valid then answers false.
  r.signatures =
      MultiSignature::create(signers, canonical_bytes(target_key, reason, stamp, optional_stamp))
          .signatures;
  return r;
}

bool Revocation::signatures_valid() const {
  Veredicto v = contar_firmas(signatures,
                              canonical_bytes(target_key, reason, stamp, optional_stamp), nullptr);
  // One corrupt signature beside a good one gives false here, while verify with a threshold of 1
  // still accepts if the good signer is allowed.
  return v.invalidas == 0 && v.distintas >= 1;
}

platform::Result<Veredicto, MultiSigError> Revocation::verify(
    std::size_t threshold, const std::vector<IdentityId>& allowed) const {
  Veredicto v = contar_firmas(signatures,
                              canonical_bytes(target_key, reason, stamp, optional_stamp), &allowed);
  if (v.distintas >= threshold) return v;
  return platform::Err(MultiSigError{threshold, v.distintas});
}

std::vector<std::uint8_t> Retractacion::canonical_bytes(const std::array<std::uint8_t, 32>& objeto,
                                                        std::uint64_t stamp) {
  static constexpr std::string_view kEtiqueta = "pulte-retractacion";
  // 18 + 1 + 32 + 8 = 59; the author's id and key are not in the message.
  pulte::format::Mensaje m(kEtiqueta.size() + 1 + 32 + 8);
  return std::move(m.ascii(kEtiqueta).u8(0x01).bytes(objeto).u64(stamp)).fin();
}

Retractacion Retractacion::create(const Keypair& author, const std::array<std::uint8_t, 32>& objeto,
                                  std::uint64_t stamp) {
  Retractacion r;
  r.objeto = objeto;
  r.stamp = stamp;
  r.author_key = author.public_key();
  r.author = IdentityId::from_public_key(r.author_key);
  r.signature = author.sign(canonical_bytes(objeto, stamp));
  return r;
}

platform::Result<void, PulteError> Retractacion::verify() const {
  // The signature does not cover author, so a swapped id would still pass the signature check;
  // comparing it with the key's hash catches that.
  if (IdentityId::from_public_key(author_key) != author) {
    return platform::Err(PulteError::AttesterMismatch);
  }
  return verify_signature(author_key, canonical_bytes(objeto, stamp), signature);
}

}  // namespace pulte::core
