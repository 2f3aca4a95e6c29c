// Private: the library's warnings, events at warning level with the target
// "vimo_config". Nothing is built when no sink is installed.
#pragma once

#include <filesystem>
#include <string>

namespace vimo::config::detail {

// Fields `path` (quoted) and `error`.
void avisar_archivo(const char* mensaje, const std::filesystem::path& ruta, std::string error);
// Field `error` alone.
void avisar_error(const char* mensaje, std::string error);

}  // namespace vimo::config::detail
