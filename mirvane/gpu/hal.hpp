// The process's handle on the GPU: instance, chosen adapter, device and queue,
// opened with the power, backend and memory choices of the environment.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "mirvane/gpu/device.hpp"
#include "mirvane/gpu/error.hpp"
#include "mirvane/gpu/overrides.hpp"
#include "platform/result/result.hpp"

namespace mirvane::gpu {

class Window;
class WinitSurface;

// The process-wide device-loss flag, tied to the device in use: a new device
// starts not lost, and loss reports from devices no longer in use are ignored
// (otherwise a rebuilt stack would drop every frame after the first loss).
class DeviceLostFlag {
 public:
  // True when the device in use has reported its loss.
  bool load() const;
  // A loss report from the device of generation `gen`.
  void mark(std::uint64_t gen);
  // The device of generation `gen` is now the one in use.
  void in_use(std::uint64_t gen);

 private:
  std::atomic<std::uint64_t> current_{0};
  std::atomic<std::uint64_t> lost_{UINT64_MAX};
};
extern DeviceLostFlag DEVICE_PERDIDO_GLOBAL;

// The device limits to request: WebGPU defaults with the adapter's own
// texture maxima, the 2D one rounded down to a power of two.
Limits limites_para(const AdapterInfo& adapter);
MemoryHint resolver_memory_hint(const Adapter& adapter);

// A GPU instance over `backends`, the window as the display-handle source.
std::shared_ptr<Instance> instancia_con(Backends backends, const Window* window);
std::shared_ptr<Instance> instancia(Backends backends);

// The device-loss handler (flag first, then the notice) and the
// uncaptured-error handler (notice only).
void instalar_handler_errores(Device& device);

struct Hal {
  std::shared_ptr<Instance> instance;
  std::shared_ptr<Adapter> adapter;
  std::shared_ptr<Device> device;
  std::shared_ptr<Queue> queue;

  // Opens the device for the display's window. `compatible`, when given, is
  // an OS surface the adapter must present to. Blocks until done. `factory`
  // stands in for the platform's instance creation in tests.
  static platform::Result<Hal, HalError> new_con_display(
      const std::shared_ptr<Window>& display, VkSurfaceKHR compatible = VK_NULL_HANDLE,
      const InstanceFactory& factory = platform_factory());

  // The rebuild after device loss: a new Hal whose adapter presents to the
  // window, with a ready surface. The window's old OS surface must have been
  // released first (WinitSurface::soltar_vk_surface).
  static platform::Result<std::pair<Hal, WinitSurface>, HalError> recreate_for_window(
      const std::shared_ptr<Window>& window, const InstanceFactory& factory = platform_factory());
};

}  // namespace mirvane::gpu
