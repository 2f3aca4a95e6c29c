#include "mirvane/gpu/upload/renderer.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "mirvane/gpu/passes/compositors.hpp"
#include "mirvane/gpu/passes/tests/gpu_common.hpp"

namespace mirvane::gpu::upload {
namespace {

using namespace mirvane::gpu::test;
using namespace mirvane::scene;
using Px = std::array<std::uint8_t, 4>;

TEST(RasterError, Texts) {
  const RasterError i{RasterError::Kind::Init, "sin memoria"};
  const RasterError r{RasterError::Kind::Render, "x"};
  EXPECT_EQ(i.texto(), "cairo init: sin memoria");
  EXPECT_EQ(r.texto(), "cairo render: x");
  EXPECT_EQ(i.debug(), "Init(\"sin memoria\")");
  EXPECT_EQ(r.debug(), "Render(\"x\")");
}

class RendererGpu : public ::testing::Test {
 protected:
  gpu::Hal hal = open_hal();
  Renderer fresh_one() {
    auto r = Renderer::new_(hal);
    EXPECT_TRUE(r.has_value());
    return std::move(r).value();
  }
};

TEST_F(RendererGpu, NoticeBeforeCreating) {
  testing::internal::CaptureStderr();
  auto r = Renderer::new_(hal);
  const std::string output = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(output.rfind("mirvane-raster: cairo (cpu) sobre Vulkan · ", 0), 0u) << output;
  EXPECT_NE(output.find("llvmpipe"), std::string::npos);
  EXPECT_EQ(output.substr(output.size() - 6), "(Cpu)\n");
  EXPECT_TRUE(r->marked_image_ids().empty());
}

TEST_F(RendererGpu, UploadsPremultipliedInRgbaOrder) {
  auto ren = fresh_one();
  for (VkFormat f : {VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_B8G8R8A8_UNORM}) {
    auto o = texture(hal, 32, 16, {}, f);
    Scene s;
    s.fill(Fill::NonZero, Affine{}, Color{1, 0, 0, 1}, std::nullopt, Rect{0, 0, 8, 16});
    s.fill(Fill::NonZero, Affine{}, Color{0, 0, 1, 0.5f}, std::nullopt, Rect::xywh(16, 0, 8, 16));
    ASSERT_TRUE(ren.render_to_view(hal, s, o.view, 32, 16, {0, 0, 0, 0}).has_value());
    const auto r = read_back(hal, hal.device->create_encoder("lectura"), o);
    const bool bgra = f == VK_FORMAT_B8G8R8A8_UNORM;
    auto rgba = [&](std::uint32_t x, std::uint32_t y) {
      Px p = px(r, 32, x, y);
      if (bgra) std::swap(p[0], p[2]);
      return p;
    };
    EXPECT_EQ(rgba(2, 2), (Px{255, 0, 0, 255}));
    EXPECT_EQ(rgba(10, 2), (Px{0, 0, 0, 0}));
    EXPECT_TRUE(close_to(rgba(20, 8), {0, 0, 128, 128}));
  }
}

TEST_F(RendererGpu, OpaqueBaseInTheFrame) {
  auto ren = fresh_one();
  auto o = texture(hal, 8, 8, {});
  gpu::Frame frame;
  frame.intermediate_view = o.view;
  frame.width = 8;
  frame.height = 8;
  ASSERT_TRUE(ren.render(hal, Scene{}, frame, {0, 0, 0, 1}).has_value());
  EXPECT_EQ(px(read_back(hal, hal.device->create_encoder("lectura"), o), 8, 3, 3),
            (Px{0, 0, 0, 255}));
}

// A large frame leaves an upload buffer of its size; once released, the next
// (smaller) frame holds only what it uploads, and draws the same.
TEST_F(RendererGpu, ReleasedSpareBuffersAreSizedToTheNextFrame) {
  auto ren = fresh_one();
  auto large = texture(hal, 512, 512, {});
  ASSERT_TRUE(ren.render_to_view(hal, Scene{}, large.view, 512, 512, {0, 0, 0, 1}).has_value());
  EXPECT_GE(ren.spare_bytes(), 512u * 512u * 4u);
  ren.release_spare();
  EXPECT_EQ(ren.spare_bytes(), 0u);
  auto small = texture(hal, 8, 8, {});
  ASSERT_TRUE(ren.render_to_view(hal, Scene{}, small.view, 8, 8, {0, 0, 0, 1}).has_value());
  EXPECT_LT(ren.spare_bytes(), 512u * 512u * 4u);
  EXPECT_EQ(px(read_back(hal, hal.device->create_encoder("lectura"), small), 8, 3, 3),
            (Px{0, 0, 0, 255}));
}

TEST_F(RendererGpu, RenderErrors) {
  auto ren = fresh_one();
  auto o = texture(hal, 8, 8, {});
  auto e = ren.render_to_view(hal, Scene{}, o.view, 16, 8, {0, 0, 0, 1});
  ASSERT_FALSE(e.has_value());
  EXPECT_EQ(e.error().kind, RasterError::Kind::Render);
  EXPECT_FALSE(ren.render_to_view(hal, Scene{}, nullptr, 8, 8, {0, 0, 0, 1}).has_value());
  EXPECT_FALSE(ren.render_to_view(hal, Scene{}, o.view, 0, 8, {0, 0, 0, 1}).has_value());
}

TEST_F(RendererGpu, ImageMarking) {
  auto ren = fresh_one();
  auto o = texture(hal, 8, 8, {});
  auto img = [](BlobRef b) {
    return ImageBrush{Image{std::move(b), ImageFormat::Rgba8, ImageAlphaType::Alpha, 1, 1}};
  };
  const auto a = make_blob({255, 0, 0, 255});
  const auto b = make_blob({0, 255, 0, 255});
  Scene two_a;  // the same id twice: marked once
  two_a.draw_image(img(a), Affine::scale(4, 4));
  two_a.draw_image(img(a), Affine::translate(4, 4) * Affine::scale(4, 4));
  ASSERT_TRUE(ren.render_to_view(hal, two_a, o.view, 8, 8, {0, 0, 0, 1}).has_value());
  EXPECT_EQ(ren.marked_image_ids(), (std::vector<std::uint64_t>{a->id()}));
  Scene ab;  // consecutive frames: a stays marked once, b joins
  ab.draw_image(img(a), Affine::scale(4, 4));
  ab.draw_image(img(b), Affine::translate(4, 0) * Affine::scale(4, 4));
  ASSERT_TRUE(ren.render_to_view(hal, ab, o.view, 8, 8, {0, 0, 0, 1}).has_value());
  EXPECT_EQ(ren.marked_image_ids(), (std::vector<std::uint64_t>{a->id(), b->id()}));
  // A scene without resource patches empties the list; the next image is
  // marked again.
  ASSERT_TRUE(ren.render_to_view(hal, Scene{}, o.view, 8, 8, {0, 0, 0, 1}).has_value());
  EXPECT_TRUE(ren.marked_image_ids().empty());
  ASSERT_TRUE(ren.render_to_view(hal, ab, o.view, 8, 8, {0, 0, 0, 1}).has_value());
  EXPECT_EQ(ren.marked_image_ids().size(), 2u);
  const auto r = read_back(hal, hal.device->create_encoder("lectura"), o);
  EXPECT_EQ(px(r, 8, 1, 1), (Px{255, 0, 0, 255}));
  EXPECT_EQ(px(r, 8, 6, 1), (Px{0, 255, 0, 255}));
}

// A background `w` × `h`, a red box at `y` (of opacity `red`) and a green
// one low down that stays: what moves between frames is the red box.
Scene two_boxes(double y, double w, double h, float red) {
  Scene s;
  s.fill(Fill::NonZero, Affine{}, Color{0.2f, 0.3f, 0.4f, 1}, std::nullopt, Rect{0, 0, w, h});
  s.fill(Fill::NonZero, Affine::translate(10, y), Color{1, 0, 0, red}, std::nullopt,
         Rect{0, 0, 20, 12});
  s.fill(Fill::NonZero, Affine::translate(50, 140), Color{0, 1, 0, 1}, std::nullopt,
         Rect{0, 0, 20, 12});
  return s;
}

// Frames into one target upload only what changed, or nothing; the target
// then holds what a whole upload of each frame gives, also after another
// target was drawn with the same renderer and after a pass drew over it.
TEST_F(RendererGpu, FramesUploadOnlyWhatChanged) {
  constexpr std::uint32_t W = 96, H = 160;
  auto ren = fresh_one();
  auto o = texture(hal, W, H, {});
  auto other = texture(hal, 16, 16, {});
  gpu::Frame frame;
  frame.intermediate_view = o.view;
  frame.width = W;
  frame.height = H;
  auto scene_at = [](double y) { return two_boxes(y, W, H, 1.0f); };
  // What a fresh renderer uploads for the scene: every row.
  auto whole = [&](const Scene& s) {
    auto fresh = fresh_one();
    auto t = texture(hal, W, H, {});
    EXPECT_TRUE(fresh.render_to_view(hal, s, t.view, W, H, {0, 0, 0, 1}).has_value());
    return read_back(hal, hal.device->create_encoder("lectura"), t);
  };
  auto shown = [&] { return read_back(hal, hal.device->create_encoder("lectura"), o); };

  ASSERT_TRUE(ren.render(hal, scene_at(10), frame, {0, 0, 0, 1}).has_value());
  EXPECT_TRUE(ren.last_upload().whole);
  // The red box moves down a little: the rows of its two places only.
  ASSERT_TRUE(ren.render(hal, scene_at(40), frame, {0, 0, 0, 1}).has_value());
  EXPECT_FALSE(ren.last_upload().whole);
  EXPECT_EQ(ren.last_upload().first_row, 0u);
  EXPECT_EQ(ren.last_upload().end_row, 64u);
  EXPECT_EQ(shown(), whole(scene_at(40)));
  // Unchanged: nothing is uploaded.
  ASSERT_TRUE(ren.render(hal, scene_at(40), frame, {0, 0, 0, 1}).has_value());
  EXPECT_EQ(ren.last_upload().first_row, ren.last_upload().end_row);
  // Another target in between: the frame after it is uploaded whole.
  ASSERT_TRUE(ren.render_to_view(hal, Scene{}, other.view, 16, 16, {1, 1, 1, 1}).has_value());
  ASSERT_TRUE(ren.render(hal, scene_at(40), frame, {0, 0, 0, 1}).has_value());
  EXPECT_FALSE(ren.last_upload().whole);
  EXPECT_EQ(shown(), whole(scene_at(40)));
  // A pass drew over the bottom rows: they are uploaded again with the change.
  const std::vector<std::uint8_t> white(std::size_t{W} * 32 * 4, 255);
  hal.queue->write_texture(*o.view->texture(), std::as_bytes(std::span(white)), W * 4, W, 32, 128);
  hal.queue->submit({});
  ren.target_modified(PixelRect{0, 128, W, H});
  ASSERT_TRUE(ren.render(hal, scene_at(70), frame, {0, 0, 0, 1}).has_value());
  EXPECT_EQ(ren.last_upload().first_row, 32u);
  EXPECT_EQ(ren.last_upload().end_row, H);
  EXPECT_EQ(shown(), whole(scene_at(70)));
  ren.target_modified();
  ASSERT_TRUE(ren.render(hal, scene_at(70), frame, {0, 0, 0, 1}).has_value());
  EXPECT_TRUE(ren.last_upload().whole);
}

// A frame drawn by the CPU alone holds, after every frame of one sequence
// (changes, nothing new, a pass drawn over part of it, another target in
// between, a resize, an over layer composited), exactly what the GPU
// target holds after the same sequence: blue, green and red in the same
// bytes, the fourth the window's pad.
TEST_F(RendererGpu, HostFramesHoldWhatTheGpuTargetHolds) {
  constexpr std::uint32_t W = 96, H = 160, kStride = W * 4 + 32;
  auto on_gpu = fresh_one();
  Renderer on_host = Renderer::new_host();
  auto o = texture(hal, W, H, {}, VK_FORMAT_B8G8R8A8_UNORM);
  auto other = texture(hal, 16, 16, {});
  auto small = texture(hal, W / 2, H / 2, {}, VK_FORMAT_B8G8R8A8_UNORM);
  std::vector<std::uint8_t> image(std::size_t{kStride} * H, 0x5a);
  const auto compositor = gpu::passes::OverlayCompositor::new_(*hal.device);
  auto over_target = texture(hal, 32, 32, {});

  auto scene_at = [](double y, double w) { return two_boxes(y, w, H, 0.7f); };
  Scene over;
  over.fill(Fill::NonZero, Affine{}, Color{0.9f, 0.8f, 0.1f, 0.5f}, std::nullopt,
            Rect{3, 2, 17, 29});
  enum class Step { Scene, Pass, Other, Over };
  struct Case {
    Step step;
    double y;
    std::uint32_t w;
  };
  const std::vector<Case> cases = {
      {Step::Scene, 10, W},     {Step::Scene, 40, W},  {Step::Scene, 40, W},
      {Step::Pass, 70, W},      {Step::Other, 70, W},  {Step::Scene, 100, W},
      {Step::Over, 100, W},     {Step::Scene, 100, W}, {Step::Scene, 20, W / 2},
      {Step::Scene, 30, W / 2}, {Step::Scene, 30, W},
  };
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    const std::uint32_t w = c.w, h = c.w == W ? H : H / 2;
    const Target& t = c.w == W ? o : small;
    gpu::Frame gf;
    gf.intermediate_view = t.view;
    gf.width = w;
    gf.height = h;
    gpu::Frame hf;
    hf.host = {image.data(), kStride};
    hf.width = w;
    hf.height = h;
    if (c.step == Step::Pass) {
      // Something drew over the bottom rows of both since the last frame.
      const std::vector<std::uint8_t> white(std::size_t{W} * 32 * 4, 255);
      hal.queue->write_texture(*t.view->texture(), std::as_bytes(std::span(white)), W * 4, W, 32,
                               128);
      hal.queue->submit({});
      for (std::uint32_t y = 128; y < H; ++y) std::memset(&image[y * kStride], 255, W * 4);
      on_gpu.target_modified(PixelRect{0, 128, W, H});
      on_host.target_modified(PixelRect{0, 128, W, H});
    }
    if (c.step == Step::Other) {
      ASSERT_TRUE(on_gpu.render_to_view(hal, Scene{}, other.view, 16, 16, {1, 1, 1, 1}));
      ASSERT_TRUE(on_host.render_to_view(hal, Scene{}, other.view, 16, 16, {1, 1, 1, 1}));
    }
    ASSERT_TRUE(on_gpu.render(hal, scene_at(c.y, w), gf, {0, 0, 0, 1})) << k;
    ASSERT_TRUE(on_host.render(hal, scene_at(c.y, w), hf, {0, 0, 0, 1})) << k;
    EXPECT_EQ(on_host.last_rects(), on_gpu.last_rects()) << k;
    if (c.step == Step::Over) {
      // The over layer at (32, 64): rastered apart, then composited.
      ASSERT_TRUE(on_gpu.render_to_view(hal, over, over_target.view, 32, 32, {0, 0, 0, 0}));
      auto enc = hal.device->create_encoder("over");
      compositor.composite_rect(*hal.device, *hal.queue, enc, t.view, over_target.view, 32, 64, 32,
                                32, w, h);
      std::vector<gpu::CommandBuffer> b;
      b.push_back(enc.finish());
      hal.device->wait_for_submission(hal.device->submit(std::move(b)));
      ASSERT_TRUE(on_host.composite_host(over, hf, 32, 64, 32, 32, false));
      on_gpu.target_modified(PixelRect{32, 64, 64, 96});
      on_host.target_modified(PixelRect{32, 64, 64, 96});
    }
    const auto shown = read_back(hal, hal.device->create_encoder("lectura"), t);
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 0; x < w; ++x)
        for (std::uint32_t b = 0; b < 3; ++b)
          ASSERT_EQ(image[y * kStride + x * 4 + b], shown[(std::size_t{y} * w + x) * 4 + b])
              << "paso " << k << " en (" << x << ", " << y << ")";
  }
}

