/*
 * Checks the compositors in two layers: first the plain arithmetic behind them, with no device,
 * then real draws into small textures. The GPU tests follow one path: fill a texture from the CPU,
 * record the effect into an encoder, then let read_back submit it, wait and return the bytes.
 * read_back consumes the encoder, so every further readback needs a new one. Exact comparison is
 * used where the result must be lossless, and a tolerance of one step where blending or filtering
 * rounds.
 */
#include "mirvane/gpu/passes/compositors.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "mirvane/gpu/passes/tests/gpu_common.hpp"

namespace mirvane::gpu::passes {
namespace {

using namespace mirvane::gpu::test;
using Px = std::array<std::uint8_t, 4>;

// The cases fit three times sigma held between 1 and 32: 0.1 gives 0.3 and is raised to 1, while
// 11 gives 33 and is cut to 32.
TEST(Compositors, BlurRadius) {
  const std::pair<float, float> cases[] = {{0.1f, 1},    {1, 3},   {10, 30},
                                           {10.67f, 32}, {11, 32}, {1000, 32}};
  for (auto [s, r] : cases) EXPECT_EQ(blur_radius(s), r) << s;
  // Unequal width and height make a swap of the two reciprocals visible.
  const BlurParams h = blur_params(true, 200, 100, 2.0f);
  EXPECT_EQ(h.direction[0], 1.0f);
  EXPECT_EQ(h.direction[1], 0.0f);
  EXPECT_FLOAT_EQ(h.pixel_size[0], 1.0f / 200);
  EXPECT_FLOAT_EQ(h.pixel_size[1], 1.0f / 100);
  EXPECT_EQ(h.sigma, 2.0f);
  EXPECT_EQ(h.radius, 6.0f);
  EXPECT_EQ(h._pad[0] + h._pad[1], 0.0f);
  const BlurParams v = blur_params(false, 200, 100, 2.0f);
  EXPECT_EQ(v.direction[0], 0.0f);
  EXPECT_EQ(v.direction[1], 1.0f);
}

// The expected crop holds edges, not a size: left, top, right, bottom.
TEST(Compositors, RegionCrop) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::array<float, 4> region;
    std::optional<Crop> expected;
  };
  // Edges are truncated after adding: 5.2 + 3.9 = 9.1 gives 9, where truncating each term first
  // would give 8. Clipping applies to the edges as well, so −5 with width 20 ends at 15 rather
  // than 20. A region that starts on the right edge, or has no positive size, yields no crop.
  const Case cases[] = {
      {{10.7f, 5.2f, 20.0f, 3.9f}, Crop{10, 5, 30, 9}},
      {{-5, -5, 20, 20}, Crop{0, 0, 15, 15}},
      {{90, 90, 50, 50}, Crop{90, 90, 100, 100}},
      {{100, 0, 10, 10}, std::nullopt},
      {{150, 0, 10, 10}, std::nullopt},
      {{20, 20, -5, 10}, std::nullopt},
      {{0, 0, 0, 10}, std::nullopt},
      {{nan, 0, 10, 10}, std::nullopt},  // x + w is NaN too: the right edge truncates to 0
  };
  for (const auto& c : cases) EXPECT_EQ(crop(c.region, 100, 100), c.expected) << c.region[0];
}

TEST(Compositors, NdcDestination) {
  EXPECT_EQ(ndc_destination(0, 0, 200, 100, 200, 100), (std::array<float, 4>{-1, 1, 1, -1}));
  // The order is left, top, right, bottom with y pointing up. Left is 2 × 50/200 − 1 = −0.5 and
  // top is 1 − 2 × 25/100 = 0.5; right and bottom use 150 and 75 in the same way.
  EXPECT_EQ(ndc_destination(50, 25, 100, 50, 200, 100),
            (std::array<float, 4>{-0.5f, 0.5f, 0.5f, -0.5f}));
  // A zero size divides by 1.
  EXPECT_EQ(ndc_destination(1, 1, 1, 1, 0, 0), (std::array<float, 4>{1, -1, 3, -3}));
}

// Case and surrounding blanks are ignored, but the whole word must match. Everything else, a null
// pointer included, means premultiplied.
TEST(Compositors, BlendMode) {
  const std::pair<const char*, bool> cases[] = {
      {"straight", true}, {"STRAIGHT", true}, {"  Straight\t", true},  {"premultiplied", false},
      {"1", false},       {"", false},        {"straight-ish", false}, {nullptr, false}};
  // Streaming a null char pointer is not allowed, so the message substitutes a text.
  for (auto [v, e] : cases) EXPECT_EQ(is_straight_blend(v), e) << (v ? v : "(unset)");
}

