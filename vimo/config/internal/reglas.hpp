// Private: the one set of rules by which every settings record writes itself into
// the value tree and reads itself from either tree. A record describes its fields
// once (Registro<T>); the kinds of field are told apart by their C++ types.
#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "vimo/config/ai.hpp"
#include "vimo/config/internal/arbol.hpp"
#include "vimo/config/internal/texto.hpp"

namespace vimo::config::detail {

using json = nlohmann::json;

// SiNoVacio leaves the key out when the value is empty. It takes effect only for the types that
// escribir_registro tests: optional booleans, vectors and the two map types. On a string or a
// number it changes nothing.
enum class Escritura { Siempre, SiNoVacio };

// One row of a record's table. M, the type of the member, selects the branch of escribir_valor and
// leer_valor at compile time, so changing a member's type also changes the form it has in JSON.
template <class T, class M>
struct Campo {
  std::string_view clave;
  M T::*ptr;
  Escritura escritura;
};

template <class T, class M>
constexpr Campo<T, M> campo(std::string_view clave, M T::*ptr,
                            Escritura escritura = Escritura::Siempre) {
  return {clave, ptr, escritura};
}

// Specialised per record: `nombre`, `campos` (declared order) and `faltantes()`, the
// record whose every field holds its missing-key value.
template <class T>
struct Registro;

// Calls f(position, row) for each row in table order. The fold has no early exit, so callers that
// are finished, or have met an error, must return early from f themselves.
template <class Tuple, class F>
void por_campo(const Tuple& campos, F&& f) {
  std::apply(
      [&](const auto&... c) {
        std::size_t i = 0;
        (f(i++, c), ...);
      },
      campos);
}

// Lets the if constexpr chains below recognise a vector of whatever element type.
template <class T>
struct EsVector : std::false_type {};
template <class U>
struct EsVector<std::vector<U>> : std::true_type {};

// --- Error texts -----------------------------------------------------------------

inline std::string texto_real(double d) {
  char buf[64];
  auto [fin, ec] = std::to_chars(buf, buf + sizeof buf, d);
  std::string s(buf, ec == std::errc() ? fin : buf);
  // Keeps a whole number recognisable as a float: 1.0 is printed by to_chars as "1" and becomes
  // "1.0". Text such as "0.5", "1e+300", "nan" or "inf" already holds one of the three characters
  // and stays as it is.
  if (s.find_first_of(".en") == std::string::npos) s += ".0";
  return s;
}

// Describes the value that was found, for the two error builders below. Scalars show their
// content, as in "integer `300`", while arrays and objects are named by kind only.
template <class V>
std::string inesperado(V v) {
  switch (v.tipo()) {
    case Tipo::Null: return "null";
    case Tipo::Bool: return v.flag() ? "boolean `true`" : "boolean `false`";
    case Tipo::Unsigned: return "integer `" + std::to_string(v.u()) + "`";
    case Tipo::Negativo: return "integer `" + std::to_string(v.i()) + "`";
    case Tipo::Float: return "floating point `" + texto_real(v.f()) + "`";
    case Tipo::String: return "string " + debug_texto(v.s());
    case Tipo::Array: return "sequence";
    case Tipo::Object: return "map";
    case Tipo::Bytes: return "byte array";
  }
  return "value";
}

// For a value of the wrong kind: reading true into a std::uint8_t gives "invalid type: boolean
// `true`, expected u8".
template <class V>
JsonError error_tipo(V v, std::string_view esperado) {
  return {JsonErrorKind::Type, "invalid type: " + inesperado(v) + ", expected " +
                                   std::string(esperado)};
}

// For a value of the right kind but out of range: reading 300 into a std::uint8_t gives "invalid
// value: integer `300`, expected u8".
template <class V>
JsonError error_valor(V v, std::string_view esperado) {
  return {JsonErrorKind::Value, "invalid value: " + inesperado(v) + ", expected " +
                                    std::string(esperado)};
}

inline JsonError error_duplicado(std::string_view clave) {
  return {JsonErrorKind::Duplicate, "duplicate field `" + std::string(clave) + "`"};
}

template <class V>
JsonError error_longitud(std::size_t n) {
  // Read from text, the surplus element is where the expected input ended.
  if constexpr (V::kDesdeTexto) {
    (void)n;
    return {JsonErrorKind::Length, "trailing characters"};
  } else {
    return {JsonErrorKind::Length,
            "invalid length " + std::to_string(n) + ", expected fewer elements in array"};
  }
}

// --- Writing -----------------------------------------------------------------------

template <class T>
json escribir_valor(const T& x);

// An optional holding false is not empty, so an explicit false is still written; only an unset one
// counts as empty.
template <class X>
bool vacio(const X& x) {
  if constexpr (std::is_same_v<X, std::optional<bool>>) {
    return !x.has_value();
  } else {
    return x.empty();
  }
}

// Builds one object from the table, descending through escribir_valor for nested records.
// nlohmann::json sorts object keys, so table order does not show in the output.
template <class T>
json escribir_registro(const T& r) {
  json o = json::object();
  por_campo(Registro<T>::campos, [&](std::size_t, const auto& c) {
    const auto& x = r.*(c.ptr);
    // This compile-time test keeps vacio from being instantiated for types without empty(), such
    // as bool or the integers, which would not compile.
    if constexpr (std::is_same_v<std::decay_t<decltype(x)>, std::optional<bool>> ||
                  EsVector<std::decay_t<decltype(x)>>::value ||
                  std::is_same_v<std::decay_t<decltype(x)>, TextMap> ||
                  std::is_same_v<std::decay_t<decltype(x)>, FlagMap>) {
      if (c.escritura == Escritura::SiNoVacio && vacio(x)) return;
    }
    o[std::string(c.clave)] = escribir_valor(x);
  });
  return o;
}

json escribir_named(const NamedLlm& n);

template <class T>
json escribir_valor(const T& x) {
  if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool> ||
                std::is_unsigned_v<T>) {
    return json(x);
  } else if constexpr (std::is_same_v<T, TextMap> || std::is_same_v<T, FlagMap>) {
    json o = json::object();
    for (const auto& [k, v] : x) o[k] = v;
    return o;
  } else if constexpr (std::is_same_v<T, std::optional<bool>>) {
    // An unset optional becomes null, which leer_valor turns back into an unset one.
    return x ? json(*x) : json(nullptr);
  } else if constexpr (EsVector<T>::value) {
    json a = json::array();
    for (const auto& e : x) a.push_back(escribir_valor(e));
    return a;
  } else if constexpr (std::is_same_v<T, NamedLlm>) {
    // NamedLlm must be caught before the last branch, which would look for a Registro of that
    // type.
    return escribir_named(x);
  } else {
    return escribir_registro(x);
  }
}

