/*
 * Wraps a Vulkan device and one queue: it creates resources, records copies and submits them.
 * Writes from the CPU are recorded into a pending command buffer, which runs ahead of the caller's
 * buffers at the next submit and not before. A submission carries a rising number, a fence and
 * references to what its commands use; collect retires submissions from the oldest and recycles
 * their fences and staging buffers. Textures stay in the general layout, with broad barriers
 * instead of tracking per resource. When a resource cannot be made, the caller still gets an
 * object, but without a Vulkan handle.
 */
#include "mirvane/gpu/device.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "mirvane/gpu/device_p.hpp"

namespace mirvane::gpu {

using detail::DeviceCore;

namespace {

// Shared by all devices in the process and incremented before use, so the first device gets
// generation 1.
std::atomic<std::uint64_t> g_generations{0};

// The buffer comes back already recording. It is meant for a single submission, after which
// collect frees it. Callers must test for null, which is what a failed allocation gives.
VkCommandBuffer allocate_cb(DeviceCore& n) {
  VkCommandBufferAllocateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
  info.commandPool = n.pool;
  info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  info.commandBufferCount = 1;
  VkCommandBuffer cb = VK_NULL_HANDLE;
  if (!n.check(vkAllocateCommandBuffers(n.device, &info, &cb), "vkAllocateCommandBuffers"))
    return VK_NULL_HANDLE;
  VkCommandBufferBeginInfo b{};
  b.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
  b.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  vkBeginCommandBuffer(cb, &b);
  return cb;
}

// Makes every earlier command finish, and its writes visible, before any later command starts.
// This is coarse, but callers need not know which stages or resources are involved.
void full_barrier(VkCommandBuffer cb) {
  VkMemoryBarrier m{};
  m.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
  m.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
  m.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
  vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                       0, 1, &m, 0, nullptr, 0, nullptr);
}

// With UNDEFINED as the old layout the driver may discard the contents; otherwise `from` must be
// the layout the image is really in. The range covers one mip level and one layer, which is all
// that create_texture makes.
void transition(VkCommandBuffer cb, VkImage img, VkImageLayout from, VkImageLayout a) {
  VkImageMemoryBarrier b{};
  b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
  b.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
  b.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
  b.oldLayout = from;
  b.newLayout = a;
  b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  b.image = img;
  b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                       0, 0, nullptr, 0, nullptr, 1, &b);
}

// Bits other than these five are ignored, so a mask with none of them gives 0, which
// create_texture rejects.
VkImageUsageFlags vk_usages(std::uint32_t u) {
  VkImageUsageFlags f = 0;
  if (u & usage::COPY_SRC) f |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
  if (u & usage::COPY_DST) f |= VK_IMAGE_USAGE_TRANSFER_DST_BIT;
  if (u & usage::TEXTURE_BINDING) f |= VK_IMAGE_USAGE_SAMPLED_BIT;
  if (u & usage::STORAGE_BINDING) f |= VK_IMAGE_USAGE_STORAGE_BIT;
  if (u & usage::RENDER_ATTACHMENT) f |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
  return f;
}

// write_texture and shift_texture size their buffers with this. A format whose texel is not 4
// bytes needs its own case, or those sizes would be wrong.
std::uint32_t bytes_per_texel(VkFormat f) {
  switch (f) {
    case VK_FORMAT_R16G16B16A16_SFLOAT:
      return 8;
    case VK_FORMAT_R8_UNORM:
      return 1;
    default:
      return 4;
  }
}

}  // namespace

const char* name(ErrorType t) {
  switch (t) {
    case ErrorType::Validation:
      return "Validation";
    case ErrorType::OutOfMemory:
      return "OutOfMemory";
    case ErrorType::Internal:
      return "Internal";
  }
  return "?";
}

// ---- device -----------------------------------------------------------------

struct Submission {
  std::uint64_t number;
  VkFence fence;
  std::vector<VkCommandBuffer> buffers;
  // Held only for their lifetime: dropping the submission after its fence has signalled is what
  // lets these resources be destroyed.
  std::vector<std::shared_ptr<const void>> kept;
  std::vector<std::shared_ptr<Buffer>> staging;  // back to the pool when done
};

// Staging buffers kept for reuse: a full-window upload every frame would
// otherwise allocate (and fault in) megabytes per frame.
constexpr std::size_t kFreeStaging = 4;

// The recording and submission state behind Device. Submissions are appended by submit and removed
// from the front by collect, so `in_flight` stays ordered by number. Nothing here takes a lock,
// unlike the callbacks and error scopes, so calls that record, submit or poll must not overlap
// between threads.
struct Device::State {
  std::shared_ptr<DeviceCore> n;
  // Queue writes recorded since the last submit; they run before its buffers.
  VkCommandBuffer pending = VK_NULL_HANDLE;
  // Moves into the submission together with `pending`, so a resource that its owner drops right
  // after a write lives until the copy has run.
  std::vector<std::shared_ptr<const void>> kept_pending;
  std::vector<std::shared_ptr<Buffer>> staging_pending;
  std::vector<std::shared_ptr<Buffer>> staging_free;
  std::deque<Submission> in_flight;
  std::vector<VkFence> free_fences;
  // Numbers start at 1, which leaves 0 free to mean that no submission has to be waited for.
  std::uint64_t next = 1;
  std::uint64_t finished = 0;  // every submission up to this number has finished

  // Opened on first use, so a submit without queued writes carries no extra buffer. After a failed
  // allocation it returns null and the next call tries again.
  VkCommandBuffer open_pending() {
    if (pending == VK_NULL_HANDLE) pending = allocate_cb(*n);
    return pending;
  }

