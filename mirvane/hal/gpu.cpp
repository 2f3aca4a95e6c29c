/*
 * Brings up a Vulkan instance, lists and ranks its adapters, and routes errors from a device to
 * scopes or handlers. A failed start leaves a null instance handle, which later reads as an empty
 * adapter list, so callers meet one kind of failure. Validation messages go from the debug
 * callback through the instance's weak pointer to a Nucleo, which gives them to the innermost
 * scope or else to the error handler. Nucleo's handlers and scopes share one mutex, and handlers
 * are copied under it and called after it is released. Adapters and Nucleo hold the instance by
 * shared pointer, so it outlives both.
 */
#include "mirvane/hal/gpu.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <deque>

#include "mirvane/hal/entorno.hpp"
#include "mirvane/hal/gpu_p.hpp"
#include "platform/entorno/entorno.hpp"

namespace mirvane::hal {

using detail::Nucleo;

namespace detail {

// The macro builds each case and its text from the same token, so the two cannot drift apart. A
// code not listed here, even a non-negative one such as VK_EVENT_SET, comes out as
// VK_ERROR_UNKNOWN. The results are string literals, so callers need not copy or free them.
const char* nombre_resultado(VkResult r) {
  switch (r) {
#define MIRVANE_CASO(x) \
  case x:               \
    return #x;
    MIRVANE_CASO(VK_SUCCESS)
    MIRVANE_CASO(VK_NOT_READY)
    MIRVANE_CASO(VK_TIMEOUT)
    MIRVANE_CASO(VK_INCOMPLETE)
    MIRVANE_CASO(VK_SUBOPTIMAL_KHR)
    MIRVANE_CASO(VK_ERROR_OUT_OF_HOST_MEMORY)
    MIRVANE_CASO(VK_ERROR_OUT_OF_DEVICE_MEMORY)
    MIRVANE_CASO(VK_ERROR_INITIALIZATION_FAILED)
    MIRVANE_CASO(VK_ERROR_DEVICE_LOST)
    MIRVANE_CASO(VK_ERROR_MEMORY_MAP_FAILED)
    MIRVANE_CASO(VK_ERROR_LAYER_NOT_PRESENT)
    MIRVANE_CASO(VK_ERROR_EXTENSION_NOT_PRESENT)
    MIRVANE_CASO(VK_ERROR_FEATURE_NOT_PRESENT)
    MIRVANE_CASO(VK_ERROR_INCOMPATIBLE_DRIVER)
    MIRVANE_CASO(VK_ERROR_TOO_MANY_OBJECTS)
    MIRVANE_CASO(VK_ERROR_FORMAT_NOT_SUPPORTED)
    MIRVANE_CASO(VK_ERROR_SURFACE_LOST_KHR)
    MIRVANE_CASO(VK_ERROR_NATIVE_WINDOW_IN_USE_KHR)
    MIRVANE_CASO(VK_ERROR_OUT_OF_DATE_KHR)
#undef MIRVANE_CASO
    default:
      return "VK_ERROR_UNKNOWN";
  }
}

// Command buffers from the pool may still be executing, so the wait has to come before the pool is
// destroyed, and the pool must go before its device. The instancia member is released only after
// this body ends, which keeps the VkInstance valid throughout.
Nucleo::~Nucleo() {
  if (device != VK_NULL_HANDLE) {
    vkDeviceWaitIdle(device);
    if (pool != VK_NULL_HANDLE) vkDestroyCommandPool(device, pool, nullptr);
    vkDestroyDevice(device, nullptr);
  }
}

void Nucleo::reportar_error(TipoError tipo, std::string texto) {
  Dispositivo::ManejadorError manejador;
  {
    // The mutex is not recursive, so this block ends before the handler runs; a handler that
    // reports another error would otherwise deadlock.
    std::lock_guard lock(mutex);
    // Only validation errors stop at a scope. With two scopes open, an error lands in the inner
    // one and the outer stays empty.
    if (tipo == TipoError::Validation && !alcances.empty()) {
      auto& alcance = alcances.back();
      // Later errors in the same scope are dropped, as the first is usually the cause of the rest.
      if (!alcance) alcance = std::move(texto);
      return;
    }
    manejador = on_error;
  }
  if (manejador) manejador(tipo, texto);
}

void Nucleo::reportar_perdida(std::string_view razon, std::string mensaje) {
  // The atomic exchange lets exactly one of several racing threads go on. The flag is set even
  // when no handler is installed, so a handler added later gets no call from here.
  if (perdido.exchange(true)) return;  // one report per device
  Dispositivo::ManejadorPerdida manejador;
  {
    std::lock_guard lock(mutex);
    manejador = on_lost;
  }
  if (manejador) manejador(razon, mensaje);
}

// Vulkan gives success codes values of zero or more, so VK_TIMEOUT and VK_SUBOPTIMAL_KHR return
// true. Failures other than device loss and out of memory, such as VK_ERROR_OUT_OF_DATE_KHR,
// return false with no report, leaving the caller to act on them.
bool Nucleo::comprobar(VkResult r, std::string_view operacion) {
  if (r >= 0) return true;
  if (r == VK_ERROR_DEVICE_LOST) {
    reportar_perdida("Unknown", fmt::format("{} devolvió VK_ERROR_DEVICE_LOST", operacion));
  } else if (r == VK_ERROR_OUT_OF_HOST_MEMORY || r == VK_ERROR_OUT_OF_DEVICE_MEMORY) {
    reportar_error(TipoError::OutOfMemory, fmt::format("{}: {}", operacion, nombre_resultado(r)));
  }
  return false;
}

// Bit i of `bits` allows memory type i. With bits 0b1010, types 1 and 3 are candidates; if type 1
// lacks one of the flags and type 3 has them all, the result is 3. The flags are a requirement
// despite the parameter's name, since there is no second pass with fewer of them.
std::optional<std::uint32_t> Nucleo::tipo_memoria(std::uint32_t bits,
                                                  VkMemoryPropertyFlags preferidas) const {
  for (std::uint32_t i = 0; i < memoria.memoryTypeCount; ++i)
    if ((bits & (1u << i)) && (memoria.memoryTypes[i].propertyFlags & preferidas) == preferidas)
      return i;
  return std::nullopt;
}

// The caller owns the returned memory and must check for VK_NULL_HANDLE, which stands for both a
// missing memory type and a failed allocation.
VkDeviceMemory Nucleo::asignar(const VkMemoryRequirements& req, VkMemoryPropertyFlags props,
                               std::string_view que) {
  auto tipo = tipo_memoria(req.memoryTypeBits, props);
  if (!tipo) {
    reportar_error(TipoError::OutOfMemory, fmt::format("{}: ningún tipo de memoria apto", que));
    return VK_NULL_HANDLE;
  }
  VkMemoryAllocateInfo info{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO, nullptr, req.size, *tipo};
  VkDeviceMemory mem = VK_NULL_HANDLE;
  if (!comprobar(vkAllocateMemory(device, &info, nullptr, &mem),
                 fmt::format("vkAllocateMemory ({})", que)))
    return VK_NULL_HANDLE;
  return mem;
}

}  // namespace detail

// ---- instance ---------------------------------------------------------------

namespace {

// Vulkan runs this inside the call that raised the message, on that call's thread. Locking the
// weak pointer keeps the Nucleo alive while it reports, and a message that arrives with no live
// device is dropped.
VKAPI_ATTR VkBool32 VKAPI_CALL mensaje_depuracion(VkDebugUtilsMessageSeverityFlagBitsEXT severidad,
                                                  VkDebugUtilsMessageTypeFlagsEXT tipo,
                                                  const VkDebugUtilsMessengerCallbackDataEXT* datos,
                                                  void* usuario) {
  if (!(severidad & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT)) return VK_FALSE;
  if (!(tipo & VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT)) return VK_FALSE;
  auto* interno = static_cast<Instancia::Interno*>(usuario);
  std::shared_ptr<Nucleo> destino;
  {
    std::lock_guard lock(interno->mutex);
    destino = interno->dispositivo.lock();
  }
  if (destino)
    destino->reportar_error(TipoError::Validation, datos->pMessage ? datos->pMessage : "");
  // VK_FALSE lets the Vulkan call that triggered the message carry on; VK_TRUE would abort it.
  return VK_FALSE;
}

bool hay_capa(const char* nombre_capa) {
  std::uint32_t n = 0;
  vkEnumerateInstanceLayerProperties(&n, nullptr);
  std::vector<VkLayerProperties> capas(n);
  vkEnumerateInstanceLayerProperties(&n, capas.data());
  return std::any_of(capas.begin(), capas.end(), [&](const VkLayerProperties& c) {
    return std::strcmp(c.layerName, nombre_capa) == 0;
  });
}

// Names are copied into std::string so that a search with a C string compares text and not
// pointers.
std::vector<std::string> extensiones_instancia() {
  std::uint32_t n = 0;
  vkEnumerateInstanceExtensionProperties(nullptr, &n, nullptr);
  std::vector<VkExtensionProperties> ext(n);
  vkEnumerateInstanceExtensionProperties(nullptr, &n, ext.data());
  std::vector<std::string> out;
  for (const auto& e : ext) out.emplace_back(e.extensionName);
  return out;
}

DeviceType tipo_de(VkPhysicalDeviceType t) {
  switch (t) {
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU:
      return DeviceType::IntegratedGpu;
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU:
      return DeviceType::DiscreteGpu;
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU:
      return DeviceType::VirtualGpu;
    case VK_PHYSICAL_DEVICE_TYPE_CPU:
      return DeviceType::Cpu;
    default:
      return DeviceType::Other;
  }
}

}  // namespace

Instancia::Instancia(std::unique_ptr<Interno> interno) : interno_(std::move(interno)) {}

// The messenger is a child of the instance, so it must be destroyed first. Its destroy function
// belongs to an extension and has to be looked up at run time. Both handles are null for an
// instance made by vacia(), and then nothing is done.
Instancia::~Instancia() {
  if (interno_->mensajero != VK_NULL_HANDLE) {
    auto destruir = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(interno_->instancia, "vkDestroyDebugUtilsMessengerEXT"));
    if (destruir) destruir(interno_->instancia, interno_->mensajero, nullptr);
  }
  if (interno_->instancia != VK_NULL_HANDLE) vkDestroyInstance(interno_->instancia, nullptr);
}

