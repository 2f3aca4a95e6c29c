// GPU painters on a headless lavapipe device: what paint_gpu hands them, and
// what they draw landing in the target.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "mirvane/gpu/passes/tests/gpu_common.hpp"
#include "mirvane/paint/layers.hpp"
#include "mirvane/paint/tests/paint_fixture.hpp"
#include "mirvane/view/tests/test_msg.hpp"

namespace mirvane::paint::layers {
namespace {

using namespace mirvane::view;
using namespace mirvane::mount;
using namespace mirvane::view::testing;
using namespace mirvane::paint::testing;

namespace fl = platform::flexlayout;
using paint::testing::NodeList;
using view::testing::list;
using view::testing::V;

// Keeps addresses, not copies, so a test can prove that a painter was handed the very objects
// given to paint_gpu. They are compared and never followed, so they need not stay valid after the
// checks.
struct Call {
  const gpu::Device* device;
  const gpu::Queue* queue;
  const gpu::CommandEncoder* encoder;
  const gpu::TextureView* target;
  view::PaintRect rect;
  std::array<std::uint32_t, 2> size;
  int who;
};

using Color4 = std::array<std::uint8_t, 4>;
using GpuSig = void(gpu::Device&, gpu::Queue&, gpu::CommandEncoder&, const gpu::TextureView&,
                    view::PaintRect, std::array<std::uint32_t, 2>);

// Fills the painter's rectangle of the target with one colour, by a copy
// from a mapped buffer: the painter records into the encoder it was given.
void fill(gpu::Device& device, gpu::CommandEncoder& enc, const gpu::TextureView& target,
          view::PaintRect r, Color4 c) {
  // The casts drop any fraction, and the copy does no clipping: the rectangle must have whole,
  // non-negative coordinates and lie inside the target.
  const auto w = static_cast<std::uint32_t>(r.w);
  const auto h = static_cast<std::uint32_t>(r.h);
  const auto texels = gpu::test::filled(w, h, c);
  auto buf = device.create_buffer("relleno", texels.size(), VK_BUFFER_USAGE_TRANSFER_SRC_BIT, true);
  std::memcpy(buf->mapped(), texels.data(), texels.size());
  // The copy is only recorded here and runs after this function has returned, so the encoder is
  // given the buffer to hold until then.
  enc.keep(buf);
  // One barrier on each side of the copy orders it against whatever the same encoder records
  // before and after, such as the fill of another painter.
  enc.barrier();
  // Zeroed, the region has a row length and image height of 0, which Vulkan reads as tightly
  // packed rows. That matches the w by h texels built above.
  VkBufferImageCopy region{};
  region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  region.imageOffset = {static_cast<std::int32_t>(r.x), static_cast<std::int32_t>(r.y), 0};
  region.imageExtent = {w, h, 1};
  vkCmdCopyBufferToImage(enc.vk(), buf->vk(), target.image(), target.layout(), 1, &region);
  enc.barrier();
}

// The device is opened once and shared by the tests of the suite, while `calls` starts empty in
// each test because googletest builds a new fixture object for it. Each test asserts the device
// before using it.
class PaintGpu : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { hal_ = new gpu::Hal(gpu::test::open_hal()); }
  static void TearDownTestSuite() {
    delete hal_;
    hal_ = nullptr;
  }

  // A painter that records its call and, with a colour, fills its rectangle.
  auto recorder(int who, std::optional<Color4> c = std::nullopt) {
    // Captures the fixture by pointer, so the painter must not be called after the test ends; the
    // colour is held by value.
    return [this, who, c](gpu::Device& d, gpu::Queue& q, gpu::CommandEncoder& e,
                          const gpu::TextureView& t, view::PaintRect r,
                          std::array<std::uint32_t, 2> s) {
      calls.push_back({&d, &q, &e, &t, r, s, who});
      if (c) fill(d, e, t, r, *c);
    };
  }
  // For hand-built nodes, whose field takes a finished callback. Without a colour it only records,
  // so its rectangle may reach outside the target.
  view::GpuPainter painter(int who) { return make_callback<GpuSig>(recorder(who)); }

