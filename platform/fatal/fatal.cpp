#include "platform/fatal/fatal.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace platform::fatal {

namespace {
// The process's hook: set by the runtime at start, read by whichever thread fails.
std::atomic<Hook> current{nullptr};
}  // namespace

Hook install(Hook hook) noexcept { return current.exchange(hook); }

void error(std::string_view text) noexcept {
  // One write call per piece, no allocation: the heap may be what broke.
  std::fputs("error fatal: ", stderr);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  if (Hook h = current.load()) h(text);
  std::abort();
}

}  // namespace platform::fatal
