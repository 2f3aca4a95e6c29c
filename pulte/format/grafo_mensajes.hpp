// Fixed signing messages of the object graph's signers; integers little-endian.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "pulte/format/arreglos.hpp"

namespace pulte::format::grafo {

// "pulte-key-rotation", 0x01, old key, new key, stamp: 91 bytes.
ByteVec mensaje_rotacion_clave(const Bytes32& clave_vieja, const Bytes32& clave_nueva,
                               std::uint64_t sello);

// "pulte-revocation", 0x01, key, reason index, stamp, then 0x00, or 0x01 and
// the optional stamp: 59 or 67 bytes.
ByteVec mensaje_revocacion_clave(const Bytes32& clave, std::uint8_t motivo, std::uint64_t sello,
                                 std::optional<std::uint64_t> sello_opcional);

// The prefix as given, a 64-bit number, a 32-byte hash: p + 40 bytes.
ByteVec mensaje_a_firmar(std::span<const std::uint8_t> prefijo, std::uint64_t numero,
                         const Bytes32& hash);

// A 32-byte hash then a 32-bit number: 36 bytes.
ByteVec mensaje_capacidad(const Bytes32& hash, std::uint32_t capacidades);

}  // namespace pulte::format::grafo