// A frame drawn by the CPU alone is drawn in the window image itself, and
// every frame (changes, a pan, a resize into a new image, frames on a GPU
// target in between) holds what a fresh renderer draws whole; an image left
// behind is never written again.
TEST_F(RendererGpu, HostFramesAreDrawnInTheWindowImageItself) {
  constexpr std::uint32_t W = 128, H = 192;
  auto scene_at = [](double dy, std::uint32_t w, std::uint32_t h) {
    Scene s;
    s.fill(Fill::NonZero, Affine{}, Color{0.9f, 0.9f, 0.85f, 1}, std::nullopt,
           Rect{0, 0, 1.0 * w, 1.0 * h});
    for (int k = 0; k < 60; ++k) {
      const Color c{0.2f + 0.01f * static_cast<float>(k), 0.4f, 0.7f, 1};
      s.fill(Fill::NonZero, Affine::translate((k % 4) * 30 + 3, dy + (k / 4) * 24 - 60), c,
             std::nullopt, RoundedRect{Rect{0, 0, 20, 12}, {3, 3, 3, 3}});
    }
    return s;
  };
  auto whole = [&](const Scene& s, std::uint32_t w, std::uint32_t h, std::uint32_t stride) {
    Renderer fresh = Renderer::new_host();
    std::vector<std::uint8_t> img(std::size_t{stride} * h, 0x5a);
    gpu::Frame f;
    f.host = {img.data(), stride};
    f.width = w;
    f.height = h;
    EXPECT_TRUE(fresh.render(hal, s, f, {0, 0, 0, 1}));
    return img;
  };
  Renderer ren = Renderer::new_host();
  auto o = texture(hal, W, H, {}, VK_FORMAT_B8G8R8A8_UNORM);
  std::vector<std::uint8_t> first(std::size_t{W * 4} * H, 0x5a);
  std::vector<std::uint8_t> second(std::size_t{W * 4 + 64} * (H / 2), 0x5a);
  struct Case {
    int image;  // 0: on the GPU target
    double dy;
  };
  const Case cases[] = {{1, 0},  {1, 0},  {1, 24}, {1, 48}, {1, 50}, {2, 50},
                        {2, 74}, {0, 74}, {0, 98}, {2, 98}, {2, 122}};
  std::optional<std::vector<std::uint8_t>> first_left;
  int moves = 0;
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    auto& img = c.image == 1 ? first : second;
    const std::uint32_t h = c.image == 1 ? H : H / 2;
    const std::uint32_t stride = c.image == 1 ? W * 4 : W * 4 + 64;
    gpu::Frame f;
    f.width = W;
    f.height = c.image == 0 ? H : h;
    if (c.image == 0) {
      f.intermediate_view = o.view;
    } else {
      f.host = {img.data(), stride};
    }
    if (c.image == 2 && !first_left) first_left = first;
    const std::vector<std::uint8_t> second_before = second;
    const Scene s = scene_at(c.dy, W, f.height);
    ASSERT_TRUE(ren.render(hal, s, f, {0, 0, 0, 1})) << k;
    moves += ren.last_moved().has_value();
    if (c.image == 0) {
      EXPECT_NE(ren.replayer().pixels().data(), second.data()) << k;
      EXPECT_EQ(second, second_before) << "paso " << k << ": la imagen dejada, escrita";
    } else {
      EXPECT_EQ(ren.replayer().pixels().data(), img.data()) << k;
      EXPECT_EQ(img, whole(s, W, h, stride)) << "paso " << k;
    }
    if (first_left) {
      EXPECT_EQ(first, *first_left) << "paso " << k << ": la primera imagen, escrita";
    }
  }
  EXPECT_GE(moves, 3) << "no pan drawn";
}