  // Walks from the oldest submission and stops at the first one still running. Those numbered up
  // to `up_to`, or all with `wait_all`, are waited for; the rest are only polled. With 3, 4 and 5
  // in flight and `up_to` 4, it blocks for 3 and 4, then retires 5 only if its fence has already
  // signalled.
  void collect(bool wait_all, std::uint64_t up_to) {
    while (!in_flight.empty()) {
      auto& s = in_flight.front();
      const bool must_wait = wait_all || s.number <= up_to;
      VkResult r = must_wait ? vkWaitForFences(n->device, 1, &s.fence, VK_TRUE, UINT64_MAX)
                             : vkGetFenceStatus(n->device, s.fence);
      if (r == VK_NOT_READY || r == VK_TIMEOUT) break;
      if (r != VK_SUCCESS)
        n->check(r, "vkWaitForFences");  // a lost device never signals: drop it anyway
      // Command buffers may not be freed while the GPU executes them, so this has to come after
      // the fence check.
      if (!s.buffers.empty())
        vkFreeCommandBuffers(n->device, n->pool, static_cast<std::uint32_t>(s.buffers.size()),
                             s.buffers.data());
      // A fence must be unsignalled when it is handed to vkQueueSubmit again.
      vkResetFences(n->device, 1, &s.fence);
      free_fences.push_back(s.fence);
      // Buffers beyond the cap stay in the submission and lose its reference when it is popped
      // below.
      for (auto& b : s.staging)
        if (staging_free.size() < kFreeStaging) staging_free.push_back(std::move(b));
      finished = s.number;
      in_flight.pop_front();
    }
    // With nothing in flight, every number handed out so far counts as finished, including those
    // that never entered the queue.
    if (in_flight.empty()) finished = next - 1;
  }
};

Device::Device(std::unique_ptr<State> e) : e_(std::move(e)) {}

// Idles the device first, since everything after it frees objects the GPU might be using. Writes
// still in `pending` are discarded, not run: that buffer was never submitted, so collect does not
// know of it and it is freed separately.
Device::~Device() {
  if (!e_ || !e_->n) return;
  vkDeviceWaitIdle(e_->n->device);
  e_->collect(true, 0);
  if (e_->pending != VK_NULL_HANDLE)
    vkFreeCommandBuffers(e_->n->device, e_->n->pool, 1, &e_->pending);
  e_->kept_pending.clear();
  e_->staging_pending.clear();
  e_->staging_free.clear();
  for (VkFence f : e_->free_fences) vkDestroyFence(e_->n->device, f, nullptr);
}

platform::Result<std::shared_ptr<Device>, HalError> Device::create(const Adapter& adapter,
                                                                   const DeviceDescriptor& desc) {
  if (!adapter.family())
    return platform::Err(
        HalError::request_device("el adaptador no tiene cola de gráficos y cómputo"));
  const auto& info = adapter.info();
  // Limits the adapter cannot honour refuse the device, as the abstraction does.
  struct Bound {
    const char* name;
    std::uint32_t requested;
    std::uint32_t allowed;
  };
  // A request equal to what the adapter allows passes; only a greater one is refused. With 16384
  // allowed, 16384 is accepted and 16385 is not.
  const Bound bounds[] = {
      {"max_texture_dimension_1d", desc.limits.max_texture_dimension_1d,
       info.max_texture_dimension_1d},
      {"max_texture_dimension_2d", desc.limits.max_texture_dimension_2d,
       info.max_texture_dimension_2d},
      {"max_texture_dimension_3d", desc.limits.max_texture_dimension_3d,
       info.max_texture_dimension_3d},
  };
  for (const auto& t : bounds)
    if (t.requested > t.allowed)
      return platform::Err(HalError::request_device(fmt::format(
          "Limit '{}' value {} is better than allowed {}", t.name, t.requested, t.allowed)));

  const float priority = 1.0f;
  VkDeviceQueueCreateInfo q{};
  q.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
  q.queueFamilyIndex = *adapter.family();
  q.queueCount = 1;
  q.pQueuePriorities = &priority;

  // Called twice, as Vulkan lists are read: first for the count, then to fill an array of that
  // size.
  std::uint32_t ne = 0;
  vkEnumerateDeviceExtensionProperties(adapter.vk(), nullptr, &ne, nullptr);
  std::vector<VkExtensionProperties> available(ne);
  vkEnumerateDeviceExtensionProperties(adapter.vk(), nullptr, &ne, available.data());
  // Only extensions the adapter lists are requested, because vkCreateDevice fails on an unknown
  // one. The pointers refer to string literals, so they stay valid after `available` is gone.
  std::vector<const char*> ext;
  bool incremental = false;
  for (const auto& e : available) {
    if (std::strcmp(e.extensionName, VK_KHR_SWAPCHAIN_EXTENSION_NAME) == 0)
      ext.push_back(VK_KHR_SWAPCHAIN_EXTENSION_NAME);
    // Presents then name the rectangles that changed.
    if (std::strcmp(e.extensionName, VK_KHR_INCREMENTAL_PRESENT_EXTENSION_NAME) == 0) {
      ext.push_back(VK_KHR_INCREMENTAL_PRESENT_EXTENSION_NAME);
      incremental = true;
    }
  }

  // Dynamic rendering and synchronization2 when the device has them (core in
  // Vulkan 1.3), so passes need no render-pass objects.
  VkPhysicalDeviceVulkan13Features v13{};
  v13.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES;
  VkPhysicalDeviceFeatures2 f2{};
  f2.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
  VkPhysicalDeviceProperties props;
  vkGetPhysicalDeviceProperties(adapter.vk(), &props);
  const bool v13_ok = props.apiVersion >= VK_API_VERSION_1_3;
  // The 1.3 structure is chained only when the device reports that version. Below it `v13` stays
  // zeroed and device creation gets no feature chain at all.
  if (v13_ok) {
    f2.pNext = &v13;
    vkGetPhysicalDeviceFeatures2(adapter.vk(), &f2);
  }
  // A separate structure, so that just the two features in use are enabled, and each only if the
  // query reported it, rather than everything the device supports.
  VkPhysicalDeviceVulkan13Features v13_requested{};
  v13_requested.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES;
  v13_requested.dynamicRendering = v13.dynamicRendering;
  v13_requested.synchronization2 = v13.synchronization2;

  VkDeviceCreateInfo device_info{};
  device_info.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
  device_info.pNext = v13_ok ? &v13_requested : nullptr;
  device_info.queueCreateInfoCount = 1;
  device_info.pQueueCreateInfos = &q;
  device_info.enabledExtensionCount = static_cast<std::uint32_t>(ext.size());
  device_info.ppEnabledExtensionNames = ext.data();
  VkDevice device = VK_NULL_HANDLE;
  const VkResult r = vkCreateDevice(adapter.vk(), &device_info, nullptr, &device);
  if (r != VK_SUCCESS)
    return platform::Err(
        HalError::request_device(fmt::format("vkCreateDevice: {}", detail::result_name(r))));

  auto n = std::make_shared<DeviceCore>();
  n->instance = adapter.instance();
  n->physical = adapter.vk();
  n->device = device;
  n->family = *adapter.family();
  n->incremental_present = incremental;
  vkGetDeviceQueue(device, n->family, 0, &n->queue);
  vkGetPhysicalDeviceMemoryProperties(adapter.vk(), &n->memory);
  // These requested limits, not the adapter's own, are what create_texture and create_buffer check
  // sizes against later.
  n->limits = desc.limits;
  n->hint = desc.memory;
  n->label = desc.label;
  n->generation = ++g_generations;
  VkCommandPoolCreateInfo p{};
  p.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
  p.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
  p.queueFamilyIndex = n->family;
  if (vkCreateCommandPool(device, &p, nullptr, &n->pool) != VK_SUCCESS)
    return platform::Err(HalError::request_device("vkCreateCommandPool falló"));
  if (n->instance) {
    std::lock_guard lock(n->instance->impl_->mutex);
    n->instance->impl_->device = n;
  }
  auto e = std::make_unique<State>();
  e->n = std::move(n);
  return std::shared_ptr<Device>(new Device(std::move(e)));
}