// Each entry equals its index, so an expected value names its source slot. The input is four rows
// of five, the fifth column being the offset: row g starts at 5 and its offset sits at 9. The
// offsets are gathered into bias.
TEST(Compositors, MatrixRepacked) {
  std::array<float, 20> m{};
  for (std::size_t i = 0; i < 20; ++i) m[i] = static_cast<float>(i);
  const ColorParams p = color_params(m);
  EXPECT_EQ(p.r[0], 0);
  EXPECT_EQ(p.r[3], 3);
  EXPECT_EQ(p.g[0], 5);
  EXPECT_EQ(p.b[2], 12);
  EXPECT_EQ(p.a[3], 18);
  EXPECT_EQ(p.bias[0], 4);
  EXPECT_EQ(p.bias[1], 9);
  EXPECT_EQ(p.bias[2], 14);
  EXPECT_EQ(p.bias[3], 19);
  const ColorParams id = color_identity();
  EXPECT_EQ(id.r[0] + id.g[1] + id.b[2] + id.a[3], 4.0f);
  EXPECT_EQ(id.bias[3], 0.0f);
}

// GoogleTest builds a new fixture object for each test, so every test opens its own device.
class CompositorsGpu : public ::testing::Test {
 protected:
  Hal hal = open_hal();
};

// Varied bytes, alpha included, so a shifted or swapped texel shows up. Multiples of 37 alone
// repeat every 256 bytes, which is two rows of 32 texels; the i / 7 term breaks that. Byte 0 is 0,
// while byte 256 is 36.
std::vector<std::uint8_t> pattern(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> v(static_cast<std::size_t>(w) * h * 4);
  for (std::size_t i = 0; i < v.size(); ++i)
    v[i] = static_cast<std::uint8_t>((i * 37 + i / 7) & 0xFF);
  return v;
}

TEST_F(CompositorsGpu, FilterIdentityOpaqueAndSaturated) {
  const std::uint32_t W = 32, H = 16;
  const auto data = pattern(W, H);
  auto cf = ColorFilterCompositor::new_(*hal.device);
  std::array<float, 20> id{};
  // The diagonal of a matrix with five columns lies six slots apart.
  id[0] = id[6] = id[12] = id[18] = 1.0f;
  {
    auto o = texture(hal, W, H, data);
    auto enc = hal.device->create_encoder("prueba");
    cf.apply(*hal.device, *hal.queue, enc, o.view, W, H, {0, 0, 32, 16}, id);
    // Exact equality: 8-bit values have to survive the trip through the shader unchanged.
    EXPECT_EQ(read_back(hal, std::move(enc), o), data);
  }
  {
    std::array<float, 20> opaque = id;
    // Alpha becomes 0 × alpha + 1, opaque whatever it was. Only the 8 × 8 region may change, and
    // red must stay as it was even where alpha changes.
    opaque[18] = 0.0f;
    opaque[19] = 1.0f;
    auto o = texture(hal, W, H, data);
    auto enc = hal.device->create_encoder("prueba");
    cf.apply(*hal.device, *hal.queue, enc, o.view, W, H, {4, 4, 8, 8}, opaque);
    const auto r = read_back(hal, std::move(enc), o);
    for (std::uint32_t y = 0; y < H; ++y)
      for (std::uint32_t x = 0; x < W; ++x) {
        const bool inside = x >= 4 && x < 12 && y >= 4 && y < 12;
        const Px before = px(data, W, x, y), now_px = px(r, W, x, y);
        EXPECT_EQ(now_px[3], inside ? 255 : before[3]) << x << "," << y;
        EXPECT_EQ(now_px[0], before[0]);
      }
  }
  {
    // Red 100 × 4 exceeds 255 and saturates. Green has only its offset of −1, and the blue row is
    // all zero, so both end at 0; alpha passes through.
    std::array<float, 20> sat{};
    sat[0] = 4.0f;   // red × 4: clamped to 1
    sat[9] = -1.0f;  // green offset −1: clamped to 0
    sat[18] = 1.0f;
    auto o = texture(hal, W, H, filled(W, H, {100, 200, 50, 255}));
    auto enc = hal.device->create_encoder("prueba");
    cf.apply(*hal.device, *hal.queue, enc, o.view, W, H, {0, 0, 32, 16}, sat);
    EXPECT_EQ(px(read_back(hal, std::move(enc), o), W, 3, 3), (Px{255, 0, 0, 255}));
  }
}

