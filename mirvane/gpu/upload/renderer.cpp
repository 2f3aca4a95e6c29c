#include "mirvane/gpu/upload/renderer.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cstring>

#include "platform/aviso/aviso.hpp"

namespace mirvane::gpu::upload {

namespace {
// The renderer replays on the CPU; its name in notices and errors.
constexpr const char* NAME = "cairo";
}  // namespace

std::string RasterError::texto() const {
  return fmt::format("{} {}: {}", NAME, kind == Kind::Init ? "init" : "render", cause);
}

std::string RasterError::debug() const {
  return fmt::format("{}(\"{}\")", kind == Kind::Init ? "Init" : "Render", cause);
}

platform::Result<Renderer, RasterError> Renderer::new_(const gpu::Hal& hal) {
  // The notice goes out before creation, so also when it fails.
  if (hal.adapter) {
    const auto& info = hal.adapter->info();
    platform::aviso::write("mirvane-raster: {} (cpu) sobre {} · {} ({})", NAME,
                           gpu::name(info.backend), info.name, gpu::name(info.kind));
  } else {
    platform::aviso::write("mirvane-raster: {} (cpu) sin adaptador", NAME);
  }
  // No renderer without a live device.
  if (!hal.device || !hal.queue)
    return platform::Err(RasterError{RasterError::Kind::Init, "no hay dispositivo"});
  if (hal.device->lost())
    return platform::Err(RasterError{RasterError::Kind::Init, "dispositivo perdido"});
  return Renderer();
}

Renderer Renderer::new_host() {
  // The notice of a renderer without an adapter, which it is.
  platform::aviso::write("mirvane-raster: {} (cpu) sin adaptador", NAME);
  return Renderer();
}

platform::Result<void, RasterError> Renderer::render(const gpu::Hal& hal, const scene::Scene& scene,
                                                     const gpu::Frame& frame,
                                                     std::array<float, 4> base) {
  if (frame.host) return draw_host(scene, frame, base);
  return draw(hal, scene, frame.intermediate_view, frame.width, frame.height, base, true);
}

platform::Result<void, RasterError> Renderer::render_to_view(
    const gpu::Hal& hal, const scene::Scene& scene, const std::shared_ptr<gpu::TextureView>& view,
    std::uint32_t width, std::uint32_t height, std::array<float, 4> base) {
  return draw(hal, scene, view, width, height, base, false);
}

// 1. Image marking: a newly met image id is read again from its pixels.
void Renderer::mark_images(const scene::Scene& scene) {
  const auto& patches = scene.encoding().resources.patches;
  if (patches.empty()) {
    marked_.clear();
    return;
  }
  for (const scene::Patch& p : patches) {
    const auto* img = std::get_if<scene::PatchImage>(&p);
    if (!img || !img->image.data) continue;
    const std::uint64_t id = img->image.data->id();
    if (std::find(marked_.begin(), marked_.end(), id) != marked_.end()) continue;
    marked_.push_back(id);
    rep_->forget_image(id);
    if (other_) other_->forget_image(id);
    // Its pixels may not be those the target shows under that id.
    damage_.reset();
  }
}

platform::Result<std::optional<scene::Damage>, RasterError> Renderer::replay_damage(
    const scene::Scene& scene, std::uint32_t width, std::uint32_t height,
    const scene::Color& colour, const std::function<void(const scene::Shift&)>& move_target) {
  const scene::Damage& d = damage_.update(scene, width, height, colour, overdrawn_);
  overdrawn_.clear();
  uploaded_ = {d.full, d.first_row, d.end_row};
  moved_.reset();
  rects_ = d.rects;
  // Nothing new: the target already shows this scene.
  if (!d.full && d.rects.empty() && !d.moved) return std::optional<scene::Damage>();
  moved_ = d.moved;
  // A pan: what stays on screen moves, in the image and in the target
  // alike, and only the rest is drawn.
  if (d.moved) {
    if (move_target) move_target(*d.moved);
    rep_->shift(d.moved->dx, d.moved->dy, d.moved->within);
  }
  auto replayed = d.full ? rep_->render(scene, width, height, colour)
                         : rep_->render_within(scene, d.rects, damage_.skip(), colour);
  if (!replayed) {
    damage_.reset();
    moved_.reset();
    return platform::Err(RasterError{
        RasterError::Kind::Render,
        fmt::format("no se pudo rasterizar a {}x{}: {}", width, height, replayed.error().texto())});
  }
  return std::optional<scene::Damage>(d);
}

platform::Result<void, RasterError> Renderer::draw_host(const scene::Scene& scene,
                                                        const gpu::Frame& frame,
                                                        std::array<float, 4> base) {
  const std::uint32_t width = frame.width, height = frame.height;
  if (width == 0 || height == 0 || frame.host.stride < width * 4)
    return platform::Err(RasterError{RasterError::Kind::Render,
                                     fmt::format("imagen de {}x{} sin filas", width, height)});
  mark_images(scene);
  // Another image (or one of another size) holds none of what the
  // replayer's image holds.
  const HostTarget now{frame.host.data, frame.host.stride, width, height};
  if (!(host_target_ == now)) {
    damage_.reset();
    // Where cairo can take the window image's rows, the replay draws into
    // them: the frame is held once, and nothing is copied.
    direct_ = rep_->draw_into(frame.host.data, width, height, frame.host.stride);
    if (!direct_) rep_->own_image();
  }
  target_.reset();
  host_target_ = now;
  auto d = replay_damage(scene, width, height, {base[0], base[1], base[2], base[3]}, {});
  if (!d) return platform::Err(std::move(d).error());
  if (!*d || direct_) return {};
  // The replayer's rows are in the window image's byte order already (blue
  // lowest); the colour under them is opaque, so alpha is the X pad byte.
  const std::span<const std::uint8_t> src = rep_->pixels();
  const std::uint32_t from = rep_->stride();
  auto copy = [&](const scene::PixelRect& r) {
    for (std::uint32_t y = r.y0; y < r.y1; ++y)
      std::memcpy(frame.host.data + std::size_t{y} * frame.host.stride + std::size_t{r.x0} * 4,
                  src.data() + std::size_t{y} * from + std::size_t{r.x0} * 4,
                  std::size_t{r.x1 - r.x0} * 4);
  };
  if ((*d)->full || (*d)->moved) {
    copy({0, (*d)->first_row, width, (*d)->end_row});
    return {};
  }
  for (const scene::PixelRect& r : (*d)->rects) copy(r);
  return {};
}

platform::Result<void, RasterError> Renderer::draw(const gpu::Hal& hal, const scene::Scene& scene,
                                                   const std::shared_ptr<gpu::TextureView>& view,
                                                   std::uint32_t width, std::uint32_t height,
                                                   std::array<float, 4> base, bool frame) {
  auto error = [](std::string t) {
    return platform::Err(RasterError{RasterError::Kind::Render, std::move(t)});
  };
  mark_images(scene);
  // 2. Replay, then upload into the target and submit.
  if (!view || !view->texture()) return error("la vista de destino no es de una textura");
  const auto& tex = view->texture();
  if (tex->format() != VK_FORMAT_R8G8B8A8_UNORM && tex->format() != VK_FORMAT_B8G8R8A8_UNORM)
    return error("la textura de destino no es RGBA de 8 bits");
  if (width == 0 || height == 0 || width > tex->width() || height > tex->height())
    return error(fmt::format("tamaño {}x{} fuera de la textura {}x{}", width, height, tex->width(),
                             tex->height()));
  if (!hal.device || hal.device->lost()) return error("dispositivo perdido");
  const scene::Color colour{base[0], base[1], base[2], base[3]};
  // Rows [first, end) of what `rep` drew, into the same rows of the target.
  auto upload = [&](const scene::Replayer& rep, std::uint32_t first, std::uint32_t end) {
    const std::uint32_t rows = end - first;
    upload_.resize(static_cast<std::size_t>(width) * rows * 4);
    rep.copy_rgba_rows(upload_, tex->format() == VK_FORMAT_B8G8R8A8_UNORM, first, end);
    hal.device->write_texture(*tex, std::as_bytes(std::span(upload_)), width * 4, width, rows,
                              first);
    hal.queue->submit({});
  };
  auto failed = [&](const scene::ReplayError& e) {
    return error(fmt::format("no se pudo rasterizar a {}x{}: {}", width, height, e.texto()));
  };
  if (!frame) {
    // Any other target is drawn whole by a replayer of its own, so the
    // frame's image keeps what the frame's target shows.
    if (!other_) other_ = std::make_unique<scene::Replayer>();
    if (auto r = other_->render(scene, width, height, colour); !r) return failed(r.error());
    upload(*other_, 0, height);
    return {};
  }
  // Another target (or a new one at a freed one's address) holds none of
  // what the replayer's image holds.
  const auto last = target_.lock();
  if (!last || last != tex) damage_.reset();
  target_ = tex;
  // The window image may be gone with the CPU's path: never drawn into again.
  host_target_ = {};
  direct_ = false;
  rep_->own_image();
  // A pan: the target's move is sent before the replay, so that the device
  // makes it while the image moves and the replay draws.
  auto replayed = replay_damage(scene, width, height, colour, [&](const scene::Shift& m) {
    const scene::PixelRect in = m.within.empty() ? scene::PixelRect{0, 0, width, height} : m.within;
    hal.device->shift_texture(*tex, m.dx, m.dy, in.x0, in.y0, in.x1, in.y1);
    hal.queue->submit({});
  });
  if (!replayed) return platform::Err(std::move(replayed).error());
  if (!*replayed) return {};
  const scene::Damage& d = **replayed;
  // What stays on screen moved in the target too: only what appears is
  // uploaded.
  if (d.full) {
    upload(*rep_, d.first_row, d.end_row);
    return {};
  }
  // Only the rectangles redrawn: the rest of the target already holds it.
  for (const scene::PixelRect& r : d.rects) {
    const std::uint32_t w = r.x1 - r.x0, rows = r.y1 - r.y0;
    upload_.resize(static_cast<std::size_t>(w) * rows * 4);
    rep_->copy_rgba_rect(upload_, tex->format() == VK_FORMAT_B8G8R8A8_UNORM, r);
    hal.device->write_texture(*tex, std::as_bytes(std::span(upload_)), w * 4, w, rows, r.y0, r.x0);
  }
  hal.queue->submit({});
  return {};
}

platform::Result<void, RasterError> Renderer::composite_host(const scene::Scene& scene,
                                                             const gpu::Frame& frame,
                                                             std::uint32_t x, std::uint32_t y,
                                                             std::uint32_t w, std::uint32_t h,
                                                             bool straight) {
  if (!frame.host) return platform::Err(RasterError{RasterError::Kind::Render, "sin imagen"});
  if (!other_) other_ = std::make_unique<scene::Replayer>();
  if (auto r = other_->render(scene, w, h, {0, 0, 0, 0}); !r)
    return platform::Err(
        RasterError{RasterError::Kind::Render,
                    fmt::format("no se pudo rasterizar a {}x{}: {}", w, h, r.error().texto())});
  const std::span<const std::uint8_t> src = other_->pixels();
  const std::uint32_t from = other_->stride();
  const std::uint32_t x1 = std::min(x + w, frame.width), y1 = std::min(y + h, frame.height);
  for (std::uint32_t row = y; row < y1; ++row) {
    const std::uint8_t* s = src.data() + std::size_t{row - y} * from;
    std::uint8_t* d = frame.host.data + std::size_t{row} * frame.host.stride + std::size_t{x} * 4;
    for (std::uint32_t col = x; col < x1; ++col, s += 4, d += 4) {
      const std::uint32_t a = s[3];
      if (a == 0 && !(s[0] | s[1] | s[2])) continue;
      const float keep = static_cast<float>(255 - a) / 255.0f;
      const float scale = straight ? static_cast<float>(a) / 255.0f : 1.0f;
      for (int c = 0; c < 3; ++c) {
        const float v = static_cast<float>(s[c]) * scale + static_cast<float>(d[c]) * keep;
        d[c] = static_cast<std::uint8_t>(std::min(255.0f, v + 0.5f));
      }
    }
  }
  return {};
}

void Renderer::release_spare() {
  std::vector<std::uint8_t>().swap(upload_);
  other_.reset();
}

}  // namespace mirvane::gpu::upload
