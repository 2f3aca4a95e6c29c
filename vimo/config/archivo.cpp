// Small-file reading and replacement shared by the settings and the clock's state.
#include "platform/archivo/archivo.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "vimo/config/archivo_p.hpp"

namespace vimo::config::detail {
namespace fs = std::filesystem;

namespace {

// platform::archivo's refusals in this library's terms; a file too large
// keeps this library's own text.
struct ComoIoError {
  const platform::archivo::ErrorLectura& error;
  IoError operator()(const platform::archivo::falla::Sistema& s) const {
    return IoError::del_sistema(s.numero);
  }
  IoError operator()(const platform::archivo::falla::NoRegular&) const {
    return IoError::propio(std::errc::invalid_argument, error.texto());
  }
  IoError operator()(const platform::archivo::falla::Grande&) const {
    return IoError::propio(std::errc::file_too_large, "archivo demasiado grande");
  }
};

}  // namespace

platform::Result<std::string, IoError> leer_archivo(const fs::path& ruta) {
  auto bytes = platform::archivo::leer(ruta, kTamMaximo);
  if (!bytes) return platform::Err(std::visit(ComoIoError{bytes.error()}, bytes.error().falla));
  return std::move(*bytes);
}

platform::Result<void, IoError> crear_directorios(const fs::path& dir, mode_t modo) {
  if (dir.empty()) return {};
  // Walk down from the first missing ancestor, so that only the new ones get `modo`.
  std::vector<fs::path> faltan;
  for (fs::path p = dir; !p.empty(); p = p.parent_path()) {
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return platform::Err(IoError::del_sistema(ENOTDIR));
      break;
    }
    if (errno != ENOENT) return platform::Err(IoError::del_sistema(errno));
    faltan.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (auto it = faltan.rbegin(); it != faltan.rend(); ++it) {
    if (::mkdir(it->c_str(), modo) != 0 && errno != EEXIST) {
      return platform::Err(IoError::del_sistema(errno));
    }
  }
  return {};
}

platform::Result<void, IoError> reemplazar_archivo(const fs::path& destino, std::string_view bytes,
                                                   mode_t modo) {
  // What a writer killed midway left here goes first, as an earlier fixed
  // temporary name was overwritten.
  (void)platform::archivo::remove_dead_temporaries(destino);
  auto hecho = platform::archivo::replace_atomically(destino, bytes,
                                                     {.mode = platform::archivo::Mode{modo}});
  if (!hecho) return platform::Err(IoError::del_sistema(hecho.error().error_number));
  return {};
}

}  // namespace vimo::config::detail
