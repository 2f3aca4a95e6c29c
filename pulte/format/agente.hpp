// Agent grants: permission bits for a named agent (or "*", every agent) over a
// span of time. Nothing here signs or verifies.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/result/result.hpp"
#include "pulte/format/arreglos.hpp"
#include "pulte/format/error_registro.hpp"

namespace pulte::format::agente {

// "lorendai-agent-grant", 0x01, then the fields in fixed width, little-endian.
ByteVec mensaje_concesion_agente(std::string_view agente, std::uint32_t permisos,
                                 std::string_view texto, std::uint64_t desde,
                                 std::optional<std::uint64_t> hasta);

struct ConcesionAgente {
  std::string agente;
  std::uint32_t permisos = 0;
  std::string texto;
  std::uint64_t desde = 0;             // included
  std::optional<std::uint64_t> hasta;  // excluded; absent means no end
  Bytes32 clave{};
  Bytes64 firma{};

  // Only the nine lowest bits are ever granted.
  std::uint32_t concede(std::string_view nombre, std::uint64_t ahora) const;
  ByteVec mensaje() const {
    return mensaje_concesion_agente(agente, permisos, texto, desde, hasta);
  }

  platform::Result<ByteVec, ErrorRegistro> serializar() const;
  static platform::Result<ConcesionAgente, ErrorRegistro> deserializar(
      std::span<const std::uint8_t> bytes);
  friend bool operator==(const ConcesionAgente&, const ConcesionAgente&) = default;
};

}  // namespace pulte::format::agente