TEST(RendererHost, NoticeAndErrors) {
  testing::internal::CaptureStderr();
  Renderer r = Renderer::new_host();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "mirvane-raster: cairo (cpu) sin adaptador\n");
  std::vector<std::uint8_t> image(64 * 4);
  gpu::Frame f;
  f.host = {image.data(), 8 * 4};
  f.width = 16;  // wider than a row holds
  f.height = 8;
  EXPECT_FALSE(r.render(gpu::Hal{}, Scene{}, f, {0, 0, 0, 1}));
  f.width = 8;
  EXPECT_TRUE(r.render(gpu::Hal{}, Scene{}, f, {0, 0, 0, 1}));
  gpu::Frame none;
  none.width = 8;
  none.height = 8;
  EXPECT_FALSE(r.composite_host(Scene{}, none, 0, 0, 8, 8, false));
}

// A pan between lines that stay: the target moves on the device, only what
// appears is uploaded, and every frame holds what a whole upload gives.
TEST_F(RendererGpu, PannedFramesMoveTheTargetAndUploadWhatAppears) {
  constexpr std::uint32_t W = 192, H = 160;
  auto ren = fresh_one();
  auto o = texture(hal, W, H, {});
  gpu::Frame frame;
  frame.intermediate_view = o.view;
  frame.width = W;
  frame.height = H;
  const Rect clip{0, 16, W, H - 16};
  auto scene_at = [&](double px, double py) {
    Scene s;
    s.fill(Fill::NonZero, Affine{}, Color{0.9f, 0.9f, 0.85f, 1}, std::nullopt, Rect{0, 0, W, H});
    s.fill(Fill::NonZero, Affine{}, Color{0.1f, 0.1f, 0.3f, 1}, std::nullopt, Rect{0, 0, W, 16});
    s.push_layer(BlendMode{}, 1.0f, Affine{}, clip);
    s.fill(Fill::NonZero, Affine{}, Color{1, 1, 1, 1}, std::nullopt, clip);
    for (int k = 0; k < 80; ++k) {
      const double x = px + (k % 8) * 30 - 30, y = py + (k / 8) * 24 - 60;
      const Color c{0.2f + 0.01f * static_cast<float>(k), 0.4f, 0.7f, 1};
      s.fill(Fill::NonZero, Affine::translate(x, y), c, std::nullopt,
             RoundedRect{Rect{0, 0, 20, 12}, {3, 3, 3, 3}});
    }
    s.pop_layer();
    return s;
  };
  auto whole = [&](const Scene& s) {
    auto fresh = fresh_one();
    auto t = texture(hal, W, H, {});
    EXPECT_TRUE(fresh.render_to_view(hal, s, t.view, W, H, {0, 0, 0, 1}).has_value());
    return read_back(hal, hal.device->create_encoder("lectura"), t);
  };
  double x = 0, y = 0;
  ASSERT_TRUE(ren.render(hal, scene_at(x, y), frame, {0, 0, 0, 1}).has_value());
  int moves = 0;
  for (const auto& [dx, dy] : std::vector<std::pair<int, int>>{
           {0, 56}, {0, -56}, {13, -7}, {-40, 0}, {1, 1}, {0, -2}, {3, 30}}) {
    x += dx;
    y += dy;
    const Scene s = scene_at(x, y);
    ASSERT_TRUE(ren.render(hal, s, frame, {0, 0, 0, 1}).has_value());
    if (const auto& m = ren.last_moved()) {
      ++moves;
      EXPECT_EQ(*m, (Shift{dx, dy, PixelRect{0, 16, W, H - 16}}));
      std::uint64_t drawn = 0;
      for (const PixelRect& r : ren.last_rects())
        drawn += std::uint64_t{r.x1 - r.x0} * (r.y1 - r.y0);
      // What appears, give or take the tiles where it meets what moved.
      const auto most = std::uint64_t{W} * static_cast<std::uint32_t>(std::abs(dy) + 64) +
                        std::uint64_t{H} * static_cast<std::uint32_t>(std::abs(dx) + 64);
      EXPECT_LE(drawn, most) << dx << "," << dy;
    }
    EXPECT_EQ(read_back(hal, hal.device->create_encoder("lectura"), o), whole(s))
        << dx << "," << dy;
  }
  EXPECT_GE(moves, 6);
}

}  // namespace
}  // namespace mirvane::gpu::upload
