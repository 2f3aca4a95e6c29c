// Private insides shared by the GPU layer's sources.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "mirvane/gpu/device.hpp"

namespace mirvane::gpu {

struct Instance::Impl {
  Backends backends;
  VkInstance instance = VK_NULL_HANDLE;
  VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
  bool validation = false;
  // Debug messages are routed to the newest device opened on this instance.
  std::mutex mutex;
  std::weak_ptr<detail::DeviceCore> device;
};

namespace detail {

struct DeviceCore {
  std::shared_ptr<Instance> instance;
  VkPhysicalDevice physical = VK_NULL_HANDLE;
  VkDevice device = VK_NULL_HANDLE;
  VkQueue queue = VK_NULL_HANDLE;
  std::uint32_t family = 0;
  bool incremental_present = false;  // VK_KHR_incremental_present enabled
  VkPhysicalDeviceMemoryProperties memory{};
  VkCommandPool pool = VK_NULL_HANDLE;
  Limits limits;
  MemoryHint hint = MemoryHint::Performance;
  std::string label;
  std::uint64_t generation = 0;
  std::atomic<bool> lost{false};

  std::mutex mutex;  // handlers and scopes; never held while a handler runs
  Device::LostHandler on_lost;
  Device::ErrorHandler on_error;
  std::vector<std::optional<std::string>> scopes;

  ~DeviceCore();
  void report_error(ErrorType kind, std::string text);
  void report_loss(std::string_view reason, std::string message);
  bool check(VkResult r, std::string_view operation);
  std::optional<std::uint32_t> memory_type(std::uint32_t bits,
                                           VkMemoryPropertyFlags preferred) const;
  // Allocates memory for `req`, reporting an out-of-memory error on failure.
  VkDeviceMemory allocate(const VkMemoryRequirements& req, VkMemoryPropertyFlags props,
                          std::string_view what);
};

// Name of a VkResult as the Vulkan headers spell it.
const char* result_name(VkResult r);

}  // namespace detail
}  // namespace mirvane::gpu
