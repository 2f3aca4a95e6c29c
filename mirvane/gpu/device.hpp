// A thin layer over Vulkan with the few services the window surfaces, the
// renderer and the compositors need beyond the C API: backend sets and
// adapter ranking, device-loss and uncaptured-error reports, validation error
// scopes, queue writes that take effect before the next submit, and command
// encoders that keep what they recorded alive until their submission is done.
//
// Everything runs on the UI thread except the two device handlers, which may
// be called from a driver thread.
#pragma once

#include <vulkan/vulkan_core.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mirvane/gpu/error.hpp"
#include "mirvane/gpu/types.hpp"
#include "platform/result/result.hpp"

namespace mirvane::gpu {

class Window;
class Adapter;
class Device;
namespace detail {
struct DeviceCore;
// The device's private core, for this library's own sources (device_p.hpp).
std::shared_ptr<DeviceCore> core_of(const Device& device);
}  // namespace detail

// ---- instance and adapters ------------------------------------------------

// A GPU instance over a set of backends. Only Vulkan is real here: without
// VULKAN in the set the instance exists but finds no adapter.
class Instance : public std::enable_shared_from_this<Instance> {
 public:
  // `window` is the display-handle source; on X11 the display comes from the
  // window's own connection, so it is not needed to create the instance.
  static std::shared_ptr<Instance> create(Backends backends, const Window* window);
  // An instance over `backends` that finds no adapter (platforms without them).
  static std::shared_ptr<Instance> without_adapters(Backends backends);
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  Backends backends() const;
  VkInstance vk() const;  // VK_NULL_HANDLE when the set holds no real backend
  bool has_validation() const;
  std::vector<Adapter> adapters() const;

  struct Impl;

 private:
  explicit Instance(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  friend struct detail::DeviceCore;
  friend class Device;
};

// Makes instances; start-up takes one so that tests can stand in for the
// platform (no adapter on PRIMARY, say) without special hardware.
using InstanceFactory = std::function<std::shared_ptr<Instance>(Backends, const Window*)>;
InstanceFactory platform_factory();

struct AdapterInfo {
  std::string name;
  Backend backend = Backend::Vulkan;
  DeviceType kind = DeviceType::Other;
  std::uint32_t max_texture_dimension_1d = 0;
  std::uint32_t max_texture_dimension_2d = 0;
  std::uint32_t max_texture_dimension_3d = 0;
};

class Adapter {
 public:
  Adapter(std::shared_ptr<Instance> instance, VkPhysicalDevice physical, AdapterInfo info,
          std::optional<std::uint32_t> family);
  const AdapterInfo& info() const { return info_; }
  VkPhysicalDevice vk() const { return physical_; }
  const std::shared_ptr<Instance>& instance() const { return instance_; }
  // The queue family used for graphics, compute, transfer and present.
  std::optional<std::uint32_t> family() const { return family_; }
  bool can_present(VkSurfaceKHR surface) const;

