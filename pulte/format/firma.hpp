// The environment's signed records. They carry keys and signatures as raw
// bytes; nothing here signs or verifies.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "platform/result/result.hpp"
#include "pulte/format/arreglos.hpp"
#include "pulte/format/error_registro.hpp"

namespace pulte::format::firma {

// Holds the signed records as plain values whose equality covers every field, signatures included.
// The records that encode themselves pair a serializar with a static deserializar that returns
// either a whole record or an error text. Revocations and their signatures have no such pair and
// travel inside an overlay, while the remaining types offer equality alone.
struct ConcesionCapacidad {
  Bytes32 resumen{};
  std::uint32_t capacidades = 0;
  Bytes32 clave{};
  Bytes64 firma{};

  platform::Result<ByteVec, ErrorRegistro> serializar() const;
  static platform::Result<ConcesionCapacidad, ErrorRegistro> deserializar(
      std::span<const std::uint8_t> bytes);
  friend bool operator==(const ConcesionCapacidad&, const ConcesionCapacidad&) = default;
};

struct FirmaRevocacion {
  Bytes32 clave{};
  Bytes64 firma{};
  friend bool operator==(const FirmaRevocacion&, const FirmaRevocacion&) = default;
};

// One revocation can carry several signatures, each with its own key. Equality compares firmas in
// order, so the same signatures listed differently make unequal records.
struct RevocacionFirmada {
  Bytes32 resumen{};
  std::uint8_t numero_a = 0;
  std::uint64_t numero_b = 0;
  // Absent and present with 0 are different values, and equality tells them apart.
  std::optional<std::uint64_t> numero_c;
  std::vector<FirmaRevocacion> firmas;
  friend bool operator==(const RevocacionFirmada&, const RevocacionFirmada&) = default;
};

struct OverlayRevocacion {
  // Starts at the only version deserializar accepts; a record built with another value will not
  // read back.
  std::uint32_t version = 1;
  std::vector<RevocacionFirmada> revocaciones;

  platform::Result<ByteVec, ErrorRegistro> serializar() const;
  // Decodes the whole list before checking the version.
  static platform::Result<OverlayRevocacion, ErrorRegistro> deserializar(
      std::span<const std::uint8_t> bytes);
  friend bool operator==(const OverlayRevocacion&, const OverlayRevocacion&) = default;
};

struct CuadernoFirmado {
  Bytes32 cuaderno{};
  Bytes32 clave{};
  Bytes64 firma{};

  platform::Result<ByteVec, ErrorRegistro> serializar() const;
  static platform::Result<CuadernoFirmado, ErrorRegistro> deserializar(
      std::span<const std::uint8_t> bytes);
  friend bool operator==(const CuadernoFirmado&, const CuadernoFirmado&) = default;
};

// Has no encoding of its own here; code that stores it must fix the field order itself.
struct RaizFirmada {
  std::uint64_t numero = 0;
  Bytes32 raiz{};
  Bytes64 firma{};
  friend bool operator==(const RaizFirmada&, const RaizFirmada&) = default;
};

// Declared for the environment's programs; no operation here builds or reads it.
struct CoFirma {
  Bytes32 clave{};
  Bytes64 firma{};
  friend bool operator==(const CoFirma&, const CoFirma&) = default;
};

// First alternative of SelloAutor, so a default-built seal holds this one. Reordering the variant
// would change that default and the alternatives' indexes.
struct SinSello {
  friend bool operator==(const SinSello&, const SinSello&) = default;
};
struct Verda {
  Bytes32 autor{};
  Bytes64 firma{};
  friend bool operator==(const Verda&, const Verda&) = default;
};
using SelloAutor = std::variant<SinSello, Verda>;

}  // namespace pulte::format::firma
