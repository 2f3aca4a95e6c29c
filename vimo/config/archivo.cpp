// Small-file reading and replacement shared by the settings and the clock's state.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <vector>

#include "platform/file/file.hpp"
#include "vimo/config/archivo_p.hpp"

namespace vimo::config::detail {
namespace fs = std::filesystem;

namespace {

IoError demasiado_grande() {
  return IoError::propio(std::errc::file_too_large, "archivo demasiado grande");
}

}  // namespace

platform::Result<std::string, IoError> leer_archivo(const fs::path& ruta) {
  // Non-blocking so that a FIFO in place of a settings file cannot hang the reader.
  const int fd = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return platform::Err(IoError::del_sistema(errno));
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<std::uint64_t>(st.st_size) > kTamanoMaximo) {
    ::close(fd);
    return platform::Err(demasiado_grande());
  }
  std::string bytes;
  std::array<char, 16384> buf;
  for (;;) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      ::close(fd);
      return platform::Err(IoError::del_sistema(e));
    }
    if (n == 0) break;
    if (bytes.size() + static_cast<std::size_t>(n) > kTamanoMaximo) {
      ::close(fd);
      return platform::Err(demasiado_grande());
    }
    bytes.append(buf.data(), static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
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
