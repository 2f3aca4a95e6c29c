// Reading a whole file named from outside (a command-line path, a
// configuration file): only a regular file, only up to a bound, and never
// blocking on a FIFO or a device that an open or a read would wait on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>

#include "platform/result/result.hpp"

namespace platform::archivo {

namespace falla {
// The system refused the open or a read; `numero` is its errno.
struct Sistema {
  int numero = 0;
  friend bool operator==(const Sistema&, const Sistema&) = default;
};
// A directory, a FIFO, a device or a socket.
struct NoRegular {
  friend bool operator==(const NoRegular&, const NoRegular&) = default;
};
// More bytes than the bound (at the open, or grown while being read).
struct Grande {
  std::size_t limite = 0;
  friend bool operator==(const Grande&, const Grande&) = default;
};
}  // namespace falla

struct ErrorLectura {
  std::variant<falla::Sistema, falla::NoRegular, falla::Grande> falla;
  // The system's own sentence for `Sistema`; "no es un archivo común";
  // "pesa más de 64 MiB".
  std::string texto() const;
  friend bool operator==(const ErrorLectura&, const ErrorLectura&) = default;
};

// 64 MiB: far beyond any document or catalogue written by hand, small enough
// to hold in memory at once.
inline constexpr std::size_t kLimite = std::size_t{64} << 20;

// The file's bytes, at most `limite` of them.
Result<std::string, ErrorLectura> leer(const std::filesystem::path& ruta,
                                       std::size_t limite = kLimite);

}  // namespace platform::archivo