// Never returns null: without the Vulkan backend, or when creation fails, the result carries a
// null VkInstance.
std::shared_ptr<Instancia> Instancia::crear(Backends backends, const Ventana* /*ventana*/) {
  auto interno = std::make_unique<Interno>();
  interno->backends = backends;
  if (backends.contiene(Backends::VULKAN)) {
    const auto disponibles = extensiones_instancia();
    auto hay = [&](const char* e) {
      return std::find(disponibles.begin(), disponibles.end(), e) != disponibles.end();
    };
    std::vector<const char*> ext;
    // Every window-system surface the loader offers, so that both platform
    // windows and raw handles can get a surface on the same instance.
    for (const char* e :
         {"VK_KHR_surface", "VK_KHR_xlib_surface", "VK_KHR_xcb_surface", "VK_KHR_wayland_surface"})
      if (hay(e)) ext.push_back(e);
    const auto pedida = platform::entorno::variable("MIRVANE_GPU_VALIDATION");
    bool validacion = validacion_pedida(pedida) && hay_capa("VK_LAYER_KHRONOS_validation") &&
                      hay(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    // This must stay the last extension added, because the retry below removes it with pop_back().
    if (validacion) ext.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    const char* capas[] = {"VK_LAYER_KHRONOS_validation"};

    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.pApplicationName = "mirvane";
    app.pEngineName = "mirvane-hal";
    app.apiVersion = VK_API_VERSION_1_3;
    VkInstanceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.pApplicationInfo = &app;
    info.enabledExtensionCount = static_cast<std::uint32_t>(ext.size());
    info.ppEnabledExtensionNames = ext.data();
    info.enabledLayerCount = validacion ? 1u : 0u;
    info.ppEnabledLayerNames = capas;
    VkInstance vk = VK_NULL_HANDLE;
    VkResult r = vkCreateInstance(&info, nullptr, &vk);
    if (r != VK_SUCCESS && validacion) {
      // A broken validation install must not cost the user the GPU.
      validacion = false;
      ext.pop_back();
      // Only the count needs refreshing: pop_back() does not reallocate, so the pointer already
      // stored in `info` still holds.
      info.enabledExtensionCount = static_cast<std::uint32_t>(ext.size());
      info.enabledLayerCount = 0;
      r = vkCreateInstance(&info, nullptr, &vk);
    }
    if (r == VK_SUCCESS) {
      interno->instancia = vk;
      interno->validacion = validacion;
      if (validacion) {
        VkDebugUtilsMessengerCreateInfoEXT m{};
        m.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
        m.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
        m.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT;
        m.pfnUserCallback = mensaje_depuracion;
        // The raw pointer stays good after the move into Instancia, since moving a unique_ptr
        // leaves the object at the same address.
        m.pUserData = interno.get();
        auto crear_m = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(vk, "vkCreateDebugUtilsMessengerEXT"));
        if (crear_m) crear_m(vk, &m, nullptr, &interno->mensajero);
      }
    }
    // An instance that cannot be made is an instance without adapters.
  }
  // The constructor is private, so make_shared cannot reach it. Shared ownership is required
  // because adaptadores() calls shared_from_this().
  return std::shared_ptr<Instancia>(new Instancia(std::move(interno)));
}

