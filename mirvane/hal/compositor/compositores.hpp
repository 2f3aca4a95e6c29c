// Post-passes over a frame's intermediate target, recorded into the caller's
// command encoder: an in-place separable Gaussian blur of a region, an
// in-place 4×5 colour matrix over a region, and an overlay texture drawn over
// a rectangle. They write their uniforms through the queue and never submit.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "mirvane/hal/compositor/pase.hpp"
#include "mirvane/hal/gpu.hpp"

namespace mirvane::hal::compositor {

using Vista = std::shared_ptr<VistaTextura>;

// ---- uniform blocks and the CPU side of each pass ------------------------------

// Destination in device coordinates (+1 at the top): x0, y0, x1, y1.
std::array<float, 4> destino_ndc(float x, float y, float w, float h, std::uint32_t ancho,
                                 std::uint32_t alto);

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
BlurParams blur_params(bool horizontal, std::uint32_t ancho, std::uint32_t alto, float sigma);
// Rows of five (four weights, then the offset) for red, green, blue, alpha.
ColorParams color_params(const std::array<float, 20>& matriz);
ColorParams color_identidad();

// The region clipped to the target, truncated to whole pixels; none when empty.
struct Recorte {
  std::uint32_t x0, y0, x1, y1;
  friend bool operator==(const Recorte&, const Recorte&) = default;
};
std::optional<Recorte> recortar(const std::array<float, 4>& region, std::uint32_t ancho,
                                std::uint32_t alto);

// "straight" (blanks around it and letter case ignored) or premultiplied.
bool blend_recta(const char* valor);

// ---- compositors ----------------------------------------------------------------

class OverlayCompositor {
 public:
  // Reads MIRVANE_OVERLAY_BLEND once for this compositor's life.
  static OverlayCompositor new_(Dispositivo& device);

  void composite_rect(Dispositivo& device, Cola& queue, CodificadorComandos& encoder,
                      const Vista& target, const Vista& source, float x, float y, float w, float h,
                      std::uint32_t target_width, std::uint32_t target_height) const;
  void composite_ndc(Dispositivo& device, Cola& queue, CodificadorComandos& encoder,
                     const Vista& target, const Vista& source,
                     const std::array<float, 4>& dst) const;
  void composite(Dispositivo& device, Cola& queue, CodificadorComandos& encoder,
                 const Vista& target, const Vista& source) const;
  bool straight() const { return recta_; }

 private:
  pase::Layout layout_;
  pase::Pipeline pipeline_;
  pase::Sampler sampler_;
  bool recta_ = false;
};

struct BlurScratch {
  std::shared_ptr<Textura> texture;
  Vista view;
};

class BlurCompositor {
 public:
  static BlurCompositor new_(Dispositivo& device);
  void blur(Dispositivo& device, Cola& queue, CodificadorComandos& encoder, const Vista& target,
            std::uint32_t target_width, std::uint32_t target_height,
            const std::array<float, 4>& region, float sigma);
  const std::optional<BlurScratch>& scratch() const { return scratch_; }

 private:
  pase::Layout layout_;
  pase::Pipeline pipeline_;
  pase::Sampler sampler_;
  std::optional<BlurScratch> scratch_;
  std::uint32_t ancho_ = 0, alto_ = 0;
};

class ColorFilterCompositor {
 public:
  static ColorFilterCompositor new_(Dispositivo& device);
  void apply(Dispositivo& device, Cola& queue, CodificadorComandos& encoder, const Vista& target,
             std::uint32_t target_width, std::uint32_t target_height,
             const std::array<float, 4>& region, const std::array<float, 20>& matrix);
  const std::optional<BlurScratch>& scratch() const { return scratch_; }

 private:
  pase::Layout layout_;
  pase::Pipeline pipeline_;
  pase::Sampler sampler_;
  std::optional<BlurScratch> scratch_;
  std::uint32_t ancho_ = 0, alto_ = 0;
};

}  // namespace mirvane::hal::compositor
