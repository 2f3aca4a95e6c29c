// The rules by which a record reads itself from either tree. A record describes its
// fields once, in a table R with `nombre`, `campos` (a tuple of `Campo`, in declared
// order, required fields first) and `faltantes()` (the record whose every field holds
// its missing-key value); the kinds of field are told apart by their C++ types. Each
// reader supplies `leer(view, field&)` for its own kinds and hands the shared ones to
// `leer_comun`.
#pragma once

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

#include "platform/lectura_json/arbol.hpp"
#include "platform/lectura_json/texto.hpp"

namespace platform::lectura_json {

enum class Escritura { Siempre, SiNoVacio };

template <class T, class M>
struct Campo {
  std::string_view clave;
  M T::*ptr;
  Escritura escritura;
  bool requerido;  // a missing key fails the read instead of taking a value
};

template <class T, class M>
constexpr Campo<T, M> campo(std::string_view clave, M T::*ptr,
                            Escritura escritura = Escritura::Siempre) {
  return {clave, ptr, escritura, false};
}

template <class T, class M>
constexpr Campo<T, M> campo_requerido(std::string_view clave, M T::*ptr) {
  return {clave, ptr, Escritura::Siempre, true};
}

template <class Tuple, class F>
void por_campo(const Tuple& campos, F&& f) {
  std::apply(
      [&](const auto&... c) {
        std::size_t i = 0;
        (f(i++, c), ...);
      },
      campos);
}

template <class T>
struct EsVector : std::false_type {};
template <class U>
struct EsVector<std::vector<U>> : std::true_type {};

template <class T>
struct EsOpcional : std::false_type {};
template <class U>
struct EsOpcional<std::optional<U>> : std::true_type {};

// --- Error texts -----------------------------------------------------------------

inline std::string texto_real(double d) {
  char buf[64];
  auto [fin, ec] = std::to_chars(buf, buf + sizeof buf, d);
  std::string s(buf, ec == std::errc() ? fin : buf);
  if (s.find_first_of(".en") == std::string::npos) s += ".0";
  return s;
}

template <class V>
std::string inesperado(V v) {
  switch (v.tipo()) {
    case Tipo::Null:
      return "null";
    case Tipo::Bool:
      return v.flag() ? "boolean `true`" : "boolean `false`";
    case Tipo::Unsigned:
      return "integer `" + std::to_string(v.u()) + "`";
    case Tipo::Negativo:
      return "integer `" + std::to_string(v.i()) + "`";
    case Tipo::Float:
      return "floating point `" + texto_real(v.f()) + "`";
    case Tipo::String:
      return "string " + debug_texto(v.s());
    case Tipo::Array:
      return "sequence";
    case Tipo::Object:
      return "map";
    case Tipo::Bytes:
      return "byte array";
  }
  return "value";
}

template <class V>
JsonError error_tipo(V v, std::string_view esperado) {
  return v.situar({JsonErrorKind::Type,
                   "invalid type: " + inesperado(v) + ", expected " + std::string(esperado)});
}

template <class V>
JsonError error_valor(V v, std::string_view esperado) {
  return v.situar({JsonErrorKind::Value,
                   "invalid value: " + inesperado(v) + ", expected " + std::string(esperado)});
}

inline JsonError error_duplicado(std::string_view clave) {
  return {JsonErrorKind::Duplicate, "duplicate field `" + std::string(clave) + "`"};
}

inline JsonError error_falta(std::string_view clave) {
  return {JsonErrorKind::Missing, "missing field `" + std::string(clave) + "`"};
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

// --- Reading -----------------------------------------------------------------------

// A record from an object (known keys once each, unknown keys skipped whatever they
// hold, repeated or not) or from the positional array form (trailing optional fields
// may be left out).
template <class R, class T, class V, class Leer>
platform::Result<T, JsonError> leer_registro(V v, Leer&& leer) {
  constexpr std::size_t N = std::tuple_size_v<std::decay_t<decltype(R::campos)>>;
  T r = R::faltantes();
  if (v.tipo() == Tipo::Object) {
    std::array<bool, N> visto{};
    Estado e = v.cada_miembro([&](std::string_view k, V val) -> Estado {
      Estado res;
      bool hallado = false;
      por_campo(R::campos, [&](std::size_t idx, const auto& c) {
        if (hallado || c.clave != k) return;
        hallado = true;
        if (visto[idx]) {
          res = platform::Err(val.situar(error_duplicado(k)));
          return;
        }
        visto[idx] = true;
        res = leer(val, r.*(c.ptr));
      });
      // A key that names no field is skipped with whatever value it holds.
      return res;
    });
    PLATFORM_TRY_VOID(std::move(e));
    Estado falta;
    por_campo(R::campos, [&](std::size_t idx, const auto& c) {
      if (falta && c.requerido && !visto[idx]) {
        falta = platform::Err(v.situar(error_falta(c.clave)));
      }
    });
    PLATFORM_TRY_VOID(std::move(falta));
    return r;
  }
  if (v.tipo() == Tipo::Array) {
    const std::size_t n = v.tam();
    Estado res;
    std::size_t requeridos = 0;
    por_campo(R::campos, [&](std::size_t idx, const auto& c) {
      if (c.requerido) requeridos = idx + 1;
      if (!res || idx >= n) return;
      res = leer(v.elemento(idx), r.*(c.ptr));
    });
    PLATFORM_TRY_VOID(std::move(res));
    if (n < requeridos) {
      return platform::Err(v.situar(
          JsonError{JsonErrorKind::Length, "invalid length " + std::to_string(n) +
                                               ", expected struct " + std::string(R::nombre) +
                                               " with " + std::to_string(N) + " elements"}));
    }
    if (n > N) return platform::Err(v.elemento(N).situar(error_longitud<V>(n)));
    return r;
  }
  return platform::Err(error_tipo(v, "struct " + std::string(R::nombre)));
}

template <class U, class V>
Estado leer_entero(V v, U& out, std::string_view esperado) {
  if constexpr (std::is_unsigned_v<U>) {
    switch (v.tipo()) {
      case Tipo::Unsigned:
        if (v.u() > std::numeric_limits<U>::max()) return platform::Err(error_valor(v, esperado));
        out = static_cast<U>(v.u());
        return {};
      case Tipo::Negativo:
        return platform::Err(error_valor(v, esperado));
      default:
        return platform::Err(error_tipo(v, esperado));
    }
  } else {
    switch (v.tipo()) {
      case Tipo::Unsigned:
        if (v.u() > static_cast<std::uint64_t>(std::numeric_limits<U>::max())) {
          return platform::Err(error_valor(v, esperado));
        }
        out = static_cast<U>(v.u());
        return {};
      case Tipo::Negativo:
        if (v.i() < std::numeric_limits<U>::min()) return platform::Err(error_valor(v, esperado));
        out = static_cast<U>(v.i());
        return {};
      default:
        return platform::Err(error_tipo(v, esperado));
    }
  }
}

// Whether `leer_comun` reads T itself (records, maps and the caller's own kinds are
// the caller's).
template <class T>
inline constexpr bool kEsComun =
    std::is_same_v<T, std::string> || std::is_same_v<T, bool> || std::is_same_v<T, std::uint8_t> ||
    std::is_same_v<T, std::uint32_t> || std::is_same_v<T, std::uint64_t> ||
    std::is_same_v<T, std::int64_t> || std::is_same_v<T, double> || EsOpcional<T>::value ||
    EsVector<T>::value;

// The kinds every record shares: text, boolean, integers, f64 (any JSON number),
// optional (null stands for absent) and sequences, their elements through `leer`.
template <class T, class V, class Leer>
Estado leer_comun(V v, T& out, Leer&& leer) {
  static_assert(kEsComun<T>);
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
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    return leer_entero(v, out, "i64");
  } else if constexpr (std::is_same_v<T, double>) {
    switch (v.tipo()) {
      case Tipo::Unsigned:
        out = static_cast<double>(v.u());
        return {};
      case Tipo::Negativo:
        out = static_cast<double>(v.i());
        return {};
      case Tipo::Float:
        out = v.f();
        return {};
      default:
        return platform::Err(error_tipo(v, "f64"));
    }
  } else if constexpr (EsOpcional<T>::value) {
    if (v.tipo() == Tipo::Null) {
      out.reset();
      return {};
    }
    typename T::value_type x{};
    Estado e = leer(v, x);
    if (e) out = std::move(x);
    return e;
  } else {
    if (v.tipo() != Tipo::Array) return platform::Err(error_tipo(v, "a sequence"));
    T xs;
    xs.reserve(v.tam());
    for (std::size_t k = 0; k < v.tam(); ++k) {
      typename T::value_type x{};
      Estado e = leer(v.elemento(k), x);
      if (!e) return e;
      xs.push_back(std::move(x));
    }
    out = std::move(xs);
    return {};
  }
}

// A map of text keys (std::map-like M); a repeated key keeps its last value, as the
// value tree does.
template <class M, class V, class Leer>
Estado leer_mapa(V v, M& out, Leer&& leer) {
  if (v.tipo() != Tipo::Object) return platform::Err(error_tipo(v, "a map"));
  M m;
  Estado e = v.cada_miembro([&](std::string_view k, V val) -> Estado {
    typename M::mapped_type x{};
    Estado ex = leer(val, x);
    if (ex) m.insert_or_assign(std::string(k), std::move(x));
    return ex;
  });
  if (e) out = std::move(m);
  return e;
}

}  // namespace platform::lectura_json
