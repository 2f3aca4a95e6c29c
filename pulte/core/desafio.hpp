// Challenge-response authentication carried in text headers: the scheme word
// "Pulte" then comma-separated key=value parameters. Keeps no state: issuing
// nonces and refusing a reused one is the caller's business.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/result/result.hpp"
#include "pulte/core/keypair.hpp"
#include "pulte/core/signature.hpp"

namespace pulte::core {

struct Desafio {
  std::string realm;
  std::string nonce;

  // «Pulte realm="…", nonce="…"», with every double quote of both removed.
  std::string cabecera() const;
  // Nothing when the text is not a valid challenge.
  static std::optional<Desafio> de_cabecera(std::string_view header);

  friend bool operator==(const Desafio&, const Desafio&) = default;
};

struct Respuesta {
  PublicKey cara{};
  Signature sig{};

  static Respuesta firmar(const Keypair& client, std::string_view realm, std::string_view nonce);
  // «Pulte cara="<64 hex>", sig="<128 hex>"»
  std::string cabecera() const;
  static std::optional<Respuesta> de_cabecera(std::string_view header);
  // Checks against the realm and nonce the caller issued.
  platform::Result<void, PulteError> verificar(std::string_view realm,
                                               std::string_view nonce) const;

  friend bool operator==(const Respuesta&, const Respuesta&) = default;
};

// "pulte-desafio-v1", 0x00, realm, 0x1E, nonce, 0x1E, cara.
std::vector<std::uint8_t> mensaje(std::string_view realm, std::string_view nonce,
                                  const PublicKey& cara);

// Splits at every comma (quotes protect nothing); pieces without "=" are
// dropped; keys lower-cased, values stripped of leading and trailing quotes.
std::vector<std::pair<std::string, std::string>> parametros(std::string_view texto);

std::string hex(std::span<const std::uint8_t> bytes);
std::optional<std::vector<std::uint8_t>> de_hex(std::string_view texto);

}  // namespace pulte::core
