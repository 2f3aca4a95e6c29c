/*
 * Draws a window's frames into host memory and decides whether the process should work that way.
 * HostSurface keeps the size and the window, while CpuPresent supplies the pixels and sends them:
 * acquire() begins a frame at the current size and present() hands it back. cpu_only() gathers the
 * environment and the device nodes, and decide_cpu_only judges them.
 */
#include "mirvane/gpu/host_surface.hpp"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "mirvane/gpu/cpu_present_p.hpp"
#include "platform/environment/environment.hpp"

namespace mirvane::gpu {

HostSurface::HostSurface(std::shared_ptr<Window> window,
                         std::unique_ptr<detail::CpuPresent> present)
    : window_(std::move(window)), present_(std::move(present)) {}
// Defaulted here because the unique_ptr needs the complete CpuPresent to destroy it.
HostSurface::HostSurface(HostSurface&&) noexcept = default;
HostSurface& HostSurface::operator=(HostSurface&&) noexcept = default;
HostSurface::~HostSurface() = default;

std::optional<HostSurface> HostSurface::open(std::shared_ptr<Window> window) {
  if (!window) return std::nullopt;
  auto present = detail::CpuPresent::open(*window);
  if (!present) return std::nullopt;
  HostSurface s(std::move(window), std::move(present));
  // The window argument has been moved from by now, so the size is read through the member.
  const auto [w, h] = s.window_->physical_size();
  s.resize(w, h);
  return s;
}

void HostSurface::resize(std::uint32_t width, std::uint32_t height) {
  width = std::max<std::uint32_t>(width, 1);
  height = std::max<std::uint32_t>(height, 1);
  // An unchanged size returns early, so that repeated resizes do not force whole frames.
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  present_->whole_next();
}

platform::Result<Frame, SurfaceError> HostSurface::acquire() {
  // Comes before the hidden test, so acquires on a hidden window count towards the trip too.
  if (simulate_device_loss_trip::trip(simulate_device_loss_trip::period(),
                                      simulate_device_loss_trip::COUNT))
    return platform::Err(SurfaceError(SurfaceError::Kind::DeviceLost));
  if (window_->hidden()) return platform::Err(SurfaceError(SurfaceError::Kind::Occluded));
  Frame f;
  f.width = width_;
  f.height = height_;
  f.host = present_->begin_host(width_, height_);
  if (!f.host)
    return platform::Err(SurfaceError(SurfaceError::Kind::Other, "no hay imagen de la ventana"));
  return f;
}

void HostSurface::present(Frame frame) { present_->present_host(frame); }

bool decide_cpu_only(std::optional<std::string_view> raw, bool has_gpu, bool gpu_asked) {
  // An explicit value settles it whatever the hardware: "off" gives false even with no GPU.
  if (const auto v = platform::environment::normalized(raw))
    return !(*v == "0" || *v == "no" || *v == "off");
  return !has_gpu && !gpu_asked;
}

bool system_has_gpu() {
  namespace fs = std::filesystem;
  // With an error code, a missing /dev/dri gives an empty range instead of an exception.
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/dev/dri", ec)) {
    const std::string n = e.path().filename().string();
    if (n.rfind("renderD", 0) == 0 || n.rfind("card", 0) == 0) return true;
  }
  return fs::exists("/dev/nvidiactl", ec) || fs::exists("/dev/nvidia0", ec);
}

bool cpu_only() {
  namespace env = platform::environment;
  const auto raw = env::variable("MIRVANE_CPU_ONLY");
  const auto x11 = env::variable("MIRVANE_X11_PRESENT");
  const bool gpu_asked = env::present(env::variable("MIRVANE_WGPU_BACKEND")) ||
                         (env::present(x11) && !env::enabled(x11));
  return decide_cpu_only(raw ? std::optional<std::string_view>(*raw) : std::nullopt,
                         system_has_gpu(), gpu_asked);
}

}  // namespace mirvane::gpu
