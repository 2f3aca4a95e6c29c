/*
 * Gives each PulteError its fixed Spanish sentence, which the stream operator writes unchanged.
 */
#include "pulte/core/error.hpp"

#include <ostream>

namespace pulte::core {

std::string_view texto(PulteError e) noexcept {
  switch (e) {
    case PulteError::InvalidPublicKey:
      return "clave pública ed25519 inválida";
    case PulteError::InvalidSignature:
      return "firma inválida: no corresponde al mensaje y la clave";
    case PulteError::AttesterMismatch:
      return "el atestador declarado no corresponde a su clave pública";
  }
  // Reached by a value outside the enumerators, which a cast can produce; it gets the
  // InvalidSignature sentence.
  return "firma inválida: no corresponde al mensaje y la clave";
}

std::ostream& operator<<(std::ostream& os, PulteError e) { return os << texto(e); }

}  // namespace pulte::core
