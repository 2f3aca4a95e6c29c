// Real X key events, sent through XTEST to a bare SDL window on a private
// Xvfb, through the keyboard road.
#include <gtest/gtest.h>
// After gtest: the X headers define macros (None, Bool) that its own names use.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "mirvane/input/keyboard.hpp"
#include "mirvane/runtime/input/x11_keys.hpp"
#include "platform/xvfb/xvfb.hpp"

namespace {

using mirvane::input::Key;
using mirvane::input::KeyEvent;
using mirvane::input::KeyState;
using mirvane::input::NamedKey;
using namespace mirvane::runtime::keys;
using platform::xvfb::PrivateXvfb;
using platform::xvfb::run_client;

void pump() { SDL_PumpEvents(); }

class X11Keyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    xvfb_ = PrivateXvfb::start();
    ASSERT_TRUE(xvfb_.has_value()) << "Xvfb did not start";
    setenv("DISPLAY", xvfb_->display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window_ = SDL_CreateWindow("teclado", 0, 0, 200, 200, SDL_WINDOW_SHOWN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    XKeyMatcher::enable();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(window_, &info));
    // No window manager: focus follows the pointer, so move it in first.
    const std::string id = std::to_string(info.info.x11.window);
    ASSERT_TRUE(run_client("xdotool mousemove 100 100 && xdotool windowfocus --sync " + id,
                           xvfb_->display(), pump));
    drain();
  }
  void TearDown() override {
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    SDL_Quit();
  }

  void drain() {
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }

  // Sends the keys and returns the events the application would be offered.
  std::vector<KeyEvent> type_keys(const std::string& typed_keys) {
    EXPECT_TRUE(run_client("xdotool key " + typed_keys, xvfb_->display(), pump));
    std::vector<KeyEvent> seen;
    mirvane::input::Keyboard kb;
    SDL_Event ev;
    SDL_PumpEvents();
    while (SDL_PollEvent(&ev)) {
      if (ev.type == SDL_SYSWMEVENT) matcher_.on_syswm(ev);
      if (ev.type == SDL_KEYDOWN || ev.type == SDL_KEYUP) {
        const mirvane::input::PlatformKeyEvent k = matcher_.from_sdl(ev.key);
        kb.on_modifiers(k.modifiers);
        seen.push_back(kb.on_event(k, mirvane::input::Clock::now()));
      }
      if (ev.type == SDL_TEXTINPUT) ADD_FAILURE() << "unpaired text " << ev.text.text;
    }
    return seen;
  }

  std::optional<PrivateXvfb> xvfb_;
  SDL_Window* window_ = nullptr;
  XKeyMatcher matcher_;
};

const KeyEvent* press_of(const std::vector<KeyEvent>& v, const Key& k) {
  for (const KeyEvent& e : v)
    if (e.state == KeyState::Pressed && e.key == k) return &e;
  return nullptr;
}

TEST_F(X11Keyboard, CtrlSGivesTheLetter) {
  const auto v = type_keys("ctrl+s");
  const KeyEvent* e = press_of(v, Key(Key::Character{"s"}));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->text, std::optional<std::string>("s"));
  EXPECT_TRUE(e->modifiers.ctrl);
  EXPECT_FALSE(e->modifiers.shift);
}

TEST_F(X11Keyboard, CtrlShiftSGivesTheCapital) {
  const auto v = type_keys("ctrl+shift+s");
  const KeyEvent* e = press_of(v, Key(Key::Character{"S"}));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->text, std::optional<std::string>("S"));
  EXPECT_TRUE(e->modifiers.ctrl && e->modifiers.shift);
}

TEST_F(X11Keyboard, PlainAndShiftedLettersCarryTheirText) {
  const auto v = type_keys("a shift+b");
  const KeyEvent* a = press_of(v, Key(Key::Character{"a"}));
  const KeyEvent* b = press_of(v, Key(Key::Character{"B"}));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->text, std::optional<std::string>("a"));
  EXPECT_EQ(b->text, std::optional<std::string>("B"));
  // Releases reach the application too, without text.
  int releases = 0;
  for (const KeyEvent& e : v) releases += e.state == KeyState::Released && !e.text ? 1 : 0;
  EXPECT_GE(releases, 3);
}

TEST_F(X11Keyboard, F13AndNamedKeys) {
  // Xvfb's keymap stops at F12; a keyboard with F13 has it on keycode 191. SDL
  // sends no key event for keycodes it has no scancode for.
  ASSERT_TRUE(run_client("xmodmap -e 'keycode 191 = F13'", xvfb_->display(), pump));
  drain();
  const auto v = type_keys("F13 Return shift+Tab");
  const KeyEvent* f13 = press_of(v, Key(NamedKey::Other));
  ASSERT_NE(f13, nullptr);
  EXPECT_EQ(f13->text, std::nullopt);
  const KeyEvent* enter = press_of(v, Key(NamedKey::Enter));
  ASSERT_NE(enter, nullptr);
  EXPECT_EQ(enter->text, std::nullopt);
  const KeyEvent* tab = press_of(v, Key(NamedKey::Tab));
  ASSERT_NE(tab, nullptr);
  EXPECT_TRUE(tab->modifiers.shift);
}

}  // namespace
