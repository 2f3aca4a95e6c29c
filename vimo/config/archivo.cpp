// Small-file reading and replacement shared by the settings and the clock's state.
#include "vimo/config/internal/archivo.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <vector>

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
      static_cast<std::uint64_t>(st.st_size) > kTamMaximo) {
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
    if (bytes.size() + static_cast<std::size_t>(n) > kTamMaximo) {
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

platform::Result<void, IoError> reemplazar_archivo(const fs::path& destino,
                                                   const fs::path& temporal, std::string_view bytes,
                                                   mode_t modo) {
  // A leftover temporary file (or a link planted in its place) is never written
  // through: it is removed and a new file made with our mode.
  ::unlink(temporal.c_str());
  const int fd =
      ::open(temporal.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, modo);
  if (fd < 0) return platform::Err(IoError::del_sistema(errno));
  auto fallar = [&](int e) -> platform::Result<void, IoError> {
    ::unlink(temporal.c_str());
    return platform::Err(IoError::del_sistema(e));
  };
  std::size_t hecho = 0;
  while (hecho < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + hecho, bytes.size() - hecho);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      ::close(fd);
      return fallar(e);
    }
    hecho += static_cast<std::size_t>(n);
  }
  // On disk before the rename, so that a crash cannot leave an empty file in place.
  if (::fsync(fd) != 0) {
    const int e = errno;
    ::close(fd);
    return fallar(e);
  }
  if (::close(fd) != 0) return fallar(errno);
  if (::rename(temporal.c_str(), destino.c_str()) != 0) return fallar(errno);
  return {};
}

fs::path ruta_temporal(const fs::path& destino) {
  fs::path t = destino;
  t.replace_extension("json.tmp");
  return t;
}

}  // namespace vimo::config::detail
