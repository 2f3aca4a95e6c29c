// The over-layer step: the crop, the switch rule, the scratch size, and the
// composite read back from a headless lavapipe device.
#include "mirvane/runtime/overlay/over.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "mirvane/gpu/passes/tests/gpu_common.hpp"
#include "mirvane/text/typesetter.hpp"

namespace mirvane::runtime::over {
namespace {

using paint::layers::Bbox;

TEST(Over, CropTable) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* nombre;
    std::optional<Bbox> box;
    bool fullframe;
    Crop expected;
  };
  // Boxes are left, top, right, bottom, while crops are x, y, width, height. In "tiles", 40 to 90
  // snaps outward to 32 to 96, so the crop is 64 wide. Edges beyond the frame are clamped to it,
  // and a box wholly outside gives the uncropped frame, as no box does.
  for (const Case& c : {
           Case{"tiles", Bbox{40, 8, 90, 60}, false, {32, 0, 64, 64, true}},
           Case{"negative origin", Bbox{-50, -5, 10, 10}, false, {0, 0, 32, 32, true}},
           Case{"past the frame", Bbox{250, 60, 400, 90}, false, {224, 32, 32, 32, true}},
           Case{"fullframe", Bbox{40, 8, 90, 60}, true, {0, 0, 256, 64, false}},
           Case{"no box", std::nullopt, false, {0, 0, 256, 64, false}},
           Case{"outside", Bbox{300, 0, 310, 10}, false, {0, 0, 256, 64, false}},
           Case{"nan", Bbox{nan, 0, 10, 10}, false, {0, 0, 256, 64, false}},
       }) {
    EXPECT_EQ(crop_for(c.box, 256, 64, c.fullframe), c.expected) << c.nombre;
  }
  // 64 × 64 is 4096 of the frame's 16384 pixels, a quarter.
  EXPECT_EQ(crop_notice({32, 0, 64, 64, true}, 256, 64),
            "[over] recorte 64x64 en (32,0) — 25.0% del frame 256x64");
}

// A painter over a wide node that draws a caret: the crop is the tile
// around the caret, not the node; a scene that draws nothing keeps it.
TEST(Over, TightCropIsTheTilesDrawnInto) {
  const Crop wide{0, 32, 256, 64, true};
  scene::Scene caret;
  // Drawn relative to the crop, whose origin is (0, 32): the caret covers y 42 to 58 of the frame,
  // within the tile at (96, 32).
  caret.fill(scene::Fill::NonZero, scene::Affine::identity(), scene::Color{1, 1, 1, 1},
             std::nullopt, scene::Rect::xywh(100, 10, 2, 16));
  EXPECT_EQ(tight_crop(caret, wide), (Crop{96, 32, 32, 32, true}));
  EXPECT_EQ(tight_crop(scene::Scene{}, wide), wide);
}

TEST(Over, ScratchSizeIsNanSafe) {
  using A = std::array<std::uint32_t, 2>;
  EXPECT_EQ(texture_size(64.7f, 0.5f), (A{64, 1}));
  EXPECT_EQ(texture_size(std::nanf(""), -3.0f), (A{1, 1}));
  EXPECT_EQ(texture_size(1e12f, std::numeric_limits<float>::infinity()),
            (A{UINT32_MAX, UINT32_MAX}));
}

// A frame of 256 × 64 with one red over-layer node.
class OverGpu : public ::testing::Test {
 protected:
  // One device, renderer and compositor serve the whole suite; what the step keeps between frames
  // is in `state_`, new for each test.
  static void SetUpTestSuite() {
    hal_ = new gpu::Hal(gpu::test::open_hal());
    auto r = gpu::upload::Renderer::new_(*hal_);
    ASSERT_TRUE(r);
    renderer_ = new gpu::upload::Renderer(std::move(*r));
    comp_ = new gpu::passes::OverlayCompositor(gpu::passes::OverlayCompositor::new_(*hal_->device));
  }
  // Reverse order of creation: the compositor and the renderer were made from the device and go
  // before its owner.
  static void TearDownTestSuite() {
    delete comp_;
    delete renderer_;
    delete hal_;
  }

  void SetUp() override {
    auto& n = nodes_.emplace_back();
    n.id = 1;
    // The end is an index one past the subtree's last node: the root at 0 holds the node at 1, and
    // that node, with the same end, holds only itself.
    n.subtree_end = 2;
    layout_.insert(1, {0, 0, 256, 64});
    move_to({40, 8, 20, 20});
  }

