// Messages between a client and an assistant: a query, a proposed action or an
// error, tied together by a request id. No version and no envelope.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "platform/result/result.hpp"
#include "pulte/format/arreglos.hpp"
#include "pulte/format/codificacion.hpp"

namespace pulte::format::cable {

struct Contexto {
  std::vector<std::string> textos;
  std::optional<Bytes32> primer_hash;
  std::optional<Bytes32> segundo_hash;
  friend bool operator==(const Contexto&, const Contexto&) = default;
};

struct LanzarApp {
  std::uint32_t app = 0;
  friend bool operator==(const LanzarApp&, const LanzarApp&) = default;
};
struct InstalarApp {
  Bytes32 hash{};
  friend bool operator==(const InstalarApp&, const InstalarApp&) = default;
};
struct CambiarConfiguracion {
  Bytes32 hash{};
  friend bool operator==(const CambiarConfiguracion&, const CambiarConfiguracion&) = default;
};
struct Notar {
  std::string texto;
  friend bool operator==(const Notar&, const Notar&) = default;
};
using AccionPropuesta = std::variant<LanzarApp, InstalarApp, CambiarConfiguracion, Notar>;

struct Consulta {
  std::uint64_t id = 0;
  std::string texto;
  Contexto contexto;
  friend bool operator==(const Consulta&, const Consulta&) = default;
};
struct Propuesta {
  std::uint64_t id = 0;
  AccionPropuesta accion;
  std::string texto;
  float peso = 0;
  friend bool operator==(const Propuesta&, const Propuesta&) = default;
};
struct Error {
  std::uint64_t id = 0;
  std::string texto;
  friend bool operator==(const Error&, const Error&) = default;
};

struct MensajeAsistente {
  std::variant<Consulta, Propuesta, Error> cuerpo;

  // Encoding into memory cannot fail.
  Bytes serializar() const;
  // The decoder's own failure kind; bytes after the message are ignored.
  static platform::Result<MensajeAsistente, ErrorDecodificacion> deserializar(TramoBytes bytes);
  friend bool operator==(const MensajeAsistente&, const MensajeAsistente&) = default;
};

}  // namespace pulte::format::cable
