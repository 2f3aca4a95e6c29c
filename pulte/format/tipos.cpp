/*
 * Turns the storage records into bytes and back. Each record has a writer and a reader that must
 * take the same fields in the same order, since the encoding carries no field names. The public
 * methods reach them through serializar_con and deserializar_con, which pass them to the shared
 * helpers in detail; deserializar then adds version and length checks where the record has them.
 * SelloEpoca also has a fixed-width form, used for hashing, that leaves out the signature. The
 * service class lookups share one table.
 */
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

// Both fields are length-prefixed, so an empty object is two zero bytes, and {1, 2, 3} with one
// link takes 1 + 3 + 1 + 32 = 37.
void escribir(Codificador& e, const Objeto& o) {
  e.bytes(o.datos);
  e.list(o.enlaces, escribir_fijo32);
}
bool leer(Decodificador& d, Objeto& o) {
  return d.bytes(o.datos) && d.list(o.enlaces, leer_fijo32);
}

// This stored form includes firma, unlike mensaje(). The separate name lets it be passed straight
// to opcional without choosing among the escribir overloads.
void escribir_sello(Codificador& e, const SelloEpoca& s) {
  e.u64(s.numero_a);
  e.u64(s.numero_b);
  e.fijo(s.resumen_a);
  e.u64(s.numero_c);
  e.fijo(s.resumen_b);
  e.fijo(s.resumen_c);
  e.fijo(s.firma);
}
bool leer_sello(Decodificador& d, SelloEpoca& s) {
  // && runs the reads left to right, which keeps them in the order escribir_sello wrote, and stops
  // at the first that fails.
  return d.u64(s.numero_a) && d.u64(s.numero_b) && d.fijo(s.resumen_a) && d.u64(s.numero_c) &&
         d.fijo(s.resumen_b) && d.fijo(s.resumen_c) && d.fijo(s.firma);
}

void escribir(Codificador& e, const SuperBloque& s) {
  e.fijo(s.marca);
  e.u32(s.numero_a);
  e.u64(s.numero_b);
  e.u64(s.numero_c);
  e.opcional(s.resumen_a, escribir_fijo32);
  e.opcional(s.resumen_b, escribir_fijo32);
  e.u64(s.numero_d);
  e.u64(s.numero_e);
  e.opcional(s.sello, escribir_sello);
}
bool leer(Decodificador& d, SuperBloque& s) {
  return d.fijo(s.marca) && d.u32(s.numero_a) && d.u64(s.numero_b) && d.u64(s.numero_c) &&
         d.opcional(s.resumen_a, leer_fijo32) && d.opcional(s.resumen_b, leer_fijo32) &&
         d.u64(s.numero_d) && d.u64(s.numero_e) && d.opcional(s.sello, leer_sello);
}

// The last two optional digests sit on either side of numero_g, so leer_entrada has to read
// numero_g between them; grouping the optionals on one side only would misread the bytes that
// follow.
void escribir_entrada(Codificador& e, const EntradaApp& a) {
  e.text(a.nombre);
  e.fijo(a.resumen_a);
  e.u32(a.numero_a);
  e.u32(a.numero_b);
  e.u32(a.numero_c);
  e.u32(a.numero_d);
  e.u32(a.numero_e);
  e.u32(a.numero_f);
  e.opcional(a.resumen_b, escribir_fijo32);
  e.u32(a.numero_g);
  e.opcional(a.resumen_c, escribir_fijo32);
}
bool leer_entrada(Decodificador& d, EntradaApp& a) {
  return d.text(a.nombre) && d.fijo(a.resumen_a) && d.u32(a.numero_a) && d.u32(a.numero_b) &&
         d.u32(a.numero_c) && d.u32(a.numero_d) && d.u32(a.numero_e) && d.u32(a.numero_f) &&
         d.opcional(a.resumen_b, leer_fijo32) && d.u32(a.numero_g) &&
         d.opcional(a.resumen_c, leer_fijo32);
}

void escribir(Codificador& e, const Manifiesto& m) {
  e.u32(m.version);
  e.list(m.entradas, escribir_entrada);
  e.opcional(m.resumen_a, escribir_fijo32);
  e.opcional(m.resumen_b, escribir_fijo32);
  e.opcional(m.resumen_c, escribir_fijo32);
}
bool leer(Decodificador& d, Manifiesto& m) {
  return d.u32(m.version) && d.list(m.entradas, leer_entrada) &&
         d.opcional(m.resumen_a, leer_fijo32) && d.opcional(m.resumen_b, leer_fijo32) &&
         d.opcional(m.resumen_c, leer_fijo32);
}