// --- Reading -----------------------------------------------------------------------

template <class T, class V>
Estado leer_valor(V v, T& out);

// Starts from faltantes() and overwrites the fields that are present, so an absent key keeps its
// missing-key value. An object is matched by key and an array by position in the table, so
// reordering the rows changes what an array means.
template <class T, class V>
platform::Result<T, JsonError> leer_registro(V v) {
  using R = Registro<T>;
  constexpr std::size_t N = std::tuple_size_v<std::decay_t<decltype(R::campos)>>;
  T r = R::faltantes();
  if (v.tipo() == Tipo::Object) {
    // One mark per field, to find repeats. Only the document tree can hold a repeated key; the
    // value tree has one value per key. Repeats of a key that names no field are not noticed.
    std::array<bool, N> visto{};
    Estado e = v.cada_miembro([&](std::string_view k, V val) -> Estado {
      Estado res;
      bool hallado = false;
      por_campo(R::campos, [&](std::size_t idx, const auto& c) {
        if (hallado || c.clave != k) return;
        hallado = true;
        if (visto[idx]) {
          res = platform::Err(error_duplicado(k));
          return;
        }
        visto[idx] = true;
        // The result is stored rather than returned, since this lambda cannot leave the enclosing
        // one; cada_miembro then stops at the first failure.
        res = leer_valor(val, r.*(c.ptr));
      });
      // A key that names no field is skipped with whatever value it holds.
      return res;
    });
    if (!e) return platform::Err(std::move(e).error());
    return r;
  }
  if (v.tipo() == Tipo::Array) {
    const std::size_t n = v.tam();
    Estado res;
    por_campo(R::campos, [&](std::size_t idx, const auto& c) {
      // An array shorter than the table is accepted, and the remaining fields keep their
      // missing-key values.
      if (!res || idx >= n) return;
      res = leer_valor(v.elemento(idx), r.*(c.ptr));
    });
    if (!res) return platform::Err(std::move(res).error());
    // Tested after the fields are read, so a bad element among the first N is reported ahead of
    // the surplus.
    if (n > N) return platform::Err(error_longitud<V>(n));
    return r;
  }
  return platform::Err(error_tipo(v, "struct " + std::string(R::nombre)));
}

