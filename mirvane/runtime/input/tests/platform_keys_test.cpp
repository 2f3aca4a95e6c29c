/*
 * Checks how X keysyms and SDL keycodes become framework keys, how SDL modifier masks become
 * modifier changes, and what the key trace prints. The X cases build an event that holds both the
 * key and its raw code, because the trace names keys from that code when the framework has no name
 * for them. The SDL cases convert keycodes directly, with a flag for Shift. The last tests fix the
 * whole trace line and the values that switch tracing on.
 */
#include "mirvane/runtime/input/platform_keys.hpp"

#include <SDL2/SDL_keycode.h>
#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "mirvane/runtime/input/key_trace.hpp"

namespace {

using mirvane::input::Key;
using mirvane::input::KeyState;
using mirvane::input::Modifiers;
using mirvane::input::NamedKey;
using mirvane::input::PlatformKeyEvent;
using namespace mirvane::runtime::keys;

Key ch(const char* s) { return Key(Key::Character{s}); }

// What the X lookup gives when the key has no symbol.
constexpr std::uint32_t kNoSymbol = 0;

// A key as the X pairing builds it: its key and the code the trace reads.
PlatformKeyEvent x_key(std::uint32_t keysym, std::uint32_t keycode) {
  // State, text and modifiers keep their defaults. The same keysym feeds both the key and the
  // code, so the two can't disagree in a test.
  PlatformKeyEvent k;
  k.key = tecla_de_winit(keysym);
  k.code = {kXKeysym, keysym, keycode};
  return k;
}

// Every key the framework names, from the codes both platforms give it.
TEST(Key, EveryNamedKeyFromItsCodes) {
  // One row per way of reaching a named key. Several rows may share a key, as Return and the
  // keypad's Enter do, and a row without an SDL keycode checks the X side alone.
  struct Case {
    NamedKey key;
    std::uint32_t keysym;
    std::optional<std::int32_t> sdl;  // SDL has no keycode of its own for Meta
  };
  const Case cases[] = {
      {NamedKey::Enter, XK_Return, SDLK_RETURN},
      {NamedKey::Enter, XK_KP_Enter, SDLK_KP_ENTER},
      {NamedKey::Escape, XK_Escape, SDLK_ESCAPE},
      {NamedKey::Backspace, XK_BackSpace, SDLK_BACKSPACE},
      {NamedKey::Tab, XK_Tab, SDLK_TAB},
      {NamedKey::Tab, XK_ISO_Left_Tab, std::nullopt},  // what Shift+Tab gives
      {NamedKey::Space, XK_space, SDLK_SPACE},
      {NamedKey::Delete, XK_Delete, SDLK_DELETE},
      {NamedKey::Insert, XK_Insert, SDLK_INSERT},
      {NamedKey::Home, XK_Home, SDLK_HOME},
      {NamedKey::End, XK_End, SDLK_END},
      {NamedKey::PageUp, XK_Prior, SDLK_PAGEUP},
      {NamedKey::PageDown, XK_Next, SDLK_PAGEDOWN},
      {NamedKey::ArrowUp, XK_Up, SDLK_UP},
      {NamedKey::ArrowDown, XK_Down, SDLK_DOWN},
      {NamedKey::ArrowLeft, XK_Left, SDLK_LEFT},
      {NamedKey::ArrowLeft, XK_KP_Left, std::nullopt},
      {NamedKey::ArrowRight, XK_Right, SDLK_RIGHT},
      {NamedKey::Shift, XK_Shift_L, SDLK_LSHIFT},
      {NamedKey::Shift, XK_Shift_R, SDLK_RSHIFT},
      {NamedKey::Control, XK_Control_L, SDLK_LCTRL},
      {NamedKey::Control, XK_Control_R, SDLK_RCTRL},
      {NamedKey::Alt, XK_Alt_L, SDLK_LALT},
      {NamedKey::Alt, XK_Alt_R, SDLK_RALT},
      {NamedKey::Meta, XK_Meta_L, std::nullopt},
      {NamedKey::CapsLock, XK_Caps_Lock, SDLK_CAPSLOCK},
      {NamedKey::F1, XK_F1, SDLK_F1},
      {NamedKey::F2, XK_F2, SDLK_F2},
      {NamedKey::F3, XK_F3, SDLK_F3},
      {NamedKey::F4, XK_F4, SDLK_F4},
      {NamedKey::F5, XK_F5, SDLK_F5},
      {NamedKey::F6, XK_F6, SDLK_F6},
      {NamedKey::F7, XK_F7, SDLK_F7},
      {NamedKey::F8, XK_F8, SDLK_F8},
      {NamedKey::F9, XK_F9, SDLK_F9},
      {NamedKey::F10, XK_F10, SDLK_F10},
      {NamedKey::F11, XK_F11, SDLK_F11},
      {NamedKey::F12, XK_F12, SDLK_F12},
  };
  // A set, so that the rows sharing a key count once in the coverage check at the end.
  std::set<NamedKey> seen;
  for (const Case& c : cases) {
    const std::string n(mirvane::input::name(c.key));
    EXPECT_EQ(tecla_de_winit(c.keysym), Key(c.key)) << n;
    if (c.sdl) {
      EXPECT_EQ(key_of_sdl_keycode(*c.sdl, false), Key(c.key)) << n;
    }
    seen.insert(c.key);
  }
  // Makes the table exhaustive: a named key added to the framework without a row here leaves the
  // set one short and fails the test.
  EXPECT_EQ(seen.size(), mirvane::input::kNamedKeyCount - 1);  // all but Other
}

// Keys outside the tables must come out as Other with no character, on both platforms. Dead keys
// belong here too: an accent waiting for its letter must not pass for typed text.
TEST(Key, WhatTheTablesDoNotNameIsOther) {
  for (std::uint32_t keysym : std::initializer_list<std::uint32_t>{
           XK_F13, XK_F24, XK_Super_L, XK_Hyper_L, XK_ISO_Level3_Shift, XK_Num_Lock, XK_Scroll_Lock,
           XK_Menu, XF86XK_AudioPlay, XF86XK_Back, kNoSymbol, XK_dead_acute, XK_dead_belowdot}) {
    const Key k = tecla_de_winit(keysym);
    EXPECT_TRUE(k.is(NamedKey::Other)) << keysym;
    EXPECT_EQ(k.character(), nullptr) << keysym;
  }
  for (std::int32_t keycode : std::initializer_list<std::int32_t>{
           SDLK_F13, SDLK_F24, SDLK_LGUI, SDLK_MODE, SDLK_NUMLOCKCLEAR, SDLK_SCROLLLOCK,
           SDLK_APPLICATION, SDLK_AUDIOPLAY, SDLK_AC_BACK, SDLK_UNKNOWN}) {
    // The false means Shift is not held.
    const Key k = key_of_sdl_keycode(keycode, false);
    EXPECT_TRUE(k.is(NamedKey::Other)) << keycode;
    EXPECT_EQ(k.character(), nullptr) << keycode;
  }
}

TEST(Key, CharactersKeepTheirBytesAndCase) {
  // Latin-1 keysyms equal their code points: XK_Eacute is 0xC9, which is C3 89 in UTF-8. Other
  // characters can come as 0x01000000 plus the code point, so 0x0101F600 is U+1F600.
  const std::pair<std::uint32_t, const char*> cases[] = {
      {XK_a, "a"},       {XK_A, "A"}, {XK_Eacute, "\xC3\x89"}, {XK_ssharp, "\xC3\x9F"},
      {0x0101F600, "😀"},  // a Unicode keysym
  };
  for (const auto& [keysym, s] : cases) {
    const Key k = tecla_de_winit(keysym);
    // Fatal on purpose, since the next check dereferences the pointer.
    ASSERT_NE(k.character(), nullptr) << s;
    EXPECT_EQ(*k.character(), s);
    EXPECT_EQ(k.named(), std::nullopt);
  }
}

TEST(Key, KeysymsToKeysAndTheirTrace) {
  // Pairs the key the application gets with the text the trace prints. Many rows give the same
  // Other key, and their traces alone show that F13, Super and a dead accent stay distinguishable.
  struct Case {
    std::uint32_t keysym;
    Key expected;
    std::string trace;
  };
  const Case cases[] = {
      {XK_s, ch("s"), "Character(\"s\")"},
      {XK_S, ch("S"), "Character(\"S\")"},
      {XK_ntilde, ch("ñ"), "Character(\"ñ\")"},
      {XK_KP_1, ch("1"), "Character(\"1\")"},
      {XK_Return, NamedKey::Enter, "Named(Enter)"},
      {XK_ISO_Left_Tab, NamedKey::Tab, "Named(Tab)"},
      {XK_space, NamedKey::Space, "Named(Space)"},
      {XK_KP_Left, NamedKey::ArrowLeft, "Named(ArrowLeft)"},
      {XK_F12, NamedKey::F12, "Named(F12)"},
      {XK_F13, NamedKey::Other, "Named(F13)"},
      {XK_Super_L, NamedKey::Other, "Named(Super)"},
      {XK_ISO_Level3_Shift, NamedKey::Other, "Named(AltGraph)"},
      {0x1008FF14, NamedKey::Other, "Named(MediaPlayPause)"},
      {XK_dead_acute, NamedKey::Other, "Dead(Some('´'))"},
      {XK_dead_grave, NamedKey::Other, "Dead(Some('`'))"},
      {XK_dead_circumflex, NamedKey::Other, "Dead(Some('^'))"},
      {XK_dead_belowdot, NamedKey::Other, "Dead(None)"},
      {XK_VoidSymbol, NamedKey::Other, "Unidentified(77)"},
      {kNoSymbol, NamedKey::Other, "Unidentified(77)"},         // the lookup found none
      {0x1000000 + 0x13, NamedKey::Other, "Unidentified(77)"},  // a control character
  };
  for (const Case& c : cases) {
    // The hardware code 77 is arbitrary; it shows up only in the rows whose keysym yields neither
    // a name, a character nor a dead key. U+0013, a control character, is one of them.
    const PlatformKeyEvent k = x_key(c.keysym, 77);
    EXPECT_EQ(k.key, c.expected) << c.trace;
    EXPECT_EQ(trace_key(k), c.trace);
  }
  // The hardware code tells unidentified keys apart.
  EXPECT_EQ(trace_key(x_key(kNoSymbol, 3)), "Unidentified(3)");
  EXPECT_NE(trace_key(x_key(kNoSymbol, 3)), trace_key(x_key(kNoSymbol, 4)));
}

TEST(Key, SdlKeycodesWithoutRawEvent) {
  EXPECT_EQ(key_of_sdl_keycode(SDLK_a, false), ch("a"));
  // SDL's keycode for a letter is the same with or without Shift, so the flag is what makes the
  // capital.
  EXPECT_EQ(key_of_sdl_keycode(SDLK_a, true), ch("A"));
  EXPECT_EQ(key_of_sdl_keycode(SDLK_F13, false), Key(NamedKey::Other));
  EXPECT_EQ(key_of_sdl_keycode(SDLK_LGUI, false), Key(NamedKey::Other));
  EXPECT_EQ(key_of_sdl_keycode(SDLK_BACKSPACE, false), Key(NamedKey::Backspace));
  EXPECT_EQ(key_of_sdl_keycode(0x0001F600, false), ch("😀"));
  // U+D800 is a surrogate, not a character that UTF-8 can encode, so it must not become a
  // Character key.
  EXPECT_EQ(key_of_sdl_keycode(0x0000D800, false), Key(NamedKey::Other));
  // Their trace: the name of SDL's list, or the keycode.
  const auto sdl_key = [](std::int32_t keycode) {
    PlatformKeyEvent k;
    k.key = key_of_sdl_keycode(keycode, false);
    // The keycode is stored unsigned, which is why the surrogate case below prints as 55296, the
    // decimal form of 0xD800.
    k.code = {kSdlKeycode, static_cast<std::uint32_t>(keycode), 0};
    return trace_key(k);
  };
  EXPECT_EQ(sdl_key(SDLK_LGUI), "Named(Super)");
  EXPECT_EQ(sdl_key(SDLK_F13), "Named(F13)");
  EXPECT_EQ(sdl_key(SDLK_a), "Character(\"a\")");
  EXPECT_EQ(sdl_key(0x0000D800), "Unidentified(55296)");
}

// A step is reported only when the mask changes the modifiers being tracked, and it then holds the
// complete new set.
TEST(Key, ModifierStepOnlyWhenTheMaskDiffers) {
  const auto step = [](const Modifiers& current, std::uint16_t mask) {
    return mirvane::input::modifier_step(current, modifiers_from_sdl(mask));
  };
  const Modifiers plain;
  EXPECT_EQ(step(plain, KMOD_NONE), std::nullopt);
  // Num Lock and Caps Lock have no part in the tracked modifiers, so a mask made of these two
  // alone equals the plain state and gives no step.
  EXPECT_EQ(step(plain, KMOD_NUM | KMOD_CAPS), std::nullopt);
  EXPECT_EQ(step(plain, KMOD_RCTRL), (Modifiers{.ctrl = true}));
  // Left and right keys fold into one flag, and SDL's GUI key counts as meta.
  EXPECT_EQ(step(plain, KMOD_LSHIFT | KMOD_LALT | KMOD_RGUI),
            (Modifiers{.shift = true, .alt = true, .meta = true}));
  // Ctrl is already held, so seeing it again in the mask is no change.
  EXPECT_EQ(step(Modifiers{.ctrl = true}, KMOD_LCTRL), std::nullopt);
}

TEST(Trace, Line) {
  const PlatformKeyEvent t{ch("s"), "s", {}, KeyState::Pressed, false, 22, {}};
  // The modifiers printed are those passed as the third argument: ctrl is true here because the
  // call says so.
  EXPECT_EQ(trace_line(1700000000123, t, Modifiers{.ctrl = true}),
            "mirvane-key: t=1700000000123 state=Pressed repeat=false logical=Character(\"s\") "
            "text=Some(\"s\") text_all_mods=None mods=Some(Modifiers { shift: false, ctrl: "
            "true, alt: false, meta: false })");
  // F13 reaches the application as Other, yet the line names it from the keysym. An event without
  // text prints None.
  PlatformKeyEvent r = x_key(XK_F13, 191);
  r.state = KeyState::Released;
  r.repeat = true;
  EXPECT_EQ(trace_line(0, r, {}),
            "mirvane-key: t=0 state=Released repeat=true logical=Named(F13) text=None "
            "text_all_mods=None mods=Some(Modifiers { shift: false, ctrl: false, alt: false, "
            "meta: false })");
  // Quotes and backslashes are escaped inside the printed strings. The text is a single backslash
  // and comes out as two, which the C++ literal below has to write as four.
  const PlatformKeyEvent q{ch("\""), "\\", {}, KeyState::Pressed, false, 0, {}};
  EXPECT_NE(trace_line(0, q, {}).find("logical=Character(\"\\\"\") text=Some(\"\\\\\")"),
            std::string::npos);
}

// Tracing is off when the variable is unset, is exactly "0" or is ill-formed UTF-8. The value is
// compared as text and not as a number, so "00" turns it on.
TEST(Trace, Switch) {
  EXPECT_FALSE(trace_from_value(nullptr));
  EXPECT_FALSE(trace_from_value("0"));
  EXPECT_FALSE(trace_from_value("\xff"));
  EXPECT_TRUE(trace_from_value(""));
  EXPECT_TRUE(trace_from_value("1"));
  EXPECT_TRUE(trace_from_value("00"));
}

}  // namespace
