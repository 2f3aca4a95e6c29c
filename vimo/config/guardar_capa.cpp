// Saving a layer as a sparse difference, with the user layer's secrets split off.
#include <cerrno>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "vimo/config/archivo_p.hpp"
#include "vimo/config/capas.hpp"
#include "vimo/config/dirs.hpp"
#include "vimo/config/forma_json.hpp"
#include "vimo/config/vimo_config.hpp"

namespace vimo::config {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Member names are compared whole and by exact case: "api_key" matches, while "API_KEY" or
// "api_key_2" does not.
constexpr std::string_view kSecretos[] = {"token", "secret", "api_key", "password", "passphrase"};

bool es_secreto(std::string_view clave) {
  for (std::string_view s : kSecretos) {
    if (clave == s) return true;
  }
  return false;
}

enum class Numero { No, SinSigno, Negativo, Flotante };

// Sorts a number by sign and form, not by how it is stored: a 5 held as a signed integer and a 5
// held as an unsigned one are both SinSigno, so iguales can treat them as the same value.
Numero numero(const json& j) {
  switch (j.type()) {
    case json::value_t::number_unsigned:
      return Numero::SinSigno;
    case json::value_t::number_integer:
      return j.get<std::int64_t>() >= 0 ? Numero::SinSigno : Numero::Negativo;
    case json::value_t::number_float:
      return Numero::Flotante;
    default:
      return Numero::No;
  }
}

// Like ==, except that numbers stored differently never compare equal (1 is not 1.0).
bool iguales(const json& a, const json& b) {
  const Numero na = numero(a);
  const Numero nb = numero(b);
  // Entered when either side is a number, so a number against a string ends here as unequal,
  // because No differs from the other three kinds.
  if (na != Numero::No || nb != Numero::No) {
    if (na != nb) return false;
    switch (na) {
      case Numero::SinSigno:
        // Both values are known to be zero or more here, so reading a signed one as unsigned loses
        // nothing.
        return a.get<std::uint64_t>() == b.get<std::uint64_t>();
      case Numero::Negativo:
        return a.get<std::int64_t>() == b.get<std::int64_t>();
      case Numero::Flotante:
      case Numero::No:  // not reached: the kinds are equal and one is a number
        return a.get<double>() == b.get<double>();  // NaN never equal
    }
  }
  if (a.type() != b.type()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
      if (!iguales(a[k], b[k])) return false;
    }
    return true;
  }
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    // With equal sizes and unique keys, finding every key of a in b is enough; no second pass from
    // b is needed.
    for (auto it = a.begin(); it != a.end(); ++it) {
      const auto otro = b.find(it.key());
      if (otro == b.end() || !iguales(*it, *otro)) return false;
    }
    return true;
  }
  return a == b;
}

// The two-space indent and the unescaped non-ASCII text come from the arguments to dump. An
// exception thrown while writing becomes a ConfigError, so callers have one error path.
platform::Result<std::string, ConfigError> texto_de(const json& j) {
  try {
    // Text that is not UTF-8 is written with U+FFFD rather than failing the save.
    return j.dump(2, ' ', false, json::error_handler_t::replace);
  } catch (const std::exception& e) {
    return platform::Err(ConfigError(JsonError{JsonErrorKind::Syntax, e.what()}));
  }
}

// Nothing on success.
std::optional<ConfigError> escribir(const fs::path& ruta, const json& contenido, mode_t modo) {
  // The whole text is built before the file is touched, so a failure to serialise leaves the old
  // file as it was.
  auto texto = texto_de(contenido);
  if (!texto) return std::move(texto).error();
  auto r = detail::reemplazar_archivo(ruta, *texto, modo);
  if (!r) return ConfigError(std::move(r).error());
  return std::nullopt;
}

}  // namespace

// Walks the keys of nuevo and keeps those whose value differs from base, going down into objects
// found on both sides. With base {"a":1,"b":{"c":2,"d":3}} and nuevo {"a":1,"b":{"c":2,"d":4}} the
// result is {"b":{"d":4}}.
json diff_sparse(const json& base, const json& nuevo) {
  if (base.is_object() && nuevo.is_object()) {
    json out = json::object();
    for (auto it = nuevo.begin(); it != nuevo.end(); ++it) {
      const auto b = base.find(it.key());
      if (b == base.end()) {
        // A key that base lacks is copied whole, without a recursive call, so even an empty object
        // is kept here.
        out[it.key()] = *it;
        continue;
      }
      json d = diff_sparse(*b, *it);
      // An empty object is how the recursive call reports "no difference", so such a key is left
      // out.
      if (!(d.is_object() && d.empty())) out[it.key()] = std::move(d);
    }
    return out;
  }
  // Scalars and arrays are taken or left as a whole: [1,2] against [1,3] gives [1,3], not the one
  // changed element.
  if (iguales(base, nuevo)) return json::object();
  return nuevo;
}