VkDevice Device::vk() const { return e_->n->device; }
VkPhysicalDevice Device::physical() const { return e_->n->physical; }
VkQueue Device::queue_vk() const { return e_->n->queue; }
std::uint32_t Device::family() const { return e_->n->family; }
const Limits& Device::limits() const { return e_->n->limits; }
MemoryHint Device::memory_hint() const { return e_->n->hint; }
const std::string& Device::label() const { return e_->n->label; }
std::uint64_t Device::generation() const { return e_->n->generation; }
// Hands out the core with its type erased, so code that must only prolong its life need not know
// what it is.
std::shared_ptr<const void> Device::keep_alive() const { return e_->n; }

namespace detail {
std::shared_ptr<DeviceCore> core_of(const Device& device) { return device.e_->n; }
}  // namespace detail

void Device::set_device_lost_callback(LostHandler m) {
  std::lock_guard lock(e_->n->mutex);
  e_->n->on_lost = std::move(m);
}
void Device::on_uncaptured_error(ErrorHandler m) {
  std::lock_guard lock(e_->n->mutex);
  e_->n->on_error = std::move(m);
}
void Device::push_error_scope() {
  std::lock_guard lock(e_->n->mutex);
  e_->n->scopes.emplace_back();
}
// Scopes form a stack and the innermost comes off first. A pop without a matching push returns
// nullopt.
std::optional<std::string> Device::pop_error_scope() {
  std::lock_guard lock(e_->n->mutex);
  if (e_->n->scopes.empty()) return std::nullopt;
  auto r = std::move(e_->n->scopes.back());
  e_->n->scopes.pop_back();
  return r;
}
void Device::report_error(ErrorType kind, std::string text) {
  e_->n->report_error(kind, std::move(text));
}
bool Device::check(VkResult r, std::string_view operation) { return e_->n->check(r, operation); }
bool Device::lost() const { return e_->n->lost.load(); }
// Goes through the loss report and releases nothing itself; the handles are freed by the
// destructors.
void Device::destroy() { e_->n->report_loss("Destroyed", "Device was destroyed."); }

