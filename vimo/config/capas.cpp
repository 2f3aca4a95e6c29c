// Layer files and the layered loading of the settings record.
#include "vimo/config/capas.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <nlohmann/json.hpp>
#include <string>

#include "vimo/config/dirs.hpp"
#include "vimo/config/error.hpp"
#include "vimo/config/internal/texto.hpp"
#include "vimo/config/json_form.hpp"
#include "vimo/config/registro.hpp"

namespace vimo::config {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Settings files are a few kilobytes; a layer far beyond that is refused rather
// than read and parsed whole.
constexpr std::size_t kTamMaximo = std::size_t{1} << 20;

void avisar(const char* mensaje, const fs::path& ruta, std::string error) {
  if (!registro::hay_sink()) return;
  registro::emitir(registro::Evento{
      registro::Nivel::Warn,
      "vimo_config",
      mensaje,
      {{"path", detail::debug_texto(ruta.native())}, {"error", std::move(error)}}});
}

// The whole file, or nothing: silently when it does not exist, with the warning
// "read failed" when it exists but cannot be read.
std::optional<std::string> leer_bytes(const fs::path& ruta) {
  // Non-blocking so that a FIFO in place of a layer file cannot hang the load.
  const int fd = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    const int e = errno;
    if (e != ENOENT) avisar("vimo-config: read failed", ruta, IoError::del_sistema(e).to_string());
    return std::nullopt;
  }
  std::optional<std::string> out;
  std::string bytes;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<std::uint64_t>(st.st_size) > kTamMaximo) {
    avisar("vimo-config: read failed", ruta, "archivo demasiado grande");
    ::close(fd);
    return std::nullopt;
  }
  std::array<char, 16384> buf;
  for (;;) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      avisar("vimo-config: read failed", ruta, IoError::del_sistema(errno).to_string());
      break;
    }
    if (n == 0) {
      out = std::move(bytes);
      break;
    }
    if (bytes.size() + static_cast<std::size_t>(n) > kTamMaximo) {
      avisar("vimo-config: read failed", ruta, "archivo demasiado grande");
      break;
    }
    bytes.append(buf.data(), static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

// One layer or credentials file as a value tree (any JSON value), or nothing.
std::optional<json> leer_valor_de(const fs::path& ruta) {
  auto bytes = leer_bytes(ruta);
  if (!bytes) return std::nullopt;
  auto valor = parse_valor(*bytes);
  if (!valor) {
    avisar("vimo-config: parse failed", ruta, valor.error().message);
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
  return en(dir, kUserFile);
}
std::optional<fs::path> credentials_path(const std::optional<fs::path>& dir) {
  return en(dir, kCredentialsFile);
}
std::optional<fs::path> context_config_path(const std::optional<fs::path>& dir) {
  return en(dir, kContextFile);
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
      {Layer::User, kUserFile},
      {std::nullopt, kCredentialsFile},
      {Layer::Context, kContextFile},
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
    avisar("vimo-config: parse failed", *ruta, r.error().message);
    return std::nullopt;
  }
  return std::move(*r);
}

std::optional<VimoConfig> VimoConfig::load_layer(Layer layer) {
  if (layer == Layer::System) return std::nullopt;
  return load_layer_en(config_dir(), layer);
}

}  // namespace vimo::config