// Moves the secret members out of valor and returns them under the same nesting. From
// {"ai":{"llm":{"api_key":"k","model":"m"}}} it returns {"ai":{"llm":{"api_key":"k"}}} and leaves
// {"ai":{"llm":{"model":"m"}}} in valor.
json extraer_secretos(json& valor) {
  json out = json::object();
  if (!valor.is_object()) return out;
  auto& miembros = valor.get_ref<json::object_t&>();
  for (auto it = miembros.begin(); it != miembros.end();) {
    if (es_secreto(it->first)) {
      out[it->first] = std::move(it->second);
      // Erasing invalidates the current iterator, so the loop goes on from the one erase returns;
      // the value was moved out just before.
      it = miembros.erase(it);
      continue;
    }
    json dentro = extraer_secretos(it->second);
    if (!dentro.empty()) out[it->first] = std::move(dentro);
    // Drops an object that the extraction emptied, and also one that was empty from the start, so
    // the layer file holds no hollow objects.
    if (it->second.is_object() && it->second.empty()) {
      it = miembros.erase(it);
    } else {
      ++it;
    }
  }
  return out;
}

// Returns the path of the layer file. The steps run from directory to secrets to layer file, and
// each failure returns at once, so an error while handling the credentials leaves the layer file
// unwritten.
platform::Result<fs::path, ConfigError> VimoConfig::save_to_en(const std::optional<fs::path>& dir,
                                                               Layer layer) const {
  // The layer's file; the system layer is never written.
  if (layer == Layer::System) return platform::Err(ConfigError(ConfigError::NoDirs{}));
  const auto ruta = layer == Layer::User ? user_config_path(dir) : context_config_path(dir);
  if (!ruta) return platform::Err(ConfigError(ConfigError::NoDirs{}));
  // Its directory; new directories are private, since they may hold the secrets.
  PLATFORM_TRY_VOID(detail::crear_directorios(ruta->parent_path(), 0700));
  // Only what the layers below do not already give.
  json contenido = diff_sparse(efectiva_hasta_en(dir, layer), escribir_json(*this));
  // The user layer's secrets go first, into their own file.
  if (layer == Layer::User) {
    // This changes contenido in place, so it has to run before contenido is written below.
    json secretos = extraer_secretos(contenido);
    if (const auto cred = credentials_path(dir)) {
      if (secretos.empty()) {
        // With no secrets in the difference, a credentials file from an earlier save would be
        // stale and is removed. ENOENT means there was none, which counts as success.
        if (::remove(cred->c_str()) != 0 && errno != ENOENT) {
          return platform::Err(ConfigError(IoError::del_sistema(errno)));
        }
      } else {
        PLATFORM_TRY_VOID(detail::crear_directorios(cred->parent_path(), 0700));
        if (auto e = escribir(*cred, secretos, 0600)) return platform::Err(std::move(*e));
      }
    }
  }
  // Then the layer file itself.
  if (auto e = escribir(*ruta, contenido, 0666)) return platform::Err(std::move(*e));
  return *ruta;
}

// The system layer is turned away here before config_dir() is asked for a directory.
platform::Result<fs::path, ConfigError> VimoConfig::save_to(Layer layer) const {
  if (layer == Layer::System) return platform::Err(ConfigError(ConfigError::NoDirs{}));
  return save_to_en(config_dir(), layer);
}

std::optional<fs::path> VimoConfig::path() { return user_config_path(); }

std::optional<fs::path> VimoConfig::path_for(Layer layer) {
  switch (layer) {
    case Layer::User:
      return user_config_path();
    case Layer::Context:
      return context_config_path();
    case Layer::System:
      break;
  }
  return std::nullopt;
}

// Reads the one user file under the given home, with no merging of layers. A file that cannot be
// read and one that does not parse both give the default record, so the caller cannot tell these
// cases apart.
VimoConfig VimoConfig::de_casa(const fs::path& home) {
  auto bytes = detail::leer_archivo(home / ".config" / "vimo" / kArchivoUsuario);
  if (!bytes) return VimoConfig{};
  auto r = leer_texto<VimoConfig>(*bytes);
  return r ? std::move(*r) : VimoConfig{};
}

}  // namespace vimo::config