std::shared_ptr<Instancia> Instancia::vacia(Backends backends) {
  auto interno = std::make_unique<Interno>();
  interno->backends = backends;
  return std::shared_ptr<Instancia>(new Instancia(std::move(interno)));
}

Backends Instancia::backends() const { return interno_->backends; }
VkInstance Instancia::vk() const { return interno_->instancia; }
bool Instancia::con_validacion() const { return interno_->validacion; }

// Devices below Vulkan 1.1 are left out. One without a suitable queue family is still listed, with
// an empty family, and pedir_adaptador() passes over it.
std::vector<Adaptador> Instancia::adaptadores() const {
  std::vector<Adaptador> out;
  if (interno_->instancia == VK_NULL_HANDLE) return out;
  std::uint32_t n = 0;
  vkEnumeratePhysicalDevices(interno_->instancia, &n, nullptr);
  std::vector<VkPhysicalDevice> fisicos(n);
  vkEnumeratePhysicalDevices(interno_->instancia, &n, fisicos.data());
  // Adapters keep their instance alive.
  auto yo = std::const_pointer_cast<Instancia>(shared_from_this());
  for (VkPhysicalDevice f : fisicos) {
    VkPhysicalDeviceProperties p;
    vkGetPhysicalDeviceProperties(f, &p);
    if (p.apiVersion < VK_API_VERSION_1_1) continue;
    InfoAdaptador info;
    info.nombre = p.deviceName;
    info.backend = Backend::Vulkan;
    info.tipo = tipo_de(p.deviceType);
    info.max_texture_dimension_1d = p.limits.maxImageDimension1D;
    info.max_texture_dimension_2d = p.limits.maxImageDimension2D;
    info.max_texture_dimension_3d = p.limits.maxImageDimension3D;
    std::uint32_t nf = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(f, &nf, nullptr);
    std::vector<VkQueueFamilyProperties> familias(nf);
    vkGetPhysicalDeviceQueueFamilyProperties(f, &nf, familias.data());
    std::optional<std::uint32_t> familia;
    for (std::uint32_t i = 0; i < nf; ++i) {
      const auto q = familias[i].queueFlags;
      // One family must do both kinds of work, as a single queue serves everything; Vulkan implies
      // transfer support for such a family. If family 0 has compute only and family 1 has graphics
      // and compute, 1 is chosen.
      if ((q & VK_QUEUE_GRAPHICS_BIT) && (q & VK_QUEUE_COMPUTE_BIT)) {
        familia = i;
        break;
      }
    }
    out.emplace_back(yo, f, std::move(info), familia);
  }
  return out;
}

