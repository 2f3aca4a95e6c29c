/*
 * Drives the window's surface through its life: creation, resize, acquire, present and the rebuild
 * of the whole GPU stack after device loss. A frame is taken with acquire, which tries one repair,
 * and returned with present. Once present sees a lost device, or a repair fails, the surface
 * latches as lost and acquire keeps answering DeviceLost. The owner then calls soltar_vk_surface
 * and Hal::recreate_for_window, in that order, and replaces both objects with the returned pair.
 */
#include "mirvane/hal/superficie.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>

#include "mirvane/hal/cuerpo_p.hpp"
#include "mirvane/hal/ventana.hpp"
#include "platform/aviso/aviso.hpp"
#include "platform/entorno/entorno.hpp"

namespace mirvane::hal {

using detail::CuerpoSuperficie;

// The switch has no default, so a compiler can warn about an unhandled new Tipo; the final return
// covers values outside the enum. The tests compare these texts literally.
std::string SurfaceError::display() const {
  switch (tipo_) {
    case Tipo::Lost:
      return "surface lost";
    case Tipo::Outdated:
      return "surface outdated";
    case Tipo::OutOfMemory:
      return "surface out of memory";
    case Tipo::Timeout:
      return "surface timeout";
    case Tipo::Occluded:
      return "ventana tapada (no es falla: saltear el cuadro)";
    case Tipo::DeviceLost:
      return "device lost (full GPU-stack rebuild required)";
    case Tipo::Other:
      return "surface error: " + texto_;
  }
  return {};
}

// The text goes between quotes as it is, without escaping: Other with "Validation" gives
// Other("Validation").
std::string SurfaceError::debug() const {
  switch (tipo_) {
    case Tipo::Lost:
      return "Lost";
    case Tipo::Outdated:
      return "Outdated";
    case Tipo::OutOfMemory:
      return "OutOfMemory";
    case Tipo::Timeout:
      return "Timeout";
    case Tipo::Occluded:
      return "Occluded";
    case Tipo::DeviceLost:
      return "DeviceLost";
    case Tipo::Other:
      return fmt::format("Other(\"{}\")", texto_);
  }
  return {};
}

namespace simulate_device_loss_trip {

// Shared by the window and raw surfaces. With a period of 3 and two surfaces acquiring in turn,
// the first one trips on its second acquire, the third overall.
std::atomic<std::uint64_t> COUNT{0};

std::optional<std::uint64_t> period() {
  // A static local, so the variable is read once, on the first call, and later changes to the
  // environment have no effect.
  static const std::optional<std::uint64_t> kPeriodo = [] {
    const auto v = platform::entorno::variable("MIRVANE_SIMULATE_DEVICE_LOSS");
    return periodo_simulacion(v ? std::optional<std::string_view>(*v) : std::nullopt);
  }();
  return kPeriodo;
}

// fetch_add returns the old value, so adding 1 gives each call its own number, even across
// threads. The period is a divisor and must not be zero; without a period the counter does not
// move.
bool disparo(std::optional<std::uint64_t> periodo, std::atomic<std::uint64_t>& contador) {
  if (!periodo) return false;
  const std::uint64_t c = contador.fetch_add(1) + 1;
  return c % *periodo == 0;
}

}  // namespace simulate_device_loss_trip

namespace {

DescriptorTextura descriptor_intermedia(std::uint32_t w, std::uint32_t h) {
  DescriptorTextura d;
  d.etiqueta = "mirvane-intermediate";
  d.ancho = w;
  d.alto = h;
  d.formato = VK_FORMAT_R8G8B8A8_UNORM;
  // Copy usages as well: the blit reads it, and CPU-drawn frames are uploaded into it.
  d.usos = uso::TEXTURE_BINDING | uso::STORAGE_BINDING | uso::RENDER_ATTACHMENT | uso::COPY_SRC |
           uso::COPY_DST;
  return d;
}

}  // namespace

// Reports no failure through its return value; callers that must know use the checked variant
// below.
std::shared_ptr<VistaTextura> create_intermediate(Dispositivo& device, std::uint32_t width,
                                                  std::uint32_t height) {
  return device.crear_vista(device.crear_textura(descriptor_intermedia(width, height)));
}

platform::Result<std::shared_ptr<VistaTextura>, std::string> create_intermediate_checked(
    Dispositivo& device, std::uint32_t width, std::uint32_t height) {
  // The scope must open before the texture is made and close on every path, so nothing returns
  // between push and pop. It covers both the texture and its view.
  device.push_error_scope();
  auto vista = create_intermediate(device, width, height);
  if (auto e = device.pop_error_scope()) return platform::Err(std::move(*e));
  return vista;
}

// ---- window surface ------------------------------------------------------------

WinitSurface::WinitSurface(std::unique_ptr<CuerpoSuperficie> c, std::shared_ptr<Ventana> v)
    : cuerpo_(std::move(c)), ventana_(std::move(v)) {}
WinitSurface::WinitSurface(WinitSurface&&) noexcept = default;
WinitSurface& WinitSurface::operator=(WinitSurface&&) noexcept = default;
WinitSurface::~WinitSurface() = default;

// The OS surface has to come from the instance that also gave the adapter, hence hal.instance.
platform::Result<WinitSurface, HalError> WinitSurface::create(const Hal& hal,
                                                              std::shared_ptr<Ventana> ventana) {
  auto s = ventana->crear_superficie(hal.instance->vk());
  if (!s) return platform::Err(HalError::create_surface(s.error()));
  return from_surface(hal, std::move(ventana), *s);
}

// Takes a surface that already exists, because the rebuild needs one before it can choose an
// adapter and then passes that same one here.
platform::Result<WinitSurface, HalError> WinitSurface::from_surface(
    const Hal& hal, std::shared_ptr<Ventana> ventana, VkSurfaceKHR superficie) {
  auto os = std::make_shared<detail::SuperficieOs>(hal.instance, superficie);
  Ventana* v = ventana.get();
  // Both callbacks hold a bare pointer to the window. It stays valid because the finished
  // WinitSurface shares ownership of the window in ventana_.
  auto cuerpo = std::make_unique<CuerpoSuperficie>(
      hal, std::move(os), [v](VkInstance i) { return v->crear_superficie(i); },
      [v] { return v->oculta(); });
  // 1-6. Size, capabilities, format, present mode, alpha, configuration, targets.
  const auto [w, h] = ventana->tamano_fisico();
  if (auto e = cuerpo->iniciar(w, h, "ventana", false))
    return platform::Err(HalError::create_surface(*e));
  return WinitSurface(std::move(cuerpo), std::move(ventana));
}

const ConfiguracionSuperficie& WinitSurface::config() const { return cuerpo_->config; }
bool WinitSurface::device_lost() const { return device_lost_; }
bool WinitSurface::tiene_superficie() const { return cuerpo_->tiene_superficie(); }

// Afterwards the object only waits to be replaced: acquire answers DeviceLost, and a resize to a
// new size is logged and dropped.
void WinitSurface::soltar_vk_surface() { cuerpo_->soltar(); }

void WinitSurface::resize(std::uint32_t width, std::uint32_t height) {
  auto& c = *cuerpo_;
  // 1-2. Floor at 1; the same size costs nothing.
  width = std::max<std::uint32_t>(width, 1);
  height = std::max<std::uint32_t>(height, 1);
  if (width == c.config.width && height == c.config.height) return;
  if (!c.tiene_superficie()) {
    // Misuse after soltar_vk_surface: keep the size for whoever replaces us.
    platform::aviso::write(
        "mirvane-hal: WinitSurface usada después de soltar su VkSurface (resize {}x{})", width,
        height);
    return;
  }
  // 3-4. Both targets first; on failure nothing changes.
  auto a = create_intermediate_checked(*c.device, width, height);
  // Made even if the first one failed; the check below covers both and reports the first error.
  // With 800x600 in use and a failed 8000x6000, config and both views stay at 800x600.
  auto b = create_intermediate_checked(*c.device, width, height);
  if (!a || !b) {
    platform::aviso::write(
        "mirvane-hal: no se pudo crear la textura intermedia {}x{} ({}); me quedo en {}x{}", width,
        height, !a ? a.error() : b.error(), c.config.width, c.config.height);
    return;
  }
  // 5. Reconfigure; a failure is repaired by the next acquire.
  c.config.width = width;
  // Both fields are set before configurar, which takes no size. They keep the new values even if
  // it fails, so the repair in acquire works with the new size.
  c.config.height = height;
  if (auto e = c.configurar())
    platform::aviso::write("mirvane-hal: configure en resize falló (surface perdida?): {}", *e);
  // 6. Frames acquired earlier keep the old views alive.
  c.intermediate_view = std::move(*a);
  c.intermediate_view_b = std::move(*b);
}

// The order matters: a latched surface returns before the simulated trip, so it does not advance
// the shared counter. The simulated trip itself does not latch anything.
platform::Result<Frame, SurfaceError> WinitSurface::acquire() {
  // 1. A lost surface stays lost, without touching the OS surface.
  if (device_lost_) return platform::Err(SurfaceError(SurfaceError::Tipo::DeviceLost));
  // 2. The simulated trip, counted over every surface of the process.
  if (simulate_device_loss_trip::disparo(simulate_device_loss_trip::period(),
                                         simulate_device_loss_trip::COUNT))
    return platform::Err(SurfaceError(SurfaceError::Tipo::DeviceLost));
  // Reported as DeviceLost because the remedy is the same, a rebuild that brings a new surface.
  if (!cuerpo_->tiene_superficie()) {
    platform::aviso::write(
        "mirvane-hal: WinitSurface usada después de soltar su VkSurface (acquire)");
    return platform::Err(SurfaceError(SurfaceError::Tipo::DeviceLost));
  }
  // 3. The current texture, with one repair for outdated or lost surfaces.
  auto& c = *cuerpo_;
  detail::PasosAdquirir pasos;
  pasos.obtener = [&] { return c.obtener(); };
  pasos.reconfigurar = [&] { return c.configurar(); };
  pasos.recrear = [&] { return c.recrear("create_surface: "); };
  pasos.avisar = [](std::string s) { platform::aviso::write("{}", s); };
  pasos.recreada = "WinitSurface RECREADA tras ";
  auto r = detail::adquirir_con_reparacion(pasos);
  // Latches only when both reconfiguring and recreating failed. A DeviceLost that comes from a
  // second Outdated or Lost status leaves the flag clear, so the next acquire tries again.
  if (r.reparacion_fallida) device_lost_ = true;
  if (r.error) return platform::Err(std::move(*r.error));
  return c.entregar();
}

void WinitSurface::present(Frame frame, const Hal& hal) {
  // Two sources: the process-wide flag set by the loss callback for the device in use, and the
  // state of the device passed in. Either one is enough.
  const bool perdido = DEVICE_PERDIDO_GLOBAL.load() || hal.device->perdido();
  if (perdido) {
    // The blit is still recorded and submitted (it consumes the acquire), but not shown.
    cuerpo_->presentar(std::move(frame), hal, false);
    device_lost_ = true;
    platform::aviso::write(
        "mirvane-hal: device perdido — no presento este frame; DeviceLost en el próximo acquire");
    return;
  }
  cuerpo_->presentar(std::move(frame), hal, true);
}

// ---- rebuild after device loss ------------------------------------------------------

namespace detail {
// Defined in hal.cpp and in no header, so this declaration must keep the same signature or linking
// fails.
platform::Result<Hal, HalError> abrir_dispositivo(std::shared_ptr<Instancia> inst,
                                                  Adaptador adaptador);
}

// Differs from new_con_display in that the surface comes first and the adapter is chosen against
// it. With no backend override it tries the primary backends, then all of them; with an override
// it makes a single attempt.
platform::Result<std::pair<Hal, WinitSurface>, HalError> Hal::recreate_for_window(
    const std::shared_ptr<Ventana>& ventana, const FabricaInstancias& fabrica) {
  // An instance without a real backend has neither surfaces nor adapters.
  auto nueva_superficie = [&](const std::shared_ptr<Instancia>& inst)
      -> platform::Result<std::shared_ptr<detail::SuperficieOs>, HalError> {
    auto s = ventana->crear_superficie(inst->vk());
    if (!s) return platform::Err(HalError::create_surface(s.error()));
    return std::make_shared<detail::SuperficieOs>(inst, *s);
  };
  // 1-3. Backend, instance A and its surface.
  const std::optional<Backends> backend = backend_override();
  std::shared_ptr<Instancia> inst = fabrica(backend.value_or(Backends::primary()), ventana.get());
  std::shared_ptr<detail::SuperficieOs> superficie;
  // Without a Vulkan instance `superficie` stays null, the adapter request is skipped and control
  // falls to the retry below.
  if (inst->vk() != VK_NULL_HANDLE) {
    auto s = nueva_superficie(inst);
    // A window that refuses a surface ends the rebuild here; the retry is only for a missing
    // adapter.
    if (!s) return platform::Err(std::move(s).error());
    superficie = std::move(*s);
  }
  // 4-5. Power, then an adapter that presents to the window.
  std::optional<Adaptador> adaptador;
  const PowerPreference power = power_preference_override();
  if (superficie) adaptador = pedir_adaptador(*inst, power, false, superficie->vk);
  // 6. An override is final; without one, every backend, power read again.
  if (!adaptador) {
    if (backend) return platform::Err(HalError::no_adapter());
    auto inst_b = fabrica(Backends::all(), ventana.get());
    std::shared_ptr<detail::SuperficieOs> superficie_b;
    if (inst_b->vk() != VK_NULL_HANDLE) {
      auto s = nueva_superficie(inst_b);
      if (!s) return platform::Err(std::move(s).error());
      superficie_b = std::move(*s);
    }
    const PowerPreference power_b = power_preference_override();
    if (superficie_b) adaptador = pedir_adaptador(*inst_b, power_b, false, superficie_b->vk);
    if (!adaptador) return platform::Err(HalError::no_adapter());
    // Surface and instance are replaced together, since the adapter found belongs to instance B.
    // The surface goes first, so A's is let go while `inst` still holds instance A.
    superficie = std::move(superficie_b);
    inst = std::move(inst_b);
  }
  // 7. Limits, memory hint, device, handlers.
  auto hal = detail::abrir_dispositivo(inst, std::move(*adaptador));
  // `superficie` still holds the OS surface here, so a failed device leaves it with its wrapper
  // and not as a loose handle.
  if (!hal) return platform::Err(std::move(hal).error());
  // 8. The window surface on the new stack; the OS surface changes hands.
  VkSurfaceKHR vk = std::exchange(superficie->vk, VK_NULL_HANDLE);
  auto ws = WinitSurface::from_surface(*hal, ventana, vk);
  if (!ws) return platform::Err(std::move(ws).error());
  return std::pair<Hal, WinitSurface>(std::move(*hal), std::move(*ws));
}

}  // namespace mirvane::hal
