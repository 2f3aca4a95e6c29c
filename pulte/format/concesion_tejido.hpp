// Fabric capability grants: a signed body that lets one subject use every name
// a pattern covers during a window of time. Nothing here signs or verifies.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "platform/result/result.hpp"
#include "pulte/format/arreglos.hpp"

namespace pulte::format::concesion_tejido {

struct VersionDesconocida {
  std::uint8_t version = 0;
  friend bool operator==(const VersionDesconocida&, const VersionDesconocida&) = default;
};
struct VigenciaVacia {
  friend bool operator==(const VigenciaVacia&, const VigenciaVacia&) = default;
};
struct PatronMalFormado {
  friend bool operator==(const PatronMalFormado&, const PatronMalFormado&) = default;
};
struct Codificacion {
  friend bool operator==(const Codificacion&, const Codificacion&) = default;
};
using ErrorConcesion =
    std::variant<VersionDesconocida, VigenciaVacia, PatronMalFormado, Codificacion>;

// "*", a dot-free star-free prefix then ".*", or a star-free name whose first
// "." is neither its first nor its last byte.
bool patron_bien_formado(std::string_view patron);
// Applies the covering rules whatever the pattern's grammar.
bool patron_cubre(std::string_view patron, std::string_view nombre);

struct CuerpoConcesion {
  std::uint8_t version = 1;
  Bytes32 sujeto{};
  std::string patron;
  std::uint64_t desde = 0;  // included
  std::uint64_t hasta = 0;  // excluded
  Bytes32 clave{};

  // Looks at neither the version nor the pattern's grammar: run validar first.
  bool permite(const Bytes32& sujeto_dado, std::string_view nombre, std::uint64_t ahora) const;
  // Version, then window, then pattern; the first failure wins.
  platform::Result<void, ErrorConcesion> validar() const;
  // BLAKE3-256 of the body's encoding.
  platform::Result<Bytes32, ErrorConcesion> id() const;
  friend bool operator==(const CuerpoConcesion&, const CuerpoConcesion&) = default;
};

struct ConcesionTejido {
  CuerpoConcesion cuerpo;
  Bytes64 firma{};

  platform::Result<Bytes32, ErrorConcesion> id() const { return cuerpo.id(); }
  platform::Result<ByteVec, ErrorConcesion> serializar() const;
  static platform::Result<ConcesionTejido, ErrorConcesion> deserializar(
      std::span<const std::uint8_t> bytes);
  friend bool operator==(const ConcesionTejido&, const ConcesionTejido&) = default;
};

}  // namespace pulte::format::concesion_tejido
