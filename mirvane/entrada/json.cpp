/*
 * Converts input events and their parts to JSON and back, with errors that tell where and why
 * reading failed. Text is scanned for syntax and depth first, then parsed into a tree, which goes
 * to the `leer` overload for the wanted type. Overloads call one another for nested values and
 * share one `Lector`, whose path grows on the way down and shrinks on the way back; the first
 * error ends the reading. The writers produce the shapes the readers accept, so member and variant
 * names must agree on both sides.
 */
#include "mirvane/entrada/json.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>

#include "mirvane/entrada/sobrecarga_p.hpp"
#include "platform/utf8/utf8.hpp"

namespace mirvane::entrada {

using nlohmann::json;
using platform::Err;
using platform::Result;
using Clase = ErrorLectura::Clase;

// The path comes first, unless the error is at the root, where it is empty. A string in a key
// event's `ctrl` gives: at /modifiers/ctrl: invalid type: string "x", expected a boolean. What
// `encontrado` holds depends on the class: the parser's message for Sintaxis, the absent member's
// name for Falta.
std::string ErrorLectura::texto() const {
  std::string s;
  if (!ruta.empty()) s += "at " + ruta + ": ";
  switch (clase) {
    case Clase::Sintaxis:
      s += "invalid JSON: " + encontrado;
      break;
    case Clase::Profundidad:
      s += "JSON nested deeper than " + std::to_string(kProfundidadJson) + " levels";
      break;
    case Clase::Forma:
      s += "invalid type: " + encontrado + ", expected " + esperaba;
      break;
    case Clase::Nombre:
      s += "unknown name `" + encontrado + "` in " + de + ", expected " + esperaba;
      break;
    case Clase::Falta:
      s += "missing field `" + encontrado + "` in " + de;
      break;
    case Clase::Valor:
      s += "invalid value: " + encontrado + ", expected " + esperaba;
      break;
  }
  return s;
}

namespace {

// The order of the names in these tables is the order of the enumerators: reading casts an index
// to the enum and writing indexes the table with the enum. Reordering one without the other swaps
// meanings silently.
constexpr std::array<std::string_view, 2> kKeyStates = {"Pressed", "Released"};
constexpr std::array<std::string_view, 2> kFuentes = {"Raton", "Touchpad"};
constexpr std::array<std::string_view, 2> kSentidos = {"Clasico", "Natural"};

// Outside text quoted into an error: bounded, and with control bytes escaped so that
// a message stays on one line.
std::string citar(std::string_view s, std::size_t max = 32) {
  // `max` bounds the source bytes, not the result: a control byte grows to six characters, and the
  // dots come on top.
  const std::string_view corto = platform::utf8::prefix(s, max);
  std::string out;
  for (char c : corto) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7F) {
      constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[u >> 4];
      out += kHex[u & 0xF];
    } else {
      out += c;
    }
  }
  if (corto.size() < s.size()) out += "...";
  return out;
}

// Gives the shortest text that reads back as the same double, whatever the locale; 32 characters
// are enough for any of them.
std::string numero(double d) {
  std::array<char, 32> buf{};
  auto [fin, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), d);
  return ec == std::errc() ? std::string(buf.data(), fin) : std::string("?");
}

// What a value is, for "invalid type: <this>, expected …".
std::string describir(const json& v) {
  switch (v.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return v.get<bool>() ? "boolean `true`" : "boolean `false`";
    case json::value_t::number_integer:
      return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    case json::value_t::number_unsigned:
      return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    case json::value_t::number_float:
      return "floating point `" + numero(v.get<double>()) + "`";
    case json::value_t::string:
      return "string \"" + citar(v.get_ref<const std::string&>()) + "\"";
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    // Binary values do not come from JSON text, but `leer_json` also takes values built in code.
    case json::value_t::binary:
      return "bytes";
    case json::value_t::discarded:
      return "nothing";
  }
  return "nothing";
}

