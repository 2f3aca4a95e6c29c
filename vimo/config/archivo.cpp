// Small-file reading and replacement shared by the settings and the clock's state.
#include <sys/stat.h>

#include <cerrno>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "platform/file/file.hpp"
#include "vimo/config/archivo_p.hpp"

namespace vimo::config::detail {
namespace fs = std::filesystem;

namespace {

// platform::file's refusals in this library's terms; a file too large
// keeps this library's own text.
struct ComoIoError {
  const platform::file::ReadError& error;
  IoError operator()(const platform::file::read_failure::System& s) const {
    return IoError::del_sistema(s.number);
  }
  IoError operator()(const platform::file::read_failure::NotRegular&) const {
    return IoError::propio(std::errc::invalid_argument, error.texto());
  }
  IoError operator()(const platform::file::read_failure::TooLarge&) const {
    return IoError::propio(std::errc::file_too_large, "archivo demasiado grande");
  }
};

}  // namespace

platform::Result<std::string, IoError> leer_archivo(const fs::path& ruta) {
  auto bytes = platform::file::read(ruta, kTamanoMaximo);
  if (!bytes) return platform::Err(std::visit(ComoIoError{bytes.error()}, bytes.error().failure));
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
  (void)platform::file::remove_dead_temporaries(destino);
  auto hecho =
      platform::file::replace_atomically(destino, bytes, {.mode = platform::file::Mode{modo}});
  if (!hecho) return platform::Err(IoError::del_sistema(hecho.error().error_number));
  return {};
}

}  // namespace vimo::config::detail
