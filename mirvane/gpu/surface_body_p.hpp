// Private insides of the surfaces: the OS surface and swap chain, the frame
// cycle shared by window and raw-handle surfaces, and the acquire procedure
// with its repairs written over replaceable steps so it can be tested alone.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mirvane/gpu/image_damage_p.hpp"
#include "mirvane/gpu/surface.hpp"

namespace mirvane::gpu::detail {

struct DeviceCore;

// An OS presentation surface; destroyed with the last handle.
struct OsSurface {
  std::shared_ptr<Instance> instance;
  VkSurfaceKHR vk = VK_NULL_HANDLE;
  OsSurface(std::shared_ptr<Instance> i, VkSurfaceKHR s) : instance(std::move(i)), vk(s) {}
  ~OsSurface();
  OsSurface(const OsSurface&) = delete;
  OsSurface& operator=(const OsSurface&) = delete;
};

// One Vulkan swap chain. Frames keep it alive until their blit has run.
struct Swapchain {
  std::shared_ptr<DeviceCore> core;
  std::shared_ptr<OsSurface> os;
  VkSwapchainKHR vk = VK_NULL_HANDLE;
  VkFormat format = VK_FORMAT_UNDEFINED;
  VkExtent2D extent{};
  std::vector<VkImage> images;
  std::vector<VkSemaphore> ready;  // one per image: blit done, ready to present
  ~Swapchain();
};

struct Capabilities {
  VkSurfaceCapabilitiesKHR caps{};
  std::vector<VkFormat> formats;
  std::vector<PresentMode> modes;
  std::vector<VkCompositeAlphaFlagBitsKHR> alphas;
};
Capabilities capabilities(VkPhysicalDevice physical, VkSurfaceKHR s);

// Applies `config` to `os`: pre-checks what the driver would not report
// without validation layers, then builds the swap chain (replacing `chain`).
// A zero window extent (minimised) leaves no swap chain and no error. A
// failure is HalError::Validation with the first error the scope captured.
platform::Result<void, HalError> configure_checked(Device& device,
                                                   const std::shared_ptr<OsSurface>& os,
                                                   const SurfaceConfiguration& config,
                                                   std::shared_ptr<Swapchain>& chain);

// Status of one attempt at the surface's current texture.
enum class AcquireStatus {
  Acquired,
  Suboptimal,
  Timeout,
  Occluded,
  Outdated,
  Lost,
  Validation,
  DeviceLost
};
const char* name(AcquireStatus e);

struct AcquireSteps {
  std::function<AcquireStatus()> obtain;
  std::function<platform::Result<void, HalError>()> reconfigure;
  std::function<platform::Result<void, HalError>()> recreate;  // nothing when installed
  std::function<void(std::string)> notify;
  const char* recreated = "WinitSurface RECREADA tras ";  // start of the recreation notice
};
struct AcquireResult {
  std::optional<SurfaceError> error;  // nothing: obtain holds a frame
  bool repair_failed = false;         // the surface has no OS surface any more
};
AcquireResult acquire_with_repair(const AcquireSteps& steps);

// What window and raw-handle surfaces share: configuration, swap chain,
// intermediate targets and the frame cycle.
class SurfaceBody {
 public:
  using CreateOs = std::function<platform::Result<VkSurfaceKHR, HalError>(VkInstance)>;

  SurfaceBody(const Hal& hal, std::shared_ptr<OsSurface> os, CreateOs create_os,
              std::function<bool()> hidden);
  ~SurfaceBody();

  // First configuration: size (each at least 1), format (with the colour
  // report under `label`), present mode, alpha; then the targets.
  platform::Result<void, HalError> start(std::uint32_t w, std::uint32_t h, const char* label,
                                         bool alpha_by_preference);
  platform::Result<void, HalError> configure();
  // A new OS surface from the stored recipe, configured and installed; when
  // the OS surface cannot be made, the cause starts with `creation_prefix`.
  platform::Result<void, HalError> recreate(const char* creation_prefix);
  AcquireStatus obtain();
  platform::Result<Frame, SurfaceError> deliver();  // the frame obtain got
  void present_frame(Frame frame, const Hal& hal, bool show);
  void release();
  bool has_surface() const { return os_ != nullptr; }
  bool replace_intermediates(std::shared_ptr<TextureView> a, std::shared_ptr<TextureView> b);

  SurfaceConfiguration config;
  std::shared_ptr<Device> device;
  std::shared_ptr<Instance> instance;
  std::shared_ptr<Adapter> adapter;
  std::shared_ptr<TextureView> intermediate_view;
  std::shared_ptr<TextureView> intermediate_view_b;

 private:
  struct Slot {
    VkSemaphore acquired = VK_NULL_HANDLE;
    std::uint64_t submission = 0;
    bool unpresented = false;
  };
  std::shared_ptr<OsSurface> os_;
  std::shared_ptr<Swapchain> chain_;
  CreateOs create_os_;
  std::function<bool()> hidden_;
  Slot slots_[2];
  std::uint32_t next_slot_ = 0;
  std::optional<Frame> obtained_;
  // What each image of `chain_` lacks; the image of a frame that changed
  // nothing, kept unpresented for the next frame.
  ImageDamage owed_;
  std::weak_ptr<Swapchain> owed_chain_;
  std::optional<Frame> kept_;
};

}  // namespace mirvane::gpu::detail
