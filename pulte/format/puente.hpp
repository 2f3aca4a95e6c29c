// Wire framing between the environment's components: the 12-byte cable
// header, the bridge fragments of at most 1400 payload bytes with their
// assembler, the bridge request and response layouts, and the record padded to
// 512-byte blocks. Header integers are big-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "pulte/format/hash.hpp"

namespace pulte::format::cable {

// The content hash belongs with the wire formats too.
using ::pulte::format::hash;

inline constexpr std::size_t kCabeceraCable = 12;
inline constexpr std::size_t kCabeceraPuente = 16;
inline constexpr std::size_t kCargaMaxima = 1400;
inline constexpr std::uint16_t kFragmentosMaximos = 64;

// "AS", kind (16-bit, high byte 0), id. Nothing when `salida` is too short.
std::optional<std::size_t> escribir_cabecera_cable(std::span<std::uint8_t> salida,
                                                   std::uint8_t tipo, std::uint64_t id);

// "PR", kind, message id, fragment index, fragment count.
std::optional<std::size_t> escribir_cabecera_puente(std::span<std::uint8_t> salida,
                                                    std::uint8_t tipo, std::uint64_t id,
                                                    std::uint16_t indice, std::uint16_t total);

// Cuts a message into fragments in index order; an empty message is one empty
// fragment. Nothing when it needs more than 64 fragments.
std::optional<std::vector<std::vector<std::uint8_t>>> trocear_puente(
    std::uint8_t tipo, std::uint64_t id, std::span<const std::uint8_t> mensaje);

struct Rechazado {
  friend bool operator==(const Rechazado&, const Rechazado&) = default;
};
struct Pendiente {
  friend bool operator==(const Pendiente&, const Pendiente&) = default;
};
struct Completo {
  std::uint16_t tipo = 0;
  std::uint64_t id = 0;
  std::size_t largo = 0;
  friend bool operator==(const Completo&, const Completo&) = default;
};
struct SinEspacio {
  friend bool operator==(const SinEspacio&, const SinEspacio&) = default;
};
using Absorcion = std::variant<Rechazado, Pendiente, Completo, SinEspacio>;

// Reassembles one message at a time from fragments that arrive in order; a
// duplicate, a gap or a foreign fragment abandons the message under way.
class ArmadorPuente {
 public:
  // `salida` is the same caller buffer for every fragment of a message; each
  // payload lands at offset `recibidos`.
  Absorcion absorber(std::span<const std::uint8_t> fragmento, std::span<std::uint8_t> salida);

  bool activo() const { return activo_; }
  std::size_t recibidos() const { return recibidos_; }

 private:
  void reposar() { activo_ = false; }

  std::uint64_t id_ = 0;
  std::size_t recibidos_ = 0;
  std::uint16_t siguiente_ = 0;
  std::uint16_t total_ = 0;
  std::uint16_t tipo_ = 0;
  bool activo_ = false;
};

// As read, views into the received bytes.
struct SolicitudPuente {
  std::uint8_t metodo = 0;  // 1 to 5
  std::string_view ruta;
  std::string_view texto;
  std::span<const std::uint8_t> cuerpo;
};

struct RespuestaPuente {
  std::uint16_t estado = 0;
  std::string_view texto;
  std::span<const std::uint8_t> cuerpo;
};

std::optional<SolicitudPuente> leer_solicitud_puente(std::span<const std::uint8_t> bytes);
std::optional<RespuestaPuente> leer_respuesta_puente(std::span<const std::uint8_t> bytes);

// Bytes written, or nothing when a text exceeds 65535 bytes or `salida` is too
// small. The request's `metodo` is written unchecked.
std::optional<std::size_t> escribir_solicitud_puente(std::span<std::uint8_t> salida,
                                                     const SolicitudPuente& s);
std::optional<std::size_t> escribir_respuesta_puente(std::span<std::uint8_t> salida,
                                                     const RespuestaPuente& r);

// Data length (32-bit little-endian), the data, zeros up to a multiple of 512.
// `datos` must be shorter than 2^32 bytes.
std::vector<std::uint8_t> componer_registro(std::span<const std::uint8_t> datos);

}  // namespace pulte::format::cable
