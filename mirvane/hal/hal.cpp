#include "mirvane/hal/hal.hpp"

#include <fmt/format.h>

#include <bit>

#include "platform/aviso/aviso.hpp"

namespace mirvane::hal {

PerdidaGlobal DEVICE_PERDIDO_GLOBAL;

bool PerdidaGlobal::load() const { return perdido_.load() == actual_.load(); }

void PerdidaGlobal::marcar(std::uint64_t gen) {
  // A report from a device that is no longer in use changes nothing; a
  // rebuild that races with the report leaves a generation that no longer matches.
  if (gen == actual_.load()) perdido_.store(gen);
}

void PerdidaGlobal::en_uso(std::uint64_t gen) { actual_.store(gen); }

std::string HalError::display() const {
  switch (tipo) {
    case Tipo::NoAdapter:
      return "no GPU adapter available";
    case Tipo::RequestDevice:
      return "request_device failed: " + texto;
    case Tipo::CreateSurface:
      return "create_surface failed: " + texto;
  }
  return {};
}

std::string HalError::debug() const {
  switch (tipo) {
    case Tipo::NoAdapter:
      return "NoAdapter";
    case Tipo::RequestDevice:
      return fmt::format("RequestDevice(\"{}\")", texto);
    case Tipo::CreateSurface:
      return fmt::format("CreateSurface(\"{}\")", texto);
  }
  return {};
}

Limites limites_para(const InfoAdaptador& adaptador) {
  Limites l;
  l.max_texture_dimension_1d = adaptador.max_texture_dimension_1d;
  l.max_texture_dimension_2d = std::bit_floor(adaptador.max_texture_dimension_2d);
  l.max_texture_dimension_3d = adaptador.max_texture_dimension_3d;
  return l;
}

MemoryHint resolver_memory_hint(const Adaptador& adaptador) {
  return resolver_memory_hint(adaptador.info().tipo);
}

std::shared_ptr<Instancia> instancia_con(Backends backends, const Ventana* ventana) {
  return Instancia::crear(backends, ventana);
}

std::shared_ptr<Instancia> instancia(Backends backends) {
  return Instancia::crear(backends, nullptr);
}

void instalar_handler_errores(Dispositivo& device) {
  const std::uint64_t gen = device.generacion();
  DEVICE_PERDIDO_GLOBAL.en_uso(gen);
  device.set_device_lost_callback([gen](std::string_view razon, std::string_view mensaje) {
    DEVICE_PERDIDO_GLOBAL.marcar(
        gen);  // before the notice: a reader that sees the notice sees the flag
    platform::aviso::write("mirvane-hal: DEVICE PERDIDO ({}): {}", razon, mensaje);
  });
  device.on_uncaptured_error([](TipoError tipo, std::string_view texto) {
    platform::aviso::write("mirvane-hal: error {} no capturado (no fatal, ignorado): {}",
                           nombre(tipo), texto);
  });
}

namespace detail {

// Steps shared by start-up and the rebuild once the adapter is known.
platform::Result<Hal, HalError> abrir_dispositivo(std::shared_ptr<Instancia> inst,
                                                  Adaptador adaptador) {
  const Limites limites = limites_para(adaptador.info());
  const MemoryHint memoria = resolver_memory_hint(adaptador);
  auto device =
      Dispositivo::crear(adaptador, DescriptorDispositivo{"mirvane-hal-device", limites, memoria});
  if (!device) return platform::Err(HalError::request_device(device.error()));
  instalar_handler_errores(**device);
  Hal hal;
  hal.instance = std::move(inst);
  hal.adapter = std::make_shared<Adaptador>(std::move(adaptador));
  hal.device = *device;
  hal.queue = std::make_shared<Cola>(*device);
  return hal;
}

}  // namespace detail

platform::Result<Hal, HalError> Hal::new_con_display(const std::shared_ptr<Ventana>& display,
                                                     VkSurfaceKHR compatible,
                                                     const FabricaInstancias& fabrica) {
  // 1-3. Power, backend, then the first instance.
  const PowerPreference power = power_preference_override();
  const std::optional<Backends> backend = backend_override();
  std::shared_ptr<Instancia> inst = fabrica(backend.value_or(Backends::primary()), display.get());
  // 4. The adapter, no forced fallback.
  std::optional<Adaptador> adaptador = pedir_adaptador(*inst, power, false, compatible);
  // 5. An override is final; without one, one retry on every backend.
  if (!adaptador) {
    if (backend) return platform::Err(HalError::no_adapter());
    auto inst_b = fabrica(Backends::all(), display.get());
    adaptador = pedir_adaptador(*inst_b, power, false, compatible);
    if (!adaptador) return platform::Err(HalError::no_adapter());
    inst = std::move(inst_b);
  }
  // 6-9. Limits, memory hint, device, handlers.
  return detail::abrir_dispositivo(std::move(inst), std::move(*adaptador));
}

}  // namespace mirvane::hal