 private:
  std::shared_ptr<Instance> instance_;
  VkPhysicalDevice physical_ = VK_NULL_HANDLE;
  AdapterInfo info_;
  std::optional<std::uint32_t> family_;
};

// Preference order of device types (lower is better). CPU devices stay
// eligible so that a software rasteriser still gives a window.
int rank(DeviceType kind, PowerPreference power);
// Index of the best candidate among those `eligible`; stable among equals.
std::optional<std::size_t> choose_adapter(std::span<const AdapterInfo> candidates,
                                          std::span<const bool> eligible, PowerPreference power);
// The instance's best adapter for `power`, able to present to `compatible`
// when one is given. `force_fallback` keeps only CPU adapters.
std::optional<Adapter> request_adapter(const Instance& instance, PowerPreference power,
                                       bool force_fallback, VkSurfaceKHR compatible);

// ---- device ---------------------------------------------------------------

// The limits a device is asked for (WebGPU's defaults where nothing else is said).
struct Limits {
  std::uint32_t max_texture_dimension_1d = 8192;
  std::uint32_t max_texture_dimension_2d = 8192;
  std::uint32_t max_texture_dimension_3d = 2048;
  std::uint32_t max_texture_array_layers = 256;
  std::uint32_t max_bind_groups = 4;
  std::uint32_t max_bindings_per_bind_group = 1000;
  std::uint32_t max_dynamic_uniform_buffers_per_pipeline_layout = 8;
  std::uint32_t max_dynamic_storage_buffers_per_pipeline_layout = 4;
  std::uint32_t max_sampled_textures_per_shader_stage = 16;
  std::uint32_t max_samplers_per_shader_stage = 16;
  std::uint32_t max_storage_buffers_per_shader_stage = 8;
  std::uint32_t max_storage_textures_per_shader_stage = 4;
  std::uint32_t max_uniform_buffers_per_shader_stage = 12;
  std::uint32_t max_uniform_buffer_binding_size = 64u << 10;
  std::uint32_t max_storage_buffer_binding_size = 128u << 20;
  std::uint32_t min_uniform_buffer_offset_alignment = 256;
  std::uint32_t min_storage_buffer_offset_alignment = 256;
  std::uint32_t max_vertex_buffers = 8;
  std::uint64_t max_buffer_size = 256u << 20;
  std::uint32_t max_vertex_attributes = 16;
  std::uint32_t max_vertex_buffer_array_stride = 2048;
  std::uint32_t max_inter_stage_shader_components = 60;
  std::uint32_t max_color_attachments = 8;
  std::uint32_t max_color_attachment_bytes_per_sample = 32;
  std::uint32_t max_compute_workgroup_storage_size = 16384;
  std::uint32_t max_compute_invocations_per_workgroup = 256;
  std::uint32_t max_compute_workgroup_size_x = 256;
  std::uint32_t max_compute_workgroup_size_y = 256;
  std::uint32_t max_compute_workgroup_size_z = 64;
  std::uint32_t max_compute_workgroups_per_dimension = 65535;
  // Beyond WebGPU: all zero except the non-sampler bindings.
  std::uint32_t max_push_constant_size = 0;
  std::uint32_t max_non_sampler_bindings = 1'000'000;
  friend bool operator==(const Limits&, const Limits&) = default;
};

enum class ErrorType { Validation, OutOfMemory, Internal };
const char* name(ErrorType t);

struct DeviceDescriptor {
  std::string label;
  Limits limits;
  MemoryHint memory = MemoryHint::Performance;
};

// Texture usages (the abstraction's names); each maps onto Vulkan usages.
namespace usage {
inline constexpr std::uint32_t COPY_SRC = 1u << 0;
inline constexpr std::uint32_t COPY_DST = 1u << 1;
inline constexpr std::uint32_t TEXTURE_BINDING = 1u << 2;
inline constexpr std::uint32_t STORAGE_BINDING = 1u << 3;
inline constexpr std::uint32_t RENDER_ATTACHMENT = 1u << 4;
}  // namespace usage

struct TextureDescriptor {
  std::string label;
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  VkFormat format = VK_FORMAT_R8G8B8A8_UNORM;
  std::uint32_t usages = 0;
};

class Texture;
class TextureView;
class Buffer;
class CommandEncoder;
class CommandBuffer;

class Device {
 public:
  // Opens a device on the adapter; fails with HalError::RequestDevice and the
  // failure's description.
  static platform::Result<std::shared_ptr<Device>, HalError> create(const Adapter& adapter,
                                                                    const DeviceDescriptor& desc);
  ~Device();  // waits for the GPU, then releases what submissions kept alive
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  VkDevice vk() const;
  VkPhysicalDevice physical() const;
  VkQueue queue_vk() const;
  std::uint32_t family() const;
  const Limits& limits() const;
  MemoryHint memory_hint() const;
  const std::string& label() const;
  // Process-wide creation number: a later device has a larger one.
  std::uint64_t generation() const;

  // Called once when the device is lost: reason ("Unknown" or "Destroyed") and message.
  using LostHandler = std::function<void(std::string_view reason, std::string_view message)>;
  // Called for every error no scope captured: the error's short name and text.
  using ErrorHandler = std::function<void(ErrorType kind, std::string_view text)>;
  void set_device_lost_callback(LostHandler m);
  void on_uncaptured_error(ErrorHandler m);

  // Validation error scopes: errors raised while a scope is open are captured
  // by the innermost one (its first error is kept) instead of reaching the
  // uncaptured-error handler. Out-of-memory and internal errors pass through.
  void push_error_scope();
  std::optional<std::string> pop_error_scope();
  void report_error(ErrorType kind, std::string text);

  // True for success codes; a device-loss code reports the loss, an
  // out-of-memory code an uncaptured error.
  bool check(VkResult r, std::string_view operation);
  bool lost() const;
  // Marks the device lost as the abstraction's explicit destroy does
  // (reason "Destroyed"); the Vulkan objects live until the last handle goes.
  void destroy();