// The reading position: the JSON pointer of the value being read.
class Lector {
 public:
  // Adds one segment to the path for as long as it lives. The destructor cuts the path back to its
  // old length, so early returns restore it too. Tramos must end in the reverse order of their
  // start, as nested scopes do.
  class Tramo {
   public:
    // Segments are known member or variant names, or the indices 0 and 1, so none needs JSON
    // pointer escaping.
    Tramo(Lector& l, std::string_view segmento) : l_(l), largo_(l.ruta_.size()) {
      l_.ruta_ += '/';
      l_.ruta_ += segmento;
    }
    ~Tramo() { l_.ruta_.resize(largo_); }
    Tramo(const Tramo&) = delete;
    Tramo& operator=(const Tramo&) = delete;

   private:
    Lector& l_;
    std::size_t largo_;
  };

  // Copies the path as it stands now, so the error keeps its place after the enclosing tramos have
  // cut the path back.
  ErrorLectura error(Clase clase, std::string esperaba, std::string encontrado,
                     std::string de = {}) const {
    return {clase, ruta_, std::move(esperaba), std::move(encontrado), std::move(de)};
  }
  ErrorLectura forma(const json& v, std::string_view esperaba) const {
    return error(Clase::Forma, std::string(esperaba), describir(v));
  }

 private:
  std::string ruta_;
};

template <class T>
using R = Result<T, ErrorLectura>;

// The index of `nombre` in `nombres`, or an unknown-name error.
R<std::size_t> indice_de(const Lector& l, std::string_view nombre,
                         std::span<const std::string_view> nombres, std::string_view de) {
  // Names must match exactly, case included. Callers cast the index or compare it with fixed
  // numbers, so the order of `nombres` matters.
  for (std::size_t i = 0; i < nombres.size(); ++i)
    if (nombres[i] == nombre) return i;
  return Err(l.error(Clase::Nombre, "variant identifier", citar(nombre), std::string(de)));
}

// A value written as its name.
template <class E>
R<E> leer_nombre(const Lector& l, const json& v, std::span<const std::string_view> nombres,
                 std::string_view de) {
  if (!v.is_string()) return Err(l.forma(v, de));
  PLATFORM_TRY(std::size_t i, indice_de(l, v.get_ref<const std::string&>(), nombres, de));
  return static_cast<E>(i);
}

// Nothing is converted: 0, 1 and "true" are type errors.
R<bool> leer_bool(const Lector& l, const json& v) {
  if (!v.is_boolean()) return Err(l.forma(v, "a boolean"));
  return v.get<bool>();
}

R<std::string> leer_string(const Lector& l, const json& v) {
  if (!v.is_string()) return Err(l.forma(v, "a string"));
  const auto& s = v.get_ref<const std::string&>();
  // The limit counts bytes, not characters, and a string exactly that long passes. The error gives
  // only the size, so a huge text is not quoted.
  if (s.size() > kMaxTextoJson)
    return Err(l.error(Clase::Valor,
                       "a string of at most " + std::to_string(kMaxTextoJson) + " bytes",
                       "string of " + std::to_string(s.size()) + " bytes"));
  return s;
}

// The parser stores non-negative integers as unsigned, but a value built in code may hold one as
// signed, so both kinds are taken. 3 passes either way, -1 is a value error, and 3.0 is a type
// error because it is stored as floating point.
R<std::size_t> leer_unsigned(const Lector& l, const json& v) {
  constexpr auto kTope = std::numeric_limits<std::size_t>::max();
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    // Matters where `size_t` is narrower than 64 bits; a larger number falls through to the value
    // error at the end.
    if (u <= kTope) return static_cast<std::size_t>(u);
  } else if (v.is_number_integer()) {
    const auto i = v.get<std::int64_t>();
    if (i >= 0 && static_cast<std::uint64_t>(i) <= kTope) return static_cast<std::size_t>(i);
  } else {
    return Err(l.forma(v, "an unsigned integer"));
  }
  return Err(l.error(Clase::Valor, "an unsigned integer", describir(v)));
}

