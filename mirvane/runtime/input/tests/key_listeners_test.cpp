#include "mirvane/runtime/input/key_listeners.hpp"

#include <gtest/gtest.h>

#include <string>

#include "mirvane/runtime/input/platform_keys.hpp"

namespace {

using mirvane::input::Key;
using mirvane::input::KeyState;
using mirvane::input::NamedKey;
using mirvane::input::PlatformKeyEvent;
using mirvane::runtime::keys::for_key_listeners;
using mirvane::runtime::keys::kSdlKeycode;
using mirvane::runtime::keys::kXKeysym;

// A key as a screen reader hears it, as GTK hands it over: a visible
// character as itself (Control held or not), any other key by its keysym's
// name, a blank by its name; X's modifier bits; the press or the release.
TEST(KeyListeners, TheKeyAsAScreenReaderHearsIt) {
  struct Case {
    std::uint32_t keysym, keycode;
    Key key;
    bool ctrl, shift, released;
    std::string text;
    bool is_text;
    std::uint32_t mods;
  };
  const Case cases[] = {
      {0x61, 38, Key::Character{"a"}, false, false, false, "a", true, 0},
      {0x41, 38, Key::Character{"A"}, false, true, false, "A", true, 1},
      {0x73, 39, Key::Character{"s"}, true, false, false, "s", true, 4},
      {0x3d, 21, Key::Character{"="}, false, false, true, "=", true, 0},
      {0xff51, 113, Key::Named{NamedKey::ArrowLeft}, false, false, false, "Left", false, 0},
      {0xff50, 110, Key::Named{NamedKey::Home}, false, true, false, "Home", false, 1},
      {0xff0d, 36, Key::Named{NamedKey::Enter}, false, false, false, "Return", false, 0},
      {0x20, 65, Key::Named{NamedKey::Space}, false, false, false, "space", false, 0},
      {0xffe3, 37, Key::Named{NamedKey::Control}, true, false, false, "Control_L", false, 4},
  };
  for (const Case& c : cases) {
    PlatformKeyEvent k;
    k.key = c.key;
    k.state = c.released ? KeyState::Released : KeyState::Pressed;
    k.modifiers.ctrl = c.ctrl;
    k.modifiers.shift = c.shift;
    k.code = {kXKeysym, c.keysym, c.keycode};
    const auto t = for_key_listeners(k, 1234);
    EXPECT_EQ(t.text, c.text) << c.keysym;
    EXPECT_EQ(t.is_text, c.is_text) << c.keysym;
    EXPECT_EQ(t.keysym, c.keysym);
    EXPECT_EQ(t.keycode, c.keycode);
    EXPECT_EQ(t.modifiers, c.mods) << c.keysym;
    EXPECT_EQ(t.pressed, !c.released);
    EXPECT_EQ(t.time, 1234u);
  }
  // Without an X keysym (a key from typed text), its character.
  PlatformKeyEvent k;
  k.key = Key::Character{"ñ"};
  k.text = "ñ";
  const auto t = for_key_listeners(k, 0);
  EXPECT_EQ(t.text, "ñ");
  EXPECT_TRUE(t.is_text);
  EXPECT_EQ(t.keysym, 0u);
  k.code = {kSdlKeycode, 0x40000050, 0};
  EXPECT_EQ(for_key_listeners(k, 0).text, "ñ");
}

}  // namespace