FabricaInstancias fabrica_real() {
  return [](Backends b, const Ventana* v) { return Instancia::crear(b, v); };
}

// ---- adapters ---------------------------------------------------------------

Adaptador::Adaptador(std::shared_ptr<Instancia> instancia, VkPhysicalDevice fisico,
                     InfoAdaptador info, std::optional<std::uint32_t> familia)
    : instancia_(std::move(instancia)),
      fisico_(fisico),
      info_(std::move(info)),
      familia_(familia) {}

// A failed query counts as being unable to present. The surface must be a real handle, so
// pedir_adaptador() asks only when it was given one.
bool Adaptador::puede_presentar(VkSurfaceKHR superficie) const {
  if (!familia_ || fisico_ == VK_NULL_HANDLE) return false;
  VkBool32 si = VK_FALSE;
  if (vkGetPhysicalDeviceSurfaceSupportKHR(fisico_, *familia_, superficie, &si) != VK_SUCCESS)
    return false;
  return si == VK_TRUE;
}

// Power preference only swaps the discrete and integrated ranks. A preference other than
// HighPerformance puts integrated first.
int rango(DeviceType tipo, PowerPreference power) {
  const bool alto = power == PowerPreference::HighPerformance;
  switch (tipo) {
    case DeviceType::DiscreteGpu:
      return alto ? 0 : 1;
    case DeviceType::IntegratedGpu:
      return alto ? 1 : 0;
    case DeviceType::VirtualGpu:
      return 2;
    case DeviceType::Cpu:
      return 3;
    case DeviceType::Other:
      return 4;
  }
  return 5;
}