// Integers are accepted as well as floating point numbers.
R<float> leer_float(const Lector& l, const json& v) {
  if (!v.is_number()) return Err(l.forma(v, "a 32-bit float"));
  const double d = v.get<double>();
  // Checked on the double, before the cast, because converting a value outside float's range is
  // undefined. 1e39 is refused, as float ends near 3.4e38, while 0.1 passes and is rounded.
  if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
    return Err(l.error(Clase::Valor, "a finite 32-bit float", describir(v)));
  return static_cast<float>(d);
}

// An object with exactly the members `campos` (those not in `requeridos` may be left
// out or null). Its members are read with `leer(nombre, valor)`.
class Objeto {
 public:
  // Unknown members are looked for before any member is read, so a misspelt name is reported as
  // unknown rather than as the missing field it was meant to be.
  static R<Objeto> abrir(const Lector& l, const json& v, std::string_view de,
                         std::span<const std::string_view> campos) {
    if (!v.is_object()) return Err(l.forma(v, de));
    for (auto it = v.begin(); it != v.end(); ++it) {
      bool conocido = false;
      for (std::string_view c : campos) conocido = conocido || c == it.key();
      if (!conocido)
        return Err(l.error(Clase::Nombre, "field identifier", citar(it.key()), std::string(de)));
    }
    return Objeto(v, de);
  }

  // The member's value, or an error when it is left out.
  R<const json*> requerido(const Lector& l, std::string_view campo) const {
    // A null member counts as present here. It then fails in its own reader as a wrong type, not
    // as a missing field.
    const auto it = v_.find(campo);
    if (it == v_.end()) return Err(l.error(Clase::Falta, "", std::string(campo), std::string(de_)));
    return &*it;
  }
  // The member's value, or nullptr when it is left out or null.
  const json* opcional(std::string_view campo) const {
    const auto it = v_.find(campo);
    return it == v_.end() || it->is_null() ? nullptr : &*it;
  }

 private:
  Objeto(const json& v, std::string_view de) : v_(v), de_(de) {}
  // A reference and a view, so the JSON value and the name must outlive this object.
  const json& v_;
  std::string_view de_;
};

// Reads a required member with `leer(lector, valor)`, the path extended by its name.
template <class F>
auto miembro(Lector& l, const Objeto& o, std::string_view campo, F&& leer)
    -> decltype(leer(l, std::declval<const json&>())) {
  PLATFORM_TRY(const json* v, o.requerido(l, campo));
  // Started only once the member is found. A missing `ctrl` is therefore reported at /modifiers,
  // and a bad one at /modifiers/ctrl.
  Lector::Tramo t(l, campo);
  return leer(l, *v);
}

// An externally tagged variant written as a one-member object: the member's name and
// value, or an error naming the enum.
R<std::pair<std::string_view, const json*>> etiqueta(const Lector& l, const json& v,
                                                     std::string_view de) {
  // {"Ir": 2} gives the name `Ir` and a pointer to 2; an empty object or one with two members is
  // refused. Both results point into `v`, which must outlive them.
  if (!v.is_object() || v.size() != 1) return Err(l.forma(v, de));
  const auto it = v.begin();
  return std::pair<std::string_view, const json*>{it.key(), &it.value()};
}

// Typed readers, one per type.

R<NamedKey> leer(Lector& l, const json& v, NamedKey*) {
  // The table is filled from `nombre`, which writing uses too, so the names have no second list to
  // keep in step.
  std::array<std::string_view, kNamedKeyCount> nombres{};
  for (std::size_t i = 0; i < kNamedKeyCount; ++i) nombres[i] = nombre(static_cast<NamedKey>(i));
  return leer_nombre<NamedKey>(l, v, nombres, "enum NamedKey");
}

// The unnamed pointer in these overloads is only a tag. It is passed as null, and its type selects
// the reader, since overloads cannot differ by return type alone.
R<KeyState> leer(Lector& l, const json& v, KeyState*) {
  return leer_nombre<KeyState>(l, v, kKeyStates, "enum KeyState");
}

R<FuenteRueda> leer(Lector& l, const json& v, FuenteRueda*) {
  return leer_nombre<FuenteRueda>(l, v, kFuentes, "enum FuenteRueda");
}

