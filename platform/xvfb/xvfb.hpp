// An X server of its own for each test executable that needs one: keyboard focus,
// the clipboard and autorepeat are per server, so input tests that share one
// would disturb each other.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace platform::xvfb {

class XvfbPrivado {
 public:
  // Starts `Xvfb -displayfd` on a free display, 1280x1024x24, no TCP; none when
  // Xvfb is missing or does not report its display within five seconds. The
  // server also ends when the calling thread does (killed or not): start it
  // from the thread that outlives its use, as the main thread does.
  static std::optional<XvfbPrivado> iniciar();

  XvfbPrivado(XvfbPrivado&& o) noexcept;
  XvfbPrivado& operator=(XvfbPrivado&& o) noexcept;
  XvfbPrivado(const XvfbPrivado&) = delete;
  XvfbPrivado& operator=(const XvfbPrivado&) = delete;
  // Ends the server and waits for it.
  ~XvfbPrivado();

  // ":N", for DISPLAY.
  const std::string& display() const noexcept { return display_; }

 private:
  XvfbPrivado(pid_t pid, std::string display) : pid_(pid), display_(std::move(display)) {}
  void terminar() noexcept;
  pid_t pid_ = -1;
  std::string display_;
};

// Runs `sh -c comando` with the given DISPLAY and returns its standard output,
// or none when it cannot start or exits non-zero. `mientras` is called about
// every millisecond until the command ends (an event loop that must keep
// answering the server while the command talks to it); the command is killed
// after `limite_ms`.
std::optional<std::string> ejecutar(const std::string& comando, const std::string& display,
                                    void (*mientras)() = nullptr, int limite_ms = 10000);

}  // namespace platform::xvfb
