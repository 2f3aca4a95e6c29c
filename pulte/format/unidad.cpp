/*
 * Encodes unit grants in two forms: the stored record, written by escribir and read back by leer
 * in the same field order, and the message built by mensaje_concesion_unidad, which leaves out
 * clave and firma.
 */
#include "pulte/format/unidad.hpp"

#include "pulte/format/mensaje.hpp"
#include "pulte/format/registro_p.hpp"

namespace pulte::format::unidad {
namespace {

void escribir(Codificador& e, const ConcesionUnidad& c) {
  e.text(c.unidad);
  e.u32(c.permisos);
  e.u64(c.desde);
  e.opcional(c.hasta, [](Codificador& en, std::uint64_t v) { en.u64(v); });
  e.fijo(c.clave);
  e.fijo(c.firma);
}
bool leer(Decodificador& d, ConcesionUnidad& c) {
  return d.text(c.unidad) && d.u32(c.permisos) && d.u64(c.desde) &&
         d.opcional(c.hasta, [](Decodificador& de, std::uint64_t& v) { return de.u64(v); }) &&
         d.fijo(c.clave) && d.fijo(c.firma);
}

}  // namespace

ByteVec mensaje_concesion_unidad(std::string_view unidad, std::uint32_t permisos,
                                 std::uint64_t desde, std::optional<std::uint64_t> hasta) {
  static constexpr std::string_view kEtiqueta = "lorendai-unit-grant";
  Mensaje m(kEtiqueta.size() + 1 + 4 + unidad.size() + 4 + 8 + 1 + 8);
  m.ascii(kEtiqueta).u8(0x01);
  // The length goes before the name, so the end of the name is marked and the fields after it
  // cannot run into it.
  m.u32(static_cast<std::uint32_t>(unidad.size())).ascii(unidad);
  m.u32(permisos).u64(desde);
  if (hasta) {
    m.u8(0x01).u64(*hasta);
  } else {
    // An absent end writes only its tag, so the message for a one-letter unit is 38 bytes, or 46
    // with an end.
    m.u8(0x00);
  }
  return std::move(m).fin();
}

platform::Result<ByteVec, ErrorRegistro> ConcesionUnidad::serializar() const {
  return detail::serializar(*this, escribir);
}

platform::Result<ConcesionUnidad, ErrorRegistro> ConcesionUnidad::deserializar(
    std::span<const std::uint8_t> bytes) {
  return detail::deserializar<ConcesionUnidad>(bytes, leer,
                                               {"concesion_unidad :: deserializacion fallida"});
}

}  // namespace pulte::format::unidad
