// What the runtime's window tests and benches run on: an X server of the
// process's own and the SDL loop on it, made once for the process.
#pragma once

#include <string>

#include "mirvane/runtime/sdl_loop.hpp"
#include "platform/result/result.hpp"
#include "platform/xvfb/xvfb.hpp"

namespace runtime_test {

class XvfbLoop {
 public:
  // The first call pins the software Vulkan driver (its window-system state is
  // never freed; pinned, the leak suppressions know its module), starts a
  // private Xvfb, points DISPLAY at it and makes the loop there; later calls
  // give the same, or the same error. SDL's loop can be made only once a
  // process, so it lives to the end; the server ends at exit.
  static const platform::Result<XvfbLoop*, std::string>& of_process();

  mirvane::runtime::windowing::SdlLoop& loop() const noexcept { return *loop_; }
  // ":N", for a connection of the test's own.
  const std::string& display() const noexcept { return server_.display(); }

 private:
  XvfbLoop(platform::xvfb::PrivateXvfb server, mirvane::runtime::windowing::SdlLoop* loop)
      : server_(std::move(server)), loop_(loop) {}
  platform::xvfb::PrivateXvfb server_;
  mirvane::runtime::windowing::SdlLoop* loop_;
};

}  // namespace runtime_test
