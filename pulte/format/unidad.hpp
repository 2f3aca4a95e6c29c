// Unit grants: permission bits for a named unit over a span of time. Nothing
// here signs or verifies.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/result/result.hpp"
#include "pulte/format/arreglos.hpp"
#include "pulte/format/error_registro.hpp"

namespace pulte::format::unidad {

// "lorendai-unit-grant", 0x01, then the fields in fixed width, little-endian.
ByteVec mensaje_concesion_unidad(std::string_view unidad, std::uint32_t permisos,
                                 std::uint64_t desde, std::optional<std::uint64_t> hasta);

struct ConcesionUnidad {
  std::string unidad;
  std::uint32_t permisos = 0;
  std::uint64_t desde = 0;
  std::optional<std::uint64_t> hasta;
  Bytes32 clave{};
  Bytes64 firma{};

  ByteVec mensaje() const { return mensaje_concesion_unidad(unidad, permisos, desde, hasta); }

  platform::Result<ByteVec, ErrorRegistro> serializar() const;
  static platform::Result<ConcesionUnidad, ErrorRegistro> deserializar(
      std::span<const std::uint8_t> bytes);
  friend bool operator==(const ConcesionUnidad&, const ConcesionUnidad&) = default;
};

}  // namespace pulte::format::unidad
