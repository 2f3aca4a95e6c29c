// The 2D renderer of one GPU device, the frame's raster stage: replays a
// scene on the CPU and uploads the premultiplied result into a frame's
// intermediate target (or any RGBA texture view), so later GPU passes blend
// over exact premultiplied colour.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mirvane/gpu/hal.hpp"
#include "mirvane/gpu/surface.hpp"
#include "mirvane/scene/damage.hpp"
#include "mirvane/scene/replay.hpp"
#include "mirvane/scene/scene.hpp"
#include "platform/result/result.hpp"

namespace mirvane::gpu::upload {

struct RasterError {
  enum class Kind { Init, Render };
  Kind kind = Kind::Init;
  std::string cause;          // the renderer's own text
  std::string texto() const;  // "cairo init: ..." / "cairo render: ..."
  std::string debug() const;  // Init("...") / Render("...")
  friend bool operator==(const RasterError&, const RasterError&) = default;
};

class Renderer {
 public:
  // Writes the notice naming the renderer, backend, adapter and device type,
  // then makes the renderer for the Hal's device.
  static platform::Result<Renderer, RasterError> new_(const gpu::Hal& hal);
  // For frames drawn by the CPU alone (gpu::HostSurface's): no device; the
  // frame's pixels take what was replayed. Writes its notice too.
  static Renderer new_host();

  // Into the frame's target: only what changed since the last frame is
  // replayed and uploaded while the target is the same.
  platform::Result<void, RasterError> render(const gpu::Hal& hal, const scene::Scene& scene,
                                             const gpu::Frame& frame, std::array<float, 4> base);
  // Into any other target, whole.
  platform::Result<void, RasterError> render_to_view(const gpu::Hal& hal, const scene::Scene& scene,
                                                     const std::shared_ptr<gpu::TextureView>& view,
                                                     std::uint32_t width, std::uint32_t height,
                                                     std::array<float, 4> base);

  // A frame drawn by the CPU alone: `scene` replayed transparent at w × h
  // by the replayer of other targets, then composited onto the frame's
  // pixels with its origin at (x, y), premultiplied (or `straight`: its
  // colour scaled by its alpha again, as the over compositor's straight
  // blend does), clipped to the frame.
  platform::Result<void, RasterError> composite_host(const scene::Scene& scene,
                                                     const gpu::Frame& frame, std::uint32_t x,
                                                     std::uint32_t y, std::uint32_t w,
                                                     std::uint32_t h, bool straight);

  // The frame's target was drawn into since the last render (GPU passes
  // over it): the next frame replays and uploads it whole, or only `r` too.
  void target_modified() { damage_.reset(); }
  void target_modified(const scene::PixelRect& r) { overdrawn_.push_back(r); }

  // What the last render replayed and uploaded: rows [first_row, end_row)
  // (none when the scene drew nothing new), and whether all of them.
  struct Uploaded {
    bool whole = false;
    std::uint32_t first_row = 0, end_row = 0;
  };
  Uploaded last_upload() const { return uploaded_; }
  // The rectangles the last render replayed, when not whole.
  const std::vector<scene::PixelRect>& last_rects() const { return rects_; }
  // Set when the last render first moved what the target held by whole
  // pixels (a pan), `last_rects` being what it drew after.
  const std::optional<scene::Shift>& last_moved() const { return moved_; }

  // Drops what only a later frame might reuse, sized to the largest frame so
  // far: the upload buffer and the replayer of other targets.
  void release_spare();
  std::size_t spare_bytes() const { return upload_.capacity(); }

  const std::vector<std::uint64_t>& marked_image_ids() const { return marked_; }
  scene::Replayer& replayer() { return *rep_; }

 private:
  Renderer() : rep_(std::make_unique<scene::Replayer>()) { damage_.allow_moves(true); }
  void mark_images(const scene::Scene& scene);
  // What changed since the last frame, replayed into the replayer's image:
  // none when nothing did. On a pan, `move_target` (when given) moves what
  // the target shows by the same step before the replay.
  platform::Result<std::optional<scene::Damage>, RasterError> replay_damage(
      const scene::Scene& scene, std::uint32_t width, std::uint32_t height,
      const scene::Color& colour, const std::function<void(const scene::Shift&)>& move_target);
  platform::Result<void, RasterError> draw_host(const scene::Scene& scene, const gpu::Frame& frame,
                                                std::array<float, 4> base);
  platform::Result<void, RasterError> draw(const gpu::Hal& hal, const scene::Scene& scene,
                                           const std::shared_ptr<gpu::TextureView>& view,
                                           std::uint32_t width, std::uint32_t height,
                                           std::array<float, 4> base, bool frame);
  std::unique_ptr<scene::Replayer> rep_;
  std::unique_ptr<scene::Replayer> other_;
  std::vector<scene::PixelRect> overdrawn_;  // drawn over by passes since the last frame
  // What the replayer's image and the last target hold: only the damage of
  // the next scene is replayed and uploaded while the target stays the same.
  scene::DamageTracker damage_;
  std::weak_ptr<gpu::Texture> target_;
  // The window image a host frame was last drawn into.
  struct HostTarget {
    const std::uint8_t* data = nullptr;
    std::uint32_t stride = 0, width = 0, height = 0;
    friend bool operator==(const HostTarget&, const HostTarget&) = default;
  };
  HostTarget host_target_;
  bool direct_ = false;  // the replayer draws into the window image itself
  Uploaded uploaded_;
  std::vector<scene::PixelRect> rects_;
  std::optional<scene::Shift> moved_;
  std::vector<std::uint64_t> marked_;
  std::vector<std::uint8_t> upload_;  // reused upload buffer
};

}  // namespace mirvane::gpu::upload
