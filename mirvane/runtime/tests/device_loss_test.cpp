// The GPU stack rebuilt after a device loss. Runs with
// MIRVANE_SIMULATE_DEVICE_LOSS=1000: a test makes the next acquire of the
// process trip by setting the shared count just below the period.
#include <gtest/gtest.h>

#include "mirvane/runtime/tests/probe_p.hpp"

namespace {

using namespace sonda;
namespace trip = mirvane::gpu::simulate_device_loss_trip;

constexpr const char* kHecho0 =
    "mirvane-ui: stack GPU reconstruido tras DeviceLost "
    "(device+surface+renderer+compositores+0 secundaria/s).";

class Perdida : public ConRuntime {
 protected:
  void SetUp() override {
    ConRuntime::SetUp();
    ASSERT_EQ(trip::period(), std::optional<std::uint64_t>(1000));
    trip::COUNT = 0;
  }
  // The next acquire anywhere in the process reports device loss.
  static void perder() { trip::COUNT = 999; }
  static bool contiene(const std::string& s, const std::string& que) {
    return s.find(que) != std::string::npos;
  }
};

TEST_F(Perdida, FramesShowAgainWithTheSameModelAndFocus) {
  rt_->resumed(*bucle_);
  ASSERT_TRUE(rt_->state);
  const Window w = ventana_x("mirvane sonda");
  rt_->dispatch_model(1);
  rt_->state->pointer.focused_key = 42;
  redibujar();
  ASSERT_TRUE(muestra(w, kMagenta));
  const auto* device_viejo = rt_->state->gfx.hal.device.get();

  perder();
  testing::internal::CaptureStderr();
  redibujar();  // the retained path trips, the handler rebuilds
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(contiene(err, kHecho0)) << err;
  EXPECT_FALSE(rt_->state->frame.device_lost);
  EXPECT_NE(rt_->state->gfx.hal.device.get(), device_viejo);
  EXPECT_FALSE(rt_->state->frame.last);
  EXPECT_FALSE(rt_->state->frame.render_cache);

  rt_->dispatch_model(1);
  redibujar();
  EXPECT_TRUE(muestra(w, kAzul));
  EXPECT_EQ(*rt_->state->model, 2);
  EXPECT_EQ(rt_->state->pointer.focused_key, std::optional<std::uint64_t>(42));
  EXPECT_EQ(INITS, 1);
}

// The over layer's texture was made on the lost device: the first frame
// after the rebuild makes a new one and composites it, with the validation
// layer silent (checked at tear-down).
TEST_F(Perdida, AnOverLayerShownBeforeTheLossCompositesCleanlyAfter) {
  CON_OVER = true;
  rt_->resumed(*bucle_);
  ASSERT_TRUE(rt_->state);
  const Window w = ventana_x("mirvane sonda");
  redibujar();
  ASSERT_TRUE(muestra(w, 0xFF0000, 110, 70));
  ASSERT_TRUE(rt_->state->frame.over.over_scratch);
  const auto textura_vieja = rt_->state->frame.over.over_scratch->texture.get();

  perder();
  testing::internal::CaptureStderr();
  redibujar();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(contiene(err, kHecho0)) << err;
  EXPECT_FALSE(rt_->state->frame.over.over_scratch);
  EXPECT_FALSE(rt_->state->frame.over.over_fingerprint);

  redibujar();
  ASSERT_TRUE(rt_->state->frame.over.over_scratch);
  EXPECT_NE(rt_->state->frame.over.over_scratch->texture.get(), textura_vieja);
  EXPECT_TRUE(muestra(w, 0xFF0000, 110, 70));
  EXPECT_TRUE(muestra(w, kAzul));
}

TEST_F(Perdida, TwoSecondaryWindowsAreNamedAndAllThreeRedrawn) {
  rt_->resumed(*bucle_);
  abrir("mirvane sec a", 1);
  abrir("mirvane sec b", 2);
  ASSERT_EQ(rt_->secondary.size(), 2u);
  const Window wa = ventana_x("mirvane sec a");
  redibujar();
  redibujar_secundaria(0);
  redibujar_secundaria(1);
  EXPECT_TRUE(rt_->secondary[0]->render_cache);
  auto& p = contar_principal();
  auto& a = contar_secundaria(0);
  auto& b = contar_secundaria(1);

  perder();
  testing::internal::CaptureStderr();
  redibujar();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(contiene(err,
                       "mirvane-ui: stack GPU reconstruido tras DeviceLost "
                       "(device+surface+renderer+compositores+2 secundaria/s)."))
      << err;
  EXPECT_EQ(p.redibujos + a.redibujos + b.redibujos, 3);
  EXPECT_EQ(a.redibujos, 1);
  EXPECT_FALSE(rt_->secondary[0]->render_cache);
  EXPECT_FALSE(rt_->secondary[1]->render_cache);
  // The remade surfaces draw: an empty view shows the cleared background.
  redibujar_secundaria(0);
  EXPECT_TRUE(muestra(wa, 0x000000));
  EXPECT_TRUE(rt_->secondary[0]->render_cache);
}

TEST_F(Perdida, AFailingFactoryIsRetriedAtTheNextRedrawWithoutPresenting) {
  int llamadas = 0;
  rt_->seams.instance_factory = [&](gpu::Backends b, const gpu::Window* v) {
    // Each attempt asks twice (the preferred backends, then all of them).
    return ++llamadas <= 4 ? gpu::Instance::without_adapters(b) : gpu::Instance::create(b, v);
  };
  rt_->resumed(*bucle_);
  const Window w = ventana_x("mirvane sonda");
  redibujar();
  ASSERT_TRUE(muestra(w, kAzul));
  auto& s = contar_superficie();
  auto& p = contar_principal();

  perder();
  testing::internal::CaptureStderr();
  redibujar();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(contiene(err,
                       "mirvane-ui: rebuild de device tras DeviceLost falló: no GPU adapter "
                       "available; reintento al próximo frame\n"))
      << err;
  EXPECT_TRUE(s.soltada);
  EXPECT_TRUE(rt_->state->frame.device_lost);
  EXPECT_EQ(p.redibujos, 1);

  testing::internal::CaptureStderr();
  redibujar();  // acquires from the released surface: loss again, second failure
  err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(contiene(err, "rebuild de device tras DeviceLost falló")) << err;
  EXPECT_EQ(s.presents, 0);
  EXPECT_EQ(s.acquires, 2);

  testing::internal::CaptureStderr();
  redibujar();  // the third attempt succeeds
  err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(contiene(err, kHecho0)) << err;
  EXPECT_EQ(s.presents, 0);
  EXPECT_EQ(llamadas, 5);
  rt_->dispatch_model(1);
  redibujar();
  EXPECT_TRUE(muestra(w, kMagenta));
}

TEST_F(Perdida, ARendererThatCannotStartIsRetried) {
  int intentos = 0;
  rt_->seams.make_renderer = [&](const gpu::Hal& h)
      -> platform::Result<mirvane::gpu::upload::Renderer, mirvane::gpu::upload::RasterError> {
    if (++intentos == 1)
      return platform::Err(mirvane::gpu::upload::RasterError{
          mirvane::gpu::upload::RasterError::Kind::Init, "sin memoria"});
    return mirvane::gpu::upload::Renderer::new_(h);
  };
  rt_->resumed(*bucle_);
  const Window w = ventana_x("mirvane sonda");
  redibujar();
  auto& s = contar_superficie();
  perder();
  testing::internal::CaptureStderr();
  redibujar();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(contiene(err,
                       "mirvane-ui: renderer cairo no reinicializó tras DeviceLost: cairo init: "
                       "sin memoria; reintento al próximo frame\n"))
      << err;
  EXPECT_TRUE(rt_->state->frame.device_lost);
  testing::internal::CaptureStderr();
  redibujar();
  err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(contiene(err, kHecho0)) << err;
  EXPECT_EQ(s.presents, 0);
  rt_->dispatch_model(1);
  redibujar();
  EXPECT_TRUE(muestra(w, kMagenta));
}

TEST_F(Perdida, ALossSeenByASecondaryWindowFlagsTheMainOneAndRedrawsBoth) {
  rt_->resumed(*bucle_);
  abrir("mirvane sec c", 3);
  ASSERT_EQ(rt_->secondary.size(), 1u);
  redibujar();
  auto& p = contar_principal();
  auto& c = contar_secundaria(0);
  perder();
  testing::internal::CaptureStderr();
  redibujar_secundaria(0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "");  // silent
  EXPECT_TRUE(rt_->state->frame.device_lost);
  EXPECT_EQ(p.redibujos, 1);
  EXPECT_EQ(c.redibujos, 1);
  EXPECT_FALSE(rt_->secondary[0]->render_cache);
  testing::internal::CaptureStderr();
  redibujar();
  EXPECT_TRUE(contiene(testing::internal::GetCapturedStderr(), "+1 secundaria/s)."));
}

TEST_F(Perdida, ASecondarySurfaceThatCannotBeRemadeIsRetriedWhenTheWindowDraws) {
  rt_->resumed(*bucle_);
  abrir("mirvane sec d", 4);
  const Window wd = ventana_x("mirvane sec d");
  redibujar();
  auto& d = contar_secundaria(0);
  d.hal_fallona().fallos = 2;
  perder();
  testing::internal::CaptureStderr();
  redibujar();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(contiene(err,
                       "mirvane-ui: no se pudo rehacer la surface de una ventana secundaria tras "
                       "DeviceLost: create_surface failed: superficie negada por la prueba"))
      << err;
  EXPECT_TRUE(contiene(err, "+1 secundaria/s).")) << err;
  EXPECT_FALSE(rt_->secondary[0]->surface);
  redibujar_secundaria(0);  // refused once more: nothing drawn, tried again later
  EXPECT_FALSE(rt_->secondary[0]->surface);
  EXPECT_FALSE(rt_->secondary[0]->render_cache);
  redibujar_secundaria(0);
  EXPECT_TRUE(rt_->secondary[0]->surface);
  EXPECT_TRUE(rt_->secondary[0]->render_cache);
  EXPECT_TRUE(muestra(wd, 0x000000));
  EXPECT_FALSE(rt_->state->frame.device_lost);
}

TEST_F(Perdida, ALossWhileASecondaryWindowIsMinimisedOrMidDrag) {
  int fines = 0;
  rt_->seams.secondary_view = [&](const int&, std::uint64_t) {
    using platform::flexlayout::Length;
    platform::flexlayout::Style s;
    s.size = {Length::percent(100), Length::percent(100)};
    return View<int>().style(s).draggable(
        [&](mirvane::view::DragPhase f, float, float) -> std::optional<int> {
          if (f == mirvane::view::DragPhase::End) ++fines;
          return std::nullopt;
        });
  };
  rt_->resumed(*bucle_);
  abrir("mirvane sec e", 5);
  abrir("mirvane sec f", 6);
  redibujar_secundaria(0);
  redibujar_secundaria(1);
  rt_->secondary[1]->window->set_minimized(true);
  evento_secundaria(0, ev::CursorMoved{10, 10});
  evento_secundaria(0, ev::MouseInput{windowing::MouseButton::Left, true});
  ASSERT_TRUE(rt_->secondary[0]->drag);
  perder();
  testing::internal::CaptureStderr();
  redibujar();
  EXPECT_TRUE(contiene(testing::internal::GetCapturedStderr(), "+2 secundaria/s)."));
  evento_secundaria(0, ev::CursorMoved{30, 12});
  evento_secundaria(0, ev::MouseInput{windowing::MouseButton::Left, false});
  EXPECT_EQ(fines, 1);
  redibujar_secundaria(1);
  EXPECT_TRUE(rt_->secondary[1]->render_cache || rt_->secondary[1]->surface);
}

// The check behind every test above: misuse reaches the layer's log.
TEST_F(Perdida, TheValidationLogCatchesMisuse) {
  rt_->resumed(*bucle_);
  auto& h = rt_->state->gfx.hal;
  if (!h.instance->has_validation()) GTEST_SKIP() << "sin VK_LAYER_KHRONOS_validation";
  gpu::TextureDescriptor d{"mirvane-test", 4, 4, VK_FORMAT_R8G8B8A8_UNORM, gpu::usage::COPY_DST};
  auto tex = h.device->create_texture(d);
  auto enc = h.device->create_encoder("mirvane-test");
  const VkClearColorValue c{};
  const VkImageSubresourceRange r{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  h.device->push_error_scope();
  vkCmdClearColorImage(enc.vk(), tex->vk(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, &c, 1, &r);
  h.device->pop_error_scope();
  const std::string v = validacion();
  EXPECT_NE(v.substr(validacion_desde_).find("imageLayout"), std::string::npos) << v;
  validacion_desde_ = v.size();  // seen: not a failure of this test
}

// The over layer's texture of the lost device goes with it.
TEST(RehacerOver, TheScratchTextureAndItsFingerprintAreDroppedTheDiagnosticsKept) {
  over::OverState st;
  st.over_scratch = over::Scratch{nullptr, nullptr, {64, 64}, 3};
  st.over_fingerprint = 99;
  st.over_coords = {1.0f};
  rebuild::release_over_scratch(st);
  EXPECT_FALSE(st.over_scratch);
  EXPECT_FALSE(st.over_fingerprint);
  EXPECT_EQ(st.over_coords, std::vector<float>{1.0f});
}

}  // namespace
