// Debug forms of the settings records: their JSON form with every secret masked,
// so that a record can be printed (in logs, in test failures) without leaking keys.
#include <array>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string_view>

#include "vimo/config/forma_json.hpp"
#include "vimo/config/vimo_config.hpp"

namespace vimo::config {
namespace {

constexpr std::array<std::string_view, 5> kSecretos{"token", "secret", "api_key", "password",
                                                    "passphrase"};

// Unlike the saved files' split, this also enters arrays (the entries of "ias").
void enmascarar(nlohmann::json& j) {
  if (j.is_object()) {
    for (auto& [k, v] : j.items()) {
      bool secreto = false;
      for (std::string_view s : kSecretos) secreto = secreto || k == s;
      if (secreto) {
        if (!(v.is_string() && v.get_ref<const std::string&>().empty())) v = "<oculto>";
      } else {
        enmascarar(v);
      }
    }
  } else if (j.is_array()) {
    for (auto& e : j) enmascarar(e);
  }
}

template <class T>
std::ostream& imprimir(std::ostream& os, const T& v) {
  nlohmann::json j = escribir_json(v);
  enmascarar(j);
  return os << j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const LlmSettings& v) { return imprimir(os, v); }
std::ostream& operator<<(std::ostream& os, const SemanticSettings& v) { return imprimir(os, v); }
std::ostream& operator<<(std::ostream& os, const VozSettings& v) { return imprimir(os, v); }
std::ostream& operator<<(std::ostream& os, const NamedLlm& v) { return imprimir(os, v); }
std::ostream& operator<<(std::ostream& os, const AiConfig& v) { return imprimir(os, v); }
std::ostream& operator<<(std::ostream& os, const AgenteSettings& v) { return imprimir(os, v); }
std::ostream& operator<<(std::ostream& os, const CuotaSettings& v) { return imprimir(os, v); }
std::ostream& operator<<(std::ostream& os, const EntradaConfig& v) { return imprimir(os, v); }
std::ostream& operator<<(std::ostream& os, const TrivelnSettings& v) { return imprimir(os, v); }
std::ostream& operator<<(std::ostream& os, const VimoConfig& v) { return imprimir(os, v); }

}  // namespace vimo::config
