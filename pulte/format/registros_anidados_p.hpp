// Codecs of the records that only travel inside others, and the sequence
// helpers for their lists: count, then each element in its record's layout.
#pragma once

#include <vector>

#include "pulte/format/codificacion.hpp"
#include "pulte/format/firma.hpp"

namespace pulte::format::detail {

// Two fixed arrays back to back with no length in front, so their sizes are part of the layout and
// changing either type changes the bytes of lists that hold this record.
inline void escribir_firma_revocacion(Codificador& e, const firma::FirmaRevocacion& f) {
  e.fijo(f.clave);
  e.fijo(f.firma);
}
inline bool leer_firma_revocacion(Decodificador& d, firma::FirmaRevocacion& f) {
  return d.fijo(f.clave) && d.fijo(f.firma);
}

// Field order is the format, and leer_revocacion must mirror it. numero_a is written with u8 as
// one raw byte, numero_b as a varint, numero_c behind a 0 or 1 marker, and firmas behind its
// count.
inline void escribir_revocacion(Codificador& e, const firma::RevocacionFirmada& r) {
  e.fijo(r.resumen);
  e.u8(r.numero_a);
  e.u64(r.numero_b);
  e.opcional(r.numero_c, [](Codificador& en, std::uint64_t v) { en.u64(v); });
  e.list(r.firmas, escribir_firma_revocacion);
}
// The && chain fixes the reading order and stops at the first failed field, leaving r partly
// filled; callers must drop r when this returns false.
inline bool leer_revocacion(Decodificador& d, firma::RevocacionFirmada& r) {
  return d.fijo(r.resumen) && d.u8(r.numero_a) && d.u64(r.numero_b) &&
         d.opcional(r.numero_c, [](Decodificador& de, std::uint64_t& v) { return de.u64(v); }) &&
         d.list(r.firmas, leer_firma_revocacion);
}

inline void escribir_revocaciones(Codificador& e, const std::vector<firma::RevocacionFirmada>& rs) {
  e.list(rs, escribir_revocacion);
}
inline bool leer_revocaciones(Decodificador& d, std::vector<firma::RevocacionFirmada>& rs) {
  return d.list(rs, leer_revocacion);
}

inline void escribir_raiz(Codificador& e, const firma::RaizFirmada& r) {
  e.u64(r.numero);
  e.fijo(r.raiz);
  e.fijo(r.firma);
}
// Same order as escribir_raiz: the number, then two arrays without lengths.
inline bool leer_raiz(Decodificador& d, firma::RaizFirmada& r) {
  return d.u64(r.numero) && d.fijo(r.raiz) && d.fijo(r.firma);
}

inline void escribir_raices(Codificador& e, const std::vector<firma::RaizFirmada>& rs) {
  e.list(rs, escribir_raiz);
}
inline bool leer_raices(Decodificador& d, std::vector<firma::RaizFirmada>& rs) {
  return d.list(rs, leer_raiz);
}

}  // namespace pulte::format::detail