R<SentidoRueda> leer(Lector& l, const json& v, SentidoRueda*) {
  // The names index the inner enum `Valor`, which is then wrapped.
  PLATFORM_TRY(auto s, leer_nombre<SentidoRueda::Valor>(l, v, kSentidos, "enum SentidoRueda"));
  return SentidoRueda(s);
}

// Both variants carry data, so the form is an object such as {"Character": "a"}, and a bare name
// is refused. Within a key event, an unknown variant is reported at /key, and a bad value under a
// known one at /key/Character.
R<Key> leer(Lector& l, const json& v, Key*) {
  constexpr std::string_view kDe = "enum Key";
  constexpr std::array<std::string_view, 2> kVariantes = {"Named", "Character"};
  PLATFORM_TRY(auto e, etiqueta(l, v, kDe));
  PLATFORM_TRY(std::size_t i, indice_de(l, e.first, kVariantes, kDe));
  Lector::Tramo t(l, e.first);
  if (i == 0) {
    PLATFORM_TRY(NamedKey k, leer(l, *e.second, static_cast<NamedKey*>(nullptr)));
    return Key(k);
  }
  PLATFORM_TRY(std::string s, leer_string(l, *e.second));
  return Key(Key::Character{std::move(s)});
}

// All four flags are required: one left out is an error, not false.
R<Modifiers> leer(Lector& l, const json& v, Modifiers*) {
  constexpr std::array<std::string_view, 4> kCampos = {"shift", "ctrl", "alt", "meta"};
  PLATFORM_TRY(Objeto o, Objeto::abrir(l, v, "struct Modifiers", kCampos));
  Modifiers m;
  PLATFORM_TRY(m.shift, miembro(l, o, "shift", leer_bool));
  PLATFORM_TRY(m.ctrl, miembro(l, o, "ctrl", leer_bool));
  PLATFORM_TRY(m.alt, miembro(l, o, "alt", leer_bool));
  PLATFORM_TRY(m.meta, miembro(l, o, "meta", leer_bool));
  return m;
}

// Wraps the overload for T in a callable with the two arguments `miembro` passes, because the name
// of an overload set alone does not say which reader is meant.
template <class T>
auto lector_de() {
  return [](Lector& l, const json& v) { return leer(l, v, static_cast<T*>(nullptr)); };
}

// Members are read in a fixed order, so with several bad ones the first in this order is reported,
// wherever it stands in the text. Only `text` may be missing or null, and `e.text` is then left as
// constructed.
R<KeyEvent> leer(Lector& l, const json& v, KeyEvent*) {
  constexpr std::array<std::string_view, 5> kCampos = {"key", "text", "modifiers", "state",
                                                       "repeat"};
  PLATFORM_TRY(Objeto o, Objeto::abrir(l, v, "struct KeyEvent", kCampos));
  KeyEvent e;
  PLATFORM_TRY(e.key, miembro(l, o, "key", lector_de<Key>()));
  if (const json* t = o.opcional("text")) {
    Lector::Tramo tramo(l, "text");
    PLATFORM_TRY(e.text, leer_string(l, *t));
  }
  PLATFORM_TRY(e.modifiers, miembro(l, o, "modifiers", lector_de<Modifiers>()));
  PLATFORM_TRY(e.state, miembro(l, o, "state", lector_de<KeyState>()));
  PLATFORM_TRY(e.repeat, miembro(l, o, "repeat", leer_bool));
  return e;
}

