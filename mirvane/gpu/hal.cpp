#include "mirvane/gpu/hal.hpp"

#include <bit>

#include "platform/aviso/aviso.hpp"

namespace mirvane::gpu {

DeviceLostFlag DEVICE_PERDIDO_GLOBAL;

bool DeviceLostFlag::load() const { return lost_.load() == current_.load(); }

void DeviceLostFlag::mark(std::uint64_t gen) {
  // A report from a device that is no longer in use changes nothing; a
  // rebuild that races with the report leaves a generation that no longer matches.
  if (gen == current_.load()) lost_.store(gen);
}

void DeviceLostFlag::in_use(std::uint64_t gen) { current_.store(gen); }

Limits limites_para(const AdapterInfo& adapter) {
  Limits l;
  l.max_texture_dimension_1d = adapter.max_texture_dimension_1d;
  l.max_texture_dimension_2d = std::bit_floor(adapter.max_texture_dimension_2d);
  l.max_texture_dimension_3d = adapter.max_texture_dimension_3d;
  return l;
}

MemoryHint resolver_memory_hint(const Adapter& adapter) {
  return resolver_memory_hint(adapter.info().kind);
}

std::shared_ptr<Instance> instancia_con(Backends backends, const Window* window) {
  return Instance::create(backends, window);
}

std::shared_ptr<Instance> instancia(Backends backends) {
  return Instance::create(backends, nullptr);
}

void instalar_handler_errores(Device& device) {
  const std::uint64_t gen = device.generation();
  DEVICE_PERDIDO_GLOBAL.in_use(gen);
  device.set_device_lost_callback([gen](std::string_view reason, std::string_view message) {
    DEVICE_PERDIDO_GLOBAL.mark(
        gen);  // before the notice: a reader that sees the notice sees the flag
    platform::aviso::write("mirvane-hal: DEVICE PERDIDO ({}): {}", reason, message);
  });
  device.on_uncaptured_error([](ErrorType kind, std::string_view text) {
    platform::aviso::write("mirvane-hal: error {} no capturado (no fatal, ignorado): {}",
                           name(kind), text);
  });
}

namespace detail {

// Steps shared by start-up and the rebuild once the adapter is known.
platform::Result<Hal, HalError> open_device(std::shared_ptr<Instance> inst, Adapter adapter) {
  const Limits limits = limites_para(adapter.info());
  const MemoryHint memory = resolver_memory_hint(adapter);
  auto device = Device::create(adapter, DeviceDescriptor{"mirvane-hal-device", limits, memory});
  if (!device) return platform::Err(std::move(device).error());
  instalar_handler_errores(**device);
  Hal hal;
  hal.instance = std::move(inst);
  hal.adapter = std::make_shared<Adapter>(std::move(adapter));
  hal.device = *device;
  hal.queue = std::make_shared<Queue>(*device);
  return hal;
}

}  // namespace detail

platform::Result<Hal, HalError> Hal::new_con_display(const std::shared_ptr<Window>& display,
                                                     VkSurfaceKHR compatible,
                                                     const InstanceFactory& factory) {
  // Power, backend, then the first instance.
  const PowerPreference power = power_preference_override();
  const std::optional<Backends> backend = backend_override();
  std::shared_ptr<Instance> inst = factory(backend.value_or(Backends::primary()), display.get());
  // The adapter, no forced fallback.
  std::optional<Adapter> adapter = request_adapter(*inst, power, false, compatible);
  // An override is final; without one, one retry on every backend.
  if (!adapter) {
    if (backend) return platform::Err(HalError::no_adapter());
    auto inst_b = factory(Backends::all(), display.get());
    adapter = request_adapter(*inst_b, power, false, compatible);
    if (!adapter) return platform::Err(HalError::no_adapter());
    inst = std::move(inst_b);
  }
  // The device on that adapter: limits, memory hint, handlers.
  return detail::open_device(std::move(inst), std::move(*adapter));
}

}  // namespace mirvane::gpu