  void move_to(layout::Rect r) {
    // Keeps the root and replaces the red node under the same id, so a test can change the scene
    // between two frames.
    nodes_.resize(1);
    auto& o = nodes_.emplace_back();
    o.id = 2;
    o.subtree_end = 2;
    o.over_layer = true;
    o.background = view::Color{1, 0, 0, 1};
    layout_.insert(2, r);
  }

  // Runs the step into a black target and reads the target back.
  Outcome cuadro(const Switches& sw, bool fail = false) {
    // A new black target for each frame: a red pixel read back was composited by this call, not
    // left by an earlier one.
    target_ = gpu::test::texture(*hal_, 256, 64, gpu::test::filled(256, 64, {0, 0, 0, 255}));
    gpu::CommandEncoder enc = hal_->device->create_encoder("prueba-over");
    Gpu gpu{
        *hal_, *comp_, enc, target_.view, raster_of(*renderer_, *hal_), [this](std::string_view t) {
          notices_.emplace_back(t);
        }};
    // Copied before the wrapper takes its place; a wrapper that called `gpu.raster` would call
    // itself.
    auto real = gpu.raster;
    gpu.raster = [&](const scene::Scene& s, const std::shared_ptr<gpu::TextureView>& v,
                     std::uint32_t w, std::uint32_t h) -> platform::Result<void, std::string> {
      // Counted before the failure is injected, so `rasters_` holds attempts, not successes.
      ++rasters_;
      if (fail) return platform::Err(std::string("boom"));
      return real(s, v, w, h);
    };
    NodeList<int> main{nodes_, layout_, std::nullopt, std::nullopt};
    // The message type is spelled out because it cannot be deduced from a null overlay.
    Outcome r = paso<int>(gpu, state_, main, nullptr, ts_, 256, 64, sw, true);
    pixels_ = gpu::test::read_back(*hal_, std::move(enc), target_);
    return r;
  }
  std::array<std::uint8_t, 4> px(std::uint32_t x, std::uint32_t y) const {
    return gpu::test::px(pixels_, 256, x, y);
  }

  static inline gpu::Hal* hal_ = nullptr;
  static inline gpu::upload::Renderer* renderer_ = nullptr;
  static inline gpu::passes::OverlayCompositor* comp_ = nullptr;
  text::TypesetterParley ts_;
  std::vector<mount::MountedNode<int>> nodes_;
  layout::ComputedLayout layout_;
  OverState state_;
  gpu::test::Target target_;
  std::vector<std::uint8_t> pixels_;
  std::vector<std::string> notices_;
  int rasters_ = 0;
};

using Color4 = std::array<std::uint8_t, 4>;

TEST_F(OverGpu, CompositesTheCroppedLayer) {
  const Outcome r = cuadro({});
  EXPECT_TRUE(r.composited);
  EXPECT_FALSE(r.cache_hit);
  ASSERT_TRUE(state_.over_scratch);
  // The node's box with its margin spans 64 × 64 of tiles; what it draws, one tile.
  EXPECT_EQ(state_.over_scratch->size, (std::array<std::uint32_t, 2>{32, 32}));
  EXPECT_EQ(r.where, (Crop{32, 0, 32, 32, true}));
  // The node covers x 40 to 59 and y 8 to 27, so (59, 27) is its last pixel. The points at x 39
  // and 61 are inside the crop but outside the node: the scratch must be transparent there and
  // leave the black frame as it was. (200, 50) is outside the crop.
  EXPECT_EQ(px(45, 12), (Color4{255, 0, 0, 255}));
  EXPECT_EQ(px(59, 27), (Color4{255, 0, 0, 255}));
  EXPECT_EQ(px(39, 12), (Color4{0, 0, 0, 255}));
  EXPECT_EQ(px(61, 12), (Color4{0, 0, 0, 255}));
  EXPECT_EQ(px(200, 50), (Color4{0, 0, 0, 255}));
}

