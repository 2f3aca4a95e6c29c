/*
 * Drives presentation to an OS surface: it builds the swap chain, acquires an image per frame and
 * blits an offscreen target onto it. iniciar runs first and picks a configuration from what the
 * surface offers. obtener then acquires an image into obtenido_, entregar hands that frame out
 * once, and presentar submits the blit and queues the present. Two slots take turns, each pairing
 * an acquire semaphore with the submission that last waited on it. The acquire routine retries
 * once after repairing an outdated or lost surface. A frame holds its chain and the chain its
 * surface, so teardown follows that order.
 */
#include <fmt/format.h>

#include <algorithm>

#include "mirvane/hal/cuerpo_p.hpp"
#include "mirvane/hal/formato.hpp"
#include "mirvane/hal/gpu_p.hpp"
#include "platform/aviso/aviso.hpp"

namespace mirvane::hal::detail {

namespace {
// How long acquire waits for an image before reporting a timeout.
constexpr std::uint64_t kEsperaImagenNs = 1'000'000'000;
}  // namespace

// The surface has to go before its VkInstance. The shared instancia member sees to that, since
// members are released after this body has run.
SuperficieOs::~SuperficieOs() {
  if (vk != VK_NULL_HANDLE && instancia && instancia->vk() != VK_NULL_HANDLE)
    vkDestroySurfaceKHR(instancia->vk(), vk, nullptr);
}

Cadena::~Cadena() {
  if (!nucleo) return;
  // Presents may still wait on our semaphores.
  vkQueueWaitIdle(nucleo->cola);
  // The swap chain is destroyed in this body, before the os member lets go of the surface it was
  // made from.
  for (VkSemaphore s : listo) vkDestroySemaphore(nucleo->device, s, nullptr);
  if (vk != VK_NULL_HANDLE) vkDestroySwapchainKHR(nucleo->device, vk, nullptr);
}

// Each list is asked for twice, first for its count and then for its data. The second call may
// write fewer entries than announced, so the vectors are cut to the returned n.
Capacidades capacidades(VkPhysicalDevice fisico, VkSurfaceKHR s) {
  Capacidades c;
  vkGetPhysicalDeviceSurfaceCapabilitiesKHR(fisico, s, &c.caps);
  std::uint32_t n = 0;
  vkGetPhysicalDeviceSurfaceFormatsKHR(fisico, s, &n, nullptr);
  std::vector<VkSurfaceFormatKHR> fs(n);
  vkGetPhysicalDeviceSurfaceFormatsKHR(fisico, s, &n, fs.data());
  fs.resize(n);
  // Formats count only in the sRGB nonlinear colour space, the one configure_checked creates the
  // chain in. A repeated format keeps its first position, so the driver's order survives.
  for (const auto& f : fs)
    if (f.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR &&
        std::find(c.formatos.begin(), c.formatos.end(), f.format) == c.formatos.end())
      c.formatos.push_back(f.format);
  n = 0;
  vkGetPhysicalDeviceSurfacePresentModesKHR(fisico, s, &n, nullptr);
  std::vector<VkPresentModeKHR> ms(n);
  vkGetPhysicalDeviceSurfacePresentModesKHR(fisico, s, &n, ms.data());
  ms.resize(n);
  for (auto m : ms)
    if (auto p = desde_vk(m)) c.modos.push_back(*p);
  // This order decides the default alpha, because iniciar takes front() when no preference is
  // asked. With opaque and inherit supported the list is {opaque, inherit}: opaque by default,
  // inherit when alpha is preferred.
  for (auto a : {VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR, VK_COMPOSITE_ALPHA_PRE_MULTIPLIED_BIT_KHR,
                 VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR, VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR})
    if (c.caps.supportedCompositeAlpha & static_cast<VkCompositeAlphaFlagsKHR>(a))
      c.alphas.push_back(a);
  return c;
}

std::optional<std::string> configure_checked(Dispositivo& device,
                                             const std::shared_ptr<SuperficieOs>& os,
                                             const ConfiguracionSuperficie& config,
                                             std::shared_ptr<Cadena>& cadena) {
  // Each return below pops this scope, directly or through fallar, so the caller's scope stack
  // keeps its depth. A new early return has to do the same.
  device.push_error_scope();
  auto fallar = [&](std::string texto) {
    device.reportar_error(TipoError::Validation, std::move(texto));
    return device.pop_error_scope();
  };
  if (!os || os->vk == VK_NULL_HANDLE) return fallar("configure: la surface no tiene VkSurface");
  if (device.perdido()) return fallar("configure: el device está perdido");
  const Capacidades c = capacidades(device.fisico(), os->vk);
  const std::uint32_t maximo = device.limites().max_texture_dimension_2d;
  if (config.width == 0 || config.height == 0 || config.width > maximo || config.height > maximo)
    return fallar(
        fmt::format("configure: tamaño {}x{} fuera de 1..{}", config.width, config.height, maximo));
  if (std::find(c.formatos.begin(), c.formatos.end(), config.format) == c.formatos.end())
    return fallar(fmt::format("configure: formato {} no ofrecido; la surface ofrece {}",
                              nombre_formato(config.format), lista_formatos(c.formatos)));
  if (std::find(c.modos.begin(), c.modos.end(), config.present_mode) == c.modos.end())
    return fallar(
        fmt::format("configure: present mode {} no ofrecido", nombre(config.present_mode)));
  if (!(c.caps.supportedCompositeAlpha & static_cast<VkCompositeAlphaFlagsKHR>(config.alpha_mode)))
    return fallar(
        fmt::format("configure: alpha mode {} no ofrecido", static_cast<int>(config.alpha_mode)));
  // The frame reaches the image through a blit.
  if (!(c.caps.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_DST_BIT))
    return fallar("configure: la surface no admite escritura por copia");
  VkFormatProperties fp;
  vkGetPhysicalDeviceFormatProperties(device.fisico(), config.format, &fp);
  if (!(fp.optimalTilingFeatures & VK_FORMAT_FEATURE_BLIT_DST_BIT))
    return fallar(
        fmt::format("configure: el formato {} no admite blit", nombre_formato(config.format)));

  // On X11 the extent must be the window's own; elsewhere clamp ours into range.
  VkExtent2D extent = c.caps.currentExtent;
  // UINT32_MAX is Vulkan's marker for a surface whose size follows the swap chain. Asking for 5000
  // wide with a maximum of 4096 then gives 4096, and the blit scales the frame to fit.
  if (extent.width == UINT32_MAX) {
    extent.width =
        std::clamp(config.width, c.caps.minImageExtent.width, c.caps.maxImageExtent.width);
    extent.height =
        std::clamp(config.height, c.caps.minImageExtent.height, c.caps.maxImageExtent.height);
  }
  // With cadena empty and no error, obtener answers Ocluida while the window has zero extent and
  // Outdated once it has a size, which leads to a reconfigure.
  if (extent.width == 0 || extent.height == 0) {
    cadena.reset();  // minimised: nothing to present to until it is shown again
    return device.pop_error_scope();
  }
  // One image more than the allowed latency, within the surface's bounds: latency 2 with a minimum
  // of 2 asks for 3, and a maximum of 2 brings that back to 2. A maximum of 0 means no upper
  // limit.
  std::uint32_t imagenes = std::max(c.caps.minImageCount, config.desired_maximum_frame_latency + 1);
  if (c.caps.maxImageCount > 0) imagenes = std::min(imagenes, c.caps.maxImageCount);

  VkSwapchainCreateInfoKHR info{};
  info.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
  info.surface = os->vk;
  info.minImageCount = imagenes;
  info.imageFormat = config.format;
  info.imageColorSpace = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
  info.imageExtent = extent;
  info.imageArrayLayers = 1;
  info.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
  info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
  info.preTransform = (c.caps.supportedTransforms & VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR)
                          ? VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR
                          : c.caps.currentTransform;
  info.compositeAlpha = config.alpha_mode;
  info.presentMode = a_vk(config.present_mode);
  info.clipped = VK_TRUE;
  // Vulkan accepts an old swap chain only from the same surface, hence the comparison of os.
  // cadena still owns the old handle during the call, so it stays valid until the replacement
  // exists.
  info.oldSwapchain = (cadena && cadena->os == os) ? cadena->vk : VK_NULL_HANDLE;
  VkSwapchainKHR sc = VK_NULL_HANDLE;
  const VkResult r = vkCreateSwapchainKHR(device.vk(), &info, nullptr, &sc);
  if (r != VK_SUCCESS) {
    device.comprobar(r, "vkCreateSwapchainKHR");
    return fallar(fmt::format("vkCreateSwapchainKHR: {}", nombre_resultado(r)));
  }
  auto nueva = std::make_shared<Cadena>();
  nueva->nucleo = device.nucleo();
  nueva->os = os;
  nueva->vk = sc;
  nueva->formato = config.format;
  nueva->extent = extent;
  // The driver may create more images than minImageCount asked for, so the count is read back and
  // both vectors follow it.
  std::uint32_t n = 0;
  vkGetSwapchainImagesKHR(device.vk(), sc, &n, nullptr);
  nueva->imagenes.resize(n);
  vkGetSwapchainImagesKHR(device.vk(), sc, &n, nueva->imagenes.data());
  // One semaphore per image and not per slot: a present does not tell when it has finished
  // waiting, but getting the same image back from acquire shows that its semaphore is free again.
  for (std::uint32_t i = 0; i < n; ++i) {
    VkSemaphoreCreateInfo si{};
    si.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    VkSemaphore s = VK_NULL_HANDLE;
    vkCreateSemaphore(device.vk(), &si, nullptr, &s);
    nueva->listo.push_back(s);
  }
  cadena = std::move(nueva);
  return device.pop_error_scope();
}

const char* nombre(Estado e) {
  switch (e) {
    case Estado::Exito:
      return "Success";
    case Estado::Suboptimo:
      return "Suboptimal";
    case Estado::Timeout:
      return "Timeout";
    case Estado::Ocluida:
      return "Occluded";
    case Estado::Outdated:
      return "Outdated";
    case Estado::Lost:
      return "Lost";
    case Estado::Validacion:
      return "Validation";
    case Estado::DispositivoPerdido:
      return "DeviceLost";
  }
  return "?";
}

// Calls obtener at most twice, with one repair in between. Outdated, then a failed reconfigurar
// and a successful recrear, leads to a notice and a second obtener; if that gives Exito, the error
// field stays empty.
ResultadoAdquirir adquirir_con_reparacion(const PasosAdquirir& pasos) {
  // Outdated and Lost reach this mapping only from the second attempt, since the first one
  // branches off to the repair before using it.
  auto por_estado = [](Estado e) -> std::optional<SurfaceError> {
    switch (e) {
      case Estado::Exito:
      case Estado::Suboptimo:
        return std::nullopt;  // suboptimal is used as it is
      case Estado::Timeout:
        return SurfaceError::Tipo::Timeout;
      case Estado::Ocluida:
        return SurfaceError::Tipo::Occluded;
      case Estado::Validacion:
        return SurfaceError(SurfaceError::Tipo::Other, "Validation");
      case Estado::DispositivoPerdido:
      case Estado::Outdated:
      case Estado::Lost:
        return SurfaceError::Tipo::DeviceLost;
    }
    return SurfaceError::Tipo::DeviceLost;
  };
  const Estado primero = pasos.obtener();
  if (primero != Estado::Outdated && primero != Estado::Lost) return {por_estado(primero)};

  // Repair: reconfigure; if that fails, a new OS surface.
  if (auto e1 = pasos.reconfigurar()) {
    // The steps return error text, so a filled optional means failure.
    auto e2 = pasos.recrear();
    if (e2) {
      pasos.avisar(fmt::format(
          "mirvane-hal: reconfigurar tras {} falló ({}); recrear también falló ({}) → DeviceLost",
          nombre(primero), *e1, *e2));
      return {SurfaceError::Tipo::DeviceLost, true};
    }
    pasos.avisar(fmt::format("mirvane-hal: {}{} (reconfigure falló: {})", pasos.recreada,
                             nombre(primero), *e1));
  }
  // Second attempt: a status that persists after the repair needs the rebuild.
  return {por_estado(pasos.obtener())};
}

// ---- the shared frame cycle -------------------------------------------------------

CuerpoSuperficie::CuerpoSuperficie(const Hal& hal, std::shared_ptr<SuperficieOs> os,
                                   CrearOs crear_os, std::function<bool()> oculta)
    : device(hal.device),
      instance(hal.instance),
      adapter(hal.adapter),
      os_(std::move(os)),
      crear_os_(std::move(crear_os)),
      oculta_(std::move(oculta)) {
  for (auto& s : slots_) {
    VkSemaphoreCreateInfo si{};
    si.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    vkCreateSemaphore(device->vk(), &si, nullptr, &s.adquirida);
  }
}

// The uncollected frame goes first because it also holds the chain. The wait is for submissions
// that may still use the slot semaphores.
CuerpoSuperficie::~CuerpoSuperficie() {
  obtenido_.reset();
  cadena_.reset();
  if (device) {
    vkQueueWaitIdle(device->cola_vk());
    for (auto& s : slots_) vkDestroySemaphore(device->vk(), s.adquirida, nullptr);
  }
}

std::optional<std::string> CuerpoSuperficie::iniciar(std::uint32_t w, std::uint32_t h,
                                                     const char* etiqueta,
                                                     bool alpha_por_preferencia) {
  // A size of 0x720 becomes 1x720 and so passes the lower bound in configure_checked.
  config.width = std::max<std::uint32_t>(w, 1);
  config.height = std::max<std::uint32_t>(h, 1);
  const Capacidades c = capacidades(device->fisico(), os_->vk);
  auto formato = formato_de_swapchain(c.formatos, etiqueta);
  if (!formato) return std::string("la surface no ofrece ningún formato");
  config.format = *formato;
  config.present_mode = choose_present_mode(c.modos);
  if (alpha_por_preferencia) {
    // Compositor layers want their alpha honoured; opaque only as a last resort.
    config.alpha_mode = c.alphas.empty() ? VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR : c.alphas.front();
    for (auto a :
         {VK_COMPOSITE_ALPHA_PRE_MULTIPLIED_BIT_KHR, VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR,
          VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR}) {
      if (std::find(c.alphas.begin(), c.alphas.end(), a) != c.alphas.end()) {
        config.alpha_mode = a;
        break;
      }
    }
  } else {
    if (c.alphas.empty()) return std::string("la surface no ofrece ningún alpha mode");
    config.alpha_mode = c.alphas.front();
  }
  // The targets come after this check, so their size is known to lie within the device limit. They
  // are made even when a minimised window left no chain.
  if (auto e = configurar()) return e;
  intermediate_view = create_intermediate(*device, config.width, config.height);
  intermediate_view_b = create_intermediate(*device, config.width, config.height);
  return std::nullopt;
}

std::optional<std::string> CuerpoSuperficie::configurar() {
  return configure_checked(*device, os_, config, cadena_);
}

// Everything tied to the old surface is released before crear_os_ runs, since a native window may
// refuse a second swap chain while the first exists. On failure os_ and cadena_ stay empty, so
// obtener reports Lost and tiene_superficie is false.
std::optional<std::string> CuerpoSuperficie::recrear(const char* prefijo_creacion) {
  obtenido_.reset();
  cadena_.reset();
  os_.reset();
  auto s = crear_os_(instance->vk());
  if (!s) return fmt::format("{}{}", prefijo_creacion, s.error());
  // From here the handle is owned, so a failed configuration destroys it on return. The local
  // cadena starts empty, so no old swap chain is passed on.
  auto nueva = std::make_shared<SuperficieOs>(instance, *s);
  std::shared_ptr<Cadena> cadena;
  if (auto e = configure_checked(*device, nueva, config, cadena)) return e;
  os_ = std::move(nueva);
  cadena_ = std::move(cadena);
  return std::nullopt;
}

// Drops a frame nobody collected, then looks for reasons not to acquire. A hidden window is tested
// before a missing surface or chain, so it does not set off a repair.
Estado CuerpoSuperficie::obtener() {
  obtenido_.reset();
  if (oculta_ && oculta_()) return Estado::Ocluida;
  if (!os_) return Estado::Lost;
  if (!cadena_) {
    // No swap chain: the window had no extent at configuration time.
    const auto c = capacidades(device->fisico(), os_->vk);
    if (c.caps.currentExtent.width == 0 || c.caps.currentExtent.height == 0) return Estado::Ocluida;
    return Estado::Outdated;
  }
  if (device->perdido()) return Estado::DispositivoPerdido;
  Slot& slot = slots_[siguiente_slot_];
  // Waits until the slot's previous blit, and with it the wait on adquirida, has finished before
  // the semaphore is used again. A slot not used yet holds 0, which counts as finished.
  device->esperar_submission(slot.submission);
  if (slot.sin_presentar) {
    // A frame dropped without present left this semaphore signalled.
    vkQueueWaitIdle(device->cola_vk());
    // The host has no call to unsignal a binary semaphore, so the slot gets a fresh one.
    vkDestroySemaphore(device->vk(), slot.adquirida, nullptr);
    VkSemaphoreCreateInfo si{};
    si.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    vkCreateSemaphore(device->vk(), &si, nullptr, &slot.adquirida);
    slot.sin_presentar = false;
  }
  std::uint32_t indice = 0;
  const VkResult r = vkAcquireNextImageKHR(device->vk(), cadena_->vk, kEsperaImagenNs,
                                           slot.adquirida, VK_NULL_HANDLE, &indice);
  // The early returns leave the semaphore unsignalled and siguiente_slot_ unchanged, so the next
  // call takes the same slot again.
  switch (r) {
    case VK_SUCCESS:
    case VK_SUBOPTIMAL_KHR:
      break;
    case VK_TIMEOUT:
    case VK_NOT_READY:
      return Estado::Timeout;
    case VK_ERROR_OUT_OF_DATE_KHR:
      return Estado::Outdated;
    case VK_ERROR_SURFACE_LOST_KHR:
      return Estado::Lost;
    case VK_ERROR_DEVICE_LOST:
      device->comprobar(r, "vkAcquireNextImageKHR");
      return Estado::DispositivoPerdido;
    default:
      device->comprobar(r, "vkAcquireNextImageKHR");
      return Estado::Validacion;
  }
  // From here the semaphore carries a signal that nothing has waited for; presentar clears the
  // flag when its submission takes on that wait.
  slot.sin_presentar = true;
  Frame f;
  f.surface_texture.cadena_ = cadena_;
  f.surface_texture.indice_ = indice;
  f.surface_texture.slot_ = siguiente_slot_;
  siguiente_slot_ = (siguiente_slot_ + 1) % 2;
  // The swap-chain image's default view.
  VkImageViewCreateInfo vi{};
  vi.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
  vi.image = cadena_->imagenes[indice];
  vi.viewType = VK_IMAGE_VIEW_TYPE_2D;
  vi.format = cadena_->formato;
  vi.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  VkImageView vista = VK_NULL_HANDLE;
  device->comprobar(vkCreateImageView(device->vk(), &vi, nullptr, &vista), "vkCreateImageView");
  // The chain is passed as owner, so the image outlives its view. The PRESENT_SRC layout makes
  // blit treat the target as a swap-chain image and add the layout transitions.
  f.view = std::make_shared<VistaTextura>(device->nucleo(), cadena_, cadena_->imagenes[indice],
                                          vista, cadena_->formato, cadena_->extent.width,
                                          cadena_->extent.height, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
  f.intermediate_view = intermediate_view;
  f.intermediate_view_b = intermediate_view_b;
  // This is the configured size, which may differ from the swap-chain extent carried by view.
  f.width = config.width;
  f.height = config.height;
  obtenido_ = std::move(f);
  return r == VK_SUBOPTIMAL_KHR ? Estado::Suboptimo : Estado::Exito;
}

platform::Result<Frame, SurfaceError> CuerpoSuperficie::entregar() {
  if (!obtenido_) return platform::Err(SurfaceError(SurfaceError::Tipo::Other, "sin frame"));
  Frame f = std::move(*obtenido_);
  // Moving out of an optional leaves it engaged, so this reset is what makes a second entregar
  // report "sin frame".
  obtenido_.reset();
  return f;
}

void CuerpoSuperficie::presentar(Frame frame, const Hal& hal, bool mostrar) {
  auto& cadena = frame.surface_texture.cadena_;
  if (!cadena) return;
  Slot& slot = slots_[frame.surface_texture.slot_ % 2];
  // 1-3. Blit the intermediate target onto the swap-chain image and submit.
  auto enc = hal.device->crear_codificador("mirvane-blit");
  // The encoder retains both views and passes them to the submission, which keeps the chain alive
  // until the blit's fence has signalled.
  enc.blit(frame.intermediate_view, frame.view);
  const VkSemaphore listo = cadena->listo[frame.surface_texture.indice_];
  // Read before submit, because on a lost device submit frees the buffers without queuing them;
  // the acquire semaphore is then still signalled and must stay marked.
  const bool enviado = !hal.device->perdido();
  // The blit waits for the acquired image at the transfer stage and signals listo when done.
  // obtener waits for the returned number when this slot comes round again.
  slot.submission = hal.device->submit(
      [&] {
        std::vector<BufferComandos> v;
        v.push_back(enc.finish());
        return v;
      }(),
      Dispositivo::Sincronia{slot.adquirida, VK_PIPELINE_STAGE_TRANSFER_BIT, listo});
  if (enviado) slot.sin_presentar = false;
  // 4-5. Present unless the caller dropped the frame.
  if (!mostrar || !enviado) return;
  VkPresentInfoKHR pi{};
  pi.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
  pi.waitSemaphoreCount = 1;
  pi.pWaitSemaphores = &listo;
  pi.swapchainCount = 1;
  pi.pSwapchains = &cadena->vk;
  pi.pImageIndices = &frame.surface_texture.indice_;
  const VkResult r = vkQueuePresentKHR(hal.device->cola_vk(), &pi);
  // Out of date, suboptimal or lost surfaces are repaired by the next acquire.
  if (r == VK_ERROR_DEVICE_LOST) hal.device->comprobar(r, "vkQueuePresentKHR");
}

// The device, targets and configuration stay. Afterwards obtener reports Lost, configurar fails
// for want of a surface, and recrear can build a new one.
void CuerpoSuperficie::soltar() {
  obtenido_.reset();
  cadena_.reset();
  os_.reset();
}

}  // namespace mirvane::hal::detail
