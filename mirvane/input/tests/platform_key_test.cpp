#include "mirvane/input/platform_key.hpp"

#include <gtest/gtest.h>

namespace {

using namespace mirvane::input;

Key car(const char* s) { return Key(Key::Character{s}); }

TEST(PlatformKeyEvent, TextRules) {
  const PlatformKey s = PlatformKey::Characters{"s"};
  const PlatformKey enter = PlatformKey::Named{"Enter"};
  const Modifiers plain, shift{.shift = true}, ctrl{.ctrl = true}, alt{.alt = true},
      meta{.meta = true};
  using O = std::optional<std::string>;
  EXPECT_EQ(event_text(s, O("s"), plain, KeyState::Pressed), O("s"));
  EXPECT_EQ(event_text(PlatformKey::Characters{"S"}, O("S"), shift, KeyState::Pressed), O("S"));
  // SDL types nothing with Ctrl held; the logical character stands in.
  EXPECT_EQ(event_text(s, std::nullopt, ctrl, KeyState::Pressed), O("s"));
  EXPECT_EQ(event_text(s, O("ß"), alt, KeyState::Pressed), O("s"));
  EXPECT_EQ(event_text(s, std::nullopt, meta, KeyState::Pressed), O("s"));
  EXPECT_EQ(event_text(enter, std::nullopt, ctrl, KeyState::Pressed), std::nullopt);
  EXPECT_EQ(event_text(PlatformKey::Named{"Space"}, O(" "), plain, KeyState::Pressed), O(" "));
  EXPECT_EQ(event_text(s, O("s"), plain, KeyState::Released), std::nullopt);
  EXPECT_EQ(event_text(s, O("a\xff"), plain, KeyState::Pressed), std::nullopt);
}

TEST(PlatformKeyEvent, NoIllFormedUtf8ReachesAKeyEvent) {
  PlatformKeyEvent t;
  t.logical = PlatformKey::Characters{"\xc3"};
  t.text = "\xc3";
  const auto e = key_event(t, {}, false);
  EXPECT_EQ(e.key, Key(NamedKey::Other));
  EXPECT_EQ(e.text, std::nullopt);
}

// Text that came without a key press becomes the key that types it; text
// that types nothing becomes no key at all.
TEST(PlatformKeyEvent, TextWithoutAKeyPress) {
  struct Case {
    const char* text;
    std::optional<std::string> typed;
  };
  const Case cases[] = {
      {"ó", "ó"},
      {"ñ", "ñ"},
      {"日本", "日本"},
      {"€", "€"},
      {"", std::nullopt},
      {"\x01", std::nullopt},
      {"\xc3", std::nullopt},
      {"\x7f", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto t = keys_of_text(c.text, {});
    if (!c.typed) {
      EXPECT_FALSE(t) << c.text;
      continue;
    }
    ASSERT_TRUE(t) << c.text;
    const auto& [press, release] = *t;
    EXPECT_EQ(press, (PlatformKeyEvent{PlatformKey::Characters{*c.typed}, c.typed,
                                       KeyState::Pressed, false, 0}));
    EXPECT_EQ(release, (PlatformKeyEvent{PlatformKey::Characters{*c.typed}, std::nullopt,
                                         KeyState::Released, false, 0}));
    EXPECT_EQ(key_event(press, {}, false).key, car(c.typed->c_str()));
  }
  // With Ctrl held the key still names its character, as a key map expects.
  const auto ctrl = keys_of_text("ñ", Modifiers{.ctrl = true});
  ASSERT_TRUE(ctrl);
  EXPECT_EQ(ctrl->first.text, "ñ");
}

TEST(PlatformKeyEvent, BuildsTheEventWithTheCurrentModifiersAndKeepsTheScancode) {
  PlatformKeyEvent t{PlatformKey::Characters{"s"}, "s", KeyState::Released, true, 22};
  const auto e = key_event(t, Modifiers{.ctrl = true}, true);
  EXPECT_EQ(e, (mirvane::input::KeyEvent{car("s"), "s", Modifiers{.ctrl = true}, KeyState::Released,
                                         true}));
  EXPECT_EQ(t.scancode, 22u);
}

TEST(PlatformKeyEvent, TabAndCopy) {
  EXPECT_TRUE(is_tab(NamedKey::Tab));
  EXPECT_FALSE(is_tab(car("\t")));
  EXPECT_TRUE(asks_copy(car("c"), Modifiers{.ctrl = true}));
  EXPECT_TRUE(asks_copy(car("C"), Modifiers{.shift = true, .meta = true}));
  EXPECT_FALSE(asks_copy(car("c"), Modifiers{.alt = true}));
  EXPECT_FALSE(asks_copy(car("x"), Modifiers{.ctrl = true}));
  EXPECT_FALSE(asks_copy(car("ç"), Modifiers{.ctrl = true}));
}

}  // namespace
