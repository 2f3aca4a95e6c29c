#include "mirvane/ui/fatal/fatal.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace mirvane::ui::fatal {

namespace {
// The process's hook: set by the runtime at start, read by whichever thread fails.
std::atomic<Gancho> gancho{nullptr};
}  // namespace

Gancho instalar(Gancho nuevo) noexcept { return gancho.exchange(nuevo); }

void error(std::string_view texto) noexcept {
  // One write call per piece, no allocation: the heap may be what broke.
  std::fputs("error fatal: ", stderr);
  std::fwrite(texto.data(), 1, texto.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  if (Gancho g = gancho.load()) g(texto);
  std::abort();
}

}  // namespace mirvane::ui::fatal
