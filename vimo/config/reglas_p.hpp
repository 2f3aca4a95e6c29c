// Private: the one set of rules by which every settings record writes itself into
// the value tree and reads itself from either tree. A record describes its fields
// once (Registro<T>); the kinds of field are told apart by their C++ types. The
// reading core is platform/json_reading; the settings' own kinds (text and flag maps,
// model entries) are read here.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/json_reading/rules.hpp"
#include "vimo/config/ai.hpp"
#include "vimo/config/arbol_p.hpp"
#include "vimo/config/texto_p.hpp"

namespace vimo::config::detail {

using json = nlohmann::json;

using platform::json_reading::duplicate_error;
using platform::json_reading::field;
using platform::json_reading::for_each_field;
using platform::json_reading::IsOptional;
using platform::json_reading::IsVector;
using platform::json_reading::length_error;
using platform::json_reading::missing_error;
using platform::json_reading::read_integer;
using platform::json_reading::real_text;
using platform::json_reading::required_field;
using platform::json_reading::type_error;
using platform::json_reading::unexpected;
using platform::json_reading::value_error;
using platform::json_reading::Write;

// Specialised per record: `nombre`, `campos` (declared order) and `faltantes()`, the
// record whose every field holds its missing-key value. Required fields come first.
template <class T>
struct Registro;

// --- Writing -----------------------------------------------------------------------

template <class J, class T>
J escribir_valor(const T& x);

template <class X>
bool vacio(const X& x) {
  if constexpr (IsOptional<X>::value) {
    return !x.has_value();
  } else {
    return x.empty();
  }
}

// J is the value tree written into: nlohmann::json (keys sorted, the settings files'
// order) or nlohmann::ordered_json (keys in declared order).
template <class J, class T>
J escribir_registro(const T& r) {
  J o = J::object();
  for_each_field(Registro<T>::fields, [&](std::size_t, const auto& c) {
    using M = std::decay_t<decltype(r.*(c.ptr))>;
    const M& x = r.*(c.ptr);
    if constexpr (IsOptional<M>::value || IsVector<M>::value || std::is_same_v<M, MapaTextos> ||
                  std::is_same_v<M, MapaBanderas>) {
      if (c.write == Write::UnlessEmpty && vacio(x)) return;
    }
    o[std::string(c.key)] = escribir_valor<J>(x);
  });
  return o;
}

json escribir_nombrada(const NamedLlm& n);

template <class J, class T>
J escribir_valor(const T& x) {
  if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool> ||
                std::is_unsigned_v<T> || std::is_same_v<T, double>) {
    return J(x);
  } else if constexpr (std::is_same_v<T, MapaTextos> || std::is_same_v<T, MapaBanderas>) {
    J o = J::object();
    for (const auto& [k, v] : x) o[k] = v;
    return o;
  } else if constexpr (IsOptional<T>::value) {
    return x ? escribir_valor<J>(*x) : J(nullptr);
  } else if constexpr (IsVector<T>::value) {
    J a = J::array();
    for (const auto& e : x) a.push_back(escribir_valor<J>(e));
    return a;
  } else if constexpr (std::is_same_v<T, NamedLlm>) {
    static_assert(std::is_same_v<J, json>, "model entries are written into the settings tree");
    return escribir_nombrada(x);
  } else {
    return escribir_registro<J>(x);
  }
}

// --- Reading -----------------------------------------------------------------------

template <class T, class V>
Status leer_valor(V v, T& out);

// Reads each field by this component's rules.
struct LeerValor {
  template <class V, class T>
  Status operator()(V v, T& out) const {
    return leer_valor(v, out);
  }
};

template <class T, class V>
platform::Result<T, JsonError> leer_registro(V v) {
  return platform::json_reading::read_record<Registro<T>, T>(v, LeerValor{});
}

template <class V>
Status leer_nombrada(V v, NamedLlm& out);

template <class T, class V>
Status leer_valor(V v, T& out) {
  if constexpr (platform::json_reading::kIsCommon<T>) {
    return platform::json_reading::read_common(v, out, LeerValor{});
  } else if constexpr (std::is_same_v<T, MapaTextos> || std::is_same_v<T, MapaBanderas>) {
    return platform::json_reading::read_map(v, out, LeerValor{});
  } else if constexpr (std::is_same_v<T, NamedLlm>) {
    return leer_nombrada(v, out);
  } else {
    PLATFORM_TRY(auto r, leer_registro<T>(v));
    out = std::move(r);
    return {};
  }
}

}  // namespace vimo::config::detail
