// The rules by which a record reads itself from either tree. A record describes its
// fields once, in a table R with `name`, `fields` (a tuple of `Field`, in declared
// order, required fields first) and `missing()` (the record whose every field holds
// its missing-key value); the kinds of field are told apart by their C++ types. Each
// reader supplies `read(view, field&)` for its own kinds and hands the shared ones to
// `read_common`.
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

#include "platform/json_reading/text.hpp"
#include "platform/json_reading/tree.hpp"

namespace platform::json_reading {

enum class Write { Always, UnlessEmpty };

template <class T, class M>
struct Field {
  std::string_view key;
  M T::*ptr;
  Write write;
  bool required;  // a missing key fails the read instead of taking a value
};

template <class T, class M>
constexpr Field<T, M> field(std::string_view key, M T::*ptr, Write write = Write::Always) {
  return {key, ptr, write, false};
}

template <class T, class M>
constexpr Field<T, M> required_field(std::string_view key, M T::*ptr) {
  return {key, ptr, Write::Always, true};
}

template <class Tuple, class F>
void for_each_field(const Tuple& fields, F&& f) {
  std::apply(
      [&](const auto&... c) {
        std::size_t i = 0;
        (f(i++, c), ...);
      },
      fields);
}

template <class T>
struct IsVector : std::false_type {};
template <class U>
struct IsVector<std::vector<U>> : std::true_type {};

template <class T>
struct IsOptional : std::false_type {};
template <class U>
struct IsOptional<std::optional<U>> : std::true_type {};

// --- Error texts -----------------------------------------------------------------

inline std::string real_text(double d) {
  char buf[64];
  auto [offset, ec] = std::to_chars(buf, buf + sizeof buf, d);
  std::string s(buf, ec == std::errc() ? offset : buf);
  if (s.find_first_of(".en") == std::string::npos) s += ".0";
  return s;
}

template <class V>
std::string unexpected(V v) {
  switch (v.kind()) {
    case Kind::Null:
      return "null";
    case Kind::Bool:
      return v.flag() ? "boolean `true`" : "boolean `false`";
    case Kind::Unsigned:
      return "integer `" + std::to_string(v.u()) + "`";
    case Kind::Negative:
      return "integer `" + std::to_string(v.i()) + "`";
    case Kind::Float:
      return "floating point `" + real_text(v.f()) + "`";
    case Kind::String:
      return "string " + debug_text(v.s());
    case Kind::Array:
      return "sequence";
    case Kind::Object:
      return "map";
    case Kind::Bytes:
      return "byte array";
  }
  return "value";
}

template <class V>
JsonError type_error(V v, std::string_view expected) {
  return v.locate({JsonErrorKind::Type,
                   "invalid type: " + unexpected(v) + ", expected " + std::string(expected)});
}

template <class V>
JsonError value_error(V v, std::string_view expected) {
  return v.locate({JsonErrorKind::Value,
                   "invalid value: " + unexpected(v) + ", expected " + std::string(expected)});
}

inline JsonError duplicate_error(std::string_view key) {
  return {JsonErrorKind::Duplicate, "duplicate field `" + std::string(key) + "`"};
}

inline JsonError missing_error(std::string_view key) {
  return {JsonErrorKind::Missing, "missing field `" + std::string(key) + "`"};
}

template <class V>
JsonError length_error(std::size_t n) {
  // Read from text, the surplus element is where the expected input ended.
  if constexpr (V::kFromText) {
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
template <class R, class T, class V, class Read>
platform::Result<T, JsonError> read_record(V v, Read&& read) {
  constexpr std::size_t N = std::tuple_size_v<std::decay_t<decltype(R::fields)>>;
  T r = R::missing();
  if (v.kind() == Kind::Object) {
    std::array<bool, N> seen{};
    Status e = v.each_member([&](std::string_view k, V val) -> Status {
      Status res;
      bool found = false;
      for_each_field(R::fields, [&](std::size_t idx, const auto& c) {
        if (found || c.key != k) return;
        found = true;
        if (seen[idx]) {
          res = platform::Err(val.locate(duplicate_error(k)));
          return;
        }
        seen[idx] = true;
        res = read(val, r.*(c.ptr));
      });
      // A key that names no field is skipped with whatever value it holds.
      return res;
    });
    PLATFORM_TRY_VOID(std::move(e));
    Status falta;
    for_each_field(R::fields, [&](std::size_t idx, const auto& c) {
      if (falta && c.required && !seen[idx]) {
        falta = platform::Err(v.locate(missing_error(c.key)));
      }
    });
    PLATFORM_TRY_VOID(std::move(falta));
    return r;
  }
  if (v.kind() == Kind::Array) {
    const std::size_t n = v.size();
    Status res;
    std::size_t requeridos = 0;
    for_each_field(R::fields, [&](std::size_t idx, const auto& c) {
      if (c.required) requeridos = idx + 1;
      if (!res || idx >= n) return;
      res = read(v.element(idx), r.*(c.ptr));
    });
    PLATFORM_TRY_VOID(std::move(res));
    if (n < requeridos) {
      return platform::Err(v.locate(
          JsonError{JsonErrorKind::Length, "invalid length " + std::to_string(n) +
                                               ", expected struct " + std::string(R::name) +
                                               " with " + std::to_string(N) + " elements"}));
    }
    if (n > N) return platform::Err(v.element(N).locate(length_error<V>(n)));
    return r;
  }
  return platform::Err(type_error(v, "struct " + std::string(R::name)));
}

template <class U, class V>
Status read_integer(V v, U& out, std::string_view expected) {
  if constexpr (std::is_unsigned_v<U>) {
    switch (v.kind()) {
      case Kind::Unsigned:
        if (v.u() > std::numeric_limits<U>::max()) return platform::Err(value_error(v, expected));
        out = static_cast<U>(v.u());
        return {};
      case Kind::Negative:
        return platform::Err(value_error(v, expected));
      default:
        return platform::Err(type_error(v, expected));
    }
  } else {
    switch (v.kind()) {
      case Kind::Unsigned:
        if (v.u() > static_cast<std::uint64_t>(std::numeric_limits<U>::max())) {
          return platform::Err(value_error(v, expected));
        }
        out = static_cast<U>(v.u());
        return {};
      case Kind::Negative:
        if (v.i() < std::numeric_limits<U>::min()) return platform::Err(value_error(v, expected));
        out = static_cast<U>(v.i());
        return {};
      default:
        return platform::Err(type_error(v, expected));
    }
  }
}

// Whether `read_common` reads T itself (records, maps and the caller's own kinds are
// the caller's).
template <class T>
inline constexpr bool kIsCommon =
    std::is_same_v<T, std::string> || std::is_same_v<T, bool> || std::is_same_v<T, std::uint8_t> ||
    std::is_same_v<T, std::uint32_t> || std::is_same_v<T, std::uint64_t> ||
    std::is_same_v<T, std::int64_t> || std::is_same_v<T, double> || IsOptional<T>::value ||
    IsVector<T>::value;

// The kinds every record shares: text, boolean, integers, f64 (any JSON number),
// optional (null stands for absent) and sequences, their elements through `read`.
template <class T, class V, class Read>
Status read_common(V v, T& out, Read&& read) {
  static_assert(kIsCommon<T>);
  if constexpr (std::is_same_v<T, std::string>) {
    if (v.kind() != Kind::String) return platform::Err(type_error(v, "a string"));
    out.assign(v.s());
    return {};
  } else if constexpr (std::is_same_v<T, bool>) {
    if (v.kind() != Kind::Bool) return platform::Err(type_error(v, "a boolean"));
    out = v.flag();
    return {};
  } else if constexpr (std::is_same_v<T, std::uint8_t>) {
    return read_integer(v, out, "u8");
  } else if constexpr (std::is_same_v<T, std::uint32_t>) {
    return read_integer(v, out, "u32");
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    return read_integer(v, out, "u64");
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    return read_integer(v, out, "i64");
  } else if constexpr (std::is_same_v<T, double>) {
    switch (v.kind()) {
      case Kind::Unsigned:
        out = static_cast<double>(v.u());
        return {};
      case Kind::Negative:
        out = static_cast<double>(v.i());
        return {};
      case Kind::Float:
        out = v.f();
        return {};
      default:
        return platform::Err(type_error(v, "f64"));
    }
  } else if constexpr (IsOptional<T>::value) {
    if (v.kind() == Kind::Null) {
      out.reset();
      return {};
    }
    typename T::value_type x{};
    Status e = read(v, x);
    if (e) out = std::move(x);
    return e;
  } else {
    if (v.kind() != Kind::Array) return platform::Err(type_error(v, "a sequence"));
    T xs;
    xs.reserve(v.size());
    for (std::size_t k = 0; k < v.size(); ++k) {
      typename T::value_type x{};
      Status e = read(v.element(k), x);
      if (!e) return e;
      xs.push_back(std::move(x));
    }
    out = std::move(xs);
    return {};
  }
}

// A map of text keys (std::map-like M); a repeated key keeps its last value, as the
// value tree does.
template <class M, class V, class Read>
Status read_map(V v, M& out, Read&& read) {
  if (v.kind() != Kind::Object) return platform::Err(type_error(v, "a map"));
  M m;
  Status e = v.each_member([&](std::string_view k, V val) -> Status {
    typename M::mapped_type x{};
    Status ex = read(val, x);
    if (ex) m.insert_or_assign(std::string(k), std::move(x));
    return ex;
  });
  if (e) out = std::move(m);
  return e;
}

}  // namespace platform::json_reading
