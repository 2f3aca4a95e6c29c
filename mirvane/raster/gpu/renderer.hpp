// The 2D renderer of one GPU device: replays a scene on the CPU and uploads
// the premultiplied result into a frame's intermediate target (or any RGBA
// texture view), so later GPU passes blend over exact premultiplied colour.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mirvane/hal/hal.hpp"
#include "mirvane/hal/superficie.hpp"
#include "mirvane/scene/replay.hpp"
#include "mirvane/scene/scene.hpp"
#include "platform/result/result.hpp"

namespace mirvane::raster {

struct RasterError {
  enum class Tipo { Init, Render };
  Tipo tipo = Tipo::Init;
  std::string texto;
  std::string display() const;  // "cairo init: ..." / "cairo render: ..."
  std::string debug() const;    // Init("...") / Render("...")
  friend bool operator==(const RasterError&, const RasterError&) = default;
};

class Renderer {
 public:
  // Writes the notice naming the renderer, backend, adapter and device type,
  // then makes the renderer for the Hal's device.
  static platform::Result<Renderer, RasterError> new_(const hal::Hal& hal);

  platform::Result<void, RasterError> render(const hal::Hal& hal, const scene::Scene& scene,
                                             const hal::Frame& frame, std::array<float, 4> base);
  platform::Result<void, RasterError> render_to_view(const hal::Hal& hal, const scene::Scene& scene,
                                                     const std::shared_ptr<hal::VistaTextura>& view,
                                                     std::uint32_t width, std::uint32_t height,
                                                     std::array<float, 4> base);

  const std::vector<std::uint64_t>& marked_image_ids() const { return marcadas_; }
  scene::Replayer& replayer() { return *rep_; }

 private:
  Renderer() : rep_(std::make_unique<scene::Replayer>()) {}
  std::unique_ptr<scene::Replayer> rep_;
  std::vector<std::uint64_t> marcadas_;
  std::vector<std::uint8_t> subida_;  // reused upload buffer
};

}  // namespace mirvane::raster
