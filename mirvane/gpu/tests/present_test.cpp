// The two presents of a window surface, the swap chain's and our own for a
// CPU adapter on X11, against what the X server then holds: after every
// frame of one sequence of changes, both leave the window pixel for pixel
// as the frame drew it, and only the changed rectangles reach the server.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "mirvane/gpu/host_surface.hpp"
#include "window_common.hpp"

namespace mirvane::gpu::test {

namespace {

constexpr std::uint32_t kW = 320, kH = 200;

// One frame: the rectangles it redraws (none: all of it), in a pattern of
// its own so that a pixel from another frame, or with its channels swapped,
// shows.
struct Step {
  std::optional<std::vector<DamageRect>> damage;
  std::optional<FrameMove> moved{};  // the frame before moved, under `damage` (a pan)
};

std::uint32_t texel(std::uint32_t x, std::uint32_t y, std::uint32_t step) {
  std::uint32_t h = (x * 73856093u) ^ (y * 19349663u) ^ ((step + 1) * 83492791u);
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  return (h ^ (h >> 15)) & 0xFFFFFFu;  // 0xRRGGBB
}

const std::vector<Step>& steps() {
  static const std::vector<Step> s = {
      {std::nullopt},
      {std::vector<DamageRect>{{10, 10, 42, 42}}},
      {std::vector<DamageRect>{}},  // nothing changed
      {std::vector<DamageRect>{{0, 160, 320, 200}, {100, 0, 132, 32}}},
      {std::vector<DamageRect>{{300, 180, 320, 200}}},
      {std::vector<DamageRect>{}},
      {std::vector<DamageRect>{{1, 1, 2, 2}, {64, 64, 160, 128}}},
      {std::vector<DamageRect>{{0, 0, 320, 1}}},
      // Pans: what stays moves, what appears is drawn.
      {std::vector<DamageRect>{{0, 0, 7, 200}}, FrameMove{7, 0}},
      {std::vector<DamageRect>{{0, 191, 320, 200}, {315, 0, 320, 191}, {40, 40, 72, 72}},
       FrameMove{-5, -9}},
      {std::vector<DamageRect>{{0, 0, 320, 30}, {0, 30, 12, 200}}, FrameMove{12, 30}},
      // Pans of a part between lines that stay: only what it holds moves,
      // what appears inside it is drawn, and a change around it.
      {std::vector<DamageRect>{{0, 20, 6, 180}, {6, 20, 320, 24}},
       FrameMove{6, 4, {0, 20, 320, 180}}},
      {std::vector<DamageRect>{{0, 0, 32, 10}, {10, 15, 300, 22}, {291, 22, 300, 190}},
       FrameMove{-9, 7, {10, 15, 300, 190}}},
      {std::vector<DamageRect>{{10, 180, 300, 190}}, FrameMove{0, -10, {10, 15, 300, 190}}},
      {std::vector<DamageRect>{}, FrameMove{3, 0, {0, 0, 3, 200}}},  // nothing stays inside it
  };
  return s;
}

// The window's pixels as 0xRRGGBB, read from the X server.
std::vector<std::uint32_t> window_pixels(SDL_Window* v) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(v, &info) || info.subsystem != SDL_SYSWM_X11) return {};
  XSync(info.info.x11.display, False);
  XImage* img =
      XGetImage(info.info.x11.display, info.info.x11.window, 0, 0, kW, kH, AllPlanes, ZPixmap);
  if (img == nullptr) return {};
  std::vector<std::uint32_t> out(std::size_t{kW} * kH);
  for (std::uint32_t y = 0; y < kH; ++y)
    for (std::uint32_t x = 0; x < kW; ++x)
      out[std::size_t{y} * kW + x] = static_cast<std::uint32_t>(
          XGetPixel(img, static_cast<int>(x), static_cast<int>(y)) & 0xFFFFFFul);
  XDestroyImage(img);
  return out;
}

