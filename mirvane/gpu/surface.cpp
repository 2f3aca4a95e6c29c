/*
 * Gives a window its frame cycle on top of SurfaceBody, and rebuilds the whole GPU stack for a
 * window after a device loss. acquire hands out a frame with two intermediate targets, the caller
 * draws into it, and present sends it either through the swap chain or through CpuPresent when
 * cpu_ is set. A loss found in present, or a repair that fails in acquire, sets device_lost_,
 * after which acquire reports DeviceLost for good. The owner is then expected to release the OS
 * surface with soltar_vk_surface and call Hal::recreate_for_window, which returns a new Hal and a
 * new WinitSurface.
 */
#include "mirvane/gpu/surface.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>

#include "mirvane/gpu/cpu_present_p.hpp"
#include "mirvane/gpu/surface_body_p.hpp"
#include "mirvane/gpu/window.hpp"
#include "platform/aviso/aviso.hpp"
#include "platform/environment/environment.hpp"

namespace mirvane::gpu {

using detail::SurfaceBody;

// Text for messages; Other is the one kind that adds its cause. The return after the switch is
// reached only by a value outside the enum.
std::string SurfaceError::texto() const {
  switch (kind_) {
    case Kind::Lost:
      return "surface lost";
    case Kind::Outdated:
      return "surface outdated";
    case Kind::OutOfMemory:
      return "surface out of memory";
    case Kind::Timeout:
      return "surface timeout";
    case Kind::Occluded:
      return "ventana tapada (no es falla: saltear el cuadro)";
    case Kind::DeviceLost:
      return "device lost (full GPU-stack rebuild required)";
    case Kind::Other:
      return "surface error: " + cause_;
  }
  return {};
}

// Bare name of the kind, with Other's cause in quotes: a cause of Validation gives
// Other("Validation").
std::string SurfaceError::debug() const {
  switch (kind_) {
    case Kind::Lost:
      return "Lost";
    case Kind::Outdated:
      return "Outdated";
    case Kind::OutOfMemory:
      return "OutOfMemory";
    case Kind::Timeout:
      return "Timeout";
    case Kind::Occluded:
      return "Occluded";
    case Kind::DeviceLost:
      return "DeviceLost";
    case Kind::Other:
      return fmt::format("Other(\"{}\")", cause_);
  }
  return {};
}

namespace simulate_device_loss_trip {

std::atomic<std::uint64_t> COUNT{0};

std::optional<std::uint64_t> period() {
  static const std::optional<std::uint64_t> kPeriod = [] {
    const auto v = platform::environment::variable("MIRVANE_SIMULATE_DEVICE_LOSS");
    return simulation_period(v ? std::optional<std::string_view>(*v) : std::nullopt);
  }();
  return kPeriod;
}

// With a period of 3 the calls numbered 1 and 2 pass and number 3 trips, then 6, 9 and so on. The
// atomic increment gives each call its own number even across threads. Without a period nothing is
// counted. The period must not be 0, since it is the divisor.
bool trip(std::optional<std::uint64_t> period_value, std::atomic<std::uint64_t>& counter) {
  if (!period_value) return false;
  const std::uint64_t c = counter.fetch_add(1) + 1;
  return c % *period_value == 0;
}

}  // namespace simulate_device_loss_trip

namespace {

// Shared by both targets, so they cannot differ in size, format or usages; drawing code may swap
// one for the other.
TextureDescriptor intermediate_descriptor(std::uint32_t w, std::uint32_t h) {
  TextureDescriptor d;
  d.label = "mirvane-intermediate";
  d.width = w;
  d.height = h;
  d.format = VK_FORMAT_R8G8B8A8_UNORM;
  // Copy usages as well: the blit reads it, and CPU-drawn frames are uploaded into it.
  d.usages = usage::TEXTURE_BINDING | usage::STORAGE_BINDING | usage::RENDER_ATTACHMENT |
             usage::COPY_SRC | usage::COPY_DST;
  return d;
}

}  // namespace

std::shared_ptr<TextureView> create_intermediate(Device& device, std::uint32_t width,
                                                 std::uint32_t height) {
  return device.create_view(device.create_texture(intermediate_descriptor(width, height)));
}

// The scope is pushed and popped around a single creation, so an error found here belongs to this
// texture or its view. On error the view is dropped and only the message is returned.
platform::Result<std::shared_ptr<TextureView>, HalError> create_intermediate_checked(
    Device& device, std::uint32_t width, std::uint32_t height) {
  device.push_error_scope();
  auto view = create_intermediate(device, width, height);
  if (auto e = device.pop_error_scope()) return platform::Err(HalError::validation(std::move(*e)));
  return view;
}

// ---- window surface ------------------------------------------------------------

WinitSurface::WinitSurface(std::unique_ptr<SurfaceBody> c, std::shared_ptr<Window> v)
    : body_(std::move(c)), window_(std::move(v)) {}
// Defaulted in this file because SurfaceBody and CpuPresent are only declared in the public
// header, and unique_ptr needs them complete to destroy them.
WinitSurface::WinitSurface(WinitSurface&&) noexcept = default;
WinitSurface& WinitSurface::operator=(WinitSurface&&) noexcept = default;
WinitSurface::~WinitSurface() = default;

platform::Result<WinitSurface, HalError> WinitSurface::create(const Hal& hal,
                                                              std::shared_ptr<Window> window) {
  auto s = window->create_surface(hal.instance->vk());
  if (!s) return platform::Err(std::move(s).error());
  return from_surface(hal, std::move(window), *s);
}

platform::Result<WinitSurface, HalError> WinitSurface::from_surface(const Hal& hal,
                                                                    std::shared_ptr<Window> window,
                                                                    VkSurfaceKHR surface) {
  // Takes ownership before anything can fail, so an error from start also destroys the surface.
  auto os = std::make_shared<detail::OsSurface>(hal.instance, surface);
  // The callbacks hold a bare pointer; the window_ reference taken below is what keeps the window
  // alive while the surface is in use.
  Window* v = window.get();
  auto body = std::make_unique<SurfaceBody>(
      hal, std::move(os), [v](VkInstance i) { return v->create_surface(i); },
      [v] { return v->hidden(); });
  // Size, capabilities, format, present mode, alpha, configuration, targets.
  const auto [w, h] = window->physical_size();
  if (auto r = body->start(w, h, "ventana", false); !r)
    return platform::Err(HalError::create_surface(std::move(r).error().cause));
  WinitSurface made(std::move(body), std::move(window));
  const bool cpu = hal.adapter && hal.adapter->info().kind == DeviceType::Cpu;
  // The answer is ignored on purpose: if our own present cannot be had, the swap chain that start
  // already configured stays in use.
  if (cpu && platform::environment::enabled(platform::environment::variable("MIRVANE_X11_PRESENT")))
    made.use_present_path(PresentPath::X11);
  return made;
}

PresentPath WinitSurface::present_path() const {
  return cpu_ ? PresentPath::X11 : PresentPath::Vulkan;
}

// The swap chain is kept while our own present is active, so going back to Vulkan only drops cpu_.
// Both refusals below return before an existing path is replaced.
bool WinitSurface::use_present_path(PresentPath path) {
  if (path == PresentPath::Vulkan) {
    cpu_.reset();
    return true;
  }
  // Our pixels go out as they are: only for targets of 8 bits a channel.
  const VkFormat f = body_->config.format;
  // The sRGB variants of these formats are refused too, as they would need a conversion that the
  // blit does and a plain copy does not.
  if (f != VK_FORMAT_B8G8R8A8_UNORM && f != VK_FORMAT_R8G8B8A8_UNORM) return false;
  if (!cpu_) cpu_ = detail::CpuPresent::open(*window_);
  if (!cpu_) return false;
  // What the window shows may come from the other path, so damage relative to our last frame
  // cannot be relied on for the next one.
  cpu_->whole_next();
  return true;
}

const SurfaceConfiguration& WinitSurface::config() const { return body_->config; }
bool WinitSurface::device_lost() const { return device_lost_; }
bool WinitSurface::has_surface() const { return body_->has_surface(); }

// Drops the body's frames, swap chain and OS surface. From then on acquire answers DeviceLost and
// resize only writes a notice.
void WinitSurface::soltar_vk_surface() { body_->release(); }

void WinitSurface::resize(std::uint32_t width, std::uint32_t height) {
  auto& c = *body_;
  // Floor at 1; the same size costs nothing.
  width = std::max<std::uint32_t>(width, 1);
  height = std::max<std::uint32_t>(height, 1);
  if (width == c.config.width && height == c.config.height) return;
  // The next frame is drawn into new targets of another size, so partial damage would leave stale
  // parts in the window.
  if (cpu_) cpu_->whole_next();
  if (!c.has_surface()) {
    // Misuse after soltar_vk_surface: keep the size for whoever replaces us.
    platform::aviso::write(
        "mirvane-hal: WinitSurface usada después de soltar su VkSurface (resize {}x{})", width,
        height);
    return;
  }
  // Both targets first; on failure nothing changes.
  auto a = create_intermediate_checked(*c.device, width, height);
  // Each creation has its own error scope, so the message below can name the one that failed; the
  // first is preferred if both did.
  auto b = create_intermediate_checked(*c.device, width, height);
  if (!a || !b) {
    platform::aviso::write(
        "mirvane-hal: no se pudo crear la textura intermedia {}x{} ({}); me quedo en {}x{}", width,
        height, !a ? a.error().cause : b.error().cause, c.config.width, c.config.height);
    return;
  }
  // Reconfigure; a failure is repaired by the next acquire.
  c.config.width = width;
  c.config.height = height;
  if (auto e = c.configure(); !e)
    platform::aviso::write("mirvane-hal: configure en resize falló (surface perdida?): {}",
                           e.error().cause);
  // Frames acquired earlier keep the old views alive.
  c.intermediate_view = std::move(*a);
  // Swapped in even when configure failed: acquire takes a frame's size from config and its views
  // from here, and the two must agree.
  c.intermediate_view_b = std::move(*b);
}

platform::Result<Frame, SurfaceError> WinitSurface::acquire() {
  // 1. A lost surface stays lost, without touching the OS surface.
  if (device_lost_) return platform::Err(SurfaceError(SurfaceError::Kind::DeviceLost));
  // 2. The simulated trip, counted over every surface of the process.
  if (simulate_device_loss_trip::trip(simulate_device_loss_trip::period(),
                                      simulate_device_loss_trip::COUNT))
    return platform::Err(SurfaceError(SurfaceError::Kind::DeviceLost));
  // Tested before the cpu_ branch, so a released surface yields no frames on either path.
  if (!body_->has_surface()) {
    platform::aviso::write(
        "mirvane-hal: WinitSurface usada después de soltar su VkSurface (acquire)");
    return platform::Err(SurfaceError(SurfaceError::Kind::DeviceLost));
  }
  auto& c = *body_;
  if (cpu_) {
    // Our own present needs no swap-chain image: the frame is its target.
    if (window_->hidden()) return platform::Err(SurfaceError(SurfaceError::Kind::Occluded));
    if (c.device->lost()) return platform::Err(SurfaceError(SurfaceError::Kind::DeviceLost));
    // surface_texture stays empty, which also makes present_frame return at once if this frame
    // reaches it after a loss.
    Frame f;
    f.intermediate_view = c.intermediate_view;
    f.intermediate_view_b = c.intermediate_view_b;
    f.width = c.config.width;
    f.height = c.config.height;
    return f;
  }
  // 3. The current texture, with one repair for outdated or lost surfaces.
  detail::AcquireSteps steps;
  steps.obtain = [&] { return c.obtain(); };
  steps.reconfigure = [&] { return c.configure(); };
  steps.recreate = [&] { return c.recreate("create_surface: "); };
  steps.notify = [](std::string s) { platform::aviso::write("{}", s); };
  steps.recreated = "WinitSurface RECREADA tras ";
  auto r = detail::acquire_with_repair(steps);
  // Set only when reconfiguring and recreating both failed. A second Outdated after a repair that
  // worked also reports DeviceLost, but the next acquire may still succeed.
  if (r.repair_failed) device_lost_ = true;
  if (r.error) return platform::Err(std::move(*r.error));
  return c.deliver();
}

void WinitSurface::present(Frame frame, const Hal& hal) {
  // The global flag catches a loss noticed elsewhere in the process before this Hal's own device
  // reports it.
  const bool lost = DEVICE_PERDIDO_GLOBAL.load() || hal.device->lost();
  if (lost) {
    // The blit is still recorded and submitted (it consumes the acquire), but not shown.
    body_->present_frame(std::move(frame), hal, false);
    device_lost_ = true;
    platform::aviso::write(
        "mirvane-hal: device perdido — no presento este frame; DeviceLost en el próximo acquire");
    return;
  }
  // Damage and move are passed on as they are, because the window itself holds the previous frame
  // and can be shifted in place.
  if (cpu_) {
    cpu_->present(frame, *hal.device);
    return;
  }
  // A swap-chain image holds an older frame: all that moved is blitted again.
  if (frame.moved)
    frame.damage = detail::moved_damage(frame.damage, *frame.moved, frame.width, frame.height);
  body_->present_frame(std::move(frame), hal, true);
}

// ---- rebuild after device loss ------------------------------------------------------

namespace detail {
platform::Result<Hal, HalError> open_device(std::shared_ptr<Instance> inst, Adapter adapter);
}

// Rebuilds in dependency order: instance, OS surface, adapter, device, window surface. The surface
// comes before the adapter because the adapter is chosen by whether it can present to it. The
// window's old OS surface should have been released beforehand. On an error return, whatever was
// built so far is released by its owners.
platform::Result<std::pair<Hal, WinitSurface>, HalError> Hal::recreate_for_window(
    const std::shared_ptr<Window>& window, const InstanceFactory& factory) {
  // An instance without a real backend has neither surfaces nor adapters.
  auto new_surface = [&](const std::shared_ptr<Instance>& inst)
      -> platform::Result<std::shared_ptr<detail::OsSurface>, HalError> {
    // Wrapped at once, so a later failure to find an adapter or open a device destroys the surface
    // on the instance that made it.
    auto s = window->create_surface(inst->vk());
    if (!s) return platform::Err(std::move(s).error());
    return std::make_shared<detail::OsSurface>(inst, *s);
  };
  // Backend, the first instance and its surface.
  const std::optional<Backends> backend = backend_override();
  std::shared_ptr<Instance> inst = factory(backend.value_or(Backends::primary()), window.get());
  std::shared_ptr<detail::OsSurface> surface;
  // Without a backend, surface stays null, the adapter request is skipped and the wider search
  // below takes over.
  if (inst->vk() != VK_NULL_HANDLE) {
    auto s = new_surface(inst);
    if (!s) return platform::Err(std::move(s).error());
    surface = std::move(*s);
  }
  // Power, then an adapter that presents to the window.
  std::optional<Adapter> adapter;
  const PowerPreference power = power_preference_override();
  if (surface) adapter = request_adapter(*inst, power, false, surface->vk);
  // An override is final; without one, every backend, power read again.
  if (!adapter) {
    if (backend) return platform::Err(HalError::no_adapter());
    auto inst_b = factory(Backends::all(), window.get());
    std::shared_ptr<detail::OsSurface> surface_b;
    if (inst_b->vk() != VK_NULL_HANDLE) {
      auto s = new_surface(inst_b);
      if (!s) return platform::Err(std::move(s).error());
      surface_b = std::move(*s);
    }
    const PowerPreference power_b = power_preference_override();
    if (surface_b) adapter = request_adapter(*inst_b, power_b, false, surface_b->vk);
    if (!adapter) return platform::Err(HalError::no_adapter());
    // The first surface holds its own reference to its instance, so it is destroyed on a live
    // instance. Past this block surface is never null, since an adapter is only requested when
    // there is one.
    surface = std::move(surface_b);
    inst = std::move(inst_b);
  }
  // The device on that adapter: limits, memory hint, handlers.
  auto hal = detail::open_device(inst, std::move(*adapter));
  if (!hal) return platform::Err(std::move(hal).error());
  // The window surface on the new stack; the OS surface changes hands.
  VkSurfaceKHR vk = std::exchange(surface->vk, VK_NULL_HANDLE);
  // from_surface owns the handle now, even if it fails; the old wrapper was set to null above, so
  // the surface is destroyed once.
  auto ws = WinitSurface::from_surface(*hal, window, vk);
  if (!ws) return platform::Err(std::move(ws).error());
  return std::pair<Hal, WinitSurface>(std::move(*hal), std::move(*ws));
}

}  // namespace mirvane::gpu
