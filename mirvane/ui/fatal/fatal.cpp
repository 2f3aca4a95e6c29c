#include "mirvane/ui/fatal/fatal.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace mirvane::ui::fatal {

namespace {
// The process-wide fatal-error hook: set by the runtime, read by any thread.
std::atomic<Hook>& hook_slot() {
  static std::atomic<Hook> slot{nullptr};
  return slot;
}
}  // namespace

Hook instalar_hook(Hook hook) { return hook_slot().exchange(hook); }

Hook hook_actual() { return hook_slot().load(); }

void terminar(std::string_view texto) {
  // One write for the line, so reports of two threads do not interleave.
  std::fprintf(stderr, "%.*s\n", static_cast<int>(texto.size()), texto.data());
  std::fflush(stderr);
  if (Hook h = hook_slot().load()) h(texto);
  std::abort();
}

}  // namespace mirvane::ui::fatal