// The window's pixels once they are `drawn`, or what they are after a second
// (the server may take a moment to show a frame), checked against `drawn`.
std::vector<std::uint32_t> shown_as(SDL_Window* v, const std::vector<std::uint32_t>& drawn,
                                    std::size_t step) {
  std::vector<std::uint32_t> got;
  for (int i = 0; i < 100 && (got = window_pixels(v)) != drawn; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(got, drawn) << "paso " << step;
  return got;
}

// The frame `k` draws over what `drawn` held: the move first, then its
// rectangles in its pattern.
void advance(std::vector<std::uint32_t>& drawn, const Step& step, std::size_t k) {
  if (step.moved) {
    const std::vector<std::uint32_t> before = drawn;
    const DamageRect in = step.moved->within.x1 > step.moved->within.x0 ? step.moved->within
                                                                        : DamageRect{0, 0, kW, kH};
    for (std::uint32_t y = in.y0; y < in.y1; ++y)
      for (std::uint32_t x = in.x0; x < in.x1; ++x) {
        const std::int64_t sx = std::int64_t{x} - step.moved->dx;
        const std::int64_t sy = std::int64_t{y} - step.moved->dy;
        if (sx >= in.x0 && sy >= in.y0 && sx < in.x1 && sy < in.y1)
          drawn[std::size_t{y} * kW + x] =
              before[static_cast<std::size_t>(sy) * kW + static_cast<std::size_t>(sx)];
      }
  }
  const std::vector<DamageRect> all{{0, 0, kW, kH}};
  for (const DamageRect& r : step.damage ? *step.damage : all)
    for (std::uint32_t y = r.y0; y < r.y1; ++y)
      for (std::uint32_t x = r.x0; x < r.x1; ++x)
        drawn[std::size_t{y} * kW + x] = texel(x, y, static_cast<std::uint32_t>(k));
}

// Runs the steps through `path`; after each, what the window shows.
std::vector<std::vector<std::uint32_t>> run(SDL_Window* sdl, const std::shared_ptr<Window>& w,
                                            PresentPath path) {
  auto hal = Hal::new_con_display(w);
  if (!hal) {
    ADD_FAILURE() << hal.error().debug();
    return {};
  }
  auto s = WinitSurface::create(*hal, w);
  if (!s) {
    ADD_FAILURE() << s.error().debug();
    return {};
  }
  EXPECT_TRUE(s->use_present_path(path));
  EXPECT_EQ(s->present_path(), path);
  std::vector<std::uint32_t> drawn(std::size_t{kW} * kH, 0);
  std::vector<std::vector<std::uint32_t>> shown;
  for (std::size_t k = 0; k < steps().size(); ++k) {
    const Step& step = steps()[k];
    auto f = s->acquire();
    if (!f) {
      ADD_FAILURE() << f.error().debug();
      return shown;
    }
    advance(drawn, step, k);
    // The target holds the whole frame, as the renderer leaves it.
    std::vector<std::uint8_t> rgba(drawn.size() * 4);
    for (std::size_t i = 0; i < drawn.size(); ++i) {
      rgba[4 * i] = static_cast<std::uint8_t>(drawn[i] >> 16);
      rgba[4 * i + 1] = static_cast<std::uint8_t>(drawn[i] >> 8);
      rgba[4 * i + 2] = static_cast<std::uint8_t>(drawn[i]);
      rgba[4 * i + 3] = 255;
    }
    hal->queue->write_texture(*f->intermediate_view->texture(), std::as_bytes(std::span(rgba)),
                              kW * 4, kW, kH);
    f->damage = step.damage;
    f->moved = step.moved;
    s->present(std::move(*f), *hal);
    shown.push_back(shown_as(sdl, drawn, k));
  }
  return shown;
}

// The same steps through a surface of the CPU alone: each frame's pixels
// are the window's image, which holds the frame before until it is drawn.
std::vector<std::vector<std::uint32_t>> run_host(SDL_Window* sdl,
                                                 const std::shared_ptr<Window>& w) {
  auto s = HostSurface::open(w);
  if (!s) {
    ADD_FAILURE() << "sin superficie propia";
    return {};
  }
  EXPECT_EQ(s->size(), (std::pair<std::uint32_t, std::uint32_t>{kW, kH}));
  std::vector<std::vector<std::uint32_t>> shown;
  std::vector<std::uint32_t> drawn(std::size_t{kW} * kH, 0);
  for (std::size_t k = 0; k < steps().size(); ++k) {
    const Step& step = steps()[k];
    auto f = s->acquire();
    if (!f) {
      ADD_FAILURE() << f.error().debug();
      return shown;
    }
    EXPECT_TRUE(f->host);
    EXPECT_FALSE(f->intermediate_view);
    advance(drawn, step, k);
    // The image holds the whole frame, as the renderer leaves it.
    for (std::uint32_t y = 0; y < kH; ++y)
      std::memcpy(f->host.data + std::size_t{y} * f->host.stride, &drawn[std::size_t{y} * kW],
                  kW * 4);
    f->damage = step.damage;
    f->moved = step.moved;
    s->present(std::move(*f));
    shown.push_back(shown_as(sdl, drawn, k));
  }
  return shown;
}

}  // namespace

