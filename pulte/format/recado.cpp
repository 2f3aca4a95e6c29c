/*
 * Encodes, decodes, identifies and checks errands. One body writer serves both the id and the full
 * form, which appends the signature, so the id does not depend on the signature. Reading decodes
 * everything first and then validates the body, whereas serializar and id do not call validar.
 */
#include "pulte/format/recado.hpp"

#include "pulte/format/codificacion.hpp"
#include "pulte/format/hash.hpp"
#include "pulte/format/registro_p.hpp"

namespace pulte::format::recado {
namespace {

// Number of alternatives in Destino, used as the bound when reading its index.
constexpr std::uint32_t kDestinos = 3;

void escribir_destino(Codificador& e, const Destino& d) {
  e.variante(static_cast<std::uint32_t>(d.index()));
  // Ninguno matches neither branch: its index is its whole encoding.
  if (const auto* r = std::get_if<0>(&d)) {
    e.fijo(*r);
  } else if (const auto* n = std::get_if<1>(&d)) {
    e.text(*n);
  }
}
bool leer_destino(Decodificador& d, Destino& out) {
  std::uint32_t i = 0;
  if (!d.variante(i, kDestinos)) return false;
  switch (i) {
    case 0: {
      Bytes32 r{};
      if (!d.fijo(r)) return false;
      out = r;
      return true;
    }
    case 1: {
      std::string n;
      if (!d.text(n)) return false;
      out = std::move(n);
      return true;
    }
    default:
      out = Ninguno{};
      return true;
  }
}

void escribir_cuerpo(Codificador& e, const CuerpoRecado& c) {
  e.u8(c.version);
  e.fijo(c.resumen_a);
  escribir_destino(e, c.destino);
  e.text(c.nombre);
  e.bytes(c.datos);
  e.u32(c.numero);
  e.opcional(c.resumen_b, detail::escribir_fijo32);
  e.opcional(c.resumen_c, detail::escribir_fijo32);
}
// Must follow the field order of escribir_cuerpo; the version is only read here and judged later
// by validar.
bool leer_cuerpo(Decodificador& d, CuerpoRecado& c) {
  return d.u8(c.version) && d.fijo(c.resumen_a) && leer_destino(d, c.destino) && d.text(c.nombre) &&
         d.bytes(c.datos) && d.u32(c.numero) && d.opcional(c.resumen_b, detail::leer_fijo32) &&
         d.opcional(c.resumen_c, detail::leer_fijo32);
}

}  // namespace

bool nombre_con_punto(std::string_view nombre) {
  std::size_t punto = nombre.find('.');
  // Only the first dot counts: "a.b" passes, while "a." and ".a.b" fail. An empty name stops at
  // the npos test, before size() - 1 could wrap.
  return punto != std::string_view::npos && punto != 0 && punto != nombre.size() - 1;
}

platform::Result<void, ErrorRecado> CuerpoRecado::validar() const {
  if (version != 1) return platform::Err(ErrorRecado{VersionDesconocida{version}});
  if (numero == 0) return platform::Err(ErrorRecado{NumeroNulo{}});
  if (!nombre_con_punto(nombre)) return platform::Err(ErrorRecado{NombreMalFormado{}});
  return {};
}

platform::Result<Bytes32, ErrorRecado> CuerpoRecado::id() const {
  // Hashes the encoded body, so changing the field order or encoding changes every id.
  return ::pulte::format::hash(codificar(*this, escribir_cuerpo));
}

platform::Result<ByteVec, ErrorRecado> Recado::serializar() const {
  Codificador e;
  escribir_cuerpo(e, cuerpo);
  e.fijo(firma);
  return std::move(e).tomar();
}

platform::Result<Recado, ErrorRecado> Recado::deserializar(std::span<const std::uint8_t> bytes) {
  auto r = decodificar<Recado>(bytes, [](Decodificador& d, Recado& c) {
    return leer_cuerpo(d, c.cuerpo) && d.fijo(c.firma);
  });
  // The decoder's own failure kind is dropped. Input cut short reports Codificacion even if its
  // version is also unknown, because validation comes after.
  if (!r) return platform::Err(ErrorRecado{Codificacion{}});
  PLATFORM_TRY_VOID(r->cuerpo.validar());
  return std::move(r).value();
}

}  // namespace pulte::format::recado
