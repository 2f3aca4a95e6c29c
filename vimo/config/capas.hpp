// The layer files and the effective value. Every function here reads the files
// afresh and keeps no state.
#pragma once

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>

#include "vimo/config/vimo_config.hpp"

namespace vimo::config {

inline constexpr const char* kArchivoUsuario = "config.json";
inline constexpr const char* kArchivoCredenciales = "credenciales.json";
inline constexpr const char* kArchivoContexto = "context.json";

// Paths of the three files in the per-user configuration directory; the overloads
// take that directory (absent: no per-user directory, so no path).
std::optional<std::filesystem::path> user_config_path();
std::optional<std::filesystem::path> credentials_path();
std::optional<std::filesystem::path> context_config_path();
std::optional<std::filesystem::path> user_config_path(
    const std::optional<std::filesystem::path>& dir);
std::optional<std::filesystem::path> credentials_path(
    const std::optional<std::filesystem::path>& dir);
std::optional<std::filesystem::path> context_config_path(
    const std::optional<std::filesystem::path>& dir);

// The default record as a value tree with the layer files merged over it, stopping
// before `target` (absent: all layers). The credentials file follows the user layer.
// Unreadable or invalid files are skipped with a warning.
nlohmann::json efectiva_hasta(std::optional<Layer> target);
nlohmann::json efectiva_hasta_en(const std::optional<std::filesystem::path>& dir,
                                 std::optional<Layer> target);

// The members of `nuevo` that `base` does not already give, recursively; an empty
// object means nothing to write. Numbers are equal only when stored alike
// (unsigned, negative or floating point) with the same value.
nlohmann::json diff_sparse(const nlohmann::json& base, const nlohmann::json& nuevo);

// Moves the secret members out of `valor` (at any object depth, never inside
// arrays), drops the objects left empty, and returns the secrets nested as they were.
nlohmann::json extraer_secretos(nlohmann::json& valor);

// Deep merge: objects merge member by member, anything else replaces the base whole.
void merge_json(nlohmann::json& base, nlohmann::json overlay);

}  // namespace vimo::config