void escribir(Codificador& e, const ManifiestoFirmado& m) {
  e.fijo(m.manifiesto);
  e.fijo(m.clave);
  e.fijo(m.firma);
}
bool leer(Decodificador& d, ManifiestoFirmado& m) {
  return d.fijo(m.manifiesto) && d.fijo(m.clave) && d.fijo(m.firma);
}

void escribir(Codificador& e, const Configuracion& c) {
  e.u32(c.version);
  e.u16(c.numero);
  e.fijo(c.datos);
}
bool leer(Decodificador& d, Configuracion& c) {
  return d.u32(c.version) && d.u16(c.numero) && d.fijo(c.datos);
}

void escribir(Codificador& e, const Canal& c) {
  e.u32(c.version);
  e.text(c.nombre);
  e.fijo(c.resumen);
  detail::escribir_raices(e, c.raices);
}
bool leer(Decodificador& d, Canal& c) {
  return d.u32(c.version) && d.text(c.nombre) && d.fijo(c.resumen) &&
         detail::leer_raices(d, c.raices);
}

template <class T>
platform::Result<ByteVec, ErrorRegistro> serializar_con(const T& v) {
  // The lambda picks the escribir overload for T; the bare name stands for several functions and
  // could not be passed on as one.
  return detail::serializar(v, [](Codificador& e, const T& x) { escribir(e, x); });
}
template <class T>
platform::Result<T, ErrorRegistro> deserializar_con(std::span<const std::uint8_t> b,
                                                    std::string_view fallo) {
  return detail::deserializar<T>(
      b, [](Decodificador& d, T& x) { return leer(d, x); }, ErrorRegistro{fallo});
}

struct ClaseServicio {
  std::string_view nombre;
  std::uint32_t bit;
};
constexpr std::array<ClaseServicio, 5> kClases{
    {{"dns", 0x100}, {"tls-certs", 0x200}, {"random", 0x400}, {"tz", 0x800}, {"syslog", 0x1000}}};

}  // namespace

ByteVec SelloEpoca::mensaje() const {
  static constexpr std::string_view kEtiqueta = "vimo::sello-epoca";
  // 17 + 2 + 8 + 8 + 32 + 8 + 32 + 32 = 139, the full length; a field added to the message must be
  // added here too.
  Mensaje m(kEtiqueta.size() + 2 + 8 + 8 + 32 + 8 + 32 + 32);
  m.ascii(kEtiqueta).u8(0x01).u8(0x00).u64(numero_a).u64(numero_b).bytes(resumen_a).u64(numero_c);
  m.bytes(resumen_b).bytes(resumen_c);
  return std::move(m).fin();
}

// The full qualification is needed: inside the class, plain hash names this member, which takes no
// arguments.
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
  // The version is looked at only after the whole record has decoded, so bytes that do not fit
  // this layout give the decoding error whatever version they carry. r is tested first because a
  // failed result holds no record.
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
  // Same order as for Manifiesto: decoding errors come before the version error.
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
  // A decoding error goes back unchanged; the checks below read through r, which needs a record.
  if (!r) return r;
  if (r->version != kVersion) {
    return platform::Err(ErrorRegistro{"canal :: version de format desconocida"});
  }
  // The bytes need not come from serializar, so its length limit is applied again here: 65 is
  // refused, 64 accepted.
  if (r->nombre.size() > kNombreMaximo) {
    return platform::Err(ErrorRegistro{"canal :: nombre excede el techo"});
  }
  return r;
}

std::optional<std::string_view> nombre_de_clase_servicio(std::uint32_t valor) {
  for (const ClaseServicio& c : kClases) {
    // Whole values are compared, not single bits: 0x200 gives tls-certs, but 0x300, with two bits
    // set, gives nullopt, as does 0.
    if (c.bit == valor) return c.nombre;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> clase_servicio_desde_nombre(std::string_view nombre) {
  for (const ClaseServicio& c : kClases) {
    // The match is exact in case and spacing, so DNS gives nullopt.
    if (c.nombre == nombre) return c.bit;
  }
  return std::nullopt;
}

}  // namespace pulte::format::tipos