R<ImeEvent::Preedit> leer_preedit(Lector& l, const json& v) {
  constexpr std::string_view kDe = "struct variant ImeEvent::Preedit";
  constexpr std::array<std::string_view, 2> kCampos = {"text", "cursor"};
  PLATFORM_TRY(Objeto o, Objeto::abrir(l, v, kDe, kCampos));
  ImeEvent::Preedit p;
  PLATFORM_TRY(p.text, miembro(l, o, "text", leer_string));
  if (const json* c = o.opcional("cursor")) {
    Lector::Tramo tramo(l, "cursor");
    // Exactly two elements: [1, 4] becomes the pair 1 and 4. A bad second element is reported at
    // /Preedit/cursor/1.
    if (!c->is_array() || c->size() != 2)
      return Err(l.forma(*c, "an optional pair of unsigned offsets"));
    std::array<std::size_t, 2> par{};
    for (std::size_t i = 0; i < 2; ++i) {
      Lector::Tramo ti(l, i == 0 ? "0" : "1");
      PLATFORM_TRY(par[i], leer_unsigned(l, (*c)[i]));
    }
    p.cursor = std::pair{par[0], par[1]};
  }
  return p;
}

// Variants without data are bare strings, the others one-member objects: "Enabled" and {"Commit":
// "a"} are read. "Commit" alone or {"Enabled": null} is a type error, not an unknown name, because
// the name itself is known. The numbers tested below are positions in `kVariantes`.
R<ImeEvent> leer(Lector& l, const json& v, ImeEvent*) {
  constexpr std::string_view kDe = "enum ImeEvent";
  constexpr std::array<std::string_view, 4> kVariantes = {"Enabled", "Preedit", "Commit",
                                                          "Disabled"};
  if (v.is_string()) {
    PLATFORM_TRY(std::size_t i, indice_de(l, v.get_ref<const std::string&>(), kVariantes, kDe));
    if (i == 0) return ImeEvent(ImeEvent::Enabled{});
    if (i == 3) return ImeEvent(ImeEvent::Disabled{});
    return Err(l.forma(v, kDe));  // a variant with data, given without it
  }
  PLATFORM_TRY(auto e, etiqueta(l, v, kDe));
  PLATFORM_TRY(std::size_t i, indice_de(l, e.first, kVariantes, kDe));
  if (i == 0 || i == 3) return Err(l.forma(v, kDe));  // unit variants are bare names
  Lector::Tramo t(l, e.first);
  if (i == 1) {
    PLATFORM_TRY(auto p, leer_preedit(l, *e.second));
    return ImeEvent(std::move(p));
  }
  PLATFORM_TRY(std::string s, leer_string(l, *e.second));
  return ImeEvent(ImeEvent::Commit{std::move(s)});
}

R<WheelDelta> leer(Lector& l, const json& v, WheelDelta*) {
  constexpr std::array<std::string_view, 3> kCampos = {"dx", "dy", "fuente"};
  PLATFORM_TRY(Objeto o, Objeto::abrir(l, v, "struct WheelDelta", kCampos));
  WheelDelta w;
  PLATFORM_TRY(w.dx, miembro(l, o, "dx", leer_float));
  PLATFORM_TRY(w.dy, miembro(l, o, "dy", leer_float));
  PLATFORM_TRY(w.fuente, miembro(l, o, "fuente", lector_de<FuenteRueda>()));
  return w;
}

R<PoliticaRueda> leer(Lector& l, const json& v, PoliticaRueda*) {
  constexpr std::array<std::string_view, 2> kCampos = {"raton_natural", "touchpad_natural"};
  PLATFORM_TRY(Objeto o, Objeto::abrir(l, v, "struct PoliticaRueda", kCampos));
  PoliticaRueda p;
  PLATFORM_TRY(p.raton_natural, miembro(l, o, "raton_natural", leer_bool));
  PLATFORM_TRY(p.touchpad_natural, miembro(l, o, "touchpad_natural", leer_bool));
  return p;
}

