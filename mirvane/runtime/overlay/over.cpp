#include "mirvane/runtime/overlay/over.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "mirvane/scene/damage.hpp"
#include "mirvane/scene/fingerprint.hpp"
#include "platform/aviso/aviso.hpp"
#include "platform/environment/environment.hpp"

namespace mirvane::runtime::over {

namespace {

bool activo(const char* nombre) {
  return platform::environment::present(platform::environment::variable(nombre));
}

std::uint32_t a_u32(float v) {
  if (!(v >= 1.0f)) return 1;  // NaN and anything below 1
  if (v >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

}  // namespace

bool over_debug() {
  static const bool on = activo("MIRVANE_DEBUG_OVER");
  return on;
}
bool over_nocache() {
  static const bool on = activo("MIRVANE_OVER_NOCACHE");
  return on;
}
bool over_fullframe() {
  static const bool on = activo("MIRVANE_OVER_FULLFRAME");
  return on;
}
bool over_off() {
  static const bool on = activo("MIRVANE_OVER_OFF");
  return on;
}

Switches Switches::from_process() {
  return {over_debug(), over_nocache(), over_fullframe(), over_off()};
}

Crop crop_for(const std::optional<paint::layers::Bbox>& box, std::uint32_t W, std::uint32_t H,
              bool fullframe) {
  const float Wf = static_cast<float>(W), Hf = static_cast<float>(H);
  const Crop entero{0, 0, Wf, Hf, false};
  if (fullframe || !box) return entero;
  if (!std::isfinite(box->x0) || !std::isfinite(box->y0) || !std::isfinite(box->x1) ||
      !std::isfinite(box->y1))
    return entero;
  const float cx = std::max(std::floor(box->x0 / 32.0f) * 32.0f, 0.0f);
  const float cy = std::max(std::floor(box->y0 / 32.0f) * 32.0f, 0.0f);
  const float right = std::min(std::ceil(box->x1 / 32.0f) * 32.0f, Wf);
  const float bottom = std::min(std::ceil(box->y1 / 32.0f) * 32.0f, Hf);
  if (!(right > cx) || !(bottom > cy)) return entero;
  return {cx, cy, right - cx, bottom - cy, true};
}

Crop tight_crop(const scene::Scene& painted, const Crop& crop) {
  const auto [w, h] = texture_size(crop.w, crop.h);
  // Against an empty scene, the tiles the damage tracker finds changed are
  // those the scene draws into.
  scene::DamageTracker tracker;
  const scene::Color clear{0, 0, 0, 0};
  tracker.update(scene::Scene{}, w, h, clear);
  const scene::Damage& d = tracker.update(painted, w, h, clear);
  if (d.full || d.rects.empty()) return crop;
  scene::PixelRect box = d.rects.front();
  for (const scene::PixelRect& r : d.rects) {
    box.x0 = std::min(box.x0, r.x0);
    box.y0 = std::min(box.y0, r.y0);
    box.x1 = std::max(box.x1, r.x1);
    box.y1 = std::max(box.y1, r.y1);
  }
  return {crop.x + static_cast<float>(box.x0), crop.y + static_cast<float>(box.y0),
          static_cast<float>(box.x1 - box.x0), static_cast<float>(box.y1 - box.y0), true};
}

std::string crop_notice(const Crop& r, std::uint32_t W, std::uint32_t H) {
  const double pct = static_cast<double>(r.w) * static_cast<double>(r.h) /
                     (static_cast<double>(W) * static_cast<double>(H)) * 100.0;
  return fmt::format("[over] recorte {}x{} en ({},{}) — {:.1f}% del frame {}x{}", r.w, r.h, r.x,
                     r.y, pct, W, H);
}

std::array<std::uint32_t, 2> texture_size(float w, float h) { return {a_u32(w), a_u32(h)}; }

double us_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t).count();
}

void aviso(std::string_view texto) { platform::aviso::write("{}", texto); }

Gpu::Raster raster_of(gpu::upload::Renderer& r, const gpu::Hal& hal) {
  return [&r, &hal](const scene::Scene& s, const std::shared_ptr<gpu::TextureView>& v,
                    std::uint32_t w, std::uint32_t h) -> platform::Result<void, std::string> {
    auto res = r.render_to_view(hal, s, v, w, h, {0.0f, 0.0f, 0.0f, 0.0f});
    if (!res) return platform::Err(res.error().texto());
    return {};
  };
}

namespace {

// The changed stream names and the first six changed coordinates, each
// list taking the new values.
std::string diagnostic(OverState& st, const scene::Scene& escena, bool hit, bool reuses,
                       std::array<std::uint32_t, 2> size) {
  const auto stream_spans = scene::huella_por_tramo(escena);
  std::string changed_streams;
  for (std::size_t i = 0; i < stream_spans.size(); ++i) {
    if (stream_spans[i].second != st.over_streams[i]) {
      if (!changed_streams.empty()) changed_streams += ',';
      changed_streams += stream_spans[i].first;
    }
    st.over_streams[i] = stream_spans[i].second;
  }
  std::vector<float> coords = scene::coords_de_paths(escena);
  std::string diffs;
  const std::size_t common = std::min(coords.size(), st.over_coords.size());
  for (std::size_t i = 0, n = 0; i < common && n < 6; ++i) {
    const float a = st.over_coords[i], b = coords[i];
    if (a == b) continue;  // a NaN differs from everything
    if (!diffs.empty()) diffs += ' ';
    diffs += fmt::format("[{}] {}→{}", i, a, b);
    ++n;
  }
  st.over_coords = std::move(coords);
  return fmt::format("[over] {} scratch {}x{} reusa={} cambió: {} | {}",
                     hit ? "ACIERTO" : "falla  ", size[0], size[1], reuses,
                     changed_streams.empty() ? "nada" : changed_streams, diffs);
}

}  // namespace

Outcome composite(Gpu& gpu, OverState& st, const scene::Scene& escena, const Crop& crop,
                  std::uint32_t W, std::uint32_t H, const Switches& sw, bool stats) {
  const auto t_tex = std::chrono::steady_clock::now();
  Outcome r;
  // The scratch texture's size for the crop.
  const auto size = texture_size(crop.w, crop.h);
  // A scratch of another device is never reused: its memory went with
  // that device.
  const std::optional<std::uint64_t> huella =
      sw.nocache ? std::nullopt : scene::huella_escena(escena);
  const std::uint64_t gen = gpu.hal.device->generation();
  const bool reuses =
      st.over_scratch && st.over_scratch->size == size && st.over_scratch->generation == gen;
  if (reuses) {
    r.cache_hit = huella && st.over_fingerprint && *huella == *st.over_fingerprint;
  } else {
    gpu::TextureDescriptor d;
    d.label = "mirvane-ui-over-scratch";
    d.width = size[0];
    d.height = size[1];
    d.format = VK_FORMAT_R8G8B8A8_UNORM;
    // The 2D renderer uploads its replayed scene by a buffer copy: the
    // scratch must take copies too.
    d.usages = gpu::usage::TEXTURE_BINDING | gpu::usage::STORAGE_BINDING |
               gpu::usage::RENDER_ATTACHMENT | gpu::usage::COPY_DST;
    Scratch s;
    s.texture = gpu.hal.device->create_texture(d);
    s.vista = gpu.hal.device->create_view(s.texture);
    s.size = size;
    s.generation = gen;
    st.over_scratch = std::move(s);
    st.over_fingerprint.reset();
  }
  // The diagnostic line, when asked for.
  if (sw.debug) gpu.avisar(diagnostic(st, escena, r.cache_hit, reuses, size));
  // The scene rastered into the scratch, unless it is the one already there.
  const auto t_raster = std::chrono::steady_clock::now();
  if (stats) r.tex_us = std::chrono::duration<double, std::micro>(t_raster - t_tex).count();
  if (!r.cache_hit) {
    auto res = gpu.raster(escena, st.over_scratch->vista, size[0], size[1]);
    if (!res) {
      gpu.avisar("render over-layer error: " + res.error());
      st.over_fingerprint.reset();
      // The scratch holds stale or unwritten pixels: composite nothing.
      if (stats) r.raster_us = us_since(t_raster);
      return r;
    }
    st.over_fingerprint = huella;
  }
  if (stats) r.raster_us = us_since(t_raster);
  // The scratch composited onto the frame at the crop.
  gpu.compositor.composite_rect(*gpu.hal.device, *gpu.hal.queue, gpu.encoder, gpu.target,
                                st.over_scratch->vista, crop.x, crop.y, crop.w, crop.h, W, H);
  r.composited = true;
  r.where = crop;
  return r;
}

Outcome composite(Host& host, OverState& st, const scene::Scene& escena, const Crop& crop,
                  std::uint32_t W, std::uint32_t H, const Switches& sw, bool stats) {
  static const bool straight = [] {
    const auto v = platform::environment::variable("MIRVANE_OVERLAY_BLEND");
    return gpu::passes::is_straight_blend(v ? v->c_str() : nullptr);
  }();
  (void)W;
  (void)H;
  Outcome r;
  const auto size = texture_size(crop.w, crop.h);
  // Nothing is kept between frames: what the scene covers is small, and the
  // frame's pixels under it are written again from the replayer's image.
  st.over_fingerprint.reset();
  if (sw.debug) host.avisar(diagnostic(st, escena, false, false, size));
  const auto t_raster = std::chrono::steady_clock::now();
  const auto at = [](float v) { return v > 0.0f ? static_cast<std::uint32_t>(v) : 0u; };
  auto res = host.renderer.composite_host(escena, host.frame, at(crop.x), at(crop.y), size[0],
                                          size[1], straight);
  if (stats) r.raster_us = us_since(t_raster);
  if (!res) {
    host.avisar("render over-layer error: " + res.error().texto());
    return r;
  }
  r.composited = true;
  r.where = crop;
  return r;
}

namespace {

// One body for both back ends: they differ only in how the scene is
// composited.
template <class Back>
Outcome run_step(Back& gpu, OverState& st, const PaintList& main, const PaintList* overlay,
                 text::TypesetterParley& ts, std::uint32_t W, std::uint32_t H, const Switches& sw,
                 bool stats) {
  // Nothing to do without an over painter, or with the layer off.
  const bool existe = paint::layers::has_over_painter(main.nodes) ||
                      (overlay && paint::layers::has_over_painter(overlay->nodes));
  if (!existe || sw.off) return {};
  // The box the over painters cover, main list and overlay.
  const auto t_paint = std::chrono::steady_clock::now();
  std::optional<paint::layers::Bbox> box = paint::layers::over_bbox(main.nodes, main.layout);
  if (overlay) {
    if (auto b = paint::layers::over_bbox(overlay->nodes, overlay->layout))
      paint::layers::detail::join(box, *b);
  }
  // The crop: that box snapped outward to tiles within the frame.
  Crop crop = crop_for(box, W, H, sw.fullframe);
  // The over painters into a scene of their own, at the crop's origin.
  scene::Scene escena;
  auto paint_at = [&](const Crop& c) {
    escena.reset();
    bool any = paint::layers::paint_over_at(escena, main.nodes, main.layout, ts, c.x, c.y);
    any = paint::layers::paint_over_layers_at(escena, main.nodes, main.layout, ts, main.hover,
                                              main.drop_target, c.x, c.y) ||
          any;
    if (overlay) {
      any = paint::layers::paint_over_at(escena, overlay->nodes, overlay->layout, ts, c.x, c.y) ||
            any;
      any = paint::layers::paint_over_layers_at(escena, overlay->nodes, overlay->layout, ts,
                                                overlay->hover, std::nullopt, c.x, c.y) ||
            any;
    }
    return any;
  };
  bool painted = paint_at(crop);
  // Only the tiles it draws into: what the frame replays and presents again
  // after it follows the crop.
  if (painted && crop.cropped) {
    if (const Crop t = tight_crop(escena, crop); t != crop) {
      crop = t;
      painted = paint_at(crop);
    }
  }
  if (sw.debug && crop.cropped) gpu.avisar(crop_notice(crop, W, H));
  // Composited only when anything was painted.
  const double paint_us = stats ? us_since(t_paint) : 0.0;
  if (!painted) return {false, false, paint_us, 0, 0, {}};
  Outcome r = composite(gpu, st, escena, crop, W, H, sw, stats);
  r.paint_us = paint_us;
  return r;
}

}  // namespace

Outcome paso(Gpu& gpu, OverState& st, const PaintList& main, const PaintList* overlay,
             text::TypesetterParley& ts, std::uint32_t W, std::uint32_t H, const Switches& sw,
             bool stats) {
  return run_step(gpu, st, main, overlay, ts, W, H, sw, stats);
}

Outcome paso(Host& host, OverState& st, const PaintList& main, const PaintList* overlay,
             text::TypesetterParley& ts, std::uint32_t W, std::uint32_t H, const Switches& sw,
             bool stats) {
  return run_step(host, st, main, overlay, ts, W, H, sw, stats);
}

}  // namespace mirvane::runtime::over
