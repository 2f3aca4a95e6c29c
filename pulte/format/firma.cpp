#include "pulte/format/firma.hpp"

#include "pulte/format/registro_p.hpp"
#include "pulte/format/registros_anidados_p.hpp"

namespace pulte::format::firma {
namespace {

void escribir(Encoder& e, const ConcesionCapacidad& c) {
  e.fixed(c.resumen);
  e.u32(c.capacidades);
  e.fixed(c.clave);
  e.fixed(c.firma);
}
bool leer(Decoder& d, ConcesionCapacidad& c) {
  return d.fixed(c.resumen) && d.u32(c.capacidades) && d.fixed(c.clave) && d.fixed(c.firma);
}

void escribir(Encoder& e, const CuadernoFirmado& c) {
  e.fixed(c.cuaderno);
  e.fixed(c.clave);
  e.fixed(c.firma);
}
bool leer(Decoder& d, CuadernoFirmado& c) {
  return d.fixed(c.cuaderno) && d.fixed(c.clave) && d.fixed(c.firma);
}

void escribir(Encoder& e, const OverlayRevocacion& o) {
  e.u32(o.version);
  detail::escribir_revocaciones(e, o.revocaciones);
}
bool leer(Decoder& d, OverlayRevocacion& o) {
  return d.u32(o.version) && detail::leer_revocaciones(d, o.revocaciones);
}

}  // namespace

platform::Result<ByteVec, ErrorRegistro> ConcesionCapacidad::serializar() const {
  return detail::serializar(*this, [](Encoder& e, const ConcesionCapacidad& c) { escribir(e, c); });
}
platform::Result<ConcesionCapacidad, ErrorRegistro> ConcesionCapacidad::deserializar(
    std::span<const std::uint8_t> bytes) {
  return detail::deserializar<ConcesionCapacidad>(
      bytes, [](Decoder& d, ConcesionCapacidad& c) { return leer(d, c); },
      {"concesion_capacidad :: deserializacion fallida"});
}

platform::Result<ByteVec, ErrorRegistro> CuadernoFirmado::serializar() const {
  return detail::serializar(*this, [](Encoder& e, const CuadernoFirmado& c) { escribir(e, c); });
}
platform::Result<CuadernoFirmado, ErrorRegistro> CuadernoFirmado::deserializar(
    std::span<const std::uint8_t> bytes) {
  return detail::deserializar<CuadernoFirmado>(
      bytes, [](Decoder& d, CuadernoFirmado& c) { return leer(d, c); },
      {"cuaderno_firmado :: deserializacion fallida"});
}

platform::Result<ByteVec, ErrorRegistro> OverlayRevocacion::serializar() const {
  return detail::serializar(*this, [](Encoder& e, const OverlayRevocacion& o) { escribir(e, o); });
}
platform::Result<OverlayRevocacion, ErrorRegistro> OverlayRevocacion::deserializar(
    std::span<const std::uint8_t> bytes) {
  auto r = detail::deserializar<OverlayRevocacion>(
      bytes, [](Decoder& d, OverlayRevocacion& o) { return leer(d, o); },
      {"overlay_revocacion :: deserializacion fallida"});
  if (r && r->version != 1) {
    return platform::Err(ErrorRegistro{"overlay_revocacion :: version de format desconocida"});
  }
  return r;
}

}  // namespace pulte::format::firma
