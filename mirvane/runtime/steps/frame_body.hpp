// One frame of the main window, compiled once for every application:
// acquire, the application's view, mount and layout (through `FrameApp`),
// paint, raster, GPU passes, present, then what input needs between frames
// (through `FrameApp` again). A still window takes the retained path: the
// unchanged scene is presented again without calling the application.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mirvane/hit/hit_index.hpp"
#include "mirvane/runtime/diag/perf.hpp"
#include "mirvane/runtime/steps/roles.hpp"

namespace mirvane::runtime {

inline constexpr std::uint32_t kAcquireLimit = 8;

// MIRVANE_SKIP: on when set to any UTF-8 value, "" and "0" included; read once.
bool skip_habilitado();

// One notice line.
void aviso_error(std::string_view text);
// The notice of the n-th failed acquire in a row (n < 4), and of the last one.
std::string acquire_notice(const gpu::SurfaceError& e, std::uint32_t n);
std::string rebuild_notice(const gpu::SurfaceError& e);

namespace detail {

void on_failed_acquire(const gpu::SurfaceError& e, std::uint32_t& failures, bool& device_lost,
                       windowing::UiWindow& window);

// The last full frame's scene presented again: true when the frame is done
// with (presented, or the device is lost). A failed re-render falls through
// to the full frame, unannounced.
bool present_retained(Graphics& gfx, const scene::Scene& scene, bool& device_lost, bool has_model);

// Submits what the passes recorded (when they ran), presents the frame with
// its damage and move, and gives back what larger frames left once the
// window is much smaller.
void submit_and_present(Graphics& gfx, gpu::Frame frame, std::optional<gpu::CommandEncoder> encoder,
                        bool gpu_passes, bool drawn_over,
                        const std::optional<scene::PixelRect>& over_crop, perf::FrameRecorder& rec);

// The whole pixels a crop covers, within the frame.
inline scene::PixelRect pixels_of(const over::Crop& c, std::uint32_t W, std::uint32_t H) {
  auto px = [](float v, std::uint32_t most) {
    return v > 0.0f ? static_cast<std::uint32_t>(std::min(v, static_cast<float>(most))) : 0u;
  };
  return {px(std::floor(c.x), W), px(std::floor(c.y), H), px(std::ceil(c.x + c.w), W),
          px(std::ceil(c.y + c.h), H)};
}

struct BackdropPass {
  std::array<float, 4> rect;
  float sigma;
};

// The rectangle of a node as the passes take it, when it was laid out.
inline std::optional<std::array<float, 4>> rect_of(const ComputedLayout& l, layout::NodeId id) {
  auto r = l.get(id);
  if (!r) return std::nullopt;
  return std::array<float, 4>{r->x, r->y, r->w, r->h};
}

// Backdrop blurs, then filters, each a pre-order walk that passes over the
// subtree of a node that contributed. True when anything was recorded.
// The main list painted into `scene` through the repaint cache, within the
// window's W × H; the boundary advisor's findings reported when it is on.
void paint_main_scene(scene::Scene& scene, mount::MountedList nodes, const ComputedLayout& layout,
                      text::TypesetterParley& ts, std::optional<std::size_t> hover,
                      std::optional<std::size_t> drop_target, paint::cache::RepaintCache& cache,
                      std::optional<paint::hints::DetectorBoundaries>& boundaries, float W,
                      float H);

// Backdrop blurs and filters of the main list, then the GPU painters of the
// main list and of the overlay list (empty without one): true when anything
// was recorded.
bool record_node_passes(Graphics& gfx, mount::MountedList main, const ComputedLayout& layout,
                        mount::MountedList overlay, const ComputedLayout* overlay_layout,
                        gpu::CommandEncoder& enc, const gpu::Frame& f);

bool record_gpu_passes(mount::MountedList nodes, const ComputedLayout& l, gpu::Hal& hal,
                       gpu::passes::BlurCompositor& blur, gpu::passes::ColorFilterCompositor& color,
                       gpu::CommandEncoder& enc, const gpu::Frame& f);

// A node whose drawing needs the GPU: a backdrop blur, a filter other than
// a drop shadow, or a GPU painter.
bool needs_gpu(mount::MountedList nodes);

// The application's side of a frame: the steps that read its typed lists
// (view, mount, layout, motion over the list, what input keeps of the
// frame) behind one narrow interface, so that the frame's body is compiled
// once for every application.
class FrameApp {
 public:
  // The main list, mounted and laid out.
  struct Main {
    mount::MountedList nodes;
    ComputedLayout* layout = nullptr;
    windowing::Instant t_view;
    bool size_anim = false;  // a size animation runs
  };
  // The overlay list, mounted and laid out in its own tree.
  struct Overlay {
    mount::MountedList nodes;
    const ComputedLayout* layout = nullptr;
    std::optional<std::size_t> hover;
  };

  virtual bool has_model() const = 0;
  virtual bool has_render_cache() const = 0;
  virtual bool long_press_armed() const = 0;
  // The size of one view node of the application, for the statistics.
  virtual std::size_t view_size() const = 0;
  // The frame's view, mounted onto the recycled list and laid out at W × H.
  virtual Main mount(float W, float H, perf::FrameRecorder& rec) = 0;
  // Property and hero animations after layout; true while they run.
  virtual bool reconcile_motion(windowing::Instant t) = 0;
  // Entry i of the main list, for the exit snapshots that set its underlay aside.
  virtual mount::MountedEntry& entry(std::size_t i) = 0;
  // The overlay view, when the application has one.
  virtual std::optional<Overlay> mount_overlay(float W, float H) = 0;
  // After the present: the lists kept for input, with their hit index, and
  // what accessibility and a wheel turn that waited for this frame need.
  virtual void finish(hit::HitIndex hit_index, std::optional<std::size_t> drop_target) = 0;

 protected:
  ~FrameApp() = default;
};

// One frame of the main window, through `app` for its typed steps.
void draw_frame(FrameRoles st, FrameApp& app);

}  // namespace detail

}  // namespace mirvane::runtime
