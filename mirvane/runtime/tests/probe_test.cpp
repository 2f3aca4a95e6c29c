// Real input, sent through XTEST by xdotool, reaching the probe application
// through the whole runtime: what the probe prints is what the application
// was offered. One X server for the executable; a probe per test.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "mirvane/runtime/tests/xvfb_p.hpp"
#include "platform/xvfb/xvfb.hpp"

namespace {

using prueba::Proceso;
using Env = std::vector<std::pair<std::string, std::optional<std::string>>>;
using std::chrono::milliseconds;

class Sonda : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { x_ = platform::xvfb::XvfbPrivado::iniciar(); }
  static void TearDownTestSuite() { x_.reset(); }

  void SetUp() override {
    ASSERT_TRUE(x_) << "Xvfb did not start";
    dpy_ = prueba::conectar(x_->display());
    ASSERT_NE(dpy_, nullptr);
    p_ = std::make_unique<Proceso>(MIRVANE_RUNTIME_PROBE, std::vector<std::string>{},
                                   Env{{"DISPLAY", x_->display()}});
    w_ = prueba::esperar_ventana(dpy_, "mirvane sonda");
    ASSERT_NE(w_, 0u) << p_->err_hasta_ahora();
    // The first frame is up when the button's blue shows.
    ASSERT_TRUE(prueba::muestra(dpy_, w_, 60, 20, 0x3366CC))
        << std::hex << prueba::pixel(dpy_, w_, 60, 20) << p_->err_hasta_ahora();
    Window hijo = 0;
    XTranslateCoordinates(dpy_, w_, DefaultRootWindow(dpy_), 0, 0, &ox_, &oy_, &hijo);
    // Xvfb's keymap stops at F12; a keyboard with F13 has it on keycode 191.
    // Changed while the probe runs, so that its keyboard sees the change.
    ASSERT_TRUE(platform::xvfb::ejecutar("xmodmap -e 'keycode 191 = F13'", x_->display()));
    // No window manager: focus follows the pointer, so move it in first.
    ASSERT_TRUE(xdotool("mousemove " + pos(200, 20) + " && xdotool windowfocus --sync " +
                        std::to_string(w_)));
  }
  void TearDown() override {
    if (dpy_ != nullptr) {
      if (w_ != 0) prueba::cerrar(dpy_, w_);
      if (p_) {
        const prueba::Salida s = p_->esperar();
        EXPECT_EQ(s.codigo, 0) << s.err;
      }
      XCloseDisplay(dpy_);
    }
  }

  // Window coordinates as the screen's, for xdotool.
  std::string pos(int x, int y) const {
    return std::to_string(ox_ + x) + " " + std::to_string(oy_ + y);
  }
  bool xdotool(const std::string& args) {
    return platform::xvfb::ejecutar("xdotool " + args, x_->display()).has_value();
  }
  // Waits for a line of the probe that contains `texto`.
  bool espera(const std::string& texto, milliseconds limite = milliseconds(10000)) {
    const auto fin = std::chrono::steady_clock::now() + limite;
    while (std::chrono::steady_clock::now() < fin) {
      if (p_->out_hasta_ahora().find(texto) != std::string::npos) return true;
      std::this_thread::sleep_for(milliseconds(10));
    }
    return false;
  }
  const std::string& salida() { return p_->out_hasta_ahora(); }

  static inline std::optional<platform::xvfb::XvfbPrivado> x_;
  Display* dpy_ = nullptr;
  Window w_ = 0;
  int ox_ = 0, oy_ = 0;
  std::unique_ptr<Proceso> p_;
};

constexpr const char* kSinMods =
    "mods=Modifiers { shift: false, ctrl: false, alt: false, meta: false }";

TEST_F(Sonda, KeysReachOnKeyAndTheirMessagesAreApplied) {
  ASSERT_TRUE(xdotool("key ctrl+s"));
  ASSERT_TRUE(espera("msg guardar")) << salida() << p_->err_hasta_ahora();
  EXPECT_NE(salida().find("on_key key=Character(\"s\") text=Some(\"s\") mods=Modifiers { shift: "
                          "false, ctrl: true, alt: false, meta: false } state=Pressed "
                          "repeat=false"),
            std::string::npos)
      << salida();
  // Releases reach the application too, without text.
  EXPECT_TRUE(espera("on_key key=Character(\"s\") text=None")) << salida();

  // The probe's keyboard takes the new keymap in a while after the change:
  // F13 is sent again, each time followed by a letter that shows it was read.
  const std::string f13 =
      std::string("on_key key=Named(Other) text=None ") + kSinMods + " state=Pressed";
  for (int i = 0; i < 20 && salida().find(f13) == std::string::npos; ++i) {
    const std::string letra = std::string(1, static_cast<char>('c' + i));
    ASSERT_TRUE(xdotool("key F13 " + letra));
    ASSERT_TRUE(espera("on_key key=Character(\"" + letra + "\") text=None")) << salida();
  }
  EXPECT_NE(salida().find(f13), std::string::npos) << salida();
  ASSERT_TRUE(xdotool("key a"));
  ASSERT_TRUE(espera("on_key key=Character(\"a\") text=None")) << salida();
  EXPECT_NE(salida().find(std::string("on_key key=Character(\"a\") text=Some(\"a\") ") + kSinMods +
                          " state=Pressed repeat=false"),
            std::string::npos)
      << salida();
}