std::optional<std::size_t> elegir_adaptador(std::span<const InfoAdaptador> candidatos,
                                            std::span<const bool> aptos, PowerPreference power) {
  std::optional<std::size_t> mejor;
  for (std::size_t i = 0; i < candidatos.size(); ++i) {
    if (i >= aptos.size() || !aptos[i]) continue;
    // The strict comparison keeps the earlier candidate on a tie. For integrated, discrete,
    // discrete under HighPerformance the ranks are 1, 0, 0, and index 1 wins.
    if (!mejor || rango(candidatos[i].tipo, power) < rango(candidatos[*mejor].tipo, power))
      mejor = i;
  }
  return mejor;
}

// The lists of infos and flags are filled in step with `lista`, so the index chosen from them also
// picks the adapter. Skipping an entry in one of them would return the wrong device.
std::optional<Adaptador> pedir_adaptador(const Instancia& instancia, PowerPreference power,
                                         bool forzar_fallback, VkSurfaceKHR compatible) {
  auto lista = instancia.adaptadores();
  std::vector<InfoAdaptador> infos;
  std::vector<char> aptos_c;
  for (const auto& a : lista) {
    infos.push_back(a.info());
    bool apto = a.familia().has_value();
    if (forzar_fallback && a.info().tipo != DeviceType::Cpu) apto = false;
    if (apto && compatible != VK_NULL_HANDLE) apto = a.puede_presentar(compatible);
    aptos_c.push_back(apto ? 1 : 0);
  }
  // A span of bool needs real bool elements in a row, which the packed std::vector<bool> cannot
  // give. The extra element keeps the array from having zero length and stays outside the span.
  std::unique_ptr<bool[]> aptos(new bool[aptos_c.size() + 1]);
  for (std::size_t k = 0; k < aptos_c.size(); ++k) aptos[k] = aptos_c[k] != 0;
  auto i = elegir_adaptador(infos, std::span<const bool>(aptos.get(), aptos_c.size()), power);
  if (!i) return std::nullopt;
  return lista[*i];
}

}  // namespace mirvane::hal