// Accepts only integers of zero or more that fit U. A negative number is a value error, while a
// float, even 1.0, is a type error.
template <class U, class V>
Estado leer_entero(V v, U& out, std::string_view esperado) {
  switch (v.tipo()) {
    case Tipo::Unsigned:
      // Compared at 64 bits before the cast, which would otherwise wrap: for std::uint8_t, 255
      // passes and 256 is refused.
      if (v.u() > std::numeric_limits<U>::max()) return platform::Err(error_valor(v, esperado));
      out = static_cast<U>(v.u());
      return {};
    case Tipo::Negativo:
      return platform::Err(error_valor(v, esperado));
    default:
      return platform::Err(error_tipo(v, esperado));
  }
}

template <class V>
Estado leer_named(V v, NamedLlm& out);

// Chooses the reader from the type of the destination. The branches for strings, numbers, maps,
// vectors and records assign out only after the whole value has been read, so a failure part of
// the way through leaves the earlier content in place.
template <class T, class V>
Estado leer_valor(V v, T& out) {
  if constexpr (std::is_same_v<T, std::string>) {
    if (v.tipo() != Tipo::String) return platform::Err(error_tipo(v, "a string"));
    out.assign(v.s());
    return {};
  } else if constexpr (std::is_same_v<T, bool>) {
    if (v.tipo() != Tipo::Bool) return platform::Err(error_tipo(v, "a boolean"));
    out = v.flag();
    return {};
  } else if constexpr (std::is_same_v<T, std::uint8_t>) {
    return leer_entero(v, out, "u8");
  } else if constexpr (std::is_same_v<T, std::uint32_t>) {
    return leer_entero(v, out, "u32");
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    return leer_entero(v, out, "u64");
  } else if constexpr (std::is_same_v<T, std::optional<bool>>) {
    if (v.tipo() == Tipo::Null) {
      out.reset();
      return {};
    }
    // Anything other than null must be a boolean, and the error text is the one for a plain bool.
    bool b = false;
    Estado e = leer_valor(v, b);
    if (e) out = b;
    return e;
  } else if constexpr (std::is_same_v<T, TextMap> || std::is_same_v<T, FlagMap>) {
    if (v.tipo() != Tipo::Object) return platform::Err(error_tipo(v, "a map"));
    // Filled apart from out, so a map that is read replaces the earlier one instead of merging
    // with it.
    T m;
    Estado e = v.cada_miembro([&](std::string_view k, V val) -> Estado {
      typename T::mapped_type x{};
      Estado ex = leer_valor(val, x);
      // Maps keep the last of repeated keys, as the value tree does.
      if (ex) m.insert_or_assign(std::string(k), std::move(x));
      return ex;
    });
    if (e) out = std::move(m);
    return e;
  } else if constexpr (EsVector<T>::value) {
    if (v.tipo() != Tipo::Array) return platform::Err(error_tipo(v, "a sequence"));
    T xs;
    xs.reserve(v.tam());
    for (std::size_t k = 0; k < v.tam(); ++k) {
      typename T::value_type x{};
      Estado e = leer_valor(v.elemento(k), x);
      // The first bad element ends the read, and the elements gathered so far are discarded with
      // xs.
      if (!e) return e;
      xs.push_back(std::move(x));
    }
    out = std::move(xs);
    return {};
  } else if constexpr (std::is_same_v<T, NamedLlm>) {
    return leer_named(v, out);
  } else {
    auto r = leer_registro<T>(v);
    if (!r) return platform::Err(std::move(r).error());
    out = std::move(*r);
    return {};
  }
}

}  // namespace vimo::config::detail
