// A surface made from raw platform handles, for windows the platform window
// library does not manage (a compositor's layer surface, say). X11 handles,
// through Xlib or XCB, are the ones this platform has.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "mirvane/gpu/surface.hpp"

namespace mirvane::gpu {

struct RawDisplayHandle {
  enum class Kind { Xlib, Xcb };
  Kind kind = Kind::Xlib;
  void* connection = nullptr;  // Display* or xcb_connection_t*
  int screen = 0;
};

struct RawWindowHandle {
  RawDisplayHandle::Kind kind = RawDisplayHandle::Kind::Xlib;
  std::uint64_t window = 0;  // Window (XID) or xcb_window_t
};

// A new OS surface on `instance` for the raw handles, or HalError::CreateSurface.
platform::Result<VkSurfaceKHR, HalError> create_raw_surface(const Instance& instance,
                                                            const RawDisplayHandle& display,
                                                            const RawWindowHandle& window);

class RawSurface final : public Surface {
 public:
  // Takes ownership of `surface`, made from the raw handles on the Hal's instance.
  static platform::Result<RawSurface, HalError> from_surface(const Hal& hal, VkSurfaceKHR surface,
                                                             RawDisplayHandle display,
                                                             RawWindowHandle window,
                                                             std::uint32_t width,
                                                             std::uint32_t height);
  RawSurface(RawSurface&&) noexcept;
  RawSurface& operator=(RawSurface&&) noexcept;
  ~RawSurface() override;

  // A new OS surface from the stored handles, configured and installed.
  platform::Result<void, HalError> recreate();

  void resize(std::uint32_t width, std::uint32_t height) override;
  platform::Result<Frame, SurfaceError> acquire() override;
  void present(Frame frame, const Hal& hal) override;

  const SurfaceConfiguration& config() const;

 private:
  explicit RawSurface(std::unique_ptr<detail::SurfaceBody> c);
  std::unique_ptr<detail::SurfaceBody> body_;
};

}  // namespace mirvane::gpu
