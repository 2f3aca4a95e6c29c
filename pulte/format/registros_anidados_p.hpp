// Codecs of the records that only travel inside others, and the sequence
// helpers for their lists: count, then each element in its record's layout.
#pragma once

#include <vector>

#include "pulte/format/encoding.hpp"
#include "pulte/format/firma.hpp"

namespace pulte::format::detail {

inline void escribir_firma_revocacion(Encoder& e, const firma::FirmaRevocacion& f) {
  e.fixed(f.clave);
  e.fixed(f.firma);
}
inline bool leer_firma_revocacion(Decoder& d, firma::FirmaRevocacion& f) {
  return d.fixed(f.clave) && d.fixed(f.firma);
}

inline void escribir_revocacion(Encoder& e, const firma::RevocacionFirmada& r) {
  e.fixed(r.resumen);
  e.u8(r.numero_a);
  e.u64(r.numero_b);
  e.optional(r.numero_c, [](Encoder& en, std::uint64_t v) { en.u64(v); });
  e.list(r.firmas, escribir_firma_revocacion);
}
inline bool leer_revocacion(Decoder& d, firma::RevocacionFirmada& r) {
  return d.fixed(r.resumen) && d.u8(r.numero_a) && d.u64(r.numero_b) &&
         d.optional(r.numero_c, [](Decoder& de, std::uint64_t& v) { return de.u64(v); }) &&
         d.list(r.firmas, leer_firma_revocacion);
}

inline void escribir_revocaciones(Encoder& e, const std::vector<firma::RevocacionFirmada>& rs) {
  e.list(rs, escribir_revocacion);
}
inline bool leer_revocaciones(Decoder& d, std::vector<firma::RevocacionFirmada>& rs) {
  return d.list(rs, leer_revocacion);
}

inline void escribir_raiz(Encoder& e, const firma::RaizFirmada& r) {
  e.u64(r.numero);
  e.fixed(r.raiz);
  e.fixed(r.firma);
}
inline bool leer_raiz(Decoder& d, firma::RaizFirmada& r) {
  return d.u64(r.numero) && d.fixed(r.raiz) && d.fixed(r.firma);
}

inline void escribir_raices(Encoder& e, const std::vector<firma::RaizFirmada>& rs) {
  e.list(rs, escribir_raiz);
}
inline bool leer_raices(Decoder& d, std::vector<firma::RaizFirmada>& rs) {
  return d.list(rs, leer_raiz);
}

}  // namespace pulte::format::detail
