// An X server of its own for each test executable that needs one: keyboard focus,
// the clipboard and autorepeat are per server, so input tests that share one
// would disturb each other.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace platform::xvfb {

class PrivateXvfb {
 public:
  // Starts `Xvfb -displayfd` on a free display, 1280x1024x24, no TCP; none when
  // Xvfb is missing or does not report its display within five seconds. The
  // server also ends when the calling thread does (killed or not): start it
  // from the thread that outlives its use, as the main thread does.
  static std::optional<PrivateXvfb> start();

  PrivateXvfb(PrivateXvfb&& o) noexcept;
  PrivateXvfb& operator=(PrivateXvfb&& o) noexcept;
  PrivateXvfb(const PrivateXvfb&) = delete;
  PrivateXvfb& operator=(const PrivateXvfb&) = delete;
  // Ends the server and waits for it.
  ~PrivateXvfb();

  // ":N", for DISPLAY.
  const std::string& display() const noexcept { return display_; }

 private:
  PrivateXvfb(pid_t pid, std::string display) : pid_(pid), display_(std::move(display)) {}
  void stop() noexcept;
  pid_t pid_ = -1;
  std::string display_;
};

// Runs `sh -c command` with the given DISPLAY and returns its standard output,
// or none when it cannot start or exits non-zero. `while_waiting` is called about
// every millisecond until the command ends (an event loop that must keep
// answering the server while the command talks to it); the command is killed
// after `limit_ms`.
std::optional<std::string> run_client(const std::string& command, const std::string& display,
                                      void (*while_waiting)() = nullptr, int limit_ms = 10000);

}  // namespace platform::xvfb
