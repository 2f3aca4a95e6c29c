#include "pulte/format/tipos.hpp"

#include <array>

#include "pulte/format/hash.hpp"
#include "pulte/format/mensaje.hpp"
#include "pulte/format/registro_p.hpp"
#include "pulte/format/registros_anidados_p.hpp"

namespace pulte::format::tipos {
namespace {

using detail::escribir_fijo32;
using detail::leer_fijo32;

void escribir(Encoder& e, const Objeto& o) {
  e.bytes(o.datos);
  e.list(o.enlaces, escribir_fijo32);
}
bool leer(Decoder& d, Objeto& o) { return d.bytes(o.datos) && d.list(o.enlaces, leer_fijo32); }

void escribir_sello(Encoder& e, const SelloEpoca& s) {
  e.u64(s.numero_a);
  e.u64(s.numero_b);
  e.fixed(s.resumen_a);
  e.u64(s.numero_c);
  e.fixed(s.resumen_b);
  e.fixed(s.resumen_c);
  e.fixed(s.firma);
}
bool leer_sello(Decoder& d, SelloEpoca& s) {
  return d.u64(s.numero_a) && d.u64(s.numero_b) && d.fixed(s.resumen_a) && d.u64(s.numero_c) &&
         d.fixed(s.resumen_b) && d.fixed(s.resumen_c) && d.fixed(s.firma);
}

void escribir(Encoder& e, const SuperBloque& s) {
  e.fixed(s.marca);
  e.u32(s.numero_a);
  e.u64(s.numero_b);
  e.u64(s.numero_c);
  e.optional(s.resumen_a, escribir_fijo32);
  e.optional(s.resumen_b, escribir_fijo32);
  e.u64(s.numero_d);
  e.u64(s.numero_e);
  e.optional(s.sello, escribir_sello);
}
bool leer(Decoder& d, SuperBloque& s) {
  return d.fixed(s.marca) && d.u32(s.numero_a) && d.u64(s.numero_b) && d.u64(s.numero_c) &&
         d.optional(s.resumen_a, leer_fijo32) && d.optional(s.resumen_b, leer_fijo32) &&
         d.u64(s.numero_d) && d.u64(s.numero_e) && d.optional(s.sello, leer_sello);
}

void escribir_entrada(Encoder& e, const EntradaApp& a) {
  e.text(a.nombre);
  e.fixed(a.resumen_a);
  e.u32(a.numero_a);
  e.u32(a.numero_b);
  e.u32(a.numero_c);
  e.u32(a.numero_d);
  e.u32(a.numero_e);
  e.u32(a.numero_f);
  e.optional(a.resumen_b, escribir_fijo32);
  e.u32(a.numero_g);
  e.optional(a.resumen_c, escribir_fijo32);
}
bool leer_entrada(Decoder& d, EntradaApp& a) {
  return d.text(a.nombre) && d.fixed(a.resumen_a) && d.u32(a.numero_a) && d.u32(a.numero_b) &&
         d.u32(a.numero_c) && d.u32(a.numero_d) && d.u32(a.numero_e) && d.u32(a.numero_f) &&
         d.optional(a.resumen_b, leer_fijo32) && d.u32(a.numero_g) &&
         d.optional(a.resumen_c, leer_fijo32);
}

void escribir(Encoder& e, const Manifiesto& m) {
  e.u32(m.version);
  e.list(m.entradas, escribir_entrada);
  e.optional(m.resumen_a, escribir_fijo32);
  e.optional(m.resumen_b, escribir_fijo32);
  e.optional(m.resumen_c, escribir_fijo32);
}
bool leer(Decoder& d, Manifiesto& m) {
  return d.u32(m.version) && d.list(m.entradas, leer_entrada) &&
         d.optional(m.resumen_a, leer_fijo32) && d.optional(m.resumen_b, leer_fijo32) &&
         d.optional(m.resumen_c, leer_fijo32);
}

void escribir(Encoder& e, const ManifiestoFirmado& m) {
  e.fixed(m.manifiesto);
  e.fixed(m.clave);
  e.fixed(m.firma);
}
bool leer(Decoder& d, ManifiestoFirmado& m) {
  return d.fixed(m.manifiesto) && d.fixed(m.clave) && d.fixed(m.firma);
}

void escribir(Encoder& e, const Configuracion& c) {
  e.u32(c.version);
  e.u16(c.numero);
  e.fixed(c.datos);
}
bool leer(Decoder& d, Configuracion& c) {
  return d.u32(c.version) && d.u16(c.numero) && d.fixed(c.datos);
}

void escribir(Encoder& e, const Canal& c) {
  e.u32(c.version);
  e.text(c.nombre);
  e.fixed(c.resumen);
  detail::escribir_raices(e, c.raices);
}
bool leer(Decoder& d, Canal& c) {
  return d.u32(c.version) && d.text(c.nombre) && d.fixed(c.resumen) &&
         detail::leer_raices(d, c.raices);
}

template <class T>
platform::Result<ByteVec, ErrorRegistro> serializar_con(const T& v) {
  return detail::serializar(v, [](Encoder& e, const T& x) { escribir(e, x); });
}
template <class T>
platform::Result<T, ErrorRegistro> deserializar_con(std::span<const std::uint8_t> b,
                                                    std::string_view fallo) {
  return detail::deserializar<T>(
      b, [](Decoder& d, T& x) { return leer(d, x); }, ErrorRegistro{fallo});
}

struct ClaseServicio {
  std::string_view nombre;
  std::uint32_t bit;
};
constexpr std::array<ClaseServicio, 5> kClases{
    {{"dns", 0x100}, {"tls-certs", 0x200}, {"random", 0x400}, {"tz", 0x800}, {"syslog", 0x1000}}};

}  // namespace

ByteVec SelloEpoca::mensaje() const {
  static constexpr std::string_view kTag = "vimo::sello-epoca";
  Mensaje m(kTag.size() + 2 + 8 + 8 + 32 + 8 + 32 + 32);
  m.ascii(kTag).u8(0x01).u8(0x00).u64(numero_a).u64(numero_b).bytes(resumen_a).u64(numero_c);
  m.bytes(resumen_b).bytes(resumen_c);
  return std::move(m).fin();
}

Bytes32 SelloEpoca::hash() const { return ::pulte::format::hash(mensaje()); }

platform::Result<ByteVec, ErrorRegistro> Objeto::serializar() const {
  return serializar_con(*this);
}
platform::Result<Objeto, ErrorRegistro> Objeto::deserializar(std::span<const std::uint8_t> b) {
  return deserializar_con<Objeto>(b, "objeto :: deserializacion fallida");
}

platform::Result<ByteVec, ErrorRegistro> SuperBloque::serializar() const {
  return serializar_con(*this);
}
platform::Result<SuperBloque, ErrorRegistro> SuperBloque::deserializar(
    std::span<const std::uint8_t> b) {
  return deserializar_con<SuperBloque>(b, "superbloque :: deserializacion fallida");
}

platform::Result<ByteVec, ErrorRegistro> Manifiesto::serializar() const {
  return serializar_con(*this);
}
platform::Result<Manifiesto, ErrorRegistro> Manifiesto::deserializar(
    std::span<const std::uint8_t> b) {
  auto r = deserializar_con<Manifiesto>(b, "manifiesto :: deserializacion fallida");
  if (r && r->version != kVersion) {
    return platform::Err(ErrorRegistro{"manifiesto :: version de format desconocida"});
  }
  return r;
}

platform::Result<ByteVec, ErrorRegistro> ManifiestoFirmado::serializar() const {
  return serializar_con(*this);
}
platform::Result<ManifiestoFirmado, ErrorRegistro> ManifiestoFirmado::deserializar(
    std::span<const std::uint8_t> b) {
  return deserializar_con<ManifiestoFirmado>(b, "manifiesto_firmado :: deserializacion fallida");
}

platform::Result<ByteVec, ErrorRegistro> Configuracion::serializar() const {
  return serializar_con(*this);
}
platform::Result<Configuracion, ErrorRegistro> Configuracion::deserializar(
    std::span<const std::uint8_t> b) {
  auto r = deserializar_con<Configuracion>(b, "configuracion :: deserializacion fallida");
  if (r && r->version != kVersion) {
    return platform::Err(ErrorRegistro{"configuracion :: version de format desconocida"});
  }
  return r;
}

platform::Result<ByteVec, ErrorRegistro> Canal::serializar() const {
  if (nombre.size() > kNombreMaximo) {
    return platform::Err(ErrorRegistro{"canal :: nombre demasiado largo"});
  }
  return serializar_con(*this);
}
platform::Result<Canal, ErrorRegistro> Canal::deserializar(std::span<const std::uint8_t> b) {
  auto r = deserializar_con<Canal>(b, "canal :: deserializacion fallida");
  if (!r) return r;
  if (r->version != kVersion) {
    return platform::Err(ErrorRegistro{"canal :: version de format desconocida"});
  }
  if (r->nombre.size() > kNombreMaximo) {
    return platform::Err(ErrorRegistro{"canal :: nombre excede el techo"});
  }
  return r;
}

std::optional<std::string_view> nombre_de_clase_servicio(std::uint32_t valor) {
  for (const ClaseServicio& c : kClases) {
    if (c.bit == valor) return c.nombre;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> clase_servicio_desde_nombre(std::string_view nombre) {
  for (const ClaseServicio& c : kClases) {
    if (c.nombre == nombre) return c.bit;
  }
  return std::nullopt;
}

}  // namespace pulte::format::tipos