  std::shared_ptr<Texture> create_texture(const TextureDescriptor& desc);
  std::shared_ptr<TextureView> create_view(const std::shared_ptr<Texture>& texture);
  std::shared_ptr<Buffer> create_buffer(std::string_view label, std::uint64_t size,
                                        VkBufferUsageFlags usages, bool mappable);
  CommandEncoder create_encoder(std::string_view label);

  // Releases what finished submissions kept alive; with `wait`, waits for all.
  void poll(bool wait);
  // Waits until submission `n` (as returned by submit) has finished.
  void wait_for_submission(std::uint64_t n);

  // Queue operations (the queue handle forwards here).
  void write_buffer(Buffer& target, std::uint64_t offset, std::span<const std::byte> data);
  // `height` rows of `data` into the texture from row `y` down.
  // Rows of `width` texels from (x, y) on.
  void write_texture(Texture& target, std::span<const std::byte> data, std::uint32_t bytes_per_row,
                     std::uint32_t width, std::uint32_t height, std::uint32_t y = 0,
                     std::uint32_t x = 0);
  // Moves the texels inside [x0, x1) × [y0, y1) by (dx, dy) on the device,
  // after the writes before it: one at (x, y) goes to (x + dx, y + dy) when
  // that is inside too; what the move leaves behind keeps what it held.
  void shift_texture(Texture& target, std::int32_t dx, std::int32_t dy, std::uint32_t x0,
                     std::uint32_t y0, std::uint32_t x1, std::uint32_t y1);
  struct Sync {
    VkSemaphore wait = VK_NULL_HANDLE;
    VkPipelineStageFlags stage = VK_PIPELINE_STAGE_ALL_COMMANDS_BIT;
    VkSemaphore signal = VK_NULL_HANDLE;
  };
  // Submits pending queue writes first, then the buffers; returns the
  // submission's number. Nothing is submitted on a lost device.
  std::uint64_t submit(std::vector<CommandBuffer> buffers, const Sync& sync);
  std::uint64_t submit(std::vector<CommandBuffer> buffers);

  // Keeps the device's Vulkan objects alive while it is held: objects made
  // directly on vk() hold one so that the device outlives them.
  std::shared_ptr<const void> keep_alive() const;

 private:
  friend std::shared_ptr<detail::DeviceCore> detail::core_of(const Device& device);
  std::shared_ptr<Buffer> staging(std::uint64_t size);
  struct State;
  explicit Device(std::unique_ptr<State> e);
  std::unique_ptr<State> e_;
};

// The device's queue. A shared handle: copies share the device.
class Queue {
 public:
  explicit Queue(std::shared_ptr<Device> d) : device_(std::move(d)) {}
  void write_buffer(Buffer& target, std::uint64_t offset, std::span<const std::byte> data) {
    device_->write_buffer(target, offset, data);
  }
  void write_texture(Texture& target, std::span<const std::byte> data, std::uint32_t bytes_per_row,
                     std::uint32_t width, std::uint32_t height, std::uint32_t y = 0,
                     std::uint32_t x = 0) {
    device_->write_texture(target, data, bytes_per_row, width, height, y, x);
  }
  std::uint64_t submit(std::vector<CommandBuffer> buffers);
  VkQueue vk() const { return device_->queue_vk(); }
  const std::shared_ptr<Device>& device() const { return device_; }

 private:
  std::shared_ptr<Device> device_;
};

// ---- resources --------------------------------------------------------------

// A 2D, single-mip, single-sample texture. Kept in the general layout for its
// whole life so that any command may use it without layout bookkeeping.
// An invalid texture (creation failed, the error was reported) has no image.
class Texture : public std::enable_shared_from_this<Texture> {
 public:
  Texture(std::shared_ptr<detail::DeviceCore> n, TextureDescriptor desc);
  ~Texture();
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;
  bool valid() const { return image_ != VK_NULL_HANDLE; }
  VkImage vk() const { return image_; }
  const TextureDescriptor& descriptor() const { return desc_; }
  std::uint32_t width() const { return desc_.width; }
  std::uint32_t height() const { return desc_.height; }
  VkFormat format() const { return desc_.format; }

