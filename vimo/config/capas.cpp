// Layer files and the layered loading of the settings record.
#include "vimo/config/capas.hpp"

#include <array>
#include <nlohmann/json.hpp>
#include <string>

#include "vimo/config/archivo_p.hpp"
#include "vimo/config/avisos_p.hpp"
#include "vimo/config/dirs.hpp"
#include "vimo/config/error.hpp"
#include "vimo/config/forma_json.hpp"

namespace vimo::config {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The whole file, or nothing: silently when it does not exist, with the warning
// "read failed" when it exists but cannot be read.
std::optional<std::string> leer_bytes(const fs::path& ruta) {
  auto r = detail::leer_archivo(ruta);
  if (r) return std::move(*r);
  if (!r.error().no_encontrado())
    detail::avisar_archivo("vimo-config: read failed", ruta, r.error().texto());
  return std::nullopt;
}

// One layer or credentials file as a value tree (any JSON value), or nothing.
std::optional<json> leer_valor_de(const fs::path& ruta) {
  auto bytes = leer_bytes(ruta);
  if (!bytes) return std::nullopt;
  auto valor = analizar_valor(*bytes);
  if (!valor) {
    detail::avisar_archivo("vimo-config: parse failed", ruta, valor.error().message);
    return std::nullopt;
  }
  return std::move(*valor);
}

std::optional<fs::path> en(const std::optional<fs::path>& dir, const char* archivo) {
  if (!dir) return std::nullopt;
  return *dir / archivo;
}

}  // namespace

std::optional<fs::path> user_config_path(const std::optional<fs::path>& dir) {
  return en(dir, kArchivoUsuario);
}
std::optional<fs::path> credentials_path(const std::optional<fs::path>& dir) {
  return en(dir, kArchivoCredenciales);
}
std::optional<fs::path> context_config_path(const std::optional<fs::path>& dir) {
  return en(dir, kArchivoContexto);
}
std::optional<fs::path> user_config_path() { return user_config_path(config_dir()); }
std::optional<fs::path> credentials_path() { return credentials_path(config_dir()); }
std::optional<fs::path> context_config_path() { return context_config_path(config_dir()); }

void merge_json(json& base, json overlay) {
  if (base.is_object() && overlay.is_object()) {
    for (auto& [clave, valor] : overlay.get_ref<json::object_t&>()) {
      const auto it = base.find(clave);
      if (it != base.end()) {
        merge_json(*it, std::move(valor));
      } else {
        base.emplace(clave, std::move(valor));
      }
    }
    return;
  }
  // Arrays, scalars and null replace whatever was there.
  base = std::move(overlay);
}

json efectiva_hasta_en(const std::optional<fs::path>& dir, std::optional<Layer> target) {
  json acc = escribir_json(VimoConfig{});
  struct Paso {
    std::optional<Layer> capa;  // the credentials file is no layer
    const char* archivo;        // the system layer has none
  };
  constexpr std::array<Paso, 4> kSecuencia{{
      {Layer::System, nullptr},
      {Layer::User, kArchivoUsuario},
      {std::nullopt, kArchivoCredenciales},
      {Layer::Context, kArchivoContexto},
  }};
  for (const Paso& paso : kSecuencia) {
    // The target and everything after it are left out.
    if (paso.capa && target && *paso.capa == *target) break;
    if (!paso.archivo || !dir) continue;
    if (auto valor = leer_valor_de(*dir / paso.archivo)) merge_json(acc, std::move(*valor));
  }
  return acc;
}

json efectiva_hasta(std::optional<Layer> target) { return efectiva_hasta_en(config_dir(), target); }

VimoConfig VimoConfig::load_en(const std::optional<fs::path>& dir) {
  auto r = leer_json<VimoConfig>(efectiva_hasta_en(dir, std::nullopt));
  // A merged value that is no valid record gives the defaults, unreported.
  return r ? std::move(*r) : VimoConfig{};
}

VimoConfig VimoConfig::load() { return load_en(config_dir()); }

std::optional<VimoConfig> VimoConfig::load_layer_en(const std::optional<fs::path>& dir,
                                                    Layer layer) {
  if (layer == Layer::System) return std::nullopt;
  const auto ruta = layer == Layer::User ? user_config_path(dir) : context_config_path(dir);
  if (!ruta) return std::nullopt;
  auto bytes = leer_bytes(*ruta);
  if (!bytes) return std::nullopt;
  auto r = leer_texto<VimoConfig>(*bytes);
  if (!r) {
    detail::avisar_archivo("vimo-config: parse failed", *ruta, r.error().message);
    return std::nullopt;
  }
  return std::move(*r);
}

std::optional<VimoConfig> VimoConfig::load_layer(Layer layer) {
  if (layer == Layer::System) return std::nullopt;
  return load_layer_en(config_dir(), layer);
}

}  // namespace vimo::config
