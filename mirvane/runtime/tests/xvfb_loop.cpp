#include <dlfcn.h>

#include <cstdlib>
#include <optional>

#include "mirvane/runtime/tests/xvfb_loop_p.hpp"

namespace runtime_test {

const platform::Result<XvfbLoop*, std::string>& XvfbLoop::of_process() {
  static const platform::Result<XvfbLoop*, std::string> uno =
      []() -> platform::Result<XvfbLoop*, std::string> {
    dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE);
    auto x = platform::xvfb::PrivateXvfb::start();
    if (!x) return platform::Err(std::string("Xvfb did not start"));
    setenv("DISPLAY", x->display().c_str(), 1);
    PLATFORM_TRY(auto b, mirvane::runtime::windowing::SdlLoop::create());
    // Made before any runtime that a static of a caller's keeps, so it is
    // destroyed after them.
    static XvfbLoop loop(std::move(*x), b.release());
    return &loop;
  }();
  return uno;
}

}  // namespace runtime_test