// Does not return null: after any failure the texture comes back with its descriptor but no image.
// The image and memory are handed to it only once both exist and are bound, so until then each
// failing step must clean up what came before it.
std::shared_ptr<Texture> Device::create_texture(const TextureDescriptor& desc) {
  auto t = std::make_shared<Texture>(e_->n, desc);
  auto& n = *e_->n;
  const std::uint32_t maximum = n.limits.max_texture_dimension_2d;
  // Both ends are checked: with a maximum of 8192, sizes 1 and 8192 pass while 0 and 8193 are
  // reported.
  if (desc.width == 0 || desc.height == 0 || desc.width > maximum || desc.height > maximum) {
    n.report_error(ErrorType::Validation,
                   fmt::format("textura «{}»: tamaño {}x{} fuera de 1..{}", desc.label, desc.width,
                               desc.height, maximum));
    return t;
  }
  if (n.lost) return t;
  VkImageCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
  info.imageType = VK_IMAGE_TYPE_2D;
  info.format = desc.format;
  info.extent = {desc.width, desc.height, 1};
  info.mipLevels = 1;
  info.arrayLayers = 1;
  info.samples = VK_SAMPLE_COUNT_1_BIT;
  info.tiling = VK_IMAGE_TILING_OPTIMAL;
  info.usage = vk_usages(desc.usages);
  info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  if (info.usage == 0) {
    n.report_error(ErrorType::Validation, fmt::format("textura «{}»: sin usos", desc.label));
    return t;
  }
  VkImage img = VK_NULL_HANDLE;
  if (!n.check(vkCreateImage(n.device, &info, nullptr, &img), "vkCreateImage")) return t;
  VkMemoryRequirements req;
  vkGetImageMemoryRequirements(n.device, img, &req);
  // Each texture has an allocation of its own, which is why it is bound at offset 0 and freed
  // together with the image.
  VkDeviceMemory mem = n.allocate(req, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, desc.label);
  if (mem == VK_NULL_HANDLE) {
    // The texture does not own the image yet, so its destructor would not destroy it.
    vkDestroyImage(n.device, img, nullptr);
    return t;
  }
  vkBindImageMemory(n.device, img, mem, 0);
  t->image_ = img;
  t->memory_ = mem;
  // Into the general layout, once, before anything else touches it.
  if (VkCommandBuffer cb = e_->open_pending()) {
    // The transition waits in the pending buffer, which submit places first, so it runs before any
    // caller's buffer in that submission uses the texture. Starting from UNDEFINED is fine because
    // a new image has no contents to keep.
    transition(cb, img, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_GENERAL);
    e_->kept_pending.push_back(t);  // recorded commands keep what they touch
  }
  return t;
}

// The view holds a reference to its texture, so the image outlives it. A texture without an image
// gives a view with a null handle, which still carries the format and size.
std::shared_ptr<TextureView> Device::create_view(const std::shared_ptr<Texture>& texture) {
  VkImageView view = VK_NULL_HANDLE;
  if (texture->valid()) {
    VkImageViewCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    info.image = texture->vk();
    info.viewType = VK_IMAGE_VIEW_TYPE_2D;
    info.format = texture->format();
    info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    if (!check(vkCreateImageView(vk(), &info, nullptr, &view), "vkCreateImageView"))
      view = VK_NULL_HANDLE;
  }
  auto v =
      std::make_shared<TextureView>(e_->n, texture, texture->vk(), view, texture->format(),
                                    texture->width(), texture->height(), VK_IMAGE_LAYOUT_GENERAL);
  v->texture_ = texture;
  return v;
}

// Follows create_texture: never null, and without a handle after a failure. A size of 0 or above
// the device's limit is reported as a validation error.
std::shared_ptr<Buffer> Device::create_buffer(std::string_view label, std::uint64_t size,
                                              VkBufferUsageFlags usages, bool mappable) {
  auto b = std::make_shared<Buffer>(e_->n, std::string(label), size);
  auto& n = *e_->n;
  if (size == 0 || size > n.limits.max_buffer_size) {
    n.report_error(ErrorType::Validation, fmt::format("buffer «{}»: tamaño {} fuera de 1..{}",
                                                      label, size, n.limits.max_buffer_size));
    return b;
  }
  if (n.lost) return b;
  VkBufferCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
  info.size = size;
  // The transfer bits are added whatever the caller asked for, so that any buffer can be the
  // target of write_buffer or take part in a copy.
  info.usage = usages | VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
  VkBuffer buf = VK_NULL_HANDLE;
  if (!n.check(vkCreateBuffer(n.device, &info, nullptr, &buf), "vkCreateBuffer")) return b;
  VkMemoryRequirements req;
  vkGetBufferMemoryRequirements(n.device, buf, &req);
  // Coherent memory spares the CPU explicit flushes and invalidations. Buffers that are not
  // mappable go to device memory and are filled through staging.
  const VkMemoryPropertyFlags props =
      mappable ? VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT
               : VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
  VkDeviceMemory mem = n.allocate(req, props, label);
  if (mem == VK_NULL_HANDLE) {
    vkDestroyBuffer(n.device, buf, nullptr);
    return b;
  }
  vkBindBufferMemory(n.device, buf, mem, 0);
  b->buffer_ = buf;
  b->memory_ = mem;
  // The mapping lasts as long as the memory. If it fails the buffer still exists for the GPU but
  // `mapped_` is null, so code that wants the bytes has to test the pointer and not just the
  // handle.
  if (mappable &&
      !n.check(vkMapMemory(n.device, mem, 0, VK_WHOLE_SIZE, 0, &b->mapped_), "vkMapMemory"))
    b->mapped_ = nullptr;
  return b;
}

// On a lost device, or when no command buffer can be had, the encoder holds a null one. Its
// recording methods then only keep references, and finish gives a buffer that submit skips.
CommandEncoder Device::create_encoder(std::string_view /*label*/) {
  return CommandEncoder(e_->n, lost() ? VK_NULL_HANDLE : allocate_cb(*e_->n));
}

// Without `wait` this retires whatever has already finished and returns; with it, it blocks until
// the queue of submissions is empty.
void Device::poll(bool wait) { e_->collect(wait, 0); }

// Blocks for submissions up to `number` and no further. One that is already retired returns at
// once without touching a fence.
void Device::wait_for_submission(std::uint64_t number) {
  if (number <= e_->finished) return;
  e_->collect(false, number);
}