// Takes the same two shapes as `ImeEvent`: "Siguiente" is a bare name, and {"Ir": 2} carries an
// index. The index is not limited here, as the number of entries is unknown; `destino_diente`
// brings it into range.
R<MovimientoDiente> leer(Lector& l, const json& v, MovimientoDiente*) {
  constexpr std::string_view kDe = "enum MovimientoDiente";
  constexpr std::array<std::string_view, 4> kVariantes = {"Siguiente", "Anterior", "Ir", "Ultimo"};
  if (v.is_string()) {
    PLATFORM_TRY(std::size_t i, indice_de(l, v.get_ref<const std::string&>(), kVariantes, kDe));
    if (i == 0) return MovimientoDiente(MovimientoDiente::Siguiente{});
    if (i == 1) return MovimientoDiente(MovimientoDiente::Anterior{});
    if (i == 3) return MovimientoDiente(MovimientoDiente::Ultimo{});
    return Err(l.forma(v, kDe));  // Ir without its index
  }
  PLATFORM_TRY(auto e, etiqueta(l, v, kDe));
  PLATFORM_TRY(std::size_t i, indice_de(l, e.first, kVariantes, kDe));
  if (i != 2) return Err(l.forma(v, kDe));  // unit variants are bare names
  Lector::Tramo t(l, e.first);
  PLATFORM_TRY(std::size_t n, leer_unsigned(l, *e.second));
  return MovimientoDiente(MovimientoDiente::Ir{n});
}

// Checks nesting depth and syntax without building anything, so that hostile text
// is refused before a value tree exists.
class Vigia : public nlohmann::json_sax<json> {
 public:
  // The result of each callback tells the parser whether to go on. Scalars do not change the
  // depth, so they just continue.
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return entrar(); }
  bool key(string_t&) override { return true; }
  bool end_object() override { return salir(); }
  bool start_array(std::size_t) override { return entrar(); }
  bool end_array() override { return salir(); }
  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& ex) override {
    // Reached for malformed text only; a scan that `entrar` stops does not come through here.
    sintaxis = ex.what();
    return false;
  }

  // Tells the two failures apart: when depth stops the scan, `sintaxis` stays empty and this flag
  // is set.
  bool profundo = false;
  std::string sintaxis;

 private:
  bool entrar() {
    // Objects and arrays count alike, so [{"a": []}] is three levels deep. Exactly
    // `kProfundidadJson` levels pass, and the next opening bracket stops the scan.
    if (++nivel_ > kProfundidadJson) profundo = true;
    return !profundo;
  }
  bool salir() {
    // Cannot drop below zero: the parser reports an end only for an object or array whose start it
    // has reported.
    --nivel_;
    return true;
  }
  std::size_t nivel_ = 0;
};

}  // namespace

nlohmann::json escribir_json(NamedKey v) { return nombre(v); }
// Indexes the same table that reading searches.
nlohmann::json escribir_json(KeyState v) { return kKeyStates[static_cast<std::size_t>(v)]; }
nlohmann::json escribir_json(FuenteRueda v) { return kFuentes[static_cast<std::size_t>(v)]; }
nlohmann::json escribir_json(SentidoRueda v) {
  return kSentidos[static_cast<std::size_t>(static_cast<SentidoRueda::Valor>(v))];
}

nlohmann::json escribir_json(const Key& v) {
  return std::visit(detail::Sobrecarga{
                        [](const Key::Named& n) {
                          // The outer braces hold one pair that starts with a string, which
                          // nlohmann::json turns into an object with one member, the form
                          // `etiqueta` expects.
                          return json{{"Named", nombre(n.key)}};
                        },
                        [](const Key::Character& c) {
                          return json{{"Character", c.text}};
                        },
                    },
                    v.variante());
}

nlohmann::json escribir_json(const Modifiers& v) {
  // All four are written, false ones included, because the reader requires them.
  return {{"shift", v.shift}, {"ctrl", v.ctrl}, {"alt", v.alt}, {"meta", v.meta}};
}

nlohmann::json escribir_json(const KeyEvent& v) {
  // An absent text is written as null rather than left out; the reader takes both the same way.
  return {{"key", escribir_json(v.key)},
          {"text", v.text ? json(*v.text) : json(nullptr)},
          {"modifiers", escribir_json(v.modifiers)},
          {"state", escribir_json(v.state)},
          {"repeat", v.repeat}};
}