  static inline gpu::Hal* hal_ = nullptr;
  std::vector<Call> calls;
};

// Red, green and blue of this background all differ from both paint colours, so a probe with zero
// tolerance tells painted from untouched.
constexpr Color4 kBack{10, 20, 30, 255};
constexpr Color4 kRed{255, 0, 0, 255};
constexpr Color4 kBlue{0, 0, 255, 255};

TEST_F(PaintGpu, MountedPaintersGetTheirRectangleAndDraw) {
  ASSERT_TRUE(hal_->device);
  fl::Style root;
  // The order is left, right, top, bottom, which puts the first child at (2, 3).
  root.padding = {fl::Length::px(2), fl::Length::px(2), fl::Length::px(3), fl::Length::px(3)};
  const auto sized = [](float w, float h) {
    fl::Style s;
    s.size = {fl::Length::px(w), fl::Length::px(h)};
    return s;
  };
  // Row: red 8×6 at (2, 3), a plain 10×10 at (10, 3), blue 6×4 at (20, 3).
  layout::LayoutTree tree;
  const auto m = mount::mount(
      tree, V().style(root).children(list(V().style(sized(8, 6)).gpu_painter(recorder(1, kRed)),
                                          V().style(sized(10, 10)),
                                          V().style(sized(6, 4)).gpu_painter(recorder(2, kBlue)))));
  ASSERT_EQ(m.nodes.size(), 4u);
  // Computed for 32 by 16, the size of the target below, so layout units and target pixels agree
  // one to one.
  const auto computed = *tree.compute(m.root, 32, 16);
  EXPECT_TRUE(has_gpu_painter(m.nodes));

  auto target = gpu::test::texture(*hal_, 32, 16, gpu::test::filled(32, 16, kBack));
  auto enc = hal_->device->create_encoder("paint-gpu-test");
  EXPECT_TRUE(paint_gpu(m.nodes, computed, *hal_->device, *hal_->queue, enc, *target.view, 32, 16));

  ASSERT_EQ(calls.size(), 2u);
  // Painters run in list order. The row advances from 2 by 8 to 10, then by the plain node's 10 to
  // 20, where blue begins.
  const view::PaintRect want[] = {{2, 3, 8, 6}, {20, 3, 6, 4}};
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(calls[i].who, static_cast<int>(i) + 1);
    EXPECT_EQ(calls[i].rect, want[i]) << i;
    EXPECT_EQ(calls[i].size, (std::array<std::uint32_t, 2>{32, 16}));
    EXPECT_EQ(calls[i].device, hal_->device.get());
    EXPECT_EQ(calls[i].queue, hal_->queue.get());
    EXPECT_EQ(calls[i].encoder, &enc);
    EXPECT_EQ(calls[i].target, target.view.get());
  }

  // The encoder is moved away here, so the check of its address has to come before, and nothing
  // more can be recorded into it.
  const auto px = gpu::test::read_back(*hal_, std::move(enc), target);
  struct Probe {
    std::uint32_t x, y;
    Color4 c;
  };
  // Red covers x 2..9 and y 3..8, blue x 20..25 and y 3..6. The probes take the last pixel inside
  // and the first one outside, so a shift or a size wrong by one pixel shows.
  const Probe probes[] = {
      {2, 3, kRed},   {9, 8, kRed},    // red's corners
      {20, 3, kBlue}, {25, 6, kBlue},  // blue's corners
      {1, 3, kBack},  {10, 3, kBack},  // left of and right of red
      {2, 9, kBack},  {15, 5, kBack},  // below red; the plain node draws nothing
      {26, 3, kBack}, {20, 7, kBack},  // right of and below blue
      {0, 0, kBack},  {31, 15, kBack},
  };
  for (const auto& p : probes)
    EXPECT_TRUE(gpu::test::close_to(gpu::test::px(px, 32, p.x, p.y), p.c, 0)) << p.x << "," << p.y;
}

TEST_F(PaintGpu, NodesWithoutAPainterOrARectangleAreSkipped) {
  ASSERT_TRUE(hal_->device);
  NodeList l;
  l.add({1, 2, 3, 4});
  l.rare(0).gpu_painter = painter(1);
  l.add({-1, 0, -1, 0});  // a painter but no rectangle
  l.rare(1).gpu_painter = painter(2);
  l.add({5, 6, 7, 8});  // a rectangle but no painter
  l.add({9, 10, 11, 12});
  l.rare(3).gpu_painter = painter(4);
  // Smaller than the rectangles above, which does no harm as these painters draw nothing.
  auto target = gpu::test::texture(*hal_, 4, 4, {});
  auto enc = hal_->device->create_encoder("paint-gpu-test");
  EXPECT_TRUE(paint_gpu(l.nodes, l.layout, *hal_->device, *hal_->queue, enc, *target.view, 4, 4));
  // Nodes 0 and 3 are called; their markers 1 and 4 show that the skipped nodes between them do
  // not stop the walk.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].who, 1);
  EXPECT_EQ(calls[0].rect, (view::PaintRect{1, 2, 3, 4}));
  EXPECT_EQ(calls[1].who, 4);
  EXPECT_EQ(calls[1].rect, (view::PaintRect{9, 10, 11, 12}));

  // Painters only on nodes without a rectangle: none is called.
  calls.clear();
  NodeList bare;
  bare.add({-1, 0, -1, 0});
  bare.rare(0).gpu_painter = painter(1);
  bare.add({0, 0, 2, 2});
  bare.add({0, 0, std::nanf(""), 2});  // not finite: counts as none
  bare.rare(2).gpu_painter = painter(3);
  // The two answers differ on purpose: has_gpu_painter looks only at whether a node carries a
  // painter, while paint_gpu tells whether one was called.
  EXPECT_TRUE(has_gpu_painter(bare.nodes));
  EXPECT_FALSE(
      paint_gpu(bare.nodes, bare.layout, *hal_->device, *hal_->queue, enc, *target.view, 4, 4));
  EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace mirvane::paint::layers
