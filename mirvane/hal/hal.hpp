// The process's handle on the GPU: instance, chosen adapter, device and queue,
// opened with the power, backend and memory choices of the environment.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "mirvane/hal/entorno.hpp"
#include "mirvane/hal/gpu.hpp"
#include "platform/result/result.hpp"

namespace mirvane::hal {

class Ventana;
class WinitSurface;

struct HalError {
  enum class Tipo { NoAdapter, RequestDevice, CreateSurface };
  Tipo tipo = Tipo::NoAdapter;
  std::string texto;  // empty for NoAdapter

  static HalError no_adapter() { return {Tipo::NoAdapter, {}}; }
  static HalError request_device(std::string t) { return {Tipo::RequestDevice, std::move(t)}; }
  static HalError create_surface(std::string t) { return {Tipo::CreateSurface, std::move(t)}; }
  std::string display() const;  // "no GPU adapter available", ...
  std::string debug() const;    // NoAdapter, RequestDevice("..."), ...
  friend bool operator==(const HalError&, const HalError&) = default;
};

// The process-wide device-loss flag, tied to the device in use: a new device
// starts not lost, and loss reports from devices no longer in use are ignored
// (otherwise a rebuilt stack would drop every frame after the first loss).
class PerdidaGlobal {
 public:
  // True when the device in use has reported its loss.
  bool load() const;
  // A loss report from the device of generation `gen`.
  void marcar(std::uint64_t gen);
  // The device of generation `gen` is now the one in use.
  void en_uso(std::uint64_t gen);

 private:
  std::atomic<std::uint64_t> actual_{0};
  std::atomic<std::uint64_t> perdido_{UINT64_MAX};
};
extern PerdidaGlobal DEVICE_PERDIDO_GLOBAL;

// The device limits to request: WebGPU defaults with the adapter's own
// texture maxima, the 2D one rounded down to a power of two.
Limites limites_para(const InfoAdaptador& adaptador);
MemoryHint resolver_memory_hint(const Adaptador& adaptador);

// A GPU instance over `backends`, the window as the display-handle source.
std::shared_ptr<Instancia> instancia_con(Backends backends, const Ventana* ventana);
std::shared_ptr<Instancia> instancia(Backends backends);

// The device-loss handler (flag first, then the notice) and the
// uncaptured-error handler (notice only).
void instalar_handler_errores(Dispositivo& device);

struct Hal {
  std::shared_ptr<Instancia> instance;
  std::shared_ptr<Adaptador> adapter;
  std::shared_ptr<Dispositivo> device;
  std::shared_ptr<Cola> queue;

  // Opens the device for the display's window. `compatible`, when given, is
  // an OS surface the adapter must present to. Blocks until done. `fabrica`
  // stands in for the platform's instance creation in tests.
  static platform::Result<Hal, HalError> new_con_display(
      const std::shared_ptr<Ventana>& display, VkSurfaceKHR compatible = VK_NULL_HANDLE,
      const FabricaInstancias& fabrica = fabrica_real());

  // The rebuild after device loss: a new Hal whose adapter presents to the
  // window, with a ready surface. The window's old OS surface must have been
  // released first (WinitSurface::soltar_vk_surface).
  static platform::Result<std::pair<Hal, WinitSurface>, HalError> recreate_for_window(
      const std::shared_ptr<Ventana>& ventana, const FabricaInstancias& fabrica = fabrica_real());
};

}  // namespace mirvane::hal