TEST_F(CompositorsGpu, BlurOfUniformColourHasNoDarkEdges) {
  // The vertical pass reads rows up to the radius above and below the
  // region: they must hold the horizontal result, not a fresh scratch's zeros.
  const std::uint32_t W = 64, H = 64;
  auto bc = BlurCompositor::new_(*hal.device);
  auto o = texture(hal, W, H, filled(W, H, {200, 100, 50, 255}));
  auto enc = hal.device->create_encoder("prueba");
  // By the factor of three, sigma 3 reaches 9 texels: the region's rows 10 to 29 need rows 1 to
  // 38, all inside the texture.
  bc.blur(*hal.device, *hal.queue, enc, o.view, W, H, {10, 10, 20, 20}, 3.0f);
  const auto r = read_back(hal, std::move(enc), o);
  // Covers the whole texture, so damage outside the region is caught too. ASSERT stops at the
  // first bad texel instead of reporting up to 4096 of them.
  for (std::uint32_t y = 0; y < H; ++y)
    for (std::uint32_t x = 0; x < W; ++x)
      ASSERT_TRUE(close_to(px(r, W, x, y), {200, 100, 50, 255})) << x << "," << y;
}

TEST_F(CompositorsGpu, BlurOfAStepInsideTheRegion) {
  const std::uint32_t W = 64, H = 32;
  std::vector<std::uint8_t> d(static_cast<std::size_t>(W) * H * 4);
  // Black up to column 31, white from column 32, so the step falls in the middle of the region,
  // which spans columns 16 to 47.
  for (std::uint32_t y = 0; y < H; ++y)
    for (std::uint32_t x = 0; x < W; ++x) {
      const std::uint8_t v = x < 32 ? 0 : 255;
      std::memcpy(&d[(y * W + x) * 4], std::array<std::uint8_t, 4>{v, v, v, 255}.data(), 4);
    }
  auto bc = BlurCompositor::new_(*hal.device);
  auto o = texture(hal, W, H, d);
  auto enc = hal.device->create_encoder("prueba");
  bc.blur(*hal.device, *hal.queue, enc, o.view, W, H, {16, 8, 32, 16}, 2.0f);
  const auto r = read_back(hal, std::move(enc), o);
  // Inside: a smooth ramp across the step, symmetric about it.
  const int a = px(r, W, 31, 16)[0], b = px(r, W, 32, 16)[0];
  // An unblurred step would leave 0 here. Column 31 has its centre on the black side and so stays
  // below half, and column 32 mirrors it, which makes the two add up to 255.
  EXPECT_GT(a, 60);
  EXPECT_LT(a, 128);
  EXPECT_NEAR(a + b, 255, 2);
  // The horizontal pass reads texels left and right of the region: column 16
  // sees black on both sides and stays black; far from the step, unchanged.
  EXPECT_EQ(px(r, W, 16, 16)[0], 0);
  // Outside the region nothing changes.
  EXPECT_EQ(px(r, W, 31, 4)[0], 0);
  // Rows 4 and 28 lie above and below the region's rows 8 to 23, so the hard step must survive
  // there.
  EXPECT_EQ(px(r, W, 32, 4)[0], 255);
  EXPECT_EQ(px(r, W, 31, 28)[0], 0);
}

TEST_F(CompositorsGpu, BlurThatDoesNothingMakesNoScratch) {
  auto bc = BlurCompositor::new_(*hal.device);
  const auto data = pattern(16, 16);
  auto o = texture(hal, 16, 16, data);
  auto enc = hal.device->create_encoder("prueba");
  // Sigma has to be positive and finite; NaN needs its own case because every ordered comparison
  // with it is false.
  for (float s : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                  std::numeric_limits<float>::infinity()})
    bc.blur(*hal.device, *hal.queue, enc, o.view, 16, 16, {0, 0, 16, 16}, s);
  // A zero target width and a region starting at the right edge must both stop before any scratch
  // is made.
  bc.blur(*hal.device, *hal.queue, enc, o.view, 0, 16, {0, 0, 16, 16}, 2.0f);
  bc.blur(*hal.device, *hal.queue, enc, o.view, 16, 16, {16, 0, 4, 4}, 2.0f);
  EXPECT_FALSE(bc.scratch().has_value());
  EXPECT_EQ(read_back(hal, std::move(enc), o), data);
}

TEST_F(CompositorsGpu, ScratchIsReusedBySize) {
  auto bc = BlurCompositor::new_(*hal.device);
  auto a = texture(hal, 16, 16, filled(16, 16, {1, 2, 3, 255}));
  auto b = texture(hal, 24, 8, filled(24, 8, {1, 2, 3, 255}));
  auto enc = hal.device->create_encoder("prueba");
  bc.blur(*hal.device, *hal.queue, enc, a.view, 16, 16, {0, 0, 8, 8}, 1.0f);
  // Kept for comparison: a new region on a target of the same size must reuse this very texture,
  // while another target size must replace it.
  const auto first_status = bc.scratch()->texture;
  bc.blur(*hal.device, *hal.queue, enc, a.view, 16, 16, {4, 4, 8, 8}, 1.0f);
  EXPECT_EQ(bc.scratch()->texture, first_status);
  bc.blur(*hal.device, *hal.queue, enc, b.view, 24, 8, {0, 0, 8, 8}, 1.0f);
  EXPECT_NE(bc.scratch()->texture, first_status);
  EXPECT_EQ(bc.scratch()->texture->width(), 24u);
  // Returning to the first size must give a scratch of that size again. The readback afterwards
  // runs the recorded commands; its pixels are not checked.
  bc.blur(*hal.device, *hal.queue, enc, a.view, 16, 16, {0, 0, 8, 8}, 1.0f);
  EXPECT_EQ(bc.scratch()->texture->width(), 16u);
  (void)read_back(hal, std::move(enc), a);
}

