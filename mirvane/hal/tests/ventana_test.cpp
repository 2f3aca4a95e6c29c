// Window surfaces under an X server (scripts/test starts Xvfb).
#include <gtest/gtest.h>

#include "mirvane/hal/raw_surface.hpp"
#include "ventana_comun.hpp"

using namespace prueba;

namespace {

// Both helpers record a failure with ADD_FAILURE, because the ASSERT_ macros can only be used in
// functions that return void.
Hal abrir(const std::shared_ptr<Ventana>& v) {
  auto hal = Hal::new_con_display(v);
  if (!hal) ADD_FAILURE() << hal.error().debug();
  return std::move(hal).value();
}

WinitSurface superficie(const Hal& hal, const std::shared_ptr<Ventana>& v) {
  auto s = WinitSurface::create(hal, v);
  if (!s) ADD_FAILURE() << s.error().debug();
  return std::move(s).value();
}

}  // namespace

using Ventanas = ConVentana;

// Drawing goes to the intermediate texture, and `present` copies it to the window. Reading pixels
// back from the window therefore covers the whole path and not just the drawing.
TEST_F(Ventanas, MuestraLaIntermediaPorElBlit) {
  Hal hal = abrir(ventana_);
  WinitSurface s = superficie(hal, ventana_);
  EXPECT_EQ(s.config().width, 320u);
  EXPECT_EQ(s.config().height, 200u);
  EXPECT_EQ(s.config().present_mode, PresentMode::Mailbox);
  EXPECT_EQ(s.config().desired_maximum_frame_latency, 2u);
  // Two different greens, so the second round cannot pass on what the first left on screen: the
  // pixel has to be 0xFF8000 and then 0xFF2000.
  for (std::uint8_t verde : {std::uint8_t{0x80}, std::uint8_t{0x20}}) {
    auto f = s.acquire();
    ASSERT_TRUE(f) << f.error().debug();
    EXPECT_EQ(f->width, 320u);
    EXPECT_EQ(f->intermediate_view->formato(), VK_FORMAT_R8G8B8A8_UNORM);
    EXPECT_NE(f->intermediate_view, f->intermediate_view_b);
    pintar(hal, *f, 0xFF, verde, 0x00);
    s.present(std::move(*f), hal);
    EXPECT_TRUE(muestra(sdl_.get(), 10, 10, 0xFF0000ul | static_cast<unsigned long>(verde) << 8))
        << std::hex << pixel(sdl_.get(), 10, 10);
  }
}

// A size of zero is raised to 1, because neither a texture nor a swapchain may have a zero extent.
TEST_F(Ventanas, ResizeCeroEsUnoYMismoTamanoNoHaceNada) {
  Hal hal = abrir(ventana_);
  WinitSurface s = superficie(hal, ventana_);
  auto primera = s.acquire();
  ASSERT_TRUE(primera);
  auto vieja = primera->intermediate_view;
  s.resize(0, 0);
  EXPECT_EQ(s.config().width, 1u);
  EXPECT_EQ(s.config().height, 1u);
  // A frame acquired before the resize keeps its old targets.
  EXPECT_EQ(primera->intermediate_view->ancho(), 320u);
  s.present(std::move(*primera), hal);
  auto f = s.acquire();
  ASSERT_TRUE(f) << f.error().debug();
  EXPECT_EQ(f->width, 1u);
  EXPECT_EQ(f->intermediate_view->ancho(), 1u);
  // Kept to compare after the second `resize(0, 0)`, which again comes to 1x1. Equal views show
  // that the targets were left alone.
  auto actual = f->intermediate_view;
  pintar(hal, *f, 0, 0, 0xFF);
  s.present(std::move(*f), hal);  // the blit scales 1x1 up to the window
  // The point is near the far corner of the 320x200 window, so the single blue texel must have
  // been stretched over the whole area.
  EXPECT_TRUE(muestra(sdl_.get(), 300, 190, 0x0000FFul));
  s.resize(0, 0);
  auto g = s.acquire();
  ASSERT_TRUE(g);
  EXPECT_EQ(g->intermediate_view, actual);  // same size: nothing re-made
  s.present(std::move(*g), hal);
}