TEST_F(OverGpu, SameSceneHitsAndAnotherSizeMisses) {
  cuadro({});
  ASSERT_EQ(rasters_, 1);
  // No raster runs this time, yet the red must reach the new target: it comes from the scratch
  // kept by the first frame.
  const Outcome hit = cuadro({});
  EXPECT_TRUE(hit.cache_hit);
  EXPECT_TRUE(hit.composited);
  EXPECT_EQ(rasters_, 1);
  EXPECT_EQ(px(45, 12), (Color4{255, 0, 0, 255}));
  move_to({40, 8, 60, 20});  // the crop grows to 96 wide
  const Outcome miss = cuadro({});
  EXPECT_FALSE(miss.cache_hit);
  EXPECT_EQ(rasters_, 2);
  EXPECT_EQ(state_.over_scratch->size, (std::array<std::uint32_t, 2>{96, 32}));
  // Past the old node's right edge at 60, so only the new raster can have drawn it.
  EXPECT_EQ(px(90, 12), (Color4{255, 0, 0, 255}));
}

TEST_F(OverGpu, NoCacheRastersEveryFrame) {
  Switches sw;
  sw.nocache = true;
  cuadro(sw);
  const Outcome r = cuadro(sw);
  EXPECT_FALSE(r.cache_hit);
  EXPECT_EQ(rasters_, 2);
  // With the cache off no fingerprint is left behind that a later frame could match.
  EXPECT_FALSE(state_.over_fingerprint);
}

TEST_F(OverGpu, FailedRasterCompositesNothing) {
  cuadro({});
  // The node now spans x 100 to 160, so the crop is 64 wide and the first frame's 32-pixel scratch
  // no longer fits.
  move_to({100, 8, 60, 20});
  const Outcome r = cuadro({}, true);
  EXPECT_FALSE(r.composited);
  ASSERT_FALSE(notices_.empty());
  EXPECT_EQ(notices_.back(), "render over-layer error: boom");
  EXPECT_FALSE(state_.over_fingerprint);
  // Neither the old pixels nor an unwritten scratch land in the frame.
  EXPECT_EQ(px(45, 12), (Color4{0, 0, 0, 255}));
  EXPECT_EQ(px(110, 12), (Color4{0, 0, 0, 255}));
  // The next frame rasterises again.
  const Outcome again = cuadro({});
  // The scene is the one that failed, so a fingerprint kept from that frame would count as a hit
  // on a texture that was never written.
  EXPECT_FALSE(again.cache_hit);
  EXPECT_EQ(px(110, 12), (Color4{255, 0, 0, 255}));
}

TEST_F(OverGpu, ScratchOfAnotherDeviceIsNotReused) {
  cuadro({});
  // Scene and size stay the same, so the generation alone must force the new texture and raster.
  state_.over_scratch->generation += 1;
  const Outcome r = cuadro({});
  EXPECT_FALSE(r.cache_hit);
  EXPECT_EQ(rasters_, 2);
  EXPECT_EQ(state_.over_scratch->generation, hal_->device->generation());
}

TEST_F(OverGpu, OffAndAbsentLayersDoNothing) {
  Switches sw;
  sw.off = true;
  EXPECT_FALSE(cuadro(sw).composited);
  // The red node loses its flag while the switch is back off, so this frame does nothing for lack
  // of a layer, not because of `off`.
  nodes_[1].over_layer = false;
  EXPECT_FALSE(cuadro({}).composited);
  EXPECT_EQ(rasters_, 0);
  EXPECT_FALSE(state_.over_scratch);
}

TEST_F(OverGpu, DebugNotices) {
  Switches sw;
  sw.debug = true;
  cuadro(sw);
  cuadro(sw);
  // Two notices a frame: the crop, then the cache line.
  ASSERT_EQ(notices_.size(), 4u);
  // 1024 of 16384 pixels is exactly 6.25%, a tie that rounds to the even digit, 6.2.
  EXPECT_EQ(notices_[0], "[over] recorte 32x32 en (32,0) — 6.2% del frame 256x64");
  // Only the start of the line is compared; which other streams changed is left open.
  EXPECT_EQ(notices_[1].rfind("[over] falla   scratch 32x32 reusa=false cambió: path_tags,", 0), 0u)
      << notices_[1];
  // The second frame repeats the first, so the scratch is reused and the list of changes is empty.
  EXPECT_EQ(notices_[3], "[over] ACIERTO scratch 32x32 reusa=true cambió: nada | ");
}

}  // namespace
}  // namespace mirvane::runtime::over
