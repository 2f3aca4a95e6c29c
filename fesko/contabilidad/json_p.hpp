// The library's JSON reading rules over platform/json_reading, and its writer.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>

#include "fesko/contabilidad/registros.hpp"
#include "platform/json_reading/rules.hpp"
#include "platform/result/result.hpp"

namespace fesko::contabilidad::detail {

namespace lj = platform::json_reading;

// Reads each field by the library's rules: the shared kinds, tag maps, and records
// through their table Registro<T>.
template <class T>
struct Registro;

struct LeerValor {
  template <class V, class T>
  lj::Status operator()(V v, T& out) const {
    if constexpr (lj::kIsCommon<T>) {
      return lj::read_common(v, out, *this);
    } else if constexpr (std::is_same_v<T, dimensiones::Dimensiones>) {
      dimensiones::Dimensiones::Mapa m;
      lj::Status e = lj::read_map(v, m, *this);
      if (e) out = dimensiones::Dimensiones::desde_mapa(std::move(m));
      return e;
    } else {
      PLATFORM_TRY(auto r, lj::read_record<Registro<T>, T>(v, *this));
      out = std::move(r);
      return {};
    }
  }
};

// Reads T from JSON text; errors carry " at line L column C".
template <class T>
platform::Result<T, std::string> leer_texto(std::string_view texto) {
  auto nodo = lj::parse_node(texto, lj::Located::Yes);
  if (!nodo) return platform::Err(std::move(nodo).error().message);
  T out{};
  lj::Status e = LeerValor{}(lj::NodeView(*nodo, texto), out);
  if (!e) return platform::Err(std::move(e).error().message);
  return out;
}

// Two-space indented text; the writer's error text (invalid UTF-8) as a value.
inline platform::Result<std::string, std::string> escribir(const nlohmann::ordered_json& j) {
  try {
    return j.dump(2);
  } catch (const nlohmann::ordered_json::exception& e) {
    return platform::Err(lj::without_tag(e.what()));
  }
}

inline nlohmann::ordered_json a_objeto(const dimensiones::Dimensiones& d) {
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  for (const auto& [k, v] : d.etiquetas()) o[k] = v;
  return o;
}

}  // namespace fesko::contabilidad::detail
