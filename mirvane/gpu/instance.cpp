/*
 * Opens the Vulkan instance, lists its physical devices as adapters and picks one, and holds the
 * error and memory helpers of DeviceCore. Instance::create returns an object even when Vulkan
 * gives no instance; adapters() is then empty and request_adapter finds none. Validation errors go
 * from debug_message, through the instance's weak pointer, to DeviceCore::report_error, which
 * keeps them in the innermost scope or passes them to the handler. Results of Vulkan calls come in
 * through DeviceCore::check. Both mutexes are released before a handler is called.
 */
#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <deque>

#include "mirvane/gpu/device.hpp"
#include "mirvane/gpu/device_p.hpp"
#include "mirvane/gpu/overrides.hpp"
#include "platform/environment/environment.hpp"

namespace mirvane::gpu {

using detail::DeviceCore;

namespace detail {

const char* result_name(VkResult r) {
  switch (r) {
// The # operator takes the enumerator's spelling as it stands, so a name in the list cannot drift
// from its text.
#define MIRVANE_CASE(x) \
  case x:               \
    return #x;
    MIRVANE_CASE(VK_SUCCESS)
    MIRVANE_CASE(VK_NOT_READY)
    MIRVANE_CASE(VK_TIMEOUT)
    MIRVANE_CASE(VK_INCOMPLETE)
    MIRVANE_CASE(VK_SUBOPTIMAL_KHR)
    MIRVANE_CASE(VK_ERROR_OUT_OF_HOST_MEMORY)
    MIRVANE_CASE(VK_ERROR_OUT_OF_DEVICE_MEMORY)
    MIRVANE_CASE(VK_ERROR_INITIALIZATION_FAILED)
    MIRVANE_CASE(VK_ERROR_DEVICE_LOST)
    MIRVANE_CASE(VK_ERROR_MEMORY_MAP_FAILED)
    MIRVANE_CASE(VK_ERROR_LAYER_NOT_PRESENT)
    MIRVANE_CASE(VK_ERROR_EXTENSION_NOT_PRESENT)
    MIRVANE_CASE(VK_ERROR_FEATURE_NOT_PRESENT)
    MIRVANE_CASE(VK_ERROR_INCOMPATIBLE_DRIVER)
    MIRVANE_CASE(VK_ERROR_TOO_MANY_OBJECTS)
    MIRVANE_CASE(VK_ERROR_FORMAT_NOT_SUPPORTED)
    MIRVANE_CASE(VK_ERROR_SURFACE_LOST_KHR)
    MIRVANE_CASE(VK_ERROR_NATIVE_WINDOW_IN_USE_KHR)
    MIRVANE_CASE(VK_ERROR_OUT_OF_DATE_KHR)
#undef MIRVANE_CASE
    default:
      // Covers every code not listed above, even one that is not an error.
      return "VK_ERROR_UNKNOWN";
  }
}

// The queue must be idle before anything it may be using is destroyed, and the pool goes before
// the device that made it. The instance member is released only after this body, so the VkInstance
// is still there when the device is destroyed.
DeviceCore::~DeviceCore() {
  if (device != VK_NULL_HANDLE) {
    vkDeviceWaitIdle(device);
    if (pool != VK_NULL_HANDLE) vkDestroyCommandPool(device, pool, nullptr);
    vkDestroyDevice(device, nullptr);
  }
}

void DeviceCore::report_error(ErrorType kind, std::string text) {
  Device::ErrorHandler handler;
  {
    std::lock_guard lock(mutex);
    // Only validation errors are caught by scopes; an out-of-memory error goes to the handler even
    // with a scope open.
    if (kind == ErrorType::Validation && !scopes.empty()) {
      auto& scope = scopes.back();
      // The innermost scope keeps its first error, and later ones are dropped without reaching the
      // handler or an outer scope.
      if (!scope) scope = std::move(text);
      return;
    }
    // The handler is copied under the lock and called after it, so a handler may itself cause a
    // report without deadlock.
    handler = on_error;
  }
  if (handler) handler(kind, text);
}

void DeviceCore::report_loss(std::string_view reason, std::string message) {
  // The exchange lets exactly one caller through, even if several threads see the loss at once.
  // The flag is set before the handler runs, and also when there is no handler.
  if (lost.exchange(true)) return;  // one report per device
  Device::LostHandler handler;
  {
    std::lock_guard lock(mutex);
    handler = on_lost;
  }
  if (handler) handler(reason, message);
}

// Turns a result into go or stop, reporting on the way. Device loss goes to report_loss and the
// two out-of-memory codes to report_error; other failures only return false, so the caller must
// deal with them.
bool DeviceCore::check(VkResult r, std::string_view operation) {
  // Vulkan's errors are negative. Codes such as VK_SUBOPTIMAL_KHR and VK_INCOMPLETE are positive
  // and pass as success, so a caller that cares must look at r itself.
  if (r >= 0) return true;
  if (r == VK_ERROR_DEVICE_LOST) {
    report_loss("Unknown", fmt::format("{} devolvió VK_ERROR_DEVICE_LOST", operation));
  } else if (r == VK_ERROR_OUT_OF_HOST_MEMORY || r == VK_ERROR_OUT_OF_DEVICE_MEMORY) {
    report_error(ErrorType::OutOfMemory, fmt::format("{}: {}", operation, result_name(r)));
  }
  return false;
}

// Bit i of bits says whether type i may be used: with bits 0b0110 only types 1 and 2 are looked
// at. Despite its name, preferred is a full requirement, and a type lacking one of its flags is
// passed over. The lowest matching index wins.
std::optional<std::uint32_t> DeviceCore::memory_type(std::uint32_t bits,
                                                     VkMemoryPropertyFlags preferred) const {
  for (std::uint32_t i = 0; i < memory.memoryTypeCount; ++i)
    if ((bits & (1u << i)) && (memory.memoryTypes[i].propertyFlags & preferred) == preferred)
      return i;
  return std::nullopt;
}

// Returns a null handle on failure, already reported: as out of memory when no type fits or the
// allocation runs out, as a loss when the device is gone. The caller owns the memory returned.
VkDeviceMemory DeviceCore::allocate(const VkMemoryRequirements& req, VkMemoryPropertyFlags props,
                                    std::string_view what) {
  auto kind = memory_type(req.memoryTypeBits, props);
  if (!kind) {
    report_error(ErrorType::OutOfMemory, fmt::format("{}: ningún tipo de memoria apto", what));
    return VK_NULL_HANDLE;
  }
  VkMemoryAllocateInfo info{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO, nullptr, req.size, *kind};
  VkDeviceMemory mem = VK_NULL_HANDLE;
  if (!check(vkAllocateMemory(device, &info, nullptr, &mem),
             fmt::format("vkAllocateMemory ({})", what)))
    return VK_NULL_HANDLE;
  return mem;
}

}  // namespace detail

// ---- instance ---------------------------------------------------------------

namespace {

// Runs inside whichever Vulkan call set off the message, on that call's thread. Returning VK_FALSE
// lets that call go on as usual.
VKAPI_ATTR VkBool32 VKAPI_CALL debug_message(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                             VkDebugUtilsMessageTypeFlagsEXT kind,
                                             const VkDebugUtilsMessengerCallbackDataEXT* data,
                                             void* user) {
  if (!(severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT)) return VK_FALSE;
  if (!(kind & VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT)) return VK_FALSE;
  auto* impl = static_cast<Instance::Impl*>(user);
  std::shared_ptr<DeviceCore> target;
  {
    std::lock_guard lock(impl->mutex);
    // Taking a shared pointer keeps the device alive during the report, and the lock is dropped
    // before any handler runs. If no device is open, the message is dropped.
    target = impl->device.lock();
  }
  if (target) target->report_error(ErrorType::Validation, data->pMessage ? data->pMessage : "");
  return VK_FALSE;
}

bool has_layer(const char* layer_name) {
  std::uint32_t n = 0;
  vkEnumerateInstanceLayerProperties(&n, nullptr);
  std::vector<VkLayerProperties> layers(n);
  vkEnumerateInstanceLayerProperties(&n, layers.data());
  return std::any_of(layers.begin(), layers.end(), [&](const VkLayerProperties& c) {
    return std::strcmp(c.layerName, layer_name) == 0;
  });
}

// The first call asks for the count and the second fills the array. The names are copied, since
// the property array ends with this function.
std::vector<std::string> instance_extensions() {
  std::uint32_t n = 0;
  vkEnumerateInstanceExtensionProperties(nullptr, &n, nullptr);
  std::vector<VkExtensionProperties> ext(n);
  vkEnumerateInstanceExtensionProperties(nullptr, &n, ext.data());
  std::vector<std::string> out;
  for (const auto& e : ext) out.emplace_back(e.extensionName);
  return out;
}

DeviceType type_of(VkPhysicalDeviceType t) {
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

Instance::Instance(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// The messenger belongs to the instance and points at impl_, so it goes first, while both still
// exist. Its destroy function comes from an extension and has to be looked up by name.
Instance::~Instance() {
  if (impl_->messenger != VK_NULL_HANDLE) {
    auto destroy_fn = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(impl_->instance, "vkDestroyDebugUtilsMessengerEXT"));
    if (destroy_fn) destroy_fn(impl_->instance, impl_->messenger, nullptr);
  }
  if (impl_->instance != VK_NULL_HANDLE) vkDestroyInstance(impl_->instance, nullptr);
}

std::shared_ptr<Instance> Instance::create(Backends backends, const Window* /*window*/) {
  auto impl = std::make_unique<Impl>();
  impl->backends = backends;
  // Without Vulkan among the backends the handle stays null, and adapters() reports nothing.
  if (backends.contains(Backends::VULKAN)) {
    const auto available = instance_extensions();
    auto has = [&](const char* e) {
      return std::find(available.begin(), available.end(), e) != available.end();
    };
    std::vector<const char*> ext;
    // Every window-system surface the loader offers, so that both platform
    // windows and raw handles can get a surface on the same instance.
    for (const char* e :
         {"VK_KHR_surface", "VK_KHR_xlib_surface", "VK_KHR_xcb_surface", "VK_KHR_wayland_surface"})
      if (has(e)) ext.push_back(e);
    const auto requested = platform::environment::variable("MIRVANE_GPU_VALIDATION");
    // Validation needs the request, the layer and the debug extension together; if one is missing,
    // the instance is made without it.
    bool validation = validation_requested(requested) && has_layer("VK_LAYER_KHRONOS_validation") &&
                      has(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    // Has to be pushed last, because the retry below removes it with pop_back.
    if (validation) ext.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    const char* layers[] = {"VK_LAYER_KHRONOS_validation"};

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
    info.enabledLayerCount = validation ? 1u : 0u;
    info.ppEnabledLayerNames = layers;
    VkInstance vk = VK_NULL_HANDLE;
    VkResult r = vkCreateInstance(&info, nullptr, &vk);
    if (r != VK_SUCCESS && validation) {
      // A broken validation install must not cost the user the GPU.
      validation = false;
      // The list only shrinks, so its storage stays where it was and info's pointer to the names
      // remains good.
      ext.pop_back();
      info.enabledExtensionCount = static_cast<std::uint32_t>(ext.size());
      info.enabledLayerCount = 0;
      r = vkCreateInstance(&info, nullptr, &vk);
    }
    if (r == VK_SUCCESS) {
      impl->instance = vk;
      impl->validation = validation;
      if (validation) {
        VkDebugUtilsMessengerCreateInfoEXT m{};
        m.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
        m.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
        m.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT;
        m.pfnUserCallback = debug_message;
        // Impl lives on the heap and only its unique_ptr is moved into the Instance, so this
        // address stays valid until the destructor has removed the messenger.
        m.pUserData = impl.get();
        auto create_fn = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(vk, "vkCreateDebugUtilsMessengerEXT"));
        if (create_fn) create_fn(vk, &m, nullptr, &impl->messenger);
      }
    }
    // An instance that cannot be made is an instance without adapters.
  }
  return std::shared_ptr<Instance>(new Instance(std::move(impl)));
}

// Leaves the Vulkan handle null, so adapters() returns an empty list on any machine.
std::shared_ptr<Instance> Instance::without_adapters(Backends backends) {
  auto impl = std::make_unique<Impl>();
  impl->backends = backends;
  return std::shared_ptr<Instance>(new Instance(std::move(impl)));
}

Backends Instance::backends() const { return impl_->backends; }
VkInstance Instance::vk() const { return impl_->instance; }
bool Instance::has_validation() const { return impl_->validation; }

std::vector<Adapter> Instance::adapters() const {
  std::vector<Adapter> out;
  if (impl_->instance == VK_NULL_HANDLE) return out;
  std::uint32_t n = 0;
  vkEnumeratePhysicalDevices(impl_->instance, &n, nullptr);
  std::vector<VkPhysicalDevice> physicals(n);
  vkEnumeratePhysicalDevices(impl_->instance, &n, physicals.data());
  // Adapters keep their instance alive.
  auto self = std::const_pointer_cast<Instance>(shared_from_this());
  for (VkPhysicalDevice f : physicals) {
    VkPhysicalDeviceProperties p;
    vkGetPhysicalDeviceProperties(f, &p);
    // Devices below Vulkan 1.1 are left out of the list altogether.
    if (p.apiVersion < VK_API_VERSION_1_1) continue;
    AdapterInfo info;
    info.name = p.deviceName;
    info.backend = Backend::Vulkan;
    info.kind = type_of(p.deviceType);
    info.max_texture_dimension_1d = p.limits.maxImageDimension1D;
    info.max_texture_dimension_2d = p.limits.maxImageDimension2D;
    info.max_texture_dimension_3d = p.limits.maxImageDimension3D;
    std::uint32_t nf = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(f, &nf, nullptr);
    std::vector<VkQueueFamilyProperties> families(nf);
    vkGetPhysicalDeviceQueueFamilyProperties(f, &nf, families.data());
    std::optional<std::uint32_t> family;
    for (std::uint32_t i = 0; i < nf; ++i) {
      const auto q = families[i].queueFlags;
      // One family must do both graphics and compute, since DeviceCore has a single queue; the
      // first such family is taken. An adapter with none is still listed, but request_adapter will
      // not choose it.
      if ((q & VK_QUEUE_GRAPHICS_BIT) && (q & VK_QUEUE_COMPUTE_BIT)) {
        family = i;
        break;
      }
    }
    out.emplace_back(self, f, std::move(info), family);
  }
  return out;
}

InstanceFactory platform_factory() {
  return [](Backends b, const Window* v) { return Instance::create(b, v); };
}

// ---- adapters ---------------------------------------------------------------

Adapter::Adapter(std::shared_ptr<Instance> instance, VkPhysicalDevice physical, AdapterInfo info,
                 std::optional<std::uint32_t> family)
    : instance_(std::move(instance)),
      physical_(physical),
      info_(std::move(info)),
      family_(family) {}

// An adapter without a usable family, or one whose query fails, counts as unable to present.
bool Adapter::can_present(VkSurfaceKHR surface) const {
  if (!family_ || physical_ == VK_NULL_HANDLE) return false;
  VkBool32 si = VK_FALSE;
  if (vkGetPhysicalDeviceSurfaceSupportKHR(physical_, *family_, surface, &si) != VK_SUCCESS)
    return false;
  return si == VK_TRUE;
}

// Lower is better. Power preference only swaps discrete and integrated; virtual, CPU and other
// adapters keep places 2, 3 and 4.
int rank(DeviceType kind, PowerPreference power) {
  const bool height = power == PowerPreference::HighPerformance;
  switch (kind) {
    case DeviceType::DiscreteGpu:
      return height ? 0 : 1;
    case DeviceType::IntegratedGpu:
      return height ? 1 : 0;
    case DeviceType::VirtualGpu:
      return 2;
    case DeviceType::Cpu:
      return 3;
    case DeviceType::Other:
      return 4;
  }
  return 5;
}

// Returns an index into candidates, or none if nothing is eligible. For an integrated then a
// discrete adapter, HighPerformance ranks them 1 and 0 and picks index 1; otherwise they rank 0
// and 1 and index 0 stays. An entry beyond the end of eligible counts as not eligible.
std::optional<std::size_t> choose_adapter(std::span<const AdapterInfo> candidates,
                                          std::span<const bool> eligible, PowerPreference power) {
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (i >= eligible.size() || !eligible[i]) continue;
    // The strict comparison keeps the earlier adapter on a tie, so the driver's order decides
    // between equals.
    if (!best || rank(candidates[i].kind, power) < rank(candidates[*best].kind, power)) best = i;
  }
  return best;
}

// Builds two lists parallel to the adapters, so the index chosen from them also fits list.
std::optional<Adapter> request_adapter(const Instance& instance, PowerPreference power,
                                       bool force_fallback, VkSurfaceKHR compatible) {
  auto list = instance.adapters();
  std::vector<AdapterInfo> infos;
  std::vector<char> eligible_c;
  for (const auto& a : list) {
    infos.push_back(a.info());
    bool is_eligible = a.family().has_value();
    // A forced fallback admits CPU adapters only, and the result is none if there are none.
    if (force_fallback && a.info().kind != DeviceType::Cpu) is_eligible = false;
    // The surface is queried only for adapters still eligible.
    if (is_eligible && compatible != VK_NULL_HANDLE) is_eligible = a.can_present(compatible);
    eligible_c.push_back(is_eligible ? 1 : 0);
  }
  // A span of bool needs real bool objects in a row, which the packed std::vector<bool> cannot
  // give, hence the copy into a plain array.
  std::unique_ptr<bool[]> eligible(new bool[eligible_c.size() + 1]);
  for (std::size_t k = 0; k < eligible_c.size(); ++k) eligible[k] = eligible_c[k] != 0;
  auto i = choose_adapter(infos, std::span<const bool>(eligible.get(), eligible_c.size()), power);
  if (!i) return std::nullopt;
  return list[*i];
}

}  // namespace mirvane::gpu