 private:
  friend class Device;
  std::shared_ptr<detail::DeviceCore> core_;
  TextureDescriptor desc_;
  VkImage image_ = VK_NULL_HANDLE;
  VkDeviceMemory memory_ = VK_NULL_HANDLE;
};

// A view of a whole image: of a texture, or of a swap-chain image. It keeps
// its owner alive.
class TextureView {
 public:
  friend class Device;
  TextureView(std::shared_ptr<detail::DeviceCore> n, std::shared_ptr<const void> owner,
              VkImage image, VkImageView view, VkFormat format, std::uint32_t width,
              std::uint32_t height, VkImageLayout layout);
  ~TextureView();
  TextureView(const TextureView&) = delete;
  TextureView& operator=(const TextureView&) = delete;
  VkImageView vk() const { return view_; }
  VkImage image() const { return image_; }
  VkFormat format() const { return format_; }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  // The layout the image rests in between commands.
  VkImageLayout layout() const { return layout_; }
  const std::shared_ptr<const void>& owner() const { return owner_; }
  // The texture viewed, or null for a swap-chain image.
  const std::shared_ptr<Texture>& texture() const { return texture_; }

 private:
  std::shared_ptr<detail::DeviceCore> core_;
  std::shared_ptr<const void> owner_;
  std::shared_ptr<Texture> texture_;
  VkImage image_;
  VkImageView view_;
  VkFormat format_;
  std::uint32_t width_;
  std::uint32_t height_;
  VkImageLayout layout_;
};

class Buffer : public std::enable_shared_from_this<Buffer> {
 public:
  Buffer(std::shared_ptr<detail::DeviceCore> n, std::string label, std::uint64_t size);
  ~Buffer();
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  bool valid() const { return buffer_ != VK_NULL_HANDLE; }
  VkBuffer vk() const { return buffer_; }
  std::uint64_t size() const { return size_; }
  // Host pointer of a mappable buffer (persistently mapped), else null.
  void* mapped() const { return mapped_; }

 private:
  friend class Device;
  std::shared_ptr<detail::DeviceCore> core_;
  std::string label_;
  std::uint64_t size_;
  VkBuffer buffer_ = VK_NULL_HANDLE;
  VkDeviceMemory memory_ = VK_NULL_HANDLE;
  void* mapped_ = nullptr;
};

// ---- commands ---------------------------------------------------------------

// Finished commands, ready for submit.
class CommandBuffer {
 public:
  CommandBuffer() = default;
  CommandBuffer(CommandBuffer&&) noexcept;
  CommandBuffer& operator=(CommandBuffer&&) noexcept;
  ~CommandBuffer();

 private:
  friend class CommandEncoder;
  friend class Device;
  std::shared_ptr<detail::DeviceCore> core_;
  VkCommandBuffer cb_ = VK_NULL_HANDLE;
  std::vector<std::shared_ptr<const void>> kept_;
};

// Records commands into one Vulkan command buffer. Raw commands may be
// recorded through vk(); whatever they use must be handed to keep().
class CommandEncoder {
 public:
  CommandEncoder(CommandEncoder&&) noexcept;
  CommandEncoder& operator=(CommandEncoder&&) noexcept;
  ~CommandEncoder();

  VkCommandBuffer vk() const { return cb_; }
  void keep(std::shared_ptr<const void> resource);
  // Makes every earlier command's writes visible to every later command.
  void barrier();
  // Scaled, format-converting copy of a whole view onto a whole view. The
  // target may be a swap-chain image; it is left ready for presentation.
  void blit(const std::shared_ptr<TextureView>& source, const std::shared_ptr<TextureView>& target);
  // Copies these rectangles of a view onto the same place of a swap-chain
  // image of its size, keeping the rest of what the image holds.
  void blit_rects(const std::shared_ptr<TextureView>& source,
                  const std::shared_ptr<TextureView>& target, std::span<const VkRect2D> rects);
  void clear(const std::shared_ptr<TextureView>& view, std::array<float, 4> color);
  // Copies a texture's texels, rows tightly packed, into a buffer.
  void copy_to_buffer(const std::shared_ptr<Texture>& source,
                      const std::shared_ptr<Buffer>& target);
  CommandBuffer finish();

 private:
  friend class Device;
  CommandEncoder(std::shared_ptr<detail::DeviceCore> n, VkCommandBuffer cb);
  std::shared_ptr<detail::DeviceCore> core_;
  VkCommandBuffer cb_ = VK_NULL_HANDLE;
  std::vector<std::shared_ptr<const void>> kept_;
};

}  // namespace mirvane::gpu
