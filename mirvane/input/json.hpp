// The JSON form of the input vocabulary, for tests, traces and recorded input.
//
//   nlohmann::json j = mirvane::input::write_json(event);
//   auto e = mirvane::input::read_json<KeyEvent>(j);      // Result<KeyEvent, ReadError>
//   auto m = mirvane::input::read_text<Modifiers>(R"({"shift":true,...})");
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
// at most kMaxJsonText bytes. Text given to read_text may nest at most
// kMaxJsonDepth levels; of repeated keys the last wins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "mirvane/input/detent.hpp"
#include "mirvane/input/ime.hpp"
#include "mirvane/input/key.hpp"
#include "mirvane/input/wheel.hpp"
#include "platform/result/result.hpp"

namespace mirvane::input {

inline constexpr std::size_t kMaxJsonText = 64 * 1024;
inline constexpr std::size_t kMaxJsonDepth = 16;

struct ReadError {
  enum class Kind : std::uint8_t {
    Syntax,   // not one JSON value
    Depth,    // nested deeper than kMaxJsonDepth
    Shape,    // a value of the wrong JSON kind or shape
    Name,     // an unknown variant or member name
    Missing,  // a required member left out
    Value,    // the right kind, out of range (negative offset, huge float, long text)
  };
  Kind kind = Kind::Shape;
  std::string path;      // JSON pointer to the value at fault, "" for the whole input
  std::string expected;  // "enum Key", "variant identifier", "field identifier", …
  std::string found;     // what stood there, or the unknown or missing name
  std::string within;    // for Name and Missing: the type being read, "struct Modifiers"

  // "at /key: invalid type: integer `3`, expected enum Key",
  // "unknown name `Foo` in enum Key, expected variant identifier".
  std::string texto() const;

  friend bool operator==(const ReadError&, const ReadError&) = default;
};

nlohmann::json write_json(NamedKey v);
nlohmann::json write_json(KeyState v);
nlohmann::json write_json(const Key& v);
nlohmann::json write_json(const Modifiers& v);
nlohmann::json write_json(const KeyEvent& v);
nlohmann::json write_json(const ImeEvent& v);
nlohmann::json write_json(const WheelDelta& v);
nlohmann::json write_json(FuenteRueda v);
nlohmann::json write_json(SentidoRueda v);
nlohmann::json write_json(const PoliticaRueda& v);
nlohmann::json write_json(const MovimientoDiente& v);

// T is one of the types written above.
template <class T>
platform::Result<T, ReadError> read_json(const nlohmann::json& value);

template <class T>
platform::Result<T, ReadError> read_text(std::string_view bytes);

}  // namespace mirvane::input
