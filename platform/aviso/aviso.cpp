#include "platform/aviso/aviso.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <mutex>

namespace platform::aviso {

std::atomic<bool> MUTED{false};

bool muted() noexcept { return MUTED.load(std::memory_order_relaxed); }

namespace detail {

void write_formatted(fmt::string_view format, fmt::format_args args) noexcept {
  // A write to a closed pipe must come back as EPIPE rather than end the process.
  static std::once_flag sigpipe;
  std::call_once(sigpipe, [] { std::signal(SIGPIPE, SIG_IGN); });

  fmt::memory_buffer line;
  try {
    fmt::vformat_to(fmt::appender(line), format, args);
  } catch (...) {
    return;  // a notice that cannot be formatted is dropped, never thrown at the caller
  }
  line.push_back('\n');

  // One fwrite of the whole line under the stream's own lock (the one every
  // stdio writer to stderr takes), so lines from two threads never interleave.
  flockfile(stderr);
  errno = 0;
  const std::size_t written = fwrite_unlocked(line.data(), 1, line.size(), stderr);
  const int error = errno;
  const bool failed = written < line.size() || ferror_unlocked(stderr) != 0;
  clearerr_unlocked(stderr);
  funlockfile(stderr);
  if (failed && error == EPIPE) MUTED.store(true, std::memory_order_relaxed);
}

}  // namespace detail
}  // namespace platform::aviso
