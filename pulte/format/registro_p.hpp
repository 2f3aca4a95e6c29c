// The serializar/deserializar pair shared by the records with constant error
// texts: any encoder failure is the record's encoding text, any decoder failure
// its decoding text, and a record's own checks run only after a full decode.
#pragma once

#include <utility>

#include "platform/result/result.hpp"
#include "pulte/format/codificacion.hpp"
#include "pulte/format/error_registro.hpp"

namespace pulte::format::detail {

template <class T, class Escribir>
platform::Result<Bytes, ErrorRegistro> serializar(const T& v, Escribir&& escribir) {
  // Encoding into memory cannot fail, so the record's encoding text is never
  // produced here.
  return codificar(v, std::forward<Escribir>(escribir));
}

template <class T, class Leer>
platform::Result<T, ErrorRegistro> deserializar(TramoBytes bytes, Leer&& leer,
                                                ErrorRegistro fallo) {
  auto r = decodificar<T>(bytes, std::forward<Leer>(leer));
  if (!r) return platform::Err(fallo);
  return std::move(r).value();
}

// The 32-byte-array codec, the commonest element of lists and optionals.
inline void escribir_fijo32(Codificador& e, const std::array<std::uint8_t, 32>& a) { e.fijo(a); }
inline bool leer_fijo32(Decodificador& d, std::array<std::uint8_t, 32>& a) { return d.fijo(a); }

}  // namespace pulte::format::detail
