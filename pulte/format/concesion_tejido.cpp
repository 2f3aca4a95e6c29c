/*
 * Encodes and decodes a grant, checks it, and decides whether it covers a name at a given moment.
 * One writer and one reader hold the body's field order; the signed form is that body followed by
 * the signature, while the id hashes the body alone. Decoding runs the body's checks before
 * handing a grant out, but encoding, hashing and permission tests do not run them.
 */
#include "pulte/format/concesion_tejido.hpp"

#include "pulte/format/codificacion.hpp"
#include "pulte/format/hash.hpp"

namespace pulte::format::concesion_tejido {
namespace {

// Field order is the format: leer_cuerpo must read in the same order, and id() hashes these bytes,
// so a reorder changes ids as well.
void escribir_cuerpo(Codificador& e, const CuerpoConcesion& c) {
  e.u8(c.version);
  e.fijo(c.sujeto);
  e.text(c.patron);
  e.u64(c.desde);
  e.u64(c.hasta);
  e.fijo(c.clave);
}
bool leer_cuerpo(Decodificador& d, CuerpoConcesion& c) {
  return d.u8(c.version) && d.fijo(c.sujeto) && d.text(c.patron) && d.u64(c.desde) &&
         d.u64(c.hasta) && d.fijo(c.clave);
}

bool termina_en_punto_estrella(std::string_view p) {
  return p.size() >= 2 && p.substr(p.size() - 2) == ".*";
}

}  // namespace

bool patron_bien_formado(std::string_view patron) {
  if (patron == "*") return true;
  if (termina_en_punto_estrella(patron)) {
    std::string_view prefijo = patron.substr(0, patron.size() - 2);
    // "red.*" passes; ".*" fails on its empty prefix and "a.b.*" on the dot inside it.
    return !prefijo.empty() && prefijo.find_first_of(".*") == std::string_view::npos;
  }
  if (patron.find('*') != std::string_view::npos) return false;
  std::size_t punto = patron.find('.');
  // Only the first dot is tested: "a.b" and "a.b." pass, ".b" and "a." do not.
  return punto != std::string_view::npos && punto != 0 && punto != patron.size() - 1;
}

bool patron_cubre(std::string_view patron, std::string_view nombre) {
  if (patron == "*") return true;
  if (termina_en_punto_estrella(patron)) {
    std::string_view p = patron.substr(0, patron.size() - 2);
    // For "red.*" the name needs at least five bytes, so "red.x" is covered but "red." and
    // "redes.x" are not. The length test comes first to keep the index in range.
    return nombre.size() >= p.size() + 2 && nombre.substr(0, p.size()) == p &&
           nombre[p.size()] == '.';
  }
  return patron == nombre;
}

bool CuerpoConcesion::permite(const Bytes32& sujeto_dado, std::string_view nombre,
                              std::uint64_t ahora) const {
  if (sujeto != sujeto_dado) return false;
  // With desde 10 and hasta 20, moments 10 to 19 pass and 20 is refused.
  if (ahora < desde || ahora >= hasta) return false;
  return patron_cubre(patron, nombre);
}

platform::Result<void, ErrorConcesion> CuerpoConcesion::validar() const {
  if (version != 1) return platform::Err(ErrorConcesion{VersionDesconocida{version}});
  if (hasta <= desde) return platform::Err(ErrorConcesion{VigenciaVacia{}});
  if (!patron_bien_formado(patron)) return platform::Err(ErrorConcesion{PatronMalFormado{}});
  return {};
}

platform::Result<Bytes32, ErrorConcesion> CuerpoConcesion::id() const {
  // The signature is left out, so grants that differ only in firma share an id.
  return ::pulte::format::hash(codificar(*this, escribir_cuerpo));
}

platform::Result<ByteVec, ErrorConcesion> ConcesionTejido::serializar() const {
  Codificador e;
  escribir_cuerpo(e, cuerpo);
  e.fijo(firma);
  return std::move(e).tomar();
}

platform::Result<ConcesionTejido, ErrorConcesion> ConcesionTejido::deserializar(
    std::span<const std::uint8_t> bytes) {
  auto r = decodificar<ConcesionTejido>(bytes, [](Decodificador& d, ConcesionTejido& c) {
    return leer_cuerpo(d, c.cuerpo) && d.fijo(c.firma);
  });
  if (!r) return platform::Err(ErrorConcesion{Codificacion{}});
  PLATFORM_TRY_VOID(r->cuerpo.validar());
  return std::move(r).value();
}

}  // namespace pulte::format::concesion_tejido
