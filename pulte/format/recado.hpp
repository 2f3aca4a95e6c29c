// Errands: signed requests with a destination, a dotted name, a payload and a
// non-zero number. Nothing here signs or verifies.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "platform/result/result.hpp"
#include "pulte/format/arreglos.hpp"

namespace pulte::format::recado {

struct VersionDesconocida {
  std::uint8_t version = 0;
  friend bool operator==(const VersionDesconocida&, const VersionDesconocida&) = default;
};
struct NumeroNulo {
  friend bool operator==(const NumeroNulo&, const NumeroNulo&) = default;
};
struct NombreMalFormado {
  friend bool operator==(const NombreMalFormado&, const NombreMalFormado&) = default;
};
struct Codificacion {
  friend bool operator==(const Codificacion&, const Codificacion&) = default;
};
using ErrorRecado = std::variant<VersionDesconocida, NumeroNulo, NombreMalFormado, Codificacion>;

// Destino: variant index 0, 1, 2.
struct Ninguno {
  friend bool operator==(const Ninguno&, const Ninguno&) = default;
};
using Destino = std::variant<Bytes32 /* Resumen */, std::string /* Nombre */, Ninguno>;

// A "." that is neither the first nor the last byte must come first; nothing
// else is looked at.
bool nombre_con_punto(std::string_view nombre);

struct CuerpoRecado {
  std::uint8_t version = 1;
  Bytes32 resumen_a{};
  Destino destino = Ninguno{};
  std::string nombre;
  ByteVec datos;
  std::uint32_t numero = 1;
  std::optional<Bytes32> resumen_b;
  std::optional<Bytes32> resumen_c;

  // Version, then number, then name; the first failure wins.
  platform::Result<void, ErrorRecado> validar() const;
  platform::Result<Bytes32, ErrorRecado> id() const;
  friend bool operator==(const CuerpoRecado&, const CuerpoRecado&) = default;
};

struct Recado {
  CuerpoRecado cuerpo;
  Bytes64 firma{};

  platform::Result<Bytes32, ErrorRecado> id() const { return cuerpo.id(); }
  platform::Result<ByteVec, ErrorRecado> serializar() const;
  static platform::Result<Recado, ErrorRecado> deserializar(std::span<const std::uint8_t> bytes);
  friend bool operator==(const Recado&, const Recado&) = default;
};

// Declared for the environment's queues; no operation here builds or reads them.
struct Pendiente {
  friend bool operator==(const Pendiente&, const Pendiente&) = default;
};
struct Ejecutado {
  std::uint64_t momento = 0;
  ByteVec resultado;
  friend bool operator==(const Ejecutado&, const Ejecutado&) = default;
};
using Estado = std::variant<Pendiente, Ejecutado>;

struct RecadoEnCola {
  Recado recado;
  Estado estado = Pendiente{};
  friend bool operator==(const RecadoEnCola&, const RecadoEnCola&) = default;
};

}  // namespace pulte::format::recado