nlohmann::json escribir_json(const ImeEvent& v) {
  return std::visit(
      detail::Sobrecarga{
          [](const ImeEvent::Enabled&) { return json("Enabled"); },
          [](const ImeEvent::Preedit& p) {
            // `json::array` states that the pair is a list, so its form does not depend on how
            // braces are interpreted.
            json cursor =
                p.cursor ? json::array({p.cursor->first, p.cursor->second}) : json(nullptr);
            return json{{"Preedit", {{"text", p.text}, {"cursor", std::move(cursor)}}}};
          },
          [](const ImeEvent::Commit& c) {
            return json{{"Commit", c.text}};
          },
          [](const ImeEvent::Disabled&) { return json("Disabled"); },
      },
      v.variante());
}

nlohmann::json escribir_json(const WheelDelta& v) {
  // Floats widen to double without loss, so finite values read back unchanged.
  return {{"dx", v.dx}, {"dy", v.dy}, {"fuente", escribir_json(v.fuente)}};
}

nlohmann::json escribir_json(const PoliticaRueda& v) {
  return {{"raton_natural", v.raton_natural}, {"touchpad_natural", v.touchpad_natural}};
}

nlohmann::json escribir_json(const MovimientoDiente& v) {
  return std::visit(detail::Sobrecarga{
                        [](MovimientoDiente::Siguiente) { return json("Siguiente"); },
                        [](MovimientoDiente::Anterior) { return json("Anterior"); },
                        [](MovimientoDiente::Ir ir) {
                          // An object, unlike the bare names of the other three, because the index
                          // has to go with the name.
                          return json{{"Ir", ir.indice}};
                        },
                        [](MovimientoDiente::Ultimo) { return json("Ultimo"); },
                    },
                    v.variante());
}

template <class T>
platform::Result<T, ErrorLectura> leer_json(const nlohmann::json& valor) {
  // Every reading starts with an empty path, which stands for the root. Depth is not checked here:
  // the readers descend only as far as the members of T go.
  Lector l;
  return leer(l, valor, static_cast<T*>(nullptr));
}

template <class T>
platform::Result<T, ErrorLectura> leer_texto(std::string_view bytes) {
  // The text is gone through twice. The first pass keeps no values and stops at the depth limit,
  // so the tree below is built only for text that is well formed and shallow enough.
  Vigia vigia;
  if (!json::sax_parse(bytes.begin(), bytes.end(), &vigia)) {
    if (vigia.profundo) return Err(ErrorLectura{Clase::Profundidad, "", "", "", ""});
    // The parser's message can quote the input, so it is escaped and bounded as well, with more
    // room than the usual 32 bytes.
    return Err(ErrorLectura{Clase::Sintaxis, "", "", citar(vigia.sintaxis, 240), ""});
  }
  // The last argument turns exceptions off, so a failure would come back as a discarded value.
  const json valor = json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (valor.is_discarded())  // the check above passed: cannot happen, but never read it
    return Err(ErrorLectura{Clase::Sintaxis, "", "", "unreadable", ""});
  return leer_json<T>(valor);
}

// The two templates are defined here and not in the header, so they are instantiated for each
// readable type. A new type needs a `leer` overload and a line in this list; without the line,
// callers in other source files fail to link.
#define MIRVANE_ENTRADA_LEER(T)                                                   \
  template platform::Result<T, ErrorLectura> leer_json<T>(const nlohmann::json&); \
  template platform::Result<T, ErrorLectura> leer_texto<T>(std::string_view);
MIRVANE_ENTRADA_LEER(NamedKey)
MIRVANE_ENTRADA_LEER(KeyState)
MIRVANE_ENTRADA_LEER(Key)
MIRVANE_ENTRADA_LEER(Modifiers)
MIRVANE_ENTRADA_LEER(KeyEvent)
MIRVANE_ENTRADA_LEER(ImeEvent)
MIRVANE_ENTRADA_LEER(WheelDelta)
MIRVANE_ENTRADA_LEER(FuenteRueda)
MIRVANE_ENTRADA_LEER(SentidoRueda)
MIRVANE_ENTRADA_LEER(PoliticaRueda)
MIRVANE_ENTRADA_LEER(MovimientoDiente)
#undef MIRVANE_ENTRADA_LEER

}  // namespace mirvane::entrada
