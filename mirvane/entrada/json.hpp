// The JSON form of the input vocabulary, for tests, traces and recorded input.
//
//   nlohmann::json j = mirvane::entrada::escribir_json(evento);
//   auto e = mirvane::entrada::leer_json<KeyEvent>(j);      // Result<KeyEvent, ErrorLectura>
//   auto m = mirvane::entrada::leer_texto<Modifiers>(R"({"shift":true,...})");
//
// The shape (everything is required unless said otherwise; unknown members are refused):
//
//   NamedKey, KeyState, FuenteRueda, SentidoRueda    the value's name: "ArrowUp", "Released",
//                                                    "Touchpad", "Clasico"
//   Key               {"Named": "Enter"} or {"Character": "a"}: one member, the variant
//   Modifiers         {"shift": false, "ctrl": true, "alt": false, "meta": false}
//   KeyEvent          {"key": Key, "text": "a" or null (may be left out),
//                      "modifiers": Modifiers, "state": KeyState, "repeat": false}
//   ImeEvent          "Enabled", "Disabled", {"Commit": "text"},
//                     {"Preedit": {"text": "…", "cursor": [start, end] or null (may be left out)}}
//   WheelDelta        {"dx": 0.0, "dy": -1.0, "fuente": FuenteRueda}
//   PoliticaRueda     {"raton_natural": false, "touchpad_natural": true}
//   MovimientoDiente  "Siguiente", "Anterior", "Ultimo" or {"Ir": 3}
//
// Offsets and indices are unsigned integers (not 2.0); floats are any finite JSON number
// within the 32-bit range, so a NaN written out as null does not read back. Texts hold
// at most kMaxTextoJson bytes. Text given to leer_texto may nest at most
// kProfundidadJson levels; of repeated keys the last wins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "mirvane/entrada/diente.hpp"
#include "mirvane/entrada/ime.hpp"
#include "mirvane/entrada/rueda.hpp"
#include "mirvane/entrada/tecla.hpp"
#include "platform/result/result.hpp"

namespace mirvane::entrada {

inline constexpr std::size_t kMaxTextoJson = 64 * 1024;
inline constexpr std::size_t kProfundidadJson = 16;

struct ErrorLectura {
  enum class Clase : std::uint8_t {
    Sintaxis,     // not one JSON value
    Profundidad,  // nested deeper than kProfundidadJson
    Forma,        // a value of the wrong JSON kind or shape
    Nombre,       // an unknown variant or member name
    Falta,        // a required member left out
    Valor,        // the right kind, out of range (negative offset, huge float, long text)
  };
  Clase clase = Clase::Forma;
  std::string ruta;        // JSON pointer to the value at fault, "" for the whole input
  std::string esperaba;    // "enum Key", "variant identifier", "field identifier", …
  std::string encontrado;  // what stood there, or the unknown or missing name
  std::string de;          // for Nombre and Falta: the type being read, "struct Modifiers"

  // "at /key: invalid type: integer `3`, expected enum Key",
  // "unknown name `Foo` in enum Key, expected variant identifier".
  std::string texto() const;

  friend bool operator==(const ErrorLectura&, const ErrorLectura&) = default;
};

nlohmann::json escribir_json(NamedKey v);
nlohmann::json escribir_json(KeyState v);
nlohmann::json escribir_json(const Key& v);
nlohmann::json escribir_json(const Modifiers& v);
nlohmann::json escribir_json(const KeyEvent& v);
nlohmann::json escribir_json(const ImeEvent& v);
nlohmann::json escribir_json(const WheelDelta& v);
nlohmann::json escribir_json(FuenteRueda v);
nlohmann::json escribir_json(SentidoRueda v);
nlohmann::json escribir_json(const PoliticaRueda& v);
nlohmann::json escribir_json(const MovimientoDiente& v);

// T is one of the types written above.
template <class T>
platform::Result<T, ErrorLectura> leer_json(const nlohmann::json& valor);

template <class T>
platform::Result<T, ErrorLectura> leer_texto(std::string_view bytes);

}  // namespace mirvane::entrada