TEST_F(CompositorsGpu, OverlayPremultipliedAndOneRectanglePerComposite) {
  // Cleared before creation so that a value inherited from the environment cannot select the other
  // mode.
  unsetenv("MIRVANE_OVERLAY_BLEND");
  auto oc = OverlayCompositor::new_(*hal.device);
  EXPECT_FALSE(oc.straight());
  const std::uint32_t W = 32, H = 32;
  auto target = texture(hal, W, H, filled(W, H, {255, 255, 255, 255}));
  auto source = texture(hal, 2, 2, filled(2, 2, {128, 0, 0, 128}));
  auto enc = hal.device->create_encoder("prueba");
  // Two composites before one submission, each at its own rectangle.
  oc.composite_rect(*hal.device, *hal.queue, enc, target.view, source.view, 0, 0, 8, 8, W, H);
  // Both draws run only at submission, so parameters shared between them would put both at the
  // last rectangle.
  oc.composite_rect(*hal.device, *hal.queue, enc, target.view, source.view, 16, 16, 8, 8, W, H);
  const auto r = read_back(hal, std::move(enc), target);
  // Red is 128 + 127 = 255, while green and blue keep only the 127 left of white.
  const Px blend{255, 127, 127, 255};
  EXPECT_TRUE(close_to(px(r, W, 4, 4), blend));
  EXPECT_TRUE(close_to(px(r, W, 20, 20), blend));
  // One texel lies between the rectangles; the other is the first column to the right of the first
  // rectangle.
  EXPECT_EQ(px(r, W, 12, 12), (Px{255, 255, 255, 255}));
  EXPECT_EQ(px(r, W, 8, 4), (Px{255, 255, 255, 255}));
}

TEST_F(CompositorsGpu, OverlayStraightWithTheVariable) {
  setenv("MIRVANE_OVERLAY_BLEND", " Straight ", 1);
  auto oc = OverlayCompositor::new_(*hal.device);
  // Removed before drawing, which shows the mode is fixed at creation, and keeps the setting from
  // reaching later tests in this process.
  unsetenv("MIRVANE_OVERLAY_BLEND");
  EXPECT_TRUE(oc.straight());
  auto target = texture(hal, 8, 8, filled(8, 8, {0, 0, 0, 255}));
  auto source = texture(hal, 1, 1, filled(1, 1, {255, 0, 0, 128}));
  auto enc = hal.device->create_encoder("prueba");
  oc.composite(*hal.device, *hal.queue, enc, target.view, source.view);
  // Straight: red × ½ over black.
  EXPECT_TRUE(close_to(px(read_back(hal, std::move(enc), target), 8, 3, 3), {128, 0, 0, 255}));
}

TEST_F(CompositorsGpu, OverlayPlacesTheTopLeftCorner) {
  // The variable is not set here because the source is opaque, and both modes then give the source
  // colour.
  auto oc = OverlayCompositor::new_(*hal.device);
  // Top row red and green, bottom row blue and white, so a flip on either axis changes the
  // corners.
  std::vector<std::uint8_t> four = {255, 0, 0,   255, 0,   255, 0,   255,
                                    0,   0, 255, 255, 255, 255, 255, 255};
  auto source = texture(hal, 2, 2, four);
  auto target = texture(hal, 16, 16, filled(16, 16, {0, 0, 0, 0}));
  auto enc = hal.device->create_encoder("prueba");
  oc.composite_rect(*hal.device, *hal.queue, enc, target.view, source.view, 0, 0, 16, 16, 16, 16);
  const auto r = read_back(hal, std::move(enc), target);
  // Texels 2 and 13 map to 0.31 and 1.69 in source texels, outside the centres at 0.5 and 1.5, so
  // even linear filtering clamped to the edge gives pure colours.
  EXPECT_EQ(px(r, 16, 2, 2), (Px{255, 0, 0, 255}));
  EXPECT_EQ(px(r, 16, 13, 2), (Px{0, 255, 0, 255}));
  EXPECT_EQ(px(r, 16, 2, 13), (Px{0, 0, 255, 255}));
}

}  // namespace
}  // namespace mirvane::gpu::passes
