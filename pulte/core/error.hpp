// The error of the identity library, with the Spanish texts users see.
#pragma once

#include <iosfwd>
#include <string_view>

namespace pulte::core {

enum class PulteError {
  InvalidPublicKey,  // the key bytes are not an Ed25519 point encoding
  InvalidSignature,  // the signature does not verify for this message and key
  AttesterMismatch,  // a declared signer id is not the hash of its public key
};

// The display text: the fixed sentence alone, no prefix, no newline.
std::string_view texto(PulteError e) noexcept;
std::ostream& operator<<(std::ostream& os, PulteError e);

}  // namespace pulte::core
