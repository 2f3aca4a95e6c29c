/*
 * Encodes and decodes trees, conflicts and cell lists, and builds graph objects that pair a
 * record's bytes with the hashes it refers to. Small writer and reader pairs are composed from the
 * inside out, terms into conflicts and entries into trees, and each pair must keep one field
 * order. Trees and conflicts check their version after decoding; conflicts also need one more side
 * than bases, a rule enforced both on reading and on building an object. Building a tree object
 * sorts its entries first, so the bytes do not depend on the order in which distinct names were
 * supplied.
 */
#include "pulte/format/grafo.hpp"

#include <algorithm>
#include <string_view>

#include "pulte/format/registro_p.hpp"

namespace pulte::format::grafo {
namespace {

// Number of modes the reader accepts, so indexes run from 0 to 4. A mode added to ModoEntrada
// needs this raised too, or entries written with it will not read back.
constexpr std::uint32_t kModos = 5;

void escribir_modo(Codificador& e, ModoEntrada m) { e.variante(static_cast<std::uint32_t>(m)); }
bool leer_modo(Decodificador& d, ModoEntrada& m) {
  std::uint32_t i = 0;
  if (!d.variante(i, kModos)) return false;
  // The cast is reached only after the index has passed the kModos bound; the enum's numeric
  // values are therefore part of the stored format and must not be renumbered.
  m = static_cast<ModoEntrada>(i);
  return true;
}

void escribir_termino(Codificador& e, const TerminoConflicto& t) {
  escribir_modo(e, t.modo);
  e.fijo(t.hash);
}
bool leer_termino(Decodificador& d, TerminoConflicto& t) {
  return leer_modo(d, t.modo) && d.fijo(t.hash);
}

// Absent terms are written as empty slots instead of being skipped, so positions and list sizes
// survive a round trip, and impar depends on those sizes.
void escribir_terminos(Codificador& e, const std::vector<std::optional<TerminoConflicto>>& ts) {
  e.list(ts, [](Codificador& en, const std::optional<TerminoConflicto>& t) {
    en.opcional(t, escribir_termino);
  });
}
bool leer_terminos(Decodificador& d, std::vector<std::optional<TerminoConflicto>>& ts) {
  return d.list(ts, [](Decodificador& de, std::optional<TerminoConflicto>& t) {
    return de.opcional(t, leer_termino);
  });
}

void escribir_conflicto(Codificador& e, const ValorConflictuado& v) {
  e.u32(v.version);
  escribir_terminos(e, v.lados);
  escribir_terminos(e, v.bases);
}
bool leer_conflicto(Decodificador& d, ValorConflictuado& v) {
  return d.u32(v.version) && leer_terminos(d, v.lados) && leer_terminos(d, v.bases);
}

void escribir_entrada(Codificador& e, const EntradaArbol& a) {
  e.text(a.nombre);
  escribir_modo(e, a.modo);
  e.fijo(a.hash);
}
bool leer_entrada(Decodificador& d, EntradaArbol& a) {
  return d.text(a.nombre) && leer_modo(d, a.modo) && d.fijo(a.hash);
}

void escribir_arbol(Codificador& e, const Arbol& a) {
  e.u32(a.version);
  e.list(a.entradas, escribir_entrada);
}
bool leer_arbol(Decodificador& d, Arbol& a) {
  return d.u32(a.version) && d.list(a.entradas, leer_entrada);
}

void escribir_celda(Codificador& e, const CeldaVimo& c) {
  e.u32(c.numero);
  e.fijo(c.hash);
  e.opcional(c.hash_extra, detail::escribir_fijo32);
  e.opcional(c.entero, [](Codificador& en, std::int32_t v) { en.i32(v); });
  e.booleano(c.marca);
}
bool leer_celda(Decodificador& d, CeldaVimo& c) {
  return d.u32(c.numero) && d.fijo(c.hash) && d.opcional(c.hash_extra, detail::leer_fijo32) &&
         d.opcional(c.entero, [](Decodificador& de, std::int32_t& v) { return de.i32(v); }) &&
         d.booleano(c.marca);
}

// Absent terms count as well: three lados need two bases, and a value with both lists empty fails
// because 0 is not 0 + 1.
bool impar(const ValorConflictuado& v) { return v.lados.size() == v.bases.size() + 1; }

}  // namespace

ValorConflictuado ValorConflictuado::de_tres(std::optional<TerminoConflicto> base,
                                             std::optional<TerminoConflicto> primero,
                                             std::optional<TerminoConflicto> segundo) {
  ValorConflictuado v;
  v.version = 1;
  // Two sides against one base satisfies impar by construction, even when some arguments are
  // nullopt, since each still takes a slot.
  v.lados = {std::move(primero), std::move(segundo)};
  v.bases = {std::move(base)};
  return v;
}

platform::Result<ByteVec, ErrorRegistro> ValorConflictuado::serializar() const {
  return detail::serializar(*this, escribir_conflicto);
}

platform::Result<ValorConflictuado, ErrorRegistro> ValorConflictuado::deserializar(
    std::span<const std::uint8_t> bytes) {
  auto r = detail::deserializar<ValorConflictuado>(bytes, leer_conflicto,
                                                   {"conflicto :: deserializacion fallida"});
  if (!r) return r;
  // The version is looked at before the counts, so a value wrong in both reports the unknown
  // version.
  if (r->version != 1) {
    return platform::Err(ErrorRegistro{"conflicto :: version de format desconocida"});
  }
  if (!impar(*r)) return platform::Err(ErrorRegistro{"conflicto :: invariante impar violado"});
  return r;
}

platform::Result<ByteVec, ErrorRegistro> Arbol::serializar() const {
  return detail::serializar(*this, escribir_arbol);
}

platform::Result<Arbol, ErrorRegistro> Arbol::deserializar(std::span<const std::uint8_t> bytes) {
  // Entries come back in their stored order; sorting happens only in objeto_arbol.
  auto r = detail::deserializar<Arbol>(bytes, leer_arbol, {"arbol :: deserializacion fallida"});
  if (r && r->version != 1) {
    return platform::Err(ErrorRegistro{"arbol :: version de format desconocida"});
  }
  return r;
}

// Unlike trees and conflicts, the list carries no version, so a change to the cell layout cannot
// be told apart when reading.
platform::Result<ByteVec, ErrorRegistro> serializar_celdas(const std::vector<CeldaVimo>& celdas) {
  return detail::serializar(
      celdas, [](Codificador& e, const std::vector<CeldaVimo>& cs) { e.list(cs, escribir_celda); });
}

platform::Result<std::vector<CeldaVimo>, ErrorRegistro> deserializar_celdas(
    std::span<const std::uint8_t> bytes) {
  return detail::deserializar<std::vector<CeldaVimo>>(
      bytes, [](Decodificador& d, std::vector<CeldaVimo>& cs) { return d.list(cs, leer_celda); },
      {"celdas :: deserializacion fallida"});
}

// Takes the entries by value so it can sort them and then move them into the tree. The sort is
// stable: entries with the same name are all kept, in the order given, so for duplicates the input
// order does affect the bytes.
platform::Result<ObjetoGrafo, ErrorRegistro> objeto_arbol(std::vector<EntradaArbol> entradas) {
  // Byte order of the names: std::string compares as unsigned bytes via
  // char_traits<char>::compare (memcmp), so a prefix sorts first.
  std::stable_sort(entradas.begin(), entradas.end(),
                   [](const EntradaArbol& a, const EntradaArbol& b) {
                     return std::string_view(a.nombre) < std::string_view(b.nombre);
                   });
  ObjetoGrafo o;
  o.referencias.reserve(entradas.size());
  // Collected after the sort and before entradas is moved away, so references follow entry order.
  // A hash used by two entries appears twice.
  for (const EntradaArbol& e : entradas) o.referencias.push_back(e.hash);
  Arbol arbol{1, std::move(entradas)};
  auto bytes = arbol.serializar();
  if (!bytes) return platform::Err(ErrorRegistro{"arbol :: serializacion fallida"});
  o.bytes = std::move(bytes).value();
  return o;
}

platform::Result<ObjetoGrafo, ErrorRegistro> objeto_conflicto(const ValorConflictuado& valor) {
  // Refused before encoding, because deserializar would reject the resulting bytes for the same
  // reason.
  if (!impar(valor)) return platform::Err(ErrorRegistro{"conflicto :: invariante impar violado"});
  ObjetoGrafo o;
  for (const auto* lista : {&valor.lados, &valor.bases}) {
    for (const auto& t : *lista) {
      // Sides come first, then bases, and absent terms add nothing: two present sides with an
      // absent base give two references, though the bytes still record all three slots.
      if (t) o.referencias.push_back(t->hash);
    }
  }
  auto bytes = valor.serializar();
  if (!bytes) return platform::Err(ErrorRegistro{"conflicto :: serializacion fallida"});
  o.bytes = std::move(bytes).value();
  return o;
}

}  // namespace pulte::format::grafo
