/*
 * Runs the swap chain behind both surface classes: it reads what a surface offers, builds a chain
 * to match the configuration, acquires images, and blits and presents frames. acquire_with_repair
 * drives obtain, configure and recreate through callbacks, and deliver then hands out the frame
 * that obtain stored. Two slots, each with an acquire semaphore and its last submission, limit how
 * many frames are in flight, while the chain holds one present semaphore per image. Frames refer
 * to their chain and the chain to its OS surface, so an old chain and its surface live until the
 * last frame lets go.
 */
#include <fmt/format.h>

#include <algorithm>

#include "mirvane/gpu/device_p.hpp"
#include "mirvane/gpu/format.hpp"
#include "mirvane/gpu/surface_body_p.hpp"
#include "platform/aviso/aviso.hpp"

namespace mirvane::gpu::detail {

namespace {
// How long acquire waits for an image before reporting a timeout.
constexpr std::uint64_t kImageWaitNs = 1'000'000'000;
}  // namespace

// A surface has to be destroyed on the instance that made it, which the instance member keeps
// alive until here.
OsSurface::~OsSurface() {
  if (vk != VK_NULL_HANDLE && instance && instance->vk() != VK_NULL_HANDLE)
    vkDestroySurfaceKHR(instance->vk(), vk, nullptr);
}

// Only the body runs here; the os member is released after it, so the swap chain goes before its
// surface, as Vulkan requires. A chain without core never got any handles.
Swapchain::~Swapchain() {
  if (!core) return;
  // Presents may still wait on our semaphores.
  vkQueueWaitIdle(core->queue);
  for (VkSemaphore s : ready) vkDestroySemaphore(core->device, s, nullptr);
  if (vk != VK_NULL_HANDLE) vkDestroySwapchainKHR(core->device, vk, nullptr);
}

// Asks the driver anew each time, because extent and formats can change while a window lives.
// Lists are read with the usual two calls, one for the count and one for the data.
Capabilities capabilities(VkPhysicalDevice physical, VkSurfaceKHR s) {
  Capabilities c;
  vkGetPhysicalDeviceSurfaceCapabilitiesKHR(physical, s, &c.caps);
  std::uint32_t n = 0;
  vkGetPhysicalDeviceSurfaceFormatsKHR(physical, s, &n, nullptr);
  std::vector<VkSurfaceFormatKHR> fs(n);
  vkGetPhysicalDeviceSurfaceFormatsKHR(physical, s, &n, fs.data());
  // The second call may write fewer entries than the first announced; the rest would be empty
  // values.
  fs.resize(n);
  // Swap chains are created in this colour space only, so formats offered in others alone do not
  // count. The driver's order is kept for the choice of format, and duplicates are dropped.
  for (const auto& f : fs)
    if (f.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR &&
        std::find(c.formats.begin(), c.formats.end(), f.format) == c.formats.end())
      c.formats.push_back(f.format);
  n = 0;
  vkGetPhysicalDeviceSurfacePresentModesKHR(physical, s, &n, nullptr);
  std::vector<VkPresentModeKHR> ms(n);
  vkGetPhysicalDeviceSurfacePresentModesKHR(physical, s, &n, ms.data());
  ms.resize(n);
  // Modes that from_vk cannot translate are left out, so they can never be chosen or accepted.
  for (auto m : ms)
    if (auto p = from_vk(m)) c.modes.push_back(*p);
  // This order is the preference used for ordinary windows: start takes the first entry, which is
  // opaque if the surface offers it.
  for (auto a : {VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR, VK_COMPOSITE_ALPHA_PRE_MULTIPLIED_BIT_KHR,
                 VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR, VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR})
    if (c.caps.supportedCompositeAlpha & static_cast<VkCompositeAlphaFlagsKHR>(a))
      c.alphas.push_back(a);
  return c;
}

namespace {
// Closes the error scope: its first captured error, if any, is the failure.
platform::Result<void, HalError> close_scope(Device& device) {
  if (auto e = device.pop_error_scope()) return platform::Err(HalError::validation(std::move(*e)));
  return {};
}
}  // namespace

// Checks the configuration against what the surface offers now and, if it passes, replaces chain
// with a new swap chain. On failure chain keeps its old value. Success may also leave it null, for
// a window without extent, and obtain handles that case.
platform::Result<void, HalError> configure_checked(Device& device,
                                                   const std::shared_ptr<OsSurface>& os,
                                                   const SurfaceConfiguration& config,
                                                   std::shared_ptr<Swapchain>& chain) {
  // Each return below must go through close_scope exactly once, directly or through fail;
  // otherwise the scope stays open and swallows later errors that are not ours.
  device.push_error_scope();
  // Reports the text into the open scope and then closes it, so our own checks and the errors
  // raised by the device come back the same way.
  auto fail = [&](std::string text) {
    device.report_error(ErrorType::Validation, std::move(text));
    return close_scope(device);
  };
  if (!os || os->vk == VK_NULL_HANDLE) return fail("configure: la surface no tiene VkSurface");
  if (device.lost()) return fail("configure: el device está perdido");
  const Capabilities c = capabilities(device.physical(), os->vk);
  const std::uint32_t maximum = device.limits().max_texture_dimension_2d;
  if (config.width == 0 || config.height == 0 || config.width > maximum || config.height > maximum)
    return fail(fmt::format("configure: tamaño {}x{} fuera de 1..{}", config.width, config.height,
                            maximum));
  if (std::find(c.formats.begin(), c.formats.end(), config.format) == c.formats.end())
    return fail(fmt::format("configure: formato {} no ofrecido; la surface ofrece {}",
                            format_name(config.format), format_list(c.formats)));
  if (std::find(c.modes.begin(), c.modes.end(), config.present_mode) == c.modes.end())
    return fail(fmt::format("configure: present mode {} no ofrecido", name(config.present_mode)));
  if (!(c.caps.supportedCompositeAlpha & static_cast<VkCompositeAlphaFlagsKHR>(config.alpha_mode)))
    return fail(
        fmt::format("configure: alpha mode {} no ofrecido", static_cast<int>(config.alpha_mode)));
  // The frame reaches the image through a blit.
  if (!(c.caps.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_DST_BIT))
    return fail("configure: la surface no admite escritura por copia");
  VkFormatProperties fp;
  vkGetPhysicalDeviceFormatProperties(device.physical(), config.format, &fp);
  if (!(fp.optimalTilingFeatures & VK_FORMAT_FEATURE_BLIT_DST_BIT))
    return fail(fmt::format("configure: el formato {} no admite blit", format_name(config.format)));

  // On X11 the extent must be the window's own; elsewhere clamp ours into range.
  VkExtent2D extent = c.caps.currentExtent;
  // The value UINT32_MAX means the surface takes its size from the swap chain. A width of 5000
  // with a maximum of 4096 then becomes 4096, and the blit scales the frame down.
  if (extent.width == UINT32_MAX) {
    extent.width =
        std::clamp(config.width, c.caps.minImageExtent.width, c.caps.maxImageExtent.width);
    extent.height =
        std::clamp(config.height, c.caps.minImageExtent.height, c.caps.maxImageExtent.height);
  }
  if (extent.width == 0 || extent.height == 0) {
    chain.reset();  // minimised: nothing to present to until it is shown again
    return close_scope(device);
  }
  // One image more than the allowed latency, so one can be on screen while the others wait. With a
  // minimum of 2 and a latency of 2 this asks for 3; a maximum of 2 brings it back to 2. A maximum
  // of 0 means no limit.
  std::uint32_t images = std::max(c.caps.minImageCount, config.desired_maximum_frame_latency + 1);
  if (c.caps.maxImageCount > 0) images = std::min(images, c.caps.maxImageCount);

  VkSwapchainCreateInfoKHR info{};
  info.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
  info.surface = os->vk;
  info.minImageCount = images;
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
  info.presentMode = to_vk(config.present_mode);
  info.clipped = VK_TRUE;
  // Vulkan accepts an old swap chain only if it belongs to the same surface, so after a recreate
  // there is none to pass.
  info.oldSwapchain = (chain && chain->os == os) ? chain->vk : VK_NULL_HANDLE;
  VkSwapchainKHR sc = VK_NULL_HANDLE;
  const VkResult r = vkCreateSwapchainKHR(device.vk(), &info, nullptr, &sc);
  if (r != VK_SUCCESS) {
    device.check(r, "vkCreateSwapchainKHR");
    return fail(fmt::format("vkCreateSwapchainKHR: {}", result_name(r)));
  }
  auto fresh = std::make_shared<Swapchain>();
  fresh->core = core_of(device);
  fresh->os = os;
  fresh->vk = sc;
  fresh->format = config.format;
  fresh->extent = extent;
  std::uint32_t n = 0;
  vkGetSwapchainImagesKHR(device.vk(), sc, &n, nullptr);
  fresh->images.resize(n);
  vkGetSwapchainImagesKHR(device.vk(), sc, &n, fresh->images.data());
  // One semaphore per image, not per slot: a present may still be waiting on it, and only
  // acquiring the same image again shows that this wait is over.
  for (std::uint32_t i = 0; i < n; ++i) {
    VkSemaphoreCreateInfo si{};
    si.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    VkSemaphore s = VK_NULL_HANDLE;
    vkCreateSemaphore(device.vk(), &si, nullptr, &s);
    fresh->ready.push_back(s);
  }
  // Replaced only now that the new chain is complete. Frames still holding the old one keep it
  // alive until they are dropped.
  chain = std::move(fresh);
  return close_scope(device);
}

const char* name(AcquireStatus e) {
  switch (e) {
    case AcquireStatus::Acquired:
      return "Success";
    case AcquireStatus::Suboptimal:
      return "Suboptimal";
    case AcquireStatus::Timeout:
      return "Timeout";
    case AcquireStatus::Occluded:
      return "Occluded";
    case AcquireStatus::Outdated:
      return "Outdated";
    case AcquireStatus::Lost:
      return "Lost";
    case AcquireStatus::Validation:
      return "Validation";
    case AcquireStatus::DeviceLost:
      return "DeviceLost";
  }
  return "?";
}

// Tries once, repairs once if the image was Outdated or Lost, and tries a second time. Outdated, a
// reconfigure that works and then Success gives no error; Outdated twice gives DeviceLost with
// repair_failed unset. The steps are callbacks, so the sequence does not depend on a real surface.
AcquireResult acquire_with_repair(const AcquireSteps& steps) {
  auto by_status = [](AcquireStatus e) -> std::optional<SurfaceError> {
    switch (e) {
      case AcquireStatus::Acquired:
      case AcquireStatus::Suboptimal:
        return std::nullopt;  // suboptimal is used as it is
      case AcquireStatus::Timeout:
        return SurfaceError::Kind::Timeout;
      case AcquireStatus::Occluded:
        return SurfaceError::Kind::Occluded;
      case AcquireStatus::Validation:
        return SurfaceError(SurfaceError::Kind::Other, "Validation");
      // Outdated and Lost get here only from the second attempt, since the first one goes on to
      // the repair.
      case AcquireStatus::DeviceLost:
      case AcquireStatus::Outdated:
      case AcquireStatus::Lost:
        return SurfaceError::Kind::DeviceLost;
    }
    return SurfaceError::Kind::DeviceLost;
  };
  const AcquireStatus first_status = steps.obtain();
  if (first_status != AcquireStatus::Outdated && first_status != AcquireStatus::Lost)
    return {by_status(first_status)};

  // Repair: reconfigure; if that fails, a new OS surface.
  if (auto e1 = steps.reconfigure(); !e1) {
    auto e2 = steps.recreate();
    if (!e2) {
      steps.notify(fmt::format(
          "mirvane-hal: reconfigurar tras {} falló ({}); recrear también falló ({}) → DeviceLost",
          name(first_status), e1.error().cause, e2.error().cause));
      // The true marks a repair that failed; WinitSurface uses it to stay lost, RawSurface ignores
      // it.
      return {SurfaceError::Kind::DeviceLost, true};
    }
    steps.notify(fmt::format("mirvane-hal: {}{} (reconfigure falló: {})", steps.recreated,
                             name(first_status), e1.error().cause));
  }
  // Second attempt: a status that persists after the repair needs the rebuild.
  return {by_status(steps.obtain())};
}

// ---- the shared frame cycle -------------------------------------------------------

SurfaceBody::SurfaceBody(const Hal& hal, std::shared_ptr<OsSurface> os, CreateOs create_os,
                         std::function<bool()> hidden)
    : device(hal.device),
      instance(hal.instance),
      adapter(hal.adapter),
      os_(std::move(os)),
      create_os_(std::move(create_os)),
      hidden_(std::move(hidden)) {
  // Acquire semaphores belong to slots because the image index is not known until the acquire
  // returns. The constructor makes no swap chain; start does that.
  for (auto& s : slots_) {
    VkSemaphoreCreateInfo si{};
    si.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    vkCreateSemaphore(device->vk(), &si, nullptr, &s.acquired);
  }
}

// Frames are dropped before the chain because they refer to it too. The queue must be idle before
// the semaphores go, as a submission may still be waiting on them.
SurfaceBody::~SurfaceBody() {
  kept_.reset();
  obtained_.reset();
  chain_.reset();
  if (device) {
    vkQueueWaitIdle(device->queue_vk());
    for (auto& s : slots_) vkDestroySemaphore(device->vk(), s.acquired, nullptr);
  }
}

// Must succeed before the first obtain. It fixes format, present mode and alpha for the life of
// the body; later configure and recreate calls reuse them, and only resize changes the size.
platform::Result<void, HalError> SurfaceBody::start(std::uint32_t w, std::uint32_t h,
                                                    const char* label, bool alpha_by_preference) {
  config.width = std::max<std::uint32_t>(w, 1);
  config.height = std::max<std::uint32_t>(h, 1);
  const Capabilities c = capabilities(device->physical(), os_->vk);
  auto format = formato_de_swapchain(c.formats, label);
  if (!format)
    return platform::Err(HalError::create_surface("la surface no ofrece ningún formato"));
  config.format = *format;
  config.present_mode = choose_present_mode(c.modes);
  if (alpha_by_preference) {
    // Compositor layers want their alpha honoured; opaque only as a last resort.
    config.alpha_mode = c.alphas.empty() ? VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR : c.alphas.front();
    // With opaque and premultiplied on offer, the default above is opaque and the loop replaces it
    // with premultiplied. With opaque alone nothing matches and it stays.
    for (auto a :
         {VK_COMPOSITE_ALPHA_PRE_MULTIPLIED_BIT_KHR, VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR,
          VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR}) {
      if (std::find(c.alphas.begin(), c.alphas.end(), a) != c.alphas.end()) {
        config.alpha_mode = a;
        break;
      }
    }
  } else {
    if (c.alphas.empty())
      return platform::Err(HalError::create_surface("la surface no ofrece ningún alpha mode"));
    config.alpha_mode = c.alphas.front();
  }
  PLATFORM_TRY_VOID(configure());
  // Made at the configured size, which can differ from the real extent of the swap chain.
  intermediate_view = create_intermediate(*device, config.width, config.height);
  intermediate_view_b = create_intermediate(*device, config.width, config.height);
  return {};
}

platform::Result<void, HalError> SurfaceBody::configure() {
  return configure_checked(*device, os_, config, chain_);
}

// Makes a new OS surface through the callback and configures it. The old one is let go first,
// since a window system may refuse a second surface for the same window. If either step fails the
// body is left without a surface, and obtain reports Lost until a later recreate works.
platform::Result<void, HalError> SurfaceBody::recreate(const char* creation_prefix) {
  kept_.reset();
  obtained_.reset();
  chain_.reset();
  os_.reset();
  auto s = create_os_(instance->vk());
  if (!s)
    return platform::Err(
        HalError::create_surface(fmt::format("{}{}", creation_prefix, s.error().cause)));
  auto fresh = std::make_shared<OsSurface>(instance, *s);
  // Built in locals and installed together at the end, so os_ and chain_ cannot end up belonging
  // to different surfaces.
  std::shared_ptr<Swapchain> chain;
  PLATFORM_TRY_VOID(configure_checked(*device, fresh, config, chain));
  os_ = std::move(fresh);
  chain_ = std::move(chain);
  return {};
}

// Stores the next frame in obtained_ for deliver and returns how it went. The cheap answers come
// first: a hidden window, a missing surface or chain and a lost device all return before waiting
// on the GPU or asking for an image.
AcquireStatus SurfaceBody::obtain() {
  obtained_.reset();
  if (hidden_ && hidden_()) return AcquireStatus::Occluded;
  if (!os_) return AcquireStatus::Lost;
  if (!chain_) {
    // No swap chain: the window had no extent at configuration time.
    const auto c = capabilities(device->physical(), os_->vk);
    if (c.caps.currentExtent.width == 0 || c.caps.currentExtent.height == 0)
      return AcquireStatus::Occluded;
    // The window has an extent again, and Outdated makes acquire_with_repair configure the missing
    // chain.
    return AcquireStatus::Outdated;
  }
  if (device->lost()) return AcquireStatus::DeviceLost;
  // The image a frame without changes left is still ours.
  if (kept_) {
    Frame f = std::move(*kept_);
    kept_.reset();
    // A reconfigure since then has replaced the chain, and an image of the old one is of no use.
    if (f.surface_texture.chain_ == chain_) {
      // Size and targets are taken afresh, since a resize may have replaced them. Damage goes back
      // to none, so a caller that sets nothing gets the whole frame presented.
      f.intermediate_view = intermediate_view;
      f.intermediate_view_b = intermediate_view_b;
      f.width = config.width;
      f.height = config.height;
      f.damage.reset();
      obtained_ = std::move(f);
      return AcquireStatus::Acquired;
    }
  }
  Slot& slot = slots_[next_slot_];
  // The slot's last submission waited on this semaphore, which may be signalled again only after
  // that wait has finished. With two slots, the third frame waits here for the first.
  device->wait_for_submission(slot.submission);
  if (slot.unpresented) {
    // A frame dropped without present left this semaphore signalled.
    vkQueueWaitIdle(device->queue_vk());
    // A binary semaphore cannot be reset by hand, and handing a signalled one to an acquire is not
    // allowed, so it is replaced.
    vkDestroySemaphore(device->vk(), slot.acquired, nullptr);
    VkSemaphoreCreateInfo si{};
    si.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    vkCreateSemaphore(device->vk(), &si, nullptr, &slot.acquired);
    slot.unpresented = false;
  }
  std::uint32_t index = 0;
  const VkResult r = vkAcquireNextImageKHR(device->vk(), chain_->vk, kImageWaitNs, slot.acquired,
                                           VK_NULL_HANDLE, &index);
  switch (r) {
    case VK_SUCCESS:
    case VK_SUBOPTIMAL_KHR:
      break;
    case VK_TIMEOUT:
    case VK_NOT_READY:
      return AcquireStatus::Timeout;
    case VK_ERROR_OUT_OF_DATE_KHR:
      return AcquireStatus::Outdated;
    case VK_ERROR_SURFACE_LOST_KHR:
      return AcquireStatus::Lost;
    case VK_ERROR_DEVICE_LOST:
      device->check(r, "vkAcquireNextImageKHR");
      return AcquireStatus::DeviceLost;
    default:
      device->check(r, "vkAcquireNextImageKHR");
      return AcquireStatus::Validation;
  }
  // Set only after a successful acquire: a timeout signals nothing, so the same slot can be tried
  // again as it is. present_frame clears it once a submission waits on the semaphore.
  slot.unpresented = true;
  Frame f;
  f.surface_texture.chain_ = chain_;
  f.surface_texture.index_ = index;
  f.surface_texture.slot_ = next_slot_;
  next_slot_ = (next_slot_ + 1) % 2;
  // The swap-chain image's default view.
  VkImageViewCreateInfo vi{};
  vi.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
  vi.image = chain_->images[index];
  vi.viewType = VK_IMAGE_VIEW_TYPE_2D;
  vi.format = chain_->format;
  vi.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  VkImageView view = VK_NULL_HANDLE;
  device->check(vkCreateImageView(device->vk(), &vi, nullptr, &view), "vkCreateImageView");
  // Carries the chain's real extent rather than the configured size; present_frame compares it
  // with the target to see whether the blit scales.
  f.view = std::make_shared<TextureView>(core_of(*device), chain_, chain_->images[index], view,
                                         chain_->format, chain_->extent.width,
                                         chain_->extent.height, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
  f.intermediate_view = intermediate_view;
  f.intermediate_view_b = intermediate_view_b;
  f.width = config.width;
  f.height = config.height;
  obtained_ = std::move(f);
  return r == VK_SUBOPTIMAL_KHR ? AcquireStatus::Suboptimal : AcquireStatus::Acquired;
}

// Moves the frame out, so each successful obtain can be delivered once; a second call reports an
// error.
platform::Result<Frame, SurfaceError> SurfaceBody::deliver() {
  if (!obtained_) return platform::Err(SurfaceError(SurfaceError::Kind::Other, "sin frame"));
  Frame f = std::move(*obtained_);
  obtained_.reset();
  return f;
}

// Blits the frame onto its image and, if show is set, queues it for display. The frame is taken by
// value, which keeps its chain and views alive to the end even if the body has been reconfigured
// since the acquire.
void SurfaceBody::present_frame(Frame frame, const Hal& hal, bool show) {
  auto& chain = frame.surface_texture.chain_;
  // Frames made for our own X11 present carry no swap-chain image.
  if (!chain) return;
  Slot& slot = slots_[frame.surface_texture.slot_ % 2];
  const std::uint32_t index = frame.surface_texture.index_;
  // What each image lacks is tracked per chain, so a new chain starts afresh. The reference is
  // weak in order not to prolong the old chain's life.
  if (owed_chain_.lock() != chain) {
    owed_.reset(chain->images.size());
    owed_chain_ = chain;
  }
  // Nothing changed and the image shows the last frame: nothing to present.
  if (show && frame.damage && frame.damage->empty() && owed_.current(index)) {
    // The image stays acquired, and the next obtain hands it out again without asking the driver
    // for another.
    kept_ = std::move(frame);
    return;
  }
  // Blit onto the swap-chain image what it lacks, and submit.
  const bool same_size = frame.view->width() == frame.intermediate_view->width() &&
                         frame.view->height() == frame.intermediate_view->height();
  // Each image holds the frame it last received. One filled at frame 1 and used again at frame 4
  // lacks the changes of 2 and 3 as well, so this frame's damage alone is not enough. Rectangles
  // are in frame pixels and fit the image only when both sizes match; otherwise the whole frame is
  // blitted and scaled.
  auto owed = owed_.take(index, same_size ? frame.damage : std::nullopt);
  std::vector<VkRect2D> rects;
  if (owed)
    for (const DamageRect& r : *owed)
      rects.push_back({{static_cast<std::int32_t>(r.x0), static_cast<std::int32_t>(r.y0)},
                       {r.width(), r.height()}});
  auto enc = hal.device->create_encoder("mirvane-blit");
  if (owed) {
    enc.blit_rects(frame.intermediate_view, frame.view, rects);
  } else {
    enc.blit(frame.intermediate_view, frame.view);
  }
  const VkSemaphore ready = chain->ready[frame.surface_texture.index_];
  // Read before submitting: on a lost device the semaphores cannot be counted on, so the slot
  // stays marked and nothing is presented.
  const bool submitted = !hal.device->lost();
  // The blit waits until the acquired image is free and signals ready when it is done, which the
  // present then waits for. The submission is stored so that obtain can wait for it before reusing
  // the slot.
  slot.submission = hal.device->submit(
      [&] {
        std::vector<CommandBuffer> v;
        v.push_back(enc.finish());
        return v;
      }(),
      Device::Sync{slot.acquired, VK_PIPELINE_STAGE_TRANSFER_BIT, ready});
  if (submitted) slot.unpresented = false;
  // Present unless the caller dropped the frame.
  if (!show || !submitted) return;
  VkPresentInfoKHR pi{};
  pi.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
  pi.waitSemaphoreCount = 1;
  pi.pWaitSemaphores = &ready;
  pi.swapchainCount = 1;
  pi.pSwapchains = &chain->vk;
  pi.pImageIndices = &frame.surface_texture.index_;
  // Where the driver takes them, the rectangles that changed.
  std::vector<VkRectLayerKHR> layers;
  VkPresentRegionKHR region{};
  VkPresentRegionsKHR regions{};
  // Only a hint about which parts changed; the image itself is already complete. The structures
  // are locals of the function, not of this block, because the present call below reads them
  // through pNext.
  if (owed && !rects.empty() && core_of(*hal.device)->incremental_present) {
    for (const VkRect2D& r : rects) layers.push_back({r.offset, r.extent, 0});
    region.rectangleCount = static_cast<std::uint32_t>(layers.size());
    region.pRectangles = layers.data();
    regions.sType = VK_STRUCTURE_TYPE_PRESENT_REGIONS_KHR;
    regions.swapchainCount = 1;
    regions.pRegions = &region;
    pi.pNext = &regions;
  }
  const VkResult r = vkQueuePresentKHR(hal.device->queue_vk(), &pi);
  // Out of date, suboptimal or lost surfaces are repaired by the next acquire.
  if (r == VK_ERROR_DEVICE_LOST) hal.device->check(r, "vkQueuePresentKHR");
}

// Same order as in recreate, but nothing is made afterwards. A frame still held outside keeps its
// chain, and with it the OS surface, until it is dropped.
void SurfaceBody::release() {
  kept_.reset();
  obtained_.reset();
  chain_.reset();
  os_.reset();
}

}  // namespace mirvane::gpu::detail
