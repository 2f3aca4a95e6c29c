// The GPU stack rebuilt after a device loss. Runs with
// MIRVANE_SIMULATE_DEVICE_LOSS=1000: a test makes the next acquire of the
// process trip by setting the shared count just below the period.
#include <gtest/gtest.h>

#include "mirvane/runtime/tests/probe_p.hpp"

namespace {

using namespace probe;
namespace trip = mirvane::gpu::simulate_device_loss_trip;

// The notice for a rebuild with no secondary windows open. Tests that open some match the same
// text with their own number before "secundaria/s".
constexpr const char* kDone0 =
    "mirvane-ui: stack GPU reconstruido tras DeviceLost "
    "(device+surface+renderer+compositores+0 secundaria/s).";

// The tests share one pattern: bring the window up, call lose(), redraw, then read the notice from
// the captured stderr. lose() sets the count to 999, so with a period of 1000 the next acquire
// brings it to 1000 and trips. That acquire may belong to any window, so the order of redraws
// after lose() decides which one sees the loss.
class DeviceLoss : public WithRuntime {
 protected:
  void SetUp() override {
    WithRuntime::SetUp();
    // lose() relies on this exact period. With another one, 999 would not be the step before a
    // trip, so the test stops here.
    ASSERT_EQ(trip::period(), std::optional<std::uint64_t>(1000));
    // The count belongs to the process, not to the fixture. Starting from zero keeps acquires made
    // by earlier tests from tripping one in this test's setup.
    trip::COUNT = 0;
  }
  // The next acquire anywhere in the process reports device loss.
  static void lose() { trip::COUNT = 999; }
  static bool contains_text(const std::string& s, const std::string& what) {
    return s.find(what) != std::string::npos;
  }
};

TEST_F(DeviceLoss, FramesShowAgainWithTheSameModelAndFocus) {
  rt_->resumed(*loop_);
  ASSERT_TRUE(rt_->state);
  const Window w = x_window("mirvane sonda");
  rt_->dispatch_model(1);
  // A focus key that is set by hand, so that finding 42 again at the end shows the pointer state
  // outlived the rebuild.
  rt_->state->pointer.focused_key = 42;
  redraw();
  ASSERT_TRUE(sample(w, kMagentaColor));
  const auto* old_device = rt_->state->gfx.hal.device.get();

  lose();
  testing::internal::CaptureStderr();
  redraw();  // the retained path trips, the handler rebuilds
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(contains_text(err, kDone0)) << err;
  EXPECT_FALSE(rt_->state->frame.device_lost);
  EXPECT_NE(rt_->state->gfx.hal.device.get(), old_device);
  // The redraw that rebuilds leaves neither a last frame nor a render cache, so nothing made with
  // the old device is reused. The next redraw starts afresh.
  EXPECT_FALSE(rt_->state->frame.last);
  EXPECT_FALSE(rt_->state->frame.render_cache);

  rt_->dispatch_model(1);
  redraw();
  EXPECT_TRUE(sample(w, kBlue));
  // The model was 1 before the loss and gets one more message: 2 shows that it was carried over,
  // and a single init that the application was not started again.
  EXPECT_EQ(*rt_->state->model, 2);
  EXPECT_EQ(rt_->state->pointer.focused_key, std::optional<std::uint64_t>(42));
  EXPECT_EQ(INITS, 1);
}

// The over layer's texture was made on the lost device: the first frame
// after the rebuild makes a new one and composites it, with the validation
// layer silent (checked at tear-down).
TEST_F(DeviceLoss, AnOverLayerShownBeforeTheLossCompositesCleanlyAfter) {
  WITH_OVER = true;
  rt_->resumed(*loop_);
  ASSERT_TRUE(rt_->state);
  const Window w = x_window("mirvane sonda");
  redraw();
  // This point lies in the over layer's red popup, while the default sample point used for blue
  // lies on the main content.
  ASSERT_TRUE(sample(w, 0xFF0000, 110, 70));
  ASSERT_TRUE(rt_->state->frame.over.over_scratch);
  const auto old_texture = rt_->state->frame.over.over_scratch->texture.get();

  lose();
  testing::internal::CaptureStderr();
  redraw();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(contains_text(err, kDone0)) << err;
  // The rebuild drops the fingerprint together with the texture. If it stayed, an unchanged layer
  // could look up to date although its texture was gone.
  EXPECT_FALSE(rt_->state->frame.over.over_scratch);
  EXPECT_FALSE(rt_->state->frame.over.over_fingerprint);

  redraw();
  ASSERT_TRUE(rt_->state->frame.over.over_scratch);
  EXPECT_NE(rt_->state->frame.over.over_scratch->texture.get(), old_texture);
  EXPECT_TRUE(sample(w, 0xFF0000, 110, 70));
  EXPECT_TRUE(sample(w, kBlue));
}

TEST_F(DeviceLoss, TwoSecondaryWindowsAreNamedAndAllThreeRedrawn) {
  rt_->resumed(*loop_);
  abrir("mirvane sec a", 1);
  abrir("mirvane sec b", 2);
  ASSERT_EQ(rt_->secondary.size(), 2u);
  const Window wa = x_window("mirvane sec a");
  redraw();
  // Both secondary windows draw once before the loss. Their caches are then filled, so finding
  // them empty later shows that the rebuild cleared them.
  redraw_secondary(0);
  redraw_secondary(1);
  EXPECT_TRUE(rt_->secondary[0]->render_cache);
  // The counters go in after the first draws, so they count only the redraws that the rebuild asks
  // for.
  auto& p = count_main();
  auto& a = count_secondary(0);
  auto& b = count_secondary(1);

  lose();
  testing::internal::CaptureStderr();
  redraw();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(contains_text(err,
                            "mirvane-ui: stack GPU reconstruido tras DeviceLost "
                            "(device+surface+renderer+compositores+2 secundaria/s)."))
      << err;
  // The total of three with one for the first secondary window leaves two for the main and the
  // other secondary window.
  EXPECT_EQ(p.redraws + a.redraws + b.redraws, 3);
  EXPECT_EQ(a.redraws, 1);
  EXPECT_FALSE(rt_->secondary[0]->render_cache);
  EXPECT_FALSE(rt_->secondary[1]->render_cache);
  // The remade surfaces draw: an empty view shows the cleared background.
  redraw_secondary(0);
  EXPECT_TRUE(sample(wa, 0x000000));
  EXPECT_TRUE(rt_->secondary[0]->render_cache);
}

TEST_F(DeviceLoss, AFailingFactoryIsRetriedAtTheNextRedrawWithoutPresenting) {
  int calls = 0;
  rt_->seams.instance_factory = [&](gpu::Backends b, const gpu::Window* v) {
    // Each attempt asks twice (the preferred backends, then all of them).
    return ++calls <= 4 ? gpu::Instance::without_adapters(b) : gpu::Instance::create(b, v);
  };
  rt_->resumed(*loop_);
  const Window w = x_window("mirvane sonda");
  redraw();
  ASSERT_TRUE(sample(w, kBlue));
  auto& s = count_surface();
  auto& p = count_main();

  lose();
  testing::internal::CaptureStderr();
  // The first attempt: both factory calls return an instance without adapters, so calls goes from
  // 0 to 2.
  redraw();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(contains_text(err,
                            "mirvane-ui: rebuild de device tras DeviceLost falló: no GPU adapter "
                            "available; reintento al próximo frame\n"))
      << err;
  // The old surface is already released when the rebuild fails. The flag stays set and one redraw
  // is requested, which is what brings the next attempt.
  EXPECT_TRUE(s.released);
  EXPECT_TRUE(rt_->state->frame.device_lost);
  EXPECT_EQ(p.redraws, 1);

  testing::internal::CaptureStderr();
  redraw();  // acquires from the released surface: loss again, second failure
  err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(contains_text(err, "rebuild de device tras DeviceLost falló")) << err;
  // Two acquires, the tripped one and the one on the released surface, and no present: a failed
  // attempt must not put anything on screen.
  EXPECT_EQ(s.presents, 0);
  EXPECT_EQ(s.acquires, 2);

  testing::internal::CaptureStderr();
  redraw();  // the third attempt succeeds
  err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(contains_text(err, kDone0)) << err;
  EXPECT_EQ(s.presents, 0);
  // Two failed attempts of two calls each, then a third that succeeds on its first call: 2 + 2 + 1
  // = 5.
  EXPECT_EQ(calls, 5);
  rt_->dispatch_model(1);
  redraw();
  EXPECT_TRUE(sample(w, kMagentaColor));
}

TEST_F(DeviceLoss, ARendererThatCannotStartIsRetried) {
  int attempts = 0;
  rt_->seams.make_renderer = [&](const gpu::Hal& h)
      -> platform::Result<mirvane::gpu::upload::Renderer, mirvane::gpu::upload::RasterError> {
    // Only the first call fails, so the device can be remade while the renderer cannot. That takes
    // the rebuild down a different failure path from the missing adapter.
    if (++attempts == 1)
      return platform::Err(mirvane::gpu::upload::RasterError{
          mirvane::gpu::upload::RasterError::Kind::Init, "sin memoria"});
    return mirvane::gpu::upload::Renderer::new_(h);
  };
  rt_->resumed(*loop_);
  const Window w = x_window("mirvane sonda");
  redraw();
  auto& s = count_surface();
  lose();
  testing::internal::CaptureStderr();
  redraw();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(
      contains_text(err,
                    "mirvane-ui: renderer cairo no reinicializó tras DeviceLost: cairo init: "
                    "sin memoria; reintento al próximo frame\n"))
      << err;
  // The flag survives a half-done rebuild, so the next redraw tries again instead of drawing with
  // an incomplete stack.
  EXPECT_TRUE(rt_->state->frame.device_lost);
  testing::internal::CaptureStderr();
  redraw();
  err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(contains_text(err, kDone0)) << err;
  EXPECT_EQ(s.presents, 0);
  rt_->dispatch_model(1);
  redraw();
  EXPECT_TRUE(sample(w, kMagentaColor));
}

TEST_F(DeviceLoss, ALossSeenByASecondaryWindowFlagsTheMainOneAndRedrawsBoth) {
  rt_->resumed(*loop_);
  abrir("mirvane sec c", 3);
  ASSERT_EQ(rt_->secondary.size(), 1u);
  redraw();
  auto& p = count_main();
  auto& c = count_secondary(0);
  lose();
  testing::internal::CaptureStderr();
  // The secondary window only notes the loss: it sets the main window's flag, drops its own cache
  // and asks both windows to redraw. The rebuild itself happens in the main window's redraw below,
  // which is where the notice appears.
  redraw_secondary(0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "");  // silent
  EXPECT_TRUE(rt_->state->frame.device_lost);
  EXPECT_EQ(p.redraws, 1);
  EXPECT_EQ(c.redraws, 1);
  EXPECT_FALSE(rt_->secondary[0]->render_cache);
  testing::internal::CaptureStderr();
  redraw();
  EXPECT_TRUE(contains_text(testing::internal::GetCapturedStderr(), "+1 secundaria/s)."));
}

TEST_F(DeviceLoss, ASecondarySurfaceThatCannotBeRemadeIsRetriedWhenTheWindowDraws) {
  rt_->resumed(*loop_);
  abrir("mirvane sec d", 4);
  const Window wd = x_window("mirvane sec d");
  redraw();
  auto& d = count_secondary(0);
  // Two refusals: the first is used up by the rebuild, the second by the window's first redraw,
  // and the next redraw gets its surface.
  d.failing_gpu().failures = 2;
  lose();
  testing::internal::CaptureStderr();
  redraw();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(
      contains_text(err,
                    "mirvane-ui: no se pudo rehacer la surface de una ventana secundaria tras "
                    "DeviceLost: create_surface failed: superficie negada por la prueba"))
      << err;
  // The window is still counted in the notice although its surface was refused.
  EXPECT_TRUE(contains_text(err, "+1 secundaria/s).")) << err;
  EXPECT_FALSE(rt_->secondary[0]->surface);
  redraw_secondary(0);  // refused once more: nothing drawn, tried again later
  EXPECT_FALSE(rt_->secondary[0]->surface);
  EXPECT_FALSE(rt_->secondary[0]->render_cache);
  redraw_secondary(0);
  EXPECT_TRUE(rt_->secondary[0]->surface);
  EXPECT_TRUE(rt_->secondary[0]->render_cache);
  EXPECT_TRUE(sample(wd, 0x000000));
  // A secondary window without a surface is retried by its own redraws and doesn't mark the device
  // as lost again.
  EXPECT_FALSE(rt_->state->frame.device_lost);
}

TEST_F(DeviceLoss, ALossWhileASecondaryWindowIsMinimisedOrMidDrag) {
  int ends = 0;
  rt_->seams.secondary_view = [&](const int&, std::uint64_t) {
    using platform::flexlayout::Length;
    platform::flexlayout::Style s;
    // The draggable view fills the window, so the press at (10, 10) is sure to hit it.
    s.size = {Length::percent(100), Length::percent(100)};
    return View<int>().style(s).draggable(
        [&](mirvane::view::DragPhase f, float, float) -> std::optional<int> {
          if (f == mirvane::view::DragPhase::End) ++ends;
          return std::nullopt;
        });
  };
  rt_->resumed(*loop_);
  abrir("mirvane sec e", 5);
  abrir("mirvane sec f", 6);
  redraw_secondary(0);
  redraw_secondary(1);
  // One window is minimised and the other is in the middle of a drag when the loss comes, and the
  // rebuild has to count both.
  rt_->secondary[1]->window->set_minimized(true);
  secondary_event(0, ev::CursorMoved{10, 10});
  secondary_event(0, ev::MouseInput{windowing::MouseButton::Left, true});
  ASSERT_TRUE(rt_->secondary[0]->drag);
  lose();
  testing::internal::CaptureStderr();
  redraw();
  EXPECT_TRUE(contains_text(testing::internal::GetCapturedStderr(), "+2 secundaria/s)."));
  secondary_event(0, ev::CursorMoved{30, 12});
  secondary_event(0, ev::MouseInput{windowing::MouseButton::Left, false});
  // The drag begun before the loss ends exactly once: the rebuild neither cuts it short nor makes
  // the release go unnoticed.
  EXPECT_EQ(ends, 1);
  redraw_secondary(1);
  // The minimised window need not have painted. Having its surface back is enough.
  EXPECT_TRUE(rt_->secondary[1]->render_cache || rt_->secondary[1]->surface);
}

// The check behind every test above: misuse reaches the layer's log.
TEST_F(DeviceLoss, TheValidationLogCatchesMisuse) {
  rt_->resumed(*loop_);
  auto& h = rt_->state->gfx.hal;
  // Without the layer there is no log to inspect, so the test is skipped, not failed.
  if (!h.instance->has_validation()) GTEST_SKIP() << "sin VK_LAYER_KHRONOS_validation";
  gpu::TextureDescriptor d{"mirvane-test", 4, 4, VK_FORMAT_R8G8B8A8_UNORM, gpu::usage::COPY_DST};
  auto tex = h.device->create_texture(d);
  auto enc = h.device->create_encoder("mirvane-test");
  const VkClearColorValue c{};
  const VkImageSubresourceRange r{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  h.device->push_error_scope();
  // Vulkan allows this clear only in a layout such as TRANSFER_DST_OPTIMAL or GENERAL. Naming the
  // shader-read layout is deliberate misuse that the layer must report.
  vkCmdClearColorImage(enc.vk(), tex->vk(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, &c, 1, &r);
  h.device->pop_error_scope();
  const std::string v = validation();
  // Only the part of the log after validation_from_ is searched, so older entries can't satisfy
  // the check.
  EXPECT_NE(v.substr(validation_from_).find("imageLayout"), std::string::npos) << v;
  validation_from_ = v.size();  // seen: not a failure of this test
}

// The over layer's texture of the lost device goes with it.
TEST(RebuildOver, TheScratchTextureAndItsFingerprintAreDroppedTheDiagnosticsKept) {
  over::OverState st;
  // Null handles are enough here, as releasing the scratch needs no device. This test therefore
  // runs without a window or the runtime fixture.
  st.over_scratch = over::Scratch{nullptr, nullptr, {64, 64}, 3};
  st.over_fingerprint = 99;
  st.over_coords = {1.0f};
  rebuild::release_over_scratch(st);
  EXPECT_FALSE(st.over_scratch);
  EXPECT_FALSE(st.over_fingerprint);
  EXPECT_EQ(st.over_coords, std::vector<float>{1.0f});
}

}  // namespace
