// Storage and registry records: stored objects, the superblock with its epoch
// seal, manifests of app entries, configurations and channels.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result/result.hpp"
#include "pulte/format/arreglos.hpp"
#include "pulte/format/error_registro.hpp"
#include "pulte/format/firma.hpp"

namespace pulte::format::tipos {

struct Objeto {
  ByteVec datos;
  std::vector<Bytes32> enlaces;

  platform::Result<ByteVec, ErrorRegistro> serializar() const;
  static platform::Result<Objeto, ErrorRegistro> deserializar(std::span<const std::uint8_t> bytes);
  friend bool operator==(const Objeto&, const Objeto&) = default;
};

// Travels only inside a SuperBloque.
struct SelloEpoca {
  std::uint64_t numero_a = 0;
  std::uint64_t numero_b = 0;
  Bytes32 resumen_a{};
  std::uint64_t numero_c = 0;
  Bytes32 resumen_b{};
  Bytes32 resumen_c{};
  Bytes64 firma{};

  // "vimo::sello-epoca", 0x01, 0x00, then every field but `firma` in fixed
  // width, little-endian: 139 bytes.
  ByteVec mensaje() const;
  // BLAKE3-256 of mensaje(); independent of `firma`.
  Bytes32 hash() const;
  friend bool operator==(const SelloEpoca&, const SelloEpoca&) = default;
};

struct SuperBloque {
  Bytes8 marca{};
  std::uint32_t numero_a = 0;
  std::uint64_t numero_b = 0;
  std::uint64_t numero_c = 0;
  std::optional<Bytes32> resumen_a;
  std::optional<Bytes32> resumen_b;
  std::uint64_t numero_d = 0;
  std::uint64_t numero_e = 0;
  std::optional<SelloEpoca> sello;

  platform::Result<ByteVec, ErrorRegistro> serializar() const;
  static platform::Result<SuperBloque, ErrorRegistro> deserializar(
      std::span<const std::uint8_t> bytes);
  friend bool operator==(const SuperBloque&, const SuperBloque&) = default;
};

// Travels only inside a Manifiesto.
struct EntradaApp {
  std::string nombre;
  Bytes32 resumen_a{};
  std::uint32_t numero_a = 0;
  std::uint32_t numero_b = 0;
  std::uint32_t numero_c = 0;
  std::uint32_t numero_d = 0;
  std::uint32_t numero_e = 0;
  std::uint32_t numero_f = 0;
  std::optional<Bytes32> resumen_b;
  std::uint32_t numero_g = 0;
  std::optional<Bytes32> resumen_c;
  friend bool operator==(const EntradaApp&, const EntradaApp&) = default;
};

struct Manifiesto {
  static constexpr std::uint32_t kVersion = 7;
  std::uint32_t version = kVersion;
  std::vector<EntradaApp> entradas;
  std::optional<Bytes32> resumen_a;
  std::optional<Bytes32> resumen_b;
  std::optional<Bytes32> resumen_c;

  platform::Result<ByteVec, ErrorRegistro> serializar() const;
  static platform::Result<Manifiesto, ErrorRegistro> deserializar(
      std::span<const std::uint8_t> bytes);
  friend bool operator==(const Manifiesto&, const Manifiesto&) = default;
};

struct ManifiestoFirmado {
  Bytes32 manifiesto{};
  Bytes32 clave{};
  Bytes64 firma{};

  platform::Result<ByteVec, ErrorRegistro> serializar() const;
  static platform::Result<ManifiestoFirmado, ErrorRegistro> deserializar(
      std::span<const std::uint8_t> bytes);
  friend bool operator==(const ManifiestoFirmado&, const ManifiestoFirmado&) = default;
};

struct Configuracion {
  static constexpr std::uint32_t kVersion = 1;
  std::uint32_t version = kVersion;
  std::uint16_t numero = 0;
  Bytes20 datos{};

  platform::Result<ByteVec, ErrorRegistro> serializar() const;
  static platform::Result<Configuracion, ErrorRegistro> deserializar(
      std::span<const std::uint8_t> bytes);
  friend bool operator==(const Configuracion&, const Configuracion&) = default;
};

struct Canal {
  static constexpr std::uint32_t kVersion = 1;
  static constexpr std::size_t kNombreMaximo = 64;  // bytes, not characters
  std::uint32_t version = kVersion;
  std::string nombre;
  Bytes32 resumen{};
  std::vector<firma::RaizFirmada> raices;

  // Refuses a name longer than 64 bytes before encoding anything.
  platform::Result<ByteVec, ErrorRegistro> serializar() const;
  // Version first, then the name's length.
  static platform::Result<Canal, ErrorRegistro> deserializar(std::span<const std::uint8_t> bytes);
  friend bool operator==(const Canal&, const Canal&) = default;
};

// The five named service classes, single bits 8 to 12 of a 32-bit set.
std::optional<std::string_view> nombre_de_clase_servicio(std::uint32_t valor);
std::optional<std::uint32_t> clase_servicio_desde_nombre(std::string_view nombre);

}  // namespace pulte::format::tipos