// Returns a mapped buffer of at least `size` bytes, reused or new. A request for 1 MiB may take a
// free 1.5 MiB buffer but not a 3 MiB one, so small writes do not tie up large buffers. It is also
// listed in `staging_pending`, which the next submission takes over and gives back when done. A
// buffer that could not be mapped is not listed, and the caller has to check for it.
std::shared_ptr<Buffer> Device::staging(std::uint64_t size) {
  auto& free_list = e_->staging_free;
  // The smallest free buffer that fits, if it is not wastefully large.
  auto best = free_list.end();
  for (auto it = free_list.begin(); it != free_list.end(); ++it)
    if ((*it)->size() >= size && (*it)->size() <= 2 * size &&
        (best == free_list.end() || (*it)->size() < (*best)->size()))
      best = it;
  std::shared_ptr<Buffer> b;
  if (best != free_list.end()) {
    b = std::move(*best);
    free_list.erase(best);
  } else {
    b = create_buffer("mirvane-staging", size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, true);
  }
  if (b->mapped()) e_->staging_pending.push_back(b);
  return b;
}

// The bytes are copied into staging before this returns, so the caller may reuse `data` at once,
// though the target changes only when the next submission runs. Empty data, an invalid target and
// a lost device are passed over silently; a write past the end is reported.
void Device::write_buffer(Buffer& target, std::uint64_t offset, std::span<const std::byte> data) {
  if (data.empty() || !target.valid() || lost()) return;
  if (offset + data.size() > target.size()) {
    report_error(ErrorType::Validation,
                 fmt::format("write_buffer: {} bytes en {} exceden el buffer de {}", data.size(),
                             offset, target.size()));
    return;
  }
  auto staging = this->staging(data.size());
  if (!staging->mapped()) return;
  std::memcpy(staging->mapped(), data.data(), data.size());
  VkCommandBuffer cb = e_->open_pending();
  if (cb == VK_NULL_HANDLE) return;
  VkBufferCopy region{0, offset, data.size()};
  vkCmdCopyBuffer(cb, staging->vk(), target.vk(), 1, &region);
  // Needs the target to be owned by a shared_ptr, as those from create_buffer are.
  e_->kept_pending.push_back(target.shared_from_this());
}

// Uploads a block of texels with its top-left corner at (x, y). As in write_buffer, the source is
// copied at once and the texture changes at the next submit.
void Device::write_texture(Texture& target, std::span<const std::byte> data,
                           std::uint32_t bytes_per_row, std::uint32_t width, std::uint32_t height,
                           std::uint32_t y, std::uint32_t x) {
  if (!target.valid() || lost() || width == 0 || height == 0) return;
  const std::uint32_t bpt = bytes_per_texel(target.format());
  // The last row needs only its own texels, not the full stride. Three rows of 10 four-byte texels
  // with 64 bytes per row need 64 * 2 + 40 = 168 bytes, not 192.
  const std::uint64_t needed =
      std::uint64_t{bytes_per_row} * (height - 1) + std::uint64_t{width} * bpt;
  // The size tests come first because they keep the unsigned subtractions after them from
  // wrapping. Comparing y with what is left, rather than adding y and height, also avoids
  // overflow. The stride must be a whole number of texels, since Vulkan is given it in texels
  // below.
  if (width > target.width() || height > target.height() || y > target.height() - height ||
      x > target.width() - width || bytes_per_row < width * bpt || data.size() < needed ||
      bytes_per_row % bpt != 0) {
    report_error(ErrorType::Validation, fmt::format("write_texture: {}x{} desde la fila {} con {} "
                                                    "bytes por fila y {} bytes no caben en {}x{}",
                                                    width, height, y, bytes_per_row, data.size(),
                                                    target.width(), target.height()));
    return;
  }
  auto staging = this->staging(needed);
  if (!staging->mapped()) return;
  std::memcpy(staging->mapped(), data.data(), static_cast<std::size_t>(needed));
  VkCommandBuffer cb = e_->open_pending();
  if (cb == VK_NULL_HANDLE) return;
  // Earlier commands may still be writing or reading this texture, among them another write in the
  // same pending buffer.
  full_barrier(cb);
  VkBufferImageCopy region{};
  region.bufferRowLength = bytes_per_row / bpt;
  region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  region.imageOffset = {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), 0};
  region.imageExtent = {width, height, 1};
  vkCmdCopyBufferToImage(cb, staging->vk(), target.vk(), VK_IMAGE_LAYOUT_GENERAL, 1, &region);
  e_->kept_pending.push_back(target.shared_from_this());
}

