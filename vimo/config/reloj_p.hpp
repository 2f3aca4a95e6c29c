// Private: the pieces of the recording clock that the drift, the watcher and the
// tests share.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "vimo/config/cache_corta_p.hpp"
#include "vimo/config/reloj.hpp"

namespace vimo::config::reloj::detail_reloj {

// A state read from its file. `fiable` is false when the file exists but could not
// be read as a state: writing over it would lose what it holds.
struct Lectura {
  RelojDeGrabacion estado;
  bool fiable = true;
};
Lectura leer_estado(const std::optional<std::filesystem::path>& ruta);

using CacheReloj = detail::CacheCorta<RelojDeGrabacion>;
CacheReloj& cache_del_proceso();

// A speed setting in hundredths, capped at 1000, as a factor.
inline double velocidad(std::uint32_t centesimas) {
  return static_cast<double>(std::min<std::uint32_t>(centesimas, 1000)) / 100.0;
}

// Seconds plus nanoseconds since the epoch; 0.0 before it.
double segundos_de(std::chrono::system_clock::time_point t);

}  // namespace vimo::config::reloj::detail_reloj
