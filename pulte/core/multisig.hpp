// Multi-signatures: independent Ed25519 signatures of one message, checked
// against a threshold of distinct valid signers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "platform/result/result.hpp"
#include "pulte/core/keypair.hpp"
#include "pulte/umbral/umbral.hpp"

namespace pulte::core {

using pulte::umbral::Veredicto;

struct SingleSig {
  IdentityId signer;
  PublicKey public_key{};
  Signature signature{};
  friend bool operator==(const SingleSig&, const SingleSig&) = default;
};

struct MultiSigError {
  std::size_t requeridos = 0;
  std::size_t obtenidos = 0;

  // "multifirma insuficiente: <obtenidos> firmantes distintos válidos, se
  // requerían <requeridos>"
  std::string texto() const;
  friend bool operator==(const MultiSigError&, const MultiSigError&) = default;
  friend std::ostream& operator<<(std::ostream& os, const MultiSigError& e) {
    return os << e.texto();
  }
};

// Counts `firmas` over `message` with the shared rule; `permitidos` as in
// umbral::evaluar.
Veredicto contar_firmas(std::span<const SingleSig> firmas, std::span<const std::uint8_t> message,
                        const std::vector<IdentityId>* permitidos);

struct MultiSignature {
  std::vector<SingleSig> signatures;

  // One signature per key pair, in the order given (repeats kept).
  static MultiSignature create(std::span<const Keypair* const> signers,
                               std::span<const std::uint8_t> message);

  // Valid only when `signer` is the id of `public_key` and the signature checks.
  static bool firma_valida(const SingleSig& sig, std::span<const std::uint8_t> message);

  Veredicto verdict(std::span<const std::uint8_t> message) const;
  platform::Result<Veredicto, MultiSigError> verify_threshold(std::span<const std::uint8_t> message,
                                                              std::size_t threshold) const;
  platform::Result<Veredicto, MultiSigError> verify_threshold_in(
      std::span<const std::uint8_t> message, std::size_t threshold,
      const std::vector<IdentityId>& allowed) const;

  friend bool operator==(const MultiSignature&, const MultiSignature&) = default;
};

}  // namespace pulte::core