// The window's size and the surface's size are separate. Resizing the SDL window alone leaves
// frames at 320 wide; they change once `resize` is called on the surface.
TEST_F(Ventanas, ResizeDeLaVentanaYDeLaSurface) {
  Hal hal = abrir(ventana_);
  WinitSurface s = superficie(hal, ventana_);
  SDL_SetWindowSize(sdl_.get(), 400, 300);
  SDL_PumpEvents();
  // Suboptimal (or not yet noticed): the frame is used as it is.
  auto f = s.acquire();
  ASSERT_TRUE(f) << f.error().debug();
  EXPECT_EQ(f->width, 320u);
  s.present(std::move(*f), hal);
  s.resize(400, 300);
  auto g = s.acquire();
  ASSERT_TRUE(g) << g.error().debug();
  EXPECT_EQ(g->width, 400u);
  EXPECT_EQ(g->height, 300u);
  pintar(hal, *g, 0, 0xFF, 0);
  s.present(std::move(*g), hal);
  // This point lies outside the old 320x200 area, so it can only be green if the new size is in
  // use.
  EXPECT_TRUE(muestra(sdl_.get(), 390, 290, 0x00FF00ul));
  // Sizes the window does not have are kept for the targets; the blit scales.
  s.resize(1200, 800);
  auto h = s.acquire();
  ASSERT_TRUE(h) << h.error().debug();
  EXPECT_EQ(h->width, 1200u);
  // The targets take the requested 1200, while the image that goes to the window stays at its real
  // width of 400.
  EXPECT_EQ(h->view->ancho(), 400u);
  s.present(std::move(*h), hal);
}

// A resize that cannot be carried out changes nothing: the message says which size was kept, and
// both the config and the next frame still have it.
TEST_F(Ventanas, ResizeImposibleSeQuedaEnElTamanoViejo) {
  Hal hal = abrir(ventana_);
  WinitSurface s = superficie(hal, ventana_);
  const auto max2d = hal.device->limites().max_texture_dimension_2d;
  testing::internal::CaptureStderr();
  s.resize(max2d + 1, 10);
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string inicio =
      "mirvane-hal: no se pudo crear la textura intermedia " + std::to_string(max2d + 1) + "x10 (";
  // Searching backwards from position 0 makes this a prefix test. The reason inside the
  // parentheses is left unchecked, and the end of the message is looked for separately.
  EXPECT_EQ(err.rfind(inicio, 0), 0u) << err;
  EXPECT_NE(err.find("); me quedo en 320x200\n"), std::string::npos) << err;
  EXPECT_EQ(s.config().width, 320u);
  auto f = s.acquire();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->intermediate_view->ancho(), 320u);
  s.present(std::move(*f), hal);
}

// Occluded is a passing state: the same surface hands out frames again once the window is shown,
// with no rebuild.
TEST_F(Ventanas, OcultaEsOccluded) {
  Hal hal = abrir(ventana_);
  WinitSurface s = superficie(hal, ventana_);
  SDL_HideWindow(sdl_.get());
  auto f = s.acquire();
  ASSERT_FALSE(f);
  EXPECT_EQ(f.error(), SurfaceError(SurfaceError::Tipo::Occluded));
  SDL_ShowWindow(sdl_.get());
  auto g = s.acquire();
  ASSERT_TRUE(g) << g.error().debug();
  s.present(std::move(*g), hal);
}

// Follows a loss from start to finish: the frame in flight is dropped, the next acquire reports
// DeviceLost, the surface is released, and a new Hal and surface take over the same window.
TEST_F(Ventanas, PerdidaYReconstruccion) {
  Hal hal = abrir(ventana_);
  WinitSurface s = superficie(hal, ventana_);
  auto f = s.acquire();
  ASSERT_TRUE(f);
  hal.device->destroy();  // the device goes while a frame is out
  testing::internal::CaptureStderr();
  // `present` returns no error of its own, so the loss is printed here and reaches the caller at
  // the next `acquire`.
  s.present(std::move(*f), hal);
  EXPECT_EQ(
      testing::internal::GetCapturedStderr(),
      "mirvane-hal: device perdido — no presento este frame; DeviceLost en el próximo acquire\n");
  EXPECT_TRUE(s.device_lost());
  EXPECT_EQ(s.acquire().error(), SurfaceError(SurfaceError::Tipo::DeviceLost));
  // The runtime's rebuild: release the OS surface, then a new stack for the window.
  s.soltar_vk_surface();
  // The release has to come before the rebuild, because Vulkan does not let a second swapchain be
  // created for a window that another one still holds.
  EXPECT_FALSE(s.tiene_superficie());
  EXPECT_EQ(s.acquire().error(), SurfaceError(SurfaceError::Tipo::DeviceLost));
  auto nuevo = Hal::recreate_for_window(ventana_);
  ASSERT_TRUE(nuevo) << nuevo.error().debug();
  // Bound by reference, so `nuevo` still owns the Hal and the surface and has to outlive both
  // names.
  auto& [hal2, s2] = *nuevo;
  EXPECT_FALSE(DEVICE_PERDIDO_GLOBAL.load());  // a new device starts not lost
  EXPECT_EQ(hal2.device->etiqueta(), "mirvane-hal-device");
  // Frames are shown again on the rebuilt stack.
  auto g = s2.acquire();
  ASSERT_TRUE(g) << g.error().debug();
  pintar(hal2, *g, 0x12, 0x34, 0x56);
  s2.present(std::move(*g), hal2);
  EXPECT_FALSE(s2.device_lost());
  EXPECT_TRUE(muestra(sdl_.get(), 5, 5, 0x123456ul));
  // A late loss report from the old device changes nothing.
  hal.device->comprobar(VK_ERROR_DEVICE_LOST, "tarde");
  EXPECT_FALSE(DEVICE_PERDIDO_GLOBAL.load());
}

