#include "platform/archivo/archivo.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform::archivo {

namespace {

// Closes the descriptor on every way out.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

std::string texto_de_errno(int numero) {
  char buf[256];
  // The GNU form returns the sentence, which may not be in `buf`.
  return ::strerror_r(numero, buf, sizeof buf);
}

std::string tamano(std::size_t bytes) {
  constexpr std::size_t mib = std::size_t{1} << 20;
  if (bytes % mib == 0) return std::to_string(bytes / mib) + " MiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

std::string ErrorLectura::texto() const {
  if (const auto* s = std::get_if<falla::Sistema>(&falla)) return texto_de_errno(s->numero);
  if (std::holds_alternative<falla::NoRegular>(falla)) return "no es un archivo común";
  return "pesa más de " + tamano(std::get<falla::Grande>(falla).limite);
}

Result<std::string, ErrorLectura> leer(const std::filesystem::path& ruta, std::size_t limite) {
  // Non-blocking: opening a FIFO without a writer, or a device, returns at
  // once, and the type check below refuses it before any read.
  const Descriptor d(::open(ruta.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (d.fd() < 0) return Err(ErrorLectura{falla::Sistema{errno}});
  struct stat st {};
  if (::fstat(d.fd(), &st) != 0) return Err(ErrorLectura{falla::Sistema{errno}});
  if (S_ISDIR(st.st_mode)) return Err(ErrorLectura{falla::Sistema{EISDIR}});
  if (!S_ISREG(st.st_mode)) return Err(ErrorLectura{falla::NoRegular{}});
  if (st.st_size < 0 || static_cast<std::uintmax_t>(st.st_size) > limite)
    return Err(ErrorLectura{falla::Grande{limite}});

  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  char trozo[65536];
  for (;;) {
    const ssize_t n = ::read(d.fd(), trozo, sizeof trozo);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Err(ErrorLectura{falla::Sistema{errno}});
    if (n == 0) break;
    // The file may grow while it is read: the bound holds for what is read.
    if (static_cast<std::size_t>(n) > limite - bytes.size())
      return Err(ErrorLectura{falla::Grande{limite}});
    bytes.append(trozo, static_cast<std::size_t>(n));
  }
  return bytes;
}

}  // namespace platform::archivo
