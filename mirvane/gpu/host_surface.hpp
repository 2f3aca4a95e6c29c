// A window's surface when frames are drawn by the CPU alone: no GPU device
// and no textures. A frame's pixels are the window's own image, shared with
// the X server where it can (MIT-SHM), which the 2D renderer writes and the
// present sends, only what changed, as a CPU adapter's present does. Where
// no GPU can be had, this spares the process a software rasteriser's device
// and the copies of each frame into and out of it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "mirvane/gpu/surface.hpp"
#include "mirvane/gpu/window.hpp"
#include "platform/result/result.hpp"

namespace mirvane::gpu {

class HostSurface {
 public:
  // None off X11, or when the window's visual cannot take our pixels.
  static std::optional<HostSurface> open(std::shared_ptr<Window> window);
  HostSurface(HostSurface&&) noexcept;
  HostSurface& operator=(HostSurface&&) noexcept;
  ~HostSurface();

  // Each side at least 1; the next present sends the whole frame.
  void resize(std::uint32_t width, std::uint32_t height);
  // The frame's pixels, once the server has taken the last present.
  // Occluded while the window is hidden; DeviceLost on the simulated trip
  // (MIRVANE_SIMULATE_DEVICE_LOSS), counted with every other surface's.
  platform::Result<Frame, SurfaceError> acquire();
  void present(Frame frame);
  std::pair<std::uint32_t, std::uint32_t> size() const { return {width_, height_}; }

 private:
  HostSurface(std::shared_ptr<Window> window, std::unique_ptr<detail::CpuPresent> present);
  std::shared_ptr<Window> window_;
  std::unique_ptr<detail::CpuPresent> present_;
  std::uint32_t width_ = 1, height_ = 1;
};

// Whether frames are drawn by the CPU alone (MIRVANE_CPU_ONLY, white space and
// case aside): "0", "no" or "off", never; any other value, always; unset (or
// not UTF-8), only on a system that has no
// GPU to give (no DRM or NVIDIA device node), and not when a GPU backend
// (MIRVANE_WGPU_BACKEND) or the Vulkan present (MIRVANE_X11_PRESENT=off) was
// asked for. The first is the pure decision.
bool decide_cpu_only(std::optional<std::string_view> raw, bool has_gpu, bool gpu_asked);
bool cpu_only();
// A DRM render or card node, or an NVIDIA device node.
bool system_has_gpu();

}  // namespace mirvane::gpu
