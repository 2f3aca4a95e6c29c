#include "mirvane/hal/aviso.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <mutex>

namespace mirvane::hal::aviso {

std::atomic<bool> ENMUDECIDO{false};

bool enmudecido() noexcept { return ENMUDECIDO.load(std::memory_order_relaxed); }

namespace detalle {

void escribir_formateado(fmt::string_view plantilla, fmt::format_args argumentos) noexcept {
  // A write to a closed pipe must come back as EPIPE rather than end the process.
  static std::once_flag sigpipe;
  std::call_once(sigpipe, [] { std::signal(SIGPIPE, SIG_IGN); });

  fmt::memory_buffer linea;
  try {
    fmt::vformat_to(fmt::appender(linea), plantilla, argumentos);
  } catch (...) {
    return;  // a notice that cannot be formatted is dropped, never thrown at the caller
  }
  linea.push_back('\n');

  // One fwrite of the whole line under the stream's own lock (the one every
  // stdio writer to stderr takes), so lines from two threads never interleave.
  flockfile(stderr);
  errno = 0;
  const std::size_t escrito = fwrite_unlocked(linea.data(), 1, linea.size(), stderr);
  const int error = errno;
  const bool fallo = escrito < linea.size() || ferror_unlocked(stderr) != 0;
  clearerr_unlocked(stderr);
  funlockfile(stderr);
  if (fallo && error == EPIPE) ENMUDECIDO.store(true, std::memory_order_relaxed);
}

}  // namespace detalle
}  // namespace mirvane::hal::aviso