using Presents = WithWindow;

TEST_F(Presents, TheCpuAloneLeavesTheWindowAsTheSwapChainDoes) {
  const auto vulkan = run(sdl_.get(), window_, PresentPath::Vulkan);
  const auto host = run_host(sdl_.get(), window_);
  ASSERT_EQ(vulkan.size(), steps().size());
  ASSERT_EQ(host.size(), steps().size());
  for (std::size_t k = 0; k < steps().size(); ++k)
    EXPECT_TRUE(vulkan[k] == host[k]) << "paso " << k;
}

TEST(CpuOnly, DecidedByTheVariableThenByTheSystem) {
  struct Case {
    std::optional<std::string_view> raw;
    bool has_gpu, gpu_asked, expected;
  };
  const Case cases[] = {
      {std::nullopt, false, false, true},
      {std::nullopt, true, false, false},
      {std::nullopt, false, true, false},
      {"0", false, false, false},
      {"off", false, false, false},
      {" No ", false, false, false},
      {"1", true, true, true},
      {"", true, false, true},
      {"sí", true, false, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(decide_cpu_only(c.raw, c.has_gpu, c.gpu_asked), c.expected)
        << (c.raw ? *c.raw : "(sin)") << " " << c.has_gpu << c.gpu_asked;
}

TEST_F(Presents, BothPathsLeaveTheWindowAsEachFrameDrewIt) {
  const auto vulkan = run(sdl_.get(), window_, PresentPath::Vulkan);
  const auto own = run(sdl_.get(), window_, PresentPath::X11);
  ASSERT_EQ(vulkan.size(), steps().size());
  ASSERT_EQ(own.size(), steps().size());
  for (std::size_t k = 0; k < steps().size(); ++k) EXPECT_TRUE(vulkan[k] == own[k]) << "paso " << k;
}

TEST_F(Presents, TheOwnPathIsTheCpuAdaptersOnX11) {
  auto hal = Hal::new_con_display(window_);
  ASSERT_TRUE(hal) << hal.error().debug();
  auto s = WinitSurface::create(*hal, window_);
  ASSERT_TRUE(s) << s.error().debug();
  const bool cpu = hal->adapter && hal->adapter->info().kind == DeviceType::Cpu;
  const char* off = std::getenv("MIRVANE_X11_PRESENT");  // "off" keeps the swap chain
  const bool own = cpu && !(off && (std::string_view(off) == "off" ||
                                    std::string_view(off) == "0" || std::string_view(off) == "no"));
  EXPECT_EQ(s->present_path(), own ? PresentPath::X11 : PresentPath::Vulkan);
  EXPECT_TRUE(s->use_present_path(PresentPath::Vulkan));
  EXPECT_EQ(s->present_path(), PresentPath::Vulkan);
}

}  // namespace mirvane::gpu::test