// Moves what the rectangle shows by (dx, dy), right and down when positive, without touching
// texels outside it. The strip left uncovered keeps its old contents, which the caller has to
// redraw. Nothing is recorded for a zero move, or for one as large as the rectangle, where no
// texel would remain inside.
void Device::shift_texture(Texture& target, std::int32_t dx, std::int32_t dy, std::uint32_t x0,
                           std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
  x1 = std::min(x1, target.width());
  y1 = std::min(y1, target.height());
  if (!target.valid() || lost() || x0 >= x1 || y0 >= y1) return;
  const std::int64_t w = std::int64_t{x1} - x0, h = std::int64_t{y1} - y0;
  // Widened before taking the absolute value, because the lowest 32-bit integer has no positive
  // counterpart in 32 bits.
  const std::int64_t adx = std::abs(std::int64_t{dx}), ady = std::abs(std::int64_t{dy});
  if ((dx == 0 && dy == 0) || adx >= w || ady >= h) return;
  VkCommandBuffer cb = e_->open_pending();
  if (cb == VK_NULL_HANDLE) return;
  e_->kept_pending.push_back(target.shared_from_this());
  // What moves, where it comes from and where it goes.
  const std::int64_t mw = w - adx, mh = h - ady;
  // For a rectangle 0..100 wide, dx = 10 moves 90 columns from 0 to 10, while dx = -10 moves 90
  // columns from 10 to 0.
  const std::int64_t sx = x0 + (dx < 0 ? adx : 0), sy = y0 + (dy < 0 ? ady : 0);
  const std::int64_t tx = x0 + (dx > 0 ? adx : 0), ty = y0 + (dy > 0 ? ady : 0);
  auto region = [](std::int64_t fx, std::int64_t fy, std::int64_t gx, std::int64_t gy,
                   std::int64_t cw, std::int64_t ch) {
    VkImageCopy c{};
    c.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    c.dstSubresource = c.srcSubresource;
    c.srcOffset = {static_cast<std::int32_t>(fx), static_cast<std::int32_t>(fy), 0};
    c.dstOffset = {static_cast<std::int32_t>(gx), static_cast<std::int32_t>(gy), 0};
    c.extent = {static_cast<std::uint32_t>(cw), static_cast<std::uint32_t>(ch), 1};
    return c;
  };
  // One copy may not read what it writes: bands as deep as the move along
  // its longer axis, each read before the one after it writes over it.
  const bool rows = ady >= adx;
  const std::int64_t step = rows ? ady : adx, extent = rows ? mh : mw;
  // Rounded up: 90 rows moved by 20 take 5 bands, the last of them 10 rows deep.
  const std::int64_t bands = (extent + step - 1) / step;
  constexpr std::int64_t kMostBands = 48;
  // Each band costs a copy and a barrier. Moving 800 rows by 1 would need 799 bands, so beyond the
  // limit the move goes through a buffer instead.
  if (bands <= kMostBands) {
    const bool forward = rows ? dy > 0 : dx > 0;
    for (std::int64_t k = 0; k < bands; ++k) {
      // From the far end of the move backwards.
      const std::int64_t lo =
          forward ? std::max<std::int64_t>(extent - (k + 1) * step, 0) : k * step;
      // With an extent of 90 and a step of 20, a forward move takes 70..90, then 50..70, and ends
      // with the short band 0..10. A backward move starts at 0..20 and ends with 80..90. Taken the
      // other way round, a band would overwrite texels that a later one still has to read.
      const std::int64_t hi = forward ? extent - k * step : std::min(extent, (k + 1) * step);
      // A band writes over the texels the previous band read, so that copy has to be complete
      // before this one starts.
      full_barrier(cb);
      const VkImageCopy c = rows ? region(sx, sy + lo, tx, ty + lo, mw, hi - lo)
                                 : region(sx + lo, sy, tx + lo, ty, hi - lo, mh);
      vkCmdCopyImage(cb, target.vk(), VK_IMAGE_LAYOUT_GENERAL, target.vk(), VK_IMAGE_LAYOUT_GENERAL,
                     1, &c);
    }
    return;
  }
  // A small move: out through a buffer and back.
  const std::uint32_t bpt = bytes_per_texel(target.format());
  const auto bytes = static_cast<std::uint64_t>(mw) * static_cast<std::uint64_t>(mh) * bpt;
  // A staging buffer is used for its recycling; the CPU never touches these bytes. Being listed in
  // `staging_pending`, it lives until the submission has finished.
  auto buffer = this->staging(bytes);
  if (!buffer->valid()) return;
  VkBufferImageCopy c{};
  c.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  c.imageOffset = {static_cast<std::int32_t>(sx), static_cast<std::int32_t>(sy), 0};
  c.imageExtent = {static_cast<std::uint32_t>(mw), static_cast<std::uint32_t>(mh), 1};
  full_barrier(cb);
  vkCmdCopyImageToBuffer(cb, target.vk(), VK_IMAGE_LAYOUT_GENERAL, buffer->vk(), 1, &c);
  // The copy back must not read the buffer before the copy out has filled it.
  full_barrier(cb);
  // Only the image offset changes: both copies leave the buffer's row length at 0, meaning tightly
  // packed rows, so they agree on the layout.
  c.imageOffset = {static_cast<std::int32_t>(tx), static_cast<std::int32_t>(ty), 0};
  vkCmdCopyBufferToImage(cb, buffer->vk(), target.vk(), VK_IMAGE_LAYOUT_GENERAL, 1, &c);
}

// Retires finished work first, so that its fence and staging can be reused. The pending writes go
// in front of the caller's buffers, which therefore see them. A number is returned even when the
// device is lost or the submission fails, and it is then marked finished so that waiting for it
// returns.
std::uint64_t Device::submit(std::vector<CommandBuffer> buffers, const Sync& sync) {
  auto& e = *e_;
  auto& n = *e.n;
  e.collect(false, 0);
  Submission s;
  s.number = e.next++;
  if (e.pending != VK_NULL_HANDLE) {
    // Being earlier in the same submission does not by itself make these writes visible to the
    // buffers that follow; the barrier does.
    full_barrier(e.pending);
    vkEndCommandBuffer(e.pending);
    s.buffers.push_back(e.pending);
    e.pending = VK_NULL_HANDLE;
    for (auto& r : e.kept_pending) s.kept.push_back(std::move(r));
    e.kept_pending.clear();
    s.staging = std::move(e.staging_pending);
    e.staging_pending.clear();
  }
  for (auto& b : buffers) {
    if (b.cb_ == VK_NULL_HANDLE) continue;
    s.buffers.push_back(b.cb_);
    // The submission owns the handle from here on. Clearing it stops the CommandBuffer's
    // destructor from freeing a buffer the GPU may be running.
    b.cb_ = VK_NULL_HANDLE;
    for (auto& r : b.kept_) s.kept.push_back(std::move(r));
    b.kept_.clear();
  }
  // Tested only after the buffers have been gathered, so that they are freed here as well. Their
  // references go when `s` leaves scope.
  if (n.lost) {
    if (!s.buffers.empty())
      vkFreeCommandBuffers(n.device, n.pool, static_cast<std::uint32_t>(s.buffers.size()),
                           s.buffers.data());
    e.finished = std::max(e.finished, s.number);
    return s.number;
  }
  // A fence is created only when none is free to recycle, so their number follows the most
  // submissions that were in flight together.
  if (e.free_fences.empty()) {
    VkFenceCreateInfo fi{};
    fi.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    VkFence f = VK_NULL_HANDLE;
    vkCreateFence(n.device, &fi, nullptr, &f);
    e.free_fences.push_back(f);
  }
  s.fence = e.free_fences.back();
  e.free_fences.pop_back();
  VkSubmitInfo si{};
  si.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
  si.commandBufferCount = static_cast<std::uint32_t>(s.buffers.size());
  si.pCommandBuffers = s.buffers.data();
  if (sync.wait != VK_NULL_HANDLE) {
    si.waitSemaphoreCount = 1;
    si.pWaitSemaphores = &sync.wait;
    si.pWaitDstStageMask = &sync.stage;
  }
  if (sync.signal != VK_NULL_HANDLE) {
    si.signalSemaphoreCount = 1;
    si.pSignalSemaphores = &sync.signal;
  }
  // A failed submission never enters `in_flight`, so collect would not clean up after it; its
  // buffers and fence are dealt with here.
  if (!n.check(vkQueueSubmit(n.queue, 1, &si, s.fence), "vkQueueSubmit")) {
    vkDeviceWaitIdle(n.device);
    if (!s.buffers.empty())
      vkFreeCommandBuffers(n.device, n.pool, static_cast<std::uint32_t>(s.buffers.size()),
                           s.buffers.data());
    e.free_fences.push_back(s.fence);
    e.finished = std::max(e.finished, s.number);
    return s.number;
  }
  e.in_flight.push_back(std::move(s));
  return e.in_flight.back().number;
}

