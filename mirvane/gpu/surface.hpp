// Window surfaces and the frame cycle. Each frame is drawn into the first
// intermediate target (8-bit RGBA, linear) and only at present time blitted
// onto the swap-chain image, whose format depends on the platform and on the
// user's colour request.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mirvane/gpu/device.hpp"
#include "mirvane/gpu/hal.hpp"
#include "mirvane/gpu/types.hpp"
#include "platform/result/result.hpp"

namespace mirvane::gpu {

class Window;
namespace detail {
struct Swapchain;
class SurfaceBody;
class CpuPresent;
}  // namespace detail

// What a surface is configured with. Width and height are the sizes asked
// for; the real swap chain is clamped into what the surface allows (on X11 it
// must equal the window's extent) and the blit scales.
struct SurfaceConfiguration {
  VkFormat format = VK_FORMAT_UNDEFINED;
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  PresentMode present_mode = PresentMode::Fifo;
  std::uint32_t desired_maximum_frame_latency = 2;
  VkCompositeAlphaFlagBitsKHR alpha_mode = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
};

class SurfaceError {
 public:
  enum class Kind { Lost, Outdated, OutOfMemory, Timeout, Occluded, DeviceLost, Other };
  SurfaceError(Kind t, std::string cause = {})
      : kind_(t), cause_(std::move(cause)) {}  // NOLINT: implicit by design
  Kind kind() const { return kind_; }
  const std::string& cause() const { return cause_; }  // Other's text
  std::string texto() const;
  std::string debug() const;
  friend bool operator==(const SurfaceError&, const SurfaceError&) = default;

 private:
  Kind kind_;
  std::string cause_;
};

// The swap-chain image acquired for a frame.
class SurfaceTexture {
 public:
  std::uint32_t index() const { return index_; }

 private:
  friend class detail::SurfaceBody;
  std::shared_ptr<detail::Swapchain> chain_;
  std::uint32_t index_ = 0;
  std::uint32_t slot_ = 0;
};

// Whole pixels [x0, x1) × [y0, y1) of a frame.
struct DamageRect {
  std::uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::uint32_t width() const { return x1 - x0; }
  std::uint32_t height() const { return y1 - y0; }
  friend bool operator==(const DamageRect&, const DamageRect&) = default;
};

// A move of a frame by whole pixels: a pixel at (x, y) inside `within` goes
// to (x + dx, y + dy) if that is inside it too; what lies outside it stays.
// An empty `within`: the whole frame.
struct FrameMove {
  std::int32_t dx = 0, dy = 0;
  DamageRect within{};
  friend bool operator==(const FrameMove&, const FrameMove&) = default;
};

// The window's own image, when a frame is drawn by the CPU alone (no GPU
// device, no textures): 32 bits a pixel, blue in the lowest byte, `stride`
// bytes a row, written by the 2D renderer and sent by the present. It holds
// what the window shows until the frame writes into it.
struct HostPixels {
  std::uint8_t* data = nullptr;
  std::uint32_t stride = 0;
  explicit operator bool() const { return data != nullptr; }
};

struct Frame {
  SurfaceTexture surface_texture;                    // none on a present of our own
  std::shared_ptr<TextureView> view;                 // the swap-chain image (blit target)
  std::shared_ptr<TextureView> intermediate_view;    // what the frame is drawn into
  std::shared_ptr<TextureView> intermediate_view_b;  // same size and format; travels with the frame
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  HostPixels host;  // set: the frame has no textures, only these pixels
  // Where this frame differs from the frame presented before it, disjoint
  // rectangles within it, set by whoever drew it. None (the default): all of
  // it. An empty list: nothing, and nothing is presented.
  std::optional<std::vector<DamageRect>> damage;
  // Set (with `damage`): the frame is the one presented before it moved by
  // this much (a pan), then `damage` drawn; a present may move what the
  // window shows instead of sending it again.
  std::optional<FrameMove> moved;
};

class Surface {
 public:
  virtual ~Surface() = default;
  virtual void resize(std::uint32_t width, std::uint32_t height) = 0;
  virtual platform::Result<Frame, SurfaceError> acquire() = 0;
  virtual void present(Frame frame, const Hal& hal) = 0;
};

// The device-loss simulation shared by every surface of the process:
// MIRVANE_SIMULATE_DEVICE_LOSS=n makes every n-th acquire report DeviceLost.
namespace simulate_device_loss_trip {
std::optional<std::uint64_t> period();  // read once per process
extern std::atomic<std::uint64_t> COUNT;
// One acquire's turn: counts it and says whether it trips.
bool trip(std::optional<std::uint64_t> period_value, std::atomic<std::uint64_t>& counter);
}  // namespace simulate_device_loss_trip

// Checked operations: validation errors come back as HalError::Validation
// instead of reaching the uncaptured-error handler.
std::shared_ptr<TextureView> create_intermediate(Device& device, std::uint32_t width,
                                                 std::uint32_t height);
platform::Result<std::shared_ptr<TextureView>, HalError> create_intermediate_checked(
    Device& device, std::uint32_t width, std::uint32_t height);

// How a window surface's frames reach the screen: through the Vulkan swap
// chain, or, for a CPU adapter on X11 (whose Vulkan present sends the whole
// window whatever changed), by our own present of the damaged rectangles
// (MIT-SHM, else PutImage). MIRVANE_X11_PRESENT=off keeps the swap chain.
enum class PresentPath { Vulkan, X11 };

class WinitSurface final : public Surface {
 public:
  // The window's OS surface on the Hal's instance, then from_surface.
  static platform::Result<WinitSurface, HalError> create(const Hal& hal,
                                                         std::shared_ptr<Window> window);
  // Takes ownership of `surface`, made for `window` on the Hal's instance.
  static platform::Result<WinitSurface, HalError> from_surface(const Hal& hal,
                                                               std::shared_ptr<Window> window,
                                                               VkSurfaceKHR surface);
  WinitSurface(WinitSurface&&) noexcept;
  WinitSurface& operator=(WinitSurface&&) noexcept;
  ~WinitSurface() override;

  void resize(std::uint32_t width, std::uint32_t height) override;
  platform::Result<Frame, SurfaceError> acquire() override;
  void present(Frame frame, const Hal& hal) override;
  // Releases the OS surface now (before a new one is made for the window).
  void soltar_vk_surface();

  const SurfaceConfiguration& config() const;
  bool device_lost() const;
  bool has_surface() const;

  PresentPath present_path() const;
  // Switches the path (tests compare them); the next frame is presented
  // whole. False, and no change, when our own present cannot be had here.
  bool use_present_path(PresentPath path);

 private:
  explicit WinitSurface(std::unique_ptr<detail::SurfaceBody> c, std::shared_ptr<Window> v);
  std::unique_ptr<detail::SurfaceBody> body_;
  std::shared_ptr<Window> window_;
  std::unique_ptr<detail::CpuPresent> cpu_;  // set: our own present
  bool device_lost_ = false;
};

}  // namespace mirvane::gpu
