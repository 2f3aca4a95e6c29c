// Post-passes over a frame's intermediate target, recorded into the caller's
// command encoder: an in-place separable Gaussian blur of a region, an
// in-place 4×5 colour matrix over a region, and an overlay texture drawn over
// a rectangle. They write their uniforms through the queue and never submit.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "mirvane/gpu/device.hpp"
#include "mirvane/gpu/passes/pass.hpp"

namespace mirvane::gpu::passes {

using View = std::shared_ptr<TextureView>;

// ---- uniform blocks and the CPU side of each pass ------------------------------

// Destination in device coordinates (+1 at the top): x0, y0, x1, y1.
std::array<float, 4> ndc_destination(float x, float y, float w, float h, std::uint32_t width,
                                     std::uint32_t height);

struct BlurParams {
  float direction[2];
  float pixel_size[2];
  float sigma;
  float radius;
  float _pad[2];
};
static_assert(sizeof(BlurParams) == 32);

struct ColorParams {
  float r[4], g[4], b[4], a[4], bias[4];
};
static_assert(sizeof(ColorParams) == 80);

// min(ceil(3σ), 32).
float blur_radius(float sigma);
BlurParams blur_params(bool horizontal, std::uint32_t width, std::uint32_t height, float sigma);
// Rows of five (four weights, then the offset) for red, green, blue, alpha.
ColorParams color_params(const std::array<float, 20>& matrix);
ColorParams color_identity();

// The region clipped to the target, truncated to whole pixels; none when empty.
struct Crop {
  std::uint32_t x0, y0, x1, y1;
  friend bool operator==(const Crop&, const Crop&) = default;
};
std::optional<Crop> crop(const std::array<float, 4>& region, std::uint32_t width,
                         std::uint32_t height);

// "straight" (blanks around it and letter case ignored) or premultiplied.
bool is_straight_blend(const char* value);

// ---- compositors ----------------------------------------------------------------

class OverlayCompositor {
 public:
  // Reads MIRVANE_OVERLAY_BLEND once for this compositor's life.
  static OverlayCompositor new_(Device& device);

  void composite_rect(Device& device, Queue& queue, CommandEncoder& encoder, const View& target,
                      const View& source, float x, float y, float w, float h,
                      std::uint32_t target_width, std::uint32_t target_height) const;
  void composite_ndc(Device& device, Queue& queue, CommandEncoder& encoder, const View& target,
                     const View& source, const std::array<float, 4>& dst) const;
  void composite(Device& device, Queue& queue, CommandEncoder& encoder, const View& target,
                 const View& source) const;
  bool straight() const { return straight_; }

 private:
  Layout layout_;
  Pipeline pipeline_;
  Sampler sampler_;
  bool straight_ = false;
};

struct BlurScratch {
  std::shared_ptr<Texture> texture;
  View view;
};

// What the blur and the colour filter share: full-target draws through one
// fragment shader, and the scratch texture the first draw writes the region
// into for the second to bring back.
class RegionPasses {
 public:
  static RegionPasses create(Device& device, std::span<const std::uint32_t> fragment,
                             VkFilter filter);
  // The region within a target of w × h, with the scratch made for that
  // size (`label` names it); none when there is nothing to draw.
  std::optional<Crop> prepare(Device& device, const View& target, std::uint32_t w, std::uint32_t h,
                              const std::array<float, 4>& region, const char* label);
  // One full-target draw from `source` into `destination` inside the scissor.
  void draw(Device& device, CommandEncoder& encoder, const View& source, const View& destination,
            std::uint32_t w, std::uint32_t h, const std::shared_ptr<Buffer>& ubo,
            std::size_t ubo_size, VkRect2D scissor) const;
  const std::optional<BlurScratch>& scratch() const { return scratch_; }

 private:
  Layout layout_;
  Pipeline pipeline_;
  Sampler sampler_;
  std::optional<BlurScratch> scratch_;
  std::uint32_t width_ = 0, height_ = 0;
};

class BlurCompositor {
 public:
  static BlurCompositor new_(Device& device);
  void blur(Device& device, Queue& queue, CommandEncoder& encoder, const View& target,
            std::uint32_t target_width, std::uint32_t target_height,
            const std::array<float, 4>& region, float sigma);
  const std::optional<BlurScratch>& scratch() const { return passes_.scratch(); }

 private:
  RegionPasses passes_;
};

class ColorFilterCompositor {
 public:
  static ColorFilterCompositor new_(Device& device);
  void apply(Device& device, Queue& queue, CommandEncoder& encoder, const View& target,
             std::uint32_t target_width, std::uint32_t target_height,
             const std::array<float, 4>& region, const std::array<float, 20>& matrix);
  const std::optional<BlurScratch>& scratch() const { return passes_.scratch(); }

 private:
  RegionPasses passes_;
};

}  // namespace mirvane::gpu::passes
