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

using runtime_test::Process;
using Env = std::vector<std::pair<std::string, std::optional<std::string>>>;
using std::chrono::milliseconds;

class Probe : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { x_ = platform::xvfb::PrivateXvfb::start(); }
  static void TearDownTestSuite() { x_.reset(); }

  void SetUp() override {
    ASSERT_TRUE(x_) << "Xvfb did not start";
    dpy_ = runtime_test::conectar(x_->display());
    ASSERT_NE(dpy_, nullptr);
    p_ = std::make_unique<Process>(MIRVANE_RUNTIME_PROBE, std::vector<std::string>{},
                                   Env{{"DISPLAY", x_->display()}});
    w_ = runtime_test::wait_for_window(dpy_, "mirvane sonda");
    ASSERT_NE(w_, 0u) << p_->err_so_far();
    // The first frame is up when the button's blue shows.
    ASSERT_TRUE(runtime_test::sample(dpy_, w_, 60, 20, 0x3366CC))
        << std::hex << runtime_test::pixel(dpy_, w_, 60, 20) << p_->err_so_far();
    Window child = 0;
    XTranslateCoordinates(dpy_, w_, DefaultRootWindow(dpy_), 0, 0, &ox_, &oy_, &child);
    // Xvfb's keymap stops at F12; a keyboard with F13 has it on keycode 191.
    // Changed while the probe runs, so that its keyboard sees the change.
    ASSERT_TRUE(platform::xvfb::run_client("xmodmap -e 'keycode 191 = F13'", x_->display()));
    // No window manager: focus follows the pointer, so move it in first.
    ASSERT_TRUE(xdotool("mousemove " + pos(200, 20) + " && xdotool windowfocus --sync " +
                        std::to_string(w_)));
  }
  void TearDown() override {
    if (dpy_ != nullptr) {
      if (w_ != 0) runtime_test::close_window(dpy_, w_);
      if (p_) {
        const runtime_test::Output s = p_->wait_for();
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
    return platform::xvfb::run_client("xdotool " + args, x_->display()).has_value();
  }
  // Waits for a line of the probe that contains `texto`.
  bool wait(const std::string& texto, milliseconds limite = milliseconds(10000)) {
    const auto fin = std::chrono::steady_clock::now() + limite;
    while (std::chrono::steady_clock::now() < fin) {
      if (p_->out_so_far().find(texto) != std::string::npos) return true;
      std::this_thread::sleep_for(milliseconds(10));
    }
    return false;
  }
  const std::string& output() { return p_->out_so_far(); }

  static inline std::optional<platform::xvfb::PrivateXvfb> x_;
  Display* dpy_ = nullptr;
  Window w_ = 0;
  int ox_ = 0, oy_ = 0;
  std::unique_ptr<Process> p_;
};

constexpr const char* kNoMods =
    "mods=Modifiers { shift: false, ctrl: false, alt: false, meta: false }";

TEST_F(Probe, KeysReachOnKeyAndTheirMessagesAreApplied) {
  ASSERT_TRUE(xdotool("key ctrl+s"));
  ASSERT_TRUE(wait("msg guardar")) << output() << p_->err_so_far();
  EXPECT_NE(output().find("on_key key=Character(\"s\") text=Some(\"s\") mods=Modifiers { shift: "
                          "false, ctrl: true, alt: false, meta: false } state=Pressed "
                          "repeat=false"),
            std::string::npos)
      << output();
  // Releases reach the application too, without text.
  EXPECT_TRUE(wait("on_key key=Character(\"s\") text=None")) << output();

  // The probe's keyboard takes the new keymap in a while after the change:
  // F13 is sent again, each time followed by a letter that shows it was read.
  const std::string f13 =
      std::string("on_key key=Named(Other) text=None ") + kNoMods + " state=Pressed";
  for (int i = 0; i < 20 && output().find(f13) == std::string::npos; ++i) {
    const std::string letter = std::string(1, static_cast<char>('c' + i));
    ASSERT_TRUE(xdotool("key F13 " + letter));
    ASSERT_TRUE(wait("on_key key=Character(\"" + letter + "\") text=None")) << output();
  }
  EXPECT_NE(output().find(f13), std::string::npos) << output();
  ASSERT_TRUE(xdotool("key a"));
  ASSERT_TRUE(wait("on_key key=Character(\"a\") text=None")) << output();
  EXPECT_NE(output().find(std::string("on_key key=Character(\"a\") text=Some(\"a\") ") + kNoMods +
                          " state=Pressed repeat=false"),
            std::string::npos)
      << output();
}

// Characters the keymap has no key for, and so a letter composed with a
// dead key, come from SDL as text alone; they reach the application as keys
// that type them. xdotool types such a character by binding it to a spare
// key for a moment: a probe that reads the event after the binding is gone
// sees nothing, so a character is typed again until it shows.
TEST_F(Probe, TextWithoutAKeyOfItsOwnReachesTheApplicationAsAKey) {
  for (const char* c : {"ñ", "é", "€"}) {
    const std::string seen = std::string("on_key key=Character(\"") + c + "\") text=Some(\"" + c +
                             "\") " + kNoMods + " state=Pressed repeat=false";
    for (int i = 0; i < 10 && output().find(seen) == std::string::npos; ++i) {
      ASSERT_TRUE(xdotool(std::string("type --delay 200 '") + c + "'"));
      wait(seen, milliseconds(2000));
    }
    EXPECT_NE(output().find(seen), std::string::npos) << c << "\n" << output() << p_->err_so_far();
  }
  EXPECT_TRUE(wait("on_key key=Character(\"€\") text=None")) << output();
}

TEST_F(Probe, TabMovesTheFocusInsteadOfReachingTheApplication) {
  ASSERT_TRUE(xdotool("key Tab shift+Tab b"));
  ASSERT_TRUE(wait("on_key key=Character(\"b\") text=None")) << output();
  // The probe has focusable nodes: the presses are taken, the releases are not.
  EXPECT_EQ(output().find("key=Named(Tab) text=None " + std::string(kNoMods) + " state=Pressed"),
            std::string::npos)
      << output();
  EXPECT_EQ(output().find("key=Named(Tab) text=None mods=Modifiers { shift: true, ctrl: false, "
                          "alt: false, meta: false } state=Pressed"),
            std::string::npos)
      << output();
  EXPECT_NE(output().find("key=Named(Tab) text=None " + std::string(kNoMods) + " state=Released"),
            std::string::npos)
      << output();
}

TEST_F(Probe, AClickSendsTheButtonsMessageAndTheWheelScrolls) {
  ASSERT_TRUE(xdotool("mousemove " + pos(60, 20) + " click 1"));
  ASSERT_TRUE(wait("msg click boton")) << output() << p_->err_so_far();
  // One notch up over the scroll area: a line up, dy -1.
  ASSERT_TRUE(xdotool("mousemove " + pos(100, 140) + " click 4"));
  ASSERT_TRUE(wait("msg scroll 0.000 -1.000")) << output();
  // With Ctrl held the same notch zooms the area by 1.1 and does not scroll.
  ASSERT_TRUE(xdotool("keydown ctrl click 4 keyup ctrl"));
  ASSERT_TRUE(wait("msg zoom 1 1.100")) << output();
  EXPECT_EQ(output().find("msg scroll 0.000 -1.000", output().find("msg zoom")), std::string::npos)
      << output();
}

TEST_F(Probe, ADragSelectedTextIsCopiedWithCtrlC) {
  ASSERT_TRUE(xdotool("mousemove " + pos(1, 95) + " mousedown 1 mousemove " + pos(150, 95) +
                      " mousemove " + pos(299, 95) + " mouseup 1 key ctrl+c"));
  ASSERT_TRUE(wait("on_key key=Named(Control) text=None")) << output();
  // The selection shows: above the glyphs, the line is tinted blue.
  const auto bluish = [&] {
    int n = 0;
    for (int x = 4; x < 200; x += 4) {
      const unsigned long p = runtime_test::pixel(dpy_, w_, x, 82);
      n += (p & 0xFF) > ((p >> 16) & 0xFF) + 0x20 ? 1 : 0;
    }
    return n;
  };
  int seen_ = bluish();
  for (int i = 0; i < 200 && seen_ < 40; ++i) {
    std::this_thread::sleep_for(milliseconds(10));
    seen_ = bluish();
  }
  EXPECT_GE(seen_, 40) << std::hex << runtime_test::pixel(dpy_, w_, 50, 82);
  // Ctrl+C with a selection is taken by the copy: the application sees only
  // the Control key and the releases. xclip reads while the probe answers.
  std::optional<std::string> read_back;
  for (int i = 0;
       i < 50 && read_back != std::optional<std::string>("texto de prueba seleccionable"); ++i) {
    read_back = platform::xvfb::run_client("xclip -o -selection clipboard", x_->display());
    if (!read_back) std::this_thread::sleep_for(milliseconds(20));
  }
  EXPECT_EQ(read_back, std::optional<std::string>("texto de prueba seleccionable")) << output();
  EXPECT_EQ(output().find("key=Character(\"c\") text=Some(\"c\") mods=Modifiers { shift: false, "
                          "ctrl: true"),
            std::string::npos)
      << output();
}

}  // namespace
