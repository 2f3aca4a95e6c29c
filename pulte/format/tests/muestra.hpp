// A record that holds every kind of field, for the fuzz target and its corpus
// test: decode arbitrary bytes, and whatever decodes must re-encode to bytes
// that decode to the same encoding again.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "pulte/format/codificacion.hpp"

namespace pulte::format::muestra {

// An alternative without data: only its index is written.
struct Vacia {};
struct Punto {
  std::int32_t x = 0, y = 0;
};
using Forma = std::variant<Vacia, Punto, std::string>;

// escribir and leer list these fields by hand, so a new field must be added to both at the same
// position.
struct Muestra {
  std::uint8_t version = 0;
  std::int8_t s8 = 0;
  bool bandera = false;
  std::uint16_t a16 = 0;
  std::uint32_t a32 = 0;
  std::uint64_t a64 = 0;
  std::int16_t b16 = 0;
  std::int32_t b32 = 0;
  std::int64_t b64 = 0;
  float f = 0;
  double g = 0;
  std::string nombre;
  Bytes datos;
  std::array<std::uint8_t, 8> fijo{};
  std::optional<std::string> apodo;
  std::vector<Forma> formas;
  std::map<std::string, std::vector<std::uint64_t>> indices;
  std::optional<std::vector<std::optional<bool>>> banderas;
};

// The index in Forma is what goes on the wire, so reordering the alternatives changes the format.
// Vacia matches neither branch and ends after its index.
inline void escribir_forma(Codificador& e, const Forma& f) {
  e.variante(static_cast<std::uint32_t>(f.index()));
  if (const auto* p = std::get_if<Punto>(&f)) {
    e.i32(p->x);
    e.i32(p->y);
  } else if (const auto* s = std::get_if<std::string>(&f)) {
    e.text(*s);
  }
}

inline bool leer_forma(Decodificador& d, Forma& f) {
  std::uint32_t i = 0;
  // 3 is the number of alternatives in Forma. A fourth would need this limit raised and a case of
  // its own, or the default branch would read it as a string.
  if (!d.variante(i, 3)) return false;
  switch (i) {
    case 0:
      f = Vacia{};
      return true;
    case 1: {
      // Reads into a local so that f keeps its old value if either coordinate fails.
      Punto p;
      if (!d.i32(p.x) || !d.i32(p.y)) return false;
      f = p;
      return true;
    }
    default: {
      std::string s;
      if (!d.text(s)) return false;
      f = std::move(s);
      return true;
    }
  }
}

// Fields are written by position, without names or tags, so this order is the format.
inline void escribir(Codificador& e, const Muestra& m) {
  e.u8(m.version);
  e.i8(m.s8);
  e.booleano(m.bandera);
  e.u16(m.a16);
  e.u32(m.a32);
  e.u64(m.a64);
  e.i16(m.b16);
  e.i32(m.b32);
  e.i64(m.b64);
  e.f32(m.f);
  e.f64(m.g);
  e.text(m.nombre);
  e.bytes(m.datos);
  e.fijo(m.fijo);
  e.opcional(m.apodo, [](Codificador& w, const std::string& s) { w.text(s); });
  e.list(m.formas, escribir_forma);
  // A std::map has one order for its keys, so equal contents encode alike however they were
  // inserted.
  e.mapa(
      m.indices, [](Codificador& w, const std::string& k) { w.text(k); },
      [](Codificador& w, const std::vector<std::uint64_t>& v) {
        w.list(v, [](Codificador& x, std::uint64_t n) { x.u64(n); });
      });
  // Three levels, one lambda each: the optional list, the list and its optional booleans.
  e.opcional(m.banderas, [](Codificador& w, const std::vector<std::optional<bool>>& v) {
    w.list(v, [](Codificador& x, const std::optional<bool>& b) {
      x.opcional(b, [](Codificador& y, bool c) { y.booleano(c); });
    });
  });
}

// The && chain reads strictly left to right and stops at the first failure, leaving in m the
// fields read so far; callers must not use m after false.
inline bool leer(Decodificador& d, Muestra& m) {
  return d.u8(m.version) && d.i8(m.s8) && d.booleano(m.bandera) && d.u16(m.a16) && d.u32(m.a32) &&
         d.u64(m.a64) && d.i16(m.b16) && d.i32(m.b32) && d.i64(m.b64) && d.f32(m.f) && d.f64(m.g) &&
         d.text(m.nombre) && d.bytes(m.datos) && d.fijo(m.fijo) &&
         d.opcional(m.apodo, [](Decodificador& r, std::string& s) { return r.text(s); }) &&
         d.list(m.formas, leer_forma) &&
         d.mapa(
             m.indices, [](Decodificador& r, std::string& k) { return r.text(k); },
             [](Decodificador& r, std::vector<std::uint64_t>& v) {
               return r.list(v, [](Decodificador& x, std::uint64_t& n) { return x.u64(n); });
             }) &&
         d.opcional(m.banderas, [](Decodificador& r, std::vector<std::optional<bool>>& v) {
           return r.list(v, [](Decodificador& x, std::optional<bool>& b) {
             return x.opcional(b, [](Decodificador& y, bool& c) { return y.booleano(c); });
           });
         });
}

// Decodes `input`; on success checks that the re-encoding is stable. Returns
// false only when that property breaks (a bug), never for malformed input.
inline bool estable(TramoBytes input,
                    platform::Result<Muestra, ErrorDecodificacion>* out = nullptr) {
  auto first = decodificar<Muestra>(input, leer);
  // Handed over before the check, so a caller also gets the error of a failed decode.
  if (out != nullptr) *out = first;
  if (!first) return true;
  // The input itself is not the reference, because different bytes may decode to the same record.
  // The first re-encoding is.
  const Bytes again = codificar(*first, escribir);
  auto second = decodificar<Muestra>(again, leer);
  // Compares encodings, not records: f and g may be NaN, which is unequal to itself, and Muestra
  // has no equality. A second decode that fails counts as unstable too.
  return second && codificar(*second, escribir) == again;
}

}  // namespace pulte::format::muestra
