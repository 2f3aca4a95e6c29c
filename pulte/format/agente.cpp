/*
 * Gives a grant two separate byte forms and works out what it allows. serializar and deserializar
 * pass the escribir and leer pair to the shared record helpers, and that pair covers every field,
 * clave and firma included. mensaje_concesion_agente builds another byte string that leaves those
 * two out, and concede returns the permission bits in force for a name at a given moment.
 */
#include "pulte/format/agente.hpp"

#include "pulte/format/mensaje.hpp"
#include "pulte/format/registro_p.hpp"

namespace pulte::format::agente {
namespace {

constexpr std::uint32_t kBitsConcedibles = 0x1ff;

void escribir(Codificador& e, const ConcesionAgente& c) {
  e.text(c.agente);
  e.u32(c.permisos);
  e.text(c.texto);
  e.u64(c.desde);
  e.opcional(c.hasta, [](Codificador& en, std::uint64_t v) { en.u64(v); });
  e.fijo(c.clave);
  e.fijo(c.firma);
}
// Must read the fields in the order escribir writes them, since the bytes carry no names to
// realign by.
bool leer(Decodificador& d, ConcesionAgente& c) {
  return d.text(c.agente) && d.u32(c.permisos) && d.text(c.texto) && d.u64(c.desde) &&
         d.opcional(c.hasta, [](Decodificador& de, std::uint64_t& v) { return de.u64(v); }) &&
         d.fijo(c.clave) && d.fijo(c.firma);
}

}  // namespace

ByteVec mensaje_concesion_agente(std::string_view agente, std::uint32_t permisos,
                                 std::string_view texto, std::uint64_t desde,
                                 std::optional<std::uint64_t> hasta) {
  static constexpr std::string_view kEtiqueta = "lorendai-agent-grant";
  Mensaje m(kEtiqueta.size() + 1 + 4 + agente.size() + 4 + 4 + texto.size() + 8 + 1 + 8);
  m.ascii(kEtiqueta).u8(0x01);
  // The length marks where the name ends, so bytes cannot shift between it and the next field
  // unnoticed.
  m.u32(static_cast<std::uint32_t>(agente.size())).ascii(agente);
  m.u32(permisos);
  m.u32(static_cast<std::uint32_t>(texto.size())).ascii(texto);
  m.u64(desde);
  if (hasta) {
    m.u8(0x01).u64(*hasta);
  } else {
    m.u8(0x00);
  }
  return std::move(m).fin();
}

std::uint32_t ConcesionAgente::concede(std::string_view nombre, std::uint64_t ahora) const {
  if (ahora < desde) return 0;
  // With desde 100 and hasta 200, times 100 to 199 pass and 200 gives 0.
  if (hasta && ahora >= *hasta) return 0;
  if (agente == "*" || agente == nombre) return permisos & kBitsConcedibles;
  return 0;
}

platform::Result<ByteVec, ErrorRegistro> ConcesionAgente::serializar() const {
  return detail::serializar(*this, escribir);
}

platform::Result<ConcesionAgente, ErrorRegistro> ConcesionAgente::deserializar(
    std::span<const std::uint8_t> bytes) {
  return detail::deserializar<ConcesionAgente>(bytes, leer,
                                               {"concesion_agente :: deserializacion fallida"});
}

}  // namespace pulte::format::agente