std::uint64_t Device::submit(std::vector<CommandBuffer> buffers) {
  return submit(std::move(buffers), Sync{});
}

std::uint64_t Queue::submit(std::vector<CommandBuffer> buffers) {
  return device_->submit(std::move(buffers));
}

// ---- resources ----------------------------------------------------------------

Texture::Texture(std::shared_ptr<DeviceCore> n, TextureDescriptor desc)
    : core_(std::move(n)), desc_(std::move(desc)) {}
// The image goes before the memory it is bound to. Submissions hold references, so this does not
// run while a submitted command still uses the texture.
Texture::~Texture() {
  if (image_ != VK_NULL_HANDLE) vkDestroyImage(core_->device, image_, nullptr);
  if (memory_ != VK_NULL_HANDLE) vkFreeMemory(core_->device, memory_, nullptr);
}

TextureView::TextureView(std::shared_ptr<DeviceCore> n, std::shared_ptr<const void> owner,
                         VkImage image, VkImageView view, VkFormat format, std::uint32_t width,
                         std::uint32_t height, VkImageLayout layout)
    : core_(std::move(n)),
      owner_(std::move(owner)),
      image_(image),
      view_(view),
      format_(format),
      width_(width),
      height_(height),
      layout_(layout) {}
// Destroys just the view handle; the image belongs to whatever `owner_` keeps alive.
TextureView::~TextureView() {
  if (view_ != VK_NULL_HANDLE) vkDestroyImageView(core_->device, view_, nullptr);
}

Buffer::Buffer(std::shared_ptr<DeviceCore> n, std::string label, std::uint64_t size)
    : core_(std::move(n)), label_(std::move(label)), size_(size) {}
Buffer::~Buffer() {
  if (buffer_ != VK_NULL_HANDLE) vkDestroyBuffer(core_->device, buffer_, nullptr);
  if (memory_ != VK_NULL_HANDLE) vkFreeMemory(core_->device, memory_, nullptr);
}

// ---- commands -------------------------------------------------------------------

CommandBuffer::CommandBuffer(CommandBuffer&& o) noexcept
    : core_(std::move(o.core_)),
      cb_(std::exchange(o.cb_, VK_NULL_HANDLE)),
      kept_(std::move(o.kept_)) {}
// Destroying and rebuilding in place frees a buffer still held here before taking the other's. The
// self-assignment test matters, as the object would otherwise be destroyed before being moved
// from.
CommandBuffer& CommandBuffer::operator=(CommandBuffer&& o) noexcept {
  if (this != &o) {
    this->~CommandBuffer();
    new (this) CommandBuffer(std::move(o));
  }
  return *this;
}
// Frees only a buffer that was never submitted, because submit clears the handle of those it
// takes.
CommandBuffer::~CommandBuffer() {
  if (cb_ != VK_NULL_HANDLE && core_) vkFreeCommandBuffers(core_->device, core_->pool, 1, &cb_);
}

CommandEncoder::CommandEncoder(std::shared_ptr<DeviceCore> n, VkCommandBuffer cb)
    : core_(std::move(n)), cb_(cb) {}
CommandEncoder::CommandEncoder(CommandEncoder&& o) noexcept
    : core_(std::move(o.core_)),
      cb_(std::exchange(o.cb_, VK_NULL_HANDLE)),
      kept_(std::move(o.kept_)) {}
CommandEncoder& CommandEncoder::operator=(CommandEncoder&& o) noexcept {
  if (this != &o) {
    this->~CommandEncoder();
    new (this) CommandEncoder(std::move(o));
  }
  return *this;
}
// Reached with a handle only when the encoder is dropped without finish; the recording is closed
// and thrown away.
CommandEncoder::~CommandEncoder() {
  if (cb_ != VK_NULL_HANDLE && core_) {
    vkEndCommandBuffer(cb_);
    vkFreeCommandBuffers(core_->device, core_->pool, 1, &cb_);
  }
}