// A released surface stays harmless to call: `acquire` answers DeviceLost, and `resize` leaves the
// config at its old 320. The misuse is printed, so it does not go unnoticed.
TEST_F(Ventanas, SoltarYUsarEsUnError) {
  Hal hal = abrir(ventana_);
  WinitSurface s = superficie(hal, ventana_);
  s.soltar_vk_surface();
  testing::internal::CaptureStderr();
  EXPECT_EQ(s.acquire().error(), SurfaceError(SurfaceError::Tipo::DeviceLost));
  s.resize(100, 100);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("WinitSurface usada después de soltar su VkSurface"), std::string::npos)
      << err;
  EXPECT_EQ(s.config().width, 320u);
}

// The two surfaces take turns on one device, frame by frame. The pixel read at the end is near the
// far corner of the second, smaller window.
TEST_F(Ventanas, DosVentanasUnHal) {
  Hal hal = abrir(ventana_);
  auto sdl_b = ventana_sdl_nueva(160, 100);
  auto vb = ventana_sdl(sdl_b);
  WinitSurface a = superficie(hal, ventana_);
  WinitSurface b = superficie(hal, vb);
  for (int i = 0; i < 3; ++i) {
    for (auto* s : {&a, &b}) {
      auto f = s->acquire();
      ASSERT_TRUE(f) << f.error().debug();
      pintar(hal, *f, 0xAA, 0xBB, 0xCC);
      s->present(std::move(*f), hal);
    }
  }
  EXPECT_TRUE(muestra(sdl_b.get(), 150, 90, 0xAABBCCul));
}

TEST_F(Ventanas, RawSurfaceDesdeHandlesDeX11) {
  Display* dpy = XOpenDisplay(nullptr);
  ASSERT_NE(dpy, nullptr);
  const int pantalla = DefaultScreen(dpy);
  ::Window w = XCreateSimpleWindow(dpy, RootWindow(dpy, pantalla), 0, 0, 200, 120, 0, 0, 0);
  redirigir(dpy, w);
  XMapWindow(dpy, w);
  // Waits until the server has handled the requests so far, so the window exists before Vulkan is
  // given its handle.
  XSync(dpy, False);
  {
    // The inner scope ends before the window and the connection are closed, so the surface and the
    // Hal are gone by the time the X11 handles they use become invalid.
    Hal hal = abrir(ventana_);
    RawDisplayHandle d{RawDisplayHandle::Tipo::Xlib, dpy, pantalla};
    RawWindowHandle rw{RawDisplayHandle::Tipo::Xlib, w};
    auto vk = crear_superficie_raw(*hal.instance, d, rw);
    ASSERT_TRUE(vk) << vk.error();
    // The width of 0 is raised to 1, the same rule as in `resize`.
    auto s = RawSurface::from_surface(hal, *vk, d, rw, 0, 120);
    ASSERT_TRUE(s) << s.error().debug();
    EXPECT_EQ(s->config().width, 1u);
    s->resize(200, 120);
    for (int i = 0; i < 2; ++i) {
      auto f = s->acquire();
      ASSERT_TRUE(f) << f.error().debug();
      EXPECT_EQ(f->width, 200u);
      pintar(hal, *f, 0x40, 0x80, 0xC0);
      s->present(std::move(*f), hal);
    }
    // The returned optional holds an error, so no value means success.
    EXPECT_FALSE(s->recreate().has_value());
    // Nothing is painted into this frame; the colour looked for below comes from the two frames
    // painted earlier.
    auto f = s->acquire();
    ASSERT_TRUE(f) << f.error().debug();
    s->present(std::move(*f), hal);
    hal.device->poll(true);
    unsigned long visto = 0;
    // A presented image reaches the window some time later, so the pixel is read up to 100 times,
    // 10 ms apart, for about a second in all. The mask keeps the 24 colour bits.
    for (int i = 0; i < 100 && visto != 0x4080C0ul; ++i) {
      XSync(dpy, False);
      XImage* img = XGetImage(dpy, w, 100, 60, 1, 1, AllPlanes, ZPixmap);
      ASSERT_NE(img, nullptr);
      visto = XGetPixel(img, 0, 0) & 0xFFFFFFul;
      XDestroyImage(img);
      if (visto != 0x4080C0ul) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(visto, 0x4080C0ul);
    // Mismatched or empty handles are errors, not crashes.
    RawWindowHandle vacia{RawDisplayHandle::Tipo::Xlib, 0};
    EXPECT_FALSE(crear_superficie_raw(*hal.instance, d, vacia));
  }
  XDestroyWindow(dpy, w);
  XCloseDisplay(dpy);
}
