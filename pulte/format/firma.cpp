/*
 * Turns the signed records into bytes and back. Each record has a writer and a reader that share
 * one field order, and the public methods pass them to the common helpers in detail together with
 * the record's own error text. Signatures are carried as plain fields and are not checked against
 * the data beside them. Only the revocation overlay has a version, which is checked once decoding
 * has succeeded.
 */
#include "pulte/format/firma.hpp"

#include "pulte/format/registro_p.hpp"
#include "pulte/format/registros_anidados_p.hpp"

namespace pulte::format::firma {
namespace {

// The reader below must keep this exact order, because no field names are written that could
// reveal a swap; clave and firma sit side by side in both.
void escribir(Codificador& e, const ConcesionCapacidad& c) {
  e.fijo(c.resumen);
  e.u32(c.capacidades);
  e.fijo(c.clave);
  e.fijo(c.firma);
}
bool leer(Decodificador& d, ConcesionCapacidad& c) {
  return d.fijo(c.resumen) && d.u32(c.capacidades) && d.fijo(c.clave) && d.fijo(c.firma);
}

void escribir(Codificador& e, const CuadernoFirmado& c) {
  e.fijo(c.cuaderno);
  e.fijo(c.clave);
  e.fijo(c.firma);
}
bool leer(Decodificador& d, CuadernoFirmado& c) {
  return d.fijo(c.cuaderno) && d.fijo(c.clave) && d.fijo(c.firma);
}

void escribir(Codificador& e, const OverlayRevocacion& o) {
  e.u32(o.version);
  // The list's layout lives in the shared helper pair, so a change to a revocation's fields must
  // be made in both of its halves.
  detail::escribir_revocaciones(e, o.revocaciones);
}
bool leer(Decodificador& d, OverlayRevocacion& o) {
  return d.u32(o.version) && detail::leer_revocaciones(d, o.revocaciones);
}

}  // namespace

platform::Result<ByteVec, ErrorRegistro> ConcesionCapacidad::serializar() const {
  // The lambda picks the overload: escribir names several functions here, so the bare name could
  // not be deduced as a template argument.
  return detail::serializar(*this,
                            [](Codificador& e, const ConcesionCapacidad& c) { escribir(e, c); });
}
platform::Result<ConcesionCapacidad, ErrorRegistro> ConcesionCapacidad::deserializar(
    std::span<const std::uint8_t> bytes) {
  return detail::deserializar<ConcesionCapacidad>(
      bytes, [](Decodificador& d, ConcesionCapacidad& c) { return leer(d, c); },
      {"concesion_capacidad :: deserializacion fallida"});
}

platform::Result<ByteVec, ErrorRegistro> CuadernoFirmado::serializar() const {
  return detail::serializar(*this,
                            [](Codificador& e, const CuadernoFirmado& c) { escribir(e, c); });
}
platform::Result<CuadernoFirmado, ErrorRegistro> CuadernoFirmado::deserializar(
    std::span<const std::uint8_t> bytes) {
  return detail::deserializar<CuadernoFirmado>(
      bytes, [](Decodificador& d, CuadernoFirmado& c) { return leer(d, c); },
      {"cuaderno_firmado :: deserializacion fallida"});
}

platform::Result<ByteVec, ErrorRegistro> OverlayRevocacion::serializar() const {
  return detail::serializar(*this,
                            [](Codificador& e, const OverlayRevocacion& o) { escribir(e, o); });
}
platform::Result<OverlayRevocacion, ErrorRegistro> OverlayRevocacion::deserializar(
    std::span<const std::uint8_t> bytes) {
  auto r = detail::deserializar<OverlayRevocacion>(
      bytes, [](Decodificador& d, OverlayRevocacion& o) { return leer(d, o); },
      {"overlay_revocacion :: deserializacion fallida"});
  // r is tested first because a failed result has no version to read; its decoding error then
  // passes through unchanged. Version 0 or 2 is refused even when every field was read.
  if (r && r->version != 1) {
    return platform::Err(ErrorRegistro{"overlay_revocacion :: version de format desconocida"});
  }
  return r;
}

}  // namespace pulte::format::firma