// References pass to the CommandBuffer at finish and to the submission at submit, where they stay
// until its fence has signalled. Whatever a recorded command touches has to be kept this way or
// the caller could free it too soon.
void CommandEncoder::keep(std::shared_ptr<const void> resource) {
  kept_.push_back(std::move(resource));
}

void CommandEncoder::barrier() {
  if (cb_ != VK_NULL_HANDLE) full_barrier(cb_);
}

// Stretches the whole source over the whole target. A target meant for presentation is moved to
// the transfer layout and back; any other is written in the layout its view states.
void CommandEncoder::blit(const std::shared_ptr<TextureView>& source,
                          const std::shared_ptr<TextureView>& target) {
  keep(source);
  keep(target);
  if (cb_ == VK_NULL_HANDLE || source->image() == VK_NULL_HANDLE ||
      target->image() == VK_NULL_HANDLE)
    return;
  full_barrier(cb_);
  const bool to_present = target->layout() == VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
  const VkImageLayout target_layout =
      to_present ? VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL : target->layout();
  // A swap-chain image's earlier content is not kept: it is overwritten whole.
  if (to_present) transition(cb_, target->image(), VK_IMAGE_LAYOUT_UNDEFINED, target_layout);
  // Zero-initialised, so the first corner of both regions is the origin and only the far corners
  // need setting.
  VkImageBlit region{};
  region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  region.srcOffsets[1] = {static_cast<std::int32_t>(source->width()),
                          static_cast<std::int32_t>(source->height()), 1};
  region.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  region.dstOffsets[1] = {static_cast<std::int32_t>(target->width()),
                          static_cast<std::int32_t>(target->height()), 1};
  // At equal sizes nearest filtering copies texels exactly; linear is used only when the image is
  // scaled.
  const bool same_scale =
      source->width() == target->width() && source->height() == target->height();
  vkCmdBlitImage(cb_, source->image(), source->layout(), target->image(), target_layout, 1, &region,
                 same_scale ? VK_FILTER_NEAREST : VK_FILTER_LINEAR);
  if (to_present) transition(cb_, target->image(), target_layout, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
  full_barrier(cb_);
}

// Copies each rectangle to the same place in the target, without scaling, so the rectangles must
// lie inside both images. Unlike blit, it needs the target to be in the presentation layout
// already: an image that has never been through a full blit has no earlier content to build on.
void CommandEncoder::blit_rects(const std::shared_ptr<TextureView>& source,
                                const std::shared_ptr<TextureView>& target,
                                std::span<const VkRect2D> rects) {
  keep(source);
  keep(target);
  if (cb_ == VK_NULL_HANDLE || source->image() == VK_NULL_HANDLE ||
      target->image() == VK_NULL_HANDLE || rects.empty())
    return;
  full_barrier(cb_);
  // From the presentation layout, so what the image showed stays.
  transition(cb_, target->image(), VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
             VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  std::vector<VkImageBlit> regions;
  regions.reserve(rects.size());
  for (const VkRect2D& r : rects) {
    VkImageBlit b{};
    b.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    b.dstSubresource = b.srcSubresource;
    b.srcOffsets[0] = {r.offset.x, r.offset.y, 0};
    b.srcOffsets[1] = {r.offset.x + static_cast<std::int32_t>(r.extent.width),
                       r.offset.y + static_cast<std::int32_t>(r.extent.height), 1};
    b.dstOffsets[0] = b.srcOffsets[0];
    b.dstOffsets[1] = b.srcOffsets[1];
    regions.push_back(b);
  }
  vkCmdBlitImage(cb_, source->image(), source->layout(), target->image(),
                 VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, static_cast<std::uint32_t>(regions.size()),
                 regions.data(), VK_FILTER_NEAREST);
  transition(cb_, target->image(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
             VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
  full_barrier(cb_);
}

// The command names the general layout, so this is for views made by create_view and not for one
// in the presentation layout.
void CommandEncoder::clear(const std::shared_ptr<TextureView>& view, std::array<float, 4> color) {
  keep(view);
  if (cb_ == VK_NULL_HANDLE || view->image() == VK_NULL_HANDLE) return;
  full_barrier(cb_);
  VkClearColorValue c{};
  std::copy(color.begin(), color.end(), c.float32);
  VkImageSubresourceRange rank{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  vkCmdClearColorImage(cb_, view->image(), VK_IMAGE_LAYOUT_GENERAL, &c, 1, &rank);
  full_barrier(cb_);
}

// Rows are written tightly packed from offset 0, so the target must hold width * height texels:
// 20000 bytes for a 100x50 image with 4-byte texels.
void CommandEncoder::copy_to_buffer(const std::shared_ptr<Texture>& source,
                                    const std::shared_ptr<Buffer>& target) {
  keep(source);
  keep(target);
  if (cb_ == VK_NULL_HANDLE || !source->valid() || !target->valid()) return;
  full_barrier(cb_);
  VkBufferImageCopy region{};
  region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  region.imageExtent = {source->width(), source->height(), 1};
  vkCmdCopyImageToBuffer(cb_, source->vk(), VK_IMAGE_LAYOUT_GENERAL, target->vk(), 1, &region);
  full_barrier(cb_);
}

// Ends the recording and hands over the command buffer with its references. The encoder is left
// with a null handle, so its destructor frees nothing and further recording calls have no effect
// on the finished buffer.
CommandBuffer CommandEncoder::finish() {
  CommandBuffer b;
  b.core_ = core_;
  if (cb_ != VK_NULL_HANDLE) {
    vkEndCommandBuffer(cb_);
    b.cb_ = std::exchange(cb_, VK_NULL_HANDLE);
  }
  b.kept_ = std::move(kept_);
  kept_.clear();
  return b;
}

}  // namespace mirvane::gpu