// Characters the keymap has no key for, and so a letter composed with a
// dead key, come from SDL as text alone; they reach the application as keys
// that type them. xdotool types such a character by binding it to a spare
// key for a moment: a probe that reads the event after the binding is gone
// sees nothing, so a character is typed again until it shows.
TEST_F(Sonda, TextWithoutAKeyOfItsOwnReachesTheApplicationAsAKey) {
  for (const char* c : {"ñ", "é", "€"}) {
    const std::string visto = std::string("on_key key=Character(\"") + c + "\") text=Some(\"" + c +
                              "\") " + kSinMods + " state=Pressed repeat=false";
    for (int i = 0; i < 10 && salida().find(visto) == std::string::npos; ++i) {
      ASSERT_TRUE(xdotool(std::string("type --delay 200 '") + c + "'"));
      espera(visto, milliseconds(2000));
    }
    EXPECT_NE(salida().find(visto), std::string::npos) << c << "\n"
                                                       << salida() << p_->err_hasta_ahora();
  }
  EXPECT_TRUE(espera("on_key key=Character(\"€\") text=None")) << salida();
}

TEST_F(Sonda, TabMovesTheFocusInsteadOfReachingTheApplication) {
  ASSERT_TRUE(xdotool("key Tab shift+Tab b"));
  ASSERT_TRUE(espera("on_key key=Character(\"b\") text=None")) << salida();
  // The probe has focusable nodes: the presses are taken, the releases are not.
  EXPECT_EQ(salida().find("key=Named(Tab) text=None " + std::string(kSinMods) + " state=Pressed"),
            std::string::npos)
      << salida();
  EXPECT_EQ(salida().find("key=Named(Tab) text=None mods=Modifiers { shift: true, ctrl: false, "
                          "alt: false, meta: false } state=Pressed"),
            std::string::npos)
      << salida();
  EXPECT_NE(salida().find("key=Named(Tab) text=None " + std::string(kSinMods) + " state=Released"),
            std::string::npos)
      << salida();
}

TEST_F(Sonda, AClickSendsTheButtonsMessageAndTheWheelScrolls) {
  ASSERT_TRUE(xdotool("mousemove " + pos(60, 20) + " click 1"));
  ASSERT_TRUE(espera("msg click boton")) << salida() << p_->err_hasta_ahora();
  // One notch up over the scroll area: a line up, dy -1.
  ASSERT_TRUE(xdotool("mousemove " + pos(100, 140) + " click 4"));
  ASSERT_TRUE(espera("msg scroll 0.000 -1.000")) << salida();
  // With Ctrl held the same notch zooms the area by 1.1 and does not scroll.
  ASSERT_TRUE(xdotool("keydown ctrl click 4 keyup ctrl"));
  ASSERT_TRUE(espera("msg zoom 1 1.100")) << salida();
  EXPECT_EQ(salida().find("msg scroll 0.000 -1.000", salida().find("msg zoom")), std::string::npos)
      << salida();
}

TEST_F(Sonda, ADragSelectedTextIsCopiedWithCtrlC) {
  ASSERT_TRUE(xdotool("mousemove " + pos(1, 95) + " mousedown 1 mousemove " + pos(150, 95) +
                      " mousemove " + pos(299, 95) + " mouseup 1 key ctrl+c"));
  ASSERT_TRUE(espera("on_key key=Named(Control) text=None")) << salida();
  // The selection shows: above the glyphs, the line is tinted blue.
  const auto azulados = [&] {
    int n = 0;
    for (int x = 4; x < 200; x += 4) {
      const unsigned long p = prueba::pixel(dpy_, w_, x, 82);
      n += (p & 0xFF) > ((p >> 16) & 0xFF) + 0x20 ? 1 : 0;
    }
    return n;
  };
  int vistos = azulados();
  for (int i = 0; i < 200 && vistos < 40; ++i) {
    std::this_thread::sleep_for(milliseconds(10));
    vistos = azulados();
  }
  EXPECT_GE(vistos, 40) << std::hex << prueba::pixel(dpy_, w_, 50, 82);
  // Ctrl+C with a selection is taken by the copy: the application sees only
  // the Control key and the releases. xclip reads while the probe answers.
  std::optional<std::string> leido;
  for (int i = 0; i < 50 && leido != std::optional<std::string>("texto de prueba seleccionable");
       ++i) {
    leido = platform::xvfb::ejecutar("xclip -o -selection clipboard", x_->display());
    if (!leido) std::this_thread::sleep_for(milliseconds(20));
  }
  EXPECT_EQ(leido, std::optional<std::string>("texto de prueba seleccionable")) << salida();
  EXPECT_EQ(salida().find("key=Character(\"c\") text=Some(\"c\") mods=Modifiers { shift: false, "
                          "ctrl: true"),
            std::string::npos)
      << salida();
}

}  // namespace
