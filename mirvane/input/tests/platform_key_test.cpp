#include "mirvane/input/platform_key.hpp"

#include <gtest/gtest.h>

namespace {

using namespace mirvane::input;

Key car(const char* s) { return Key(Key::Character{s}); }

TEST(PlatformKeyEvent, TextRules) {
  const Key s = car("s");
  const Key enter = NamedKey::Enter;
  const Modifiers plain, shift{.shift = true}, ctrl{.ctrl = true}, alt{.alt = true},
      meta{.meta = true};
  using O = std::optional<std::string>;
  EXPECT_EQ(event_text(s, O("s"), plain, KeyState::Pressed), O("s"));
  EXPECT_EQ(event_text(car("S"), O("S"), shift, KeyState::Pressed), O("S"));
  // SDL types nothing with Ctrl held; the key's character stands in.
  EXPECT_EQ(event_text(s, std::nullopt, ctrl, KeyState::Pressed), O("s"));
  EXPECT_EQ(event_text(s, O("ß"), alt, KeyState::Pressed), O("s"));
  EXPECT_EQ(event_text(s, std::nullopt, meta, KeyState::Pressed), O("s"));
  EXPECT_EQ(event_text(enter, std::nullopt, ctrl, KeyState::Pressed), std::nullopt);
  EXPECT_EQ(event_text(NamedKey::Space, O(" "), plain, KeyState::Pressed), O(" "));
  EXPECT_EQ(event_text(s, O("s"), plain, KeyState::Released), std::nullopt);
  // Ill-formed typed text is dropped where it enters.
  EXPECT_EQ(typed_text("a\xff"), std::nullopt);
  EXPECT_EQ(typed_text("ñ"), O("ñ"));
  EXPECT_EQ(typed_text(""), O(""));
}

// The platform's text is checked where it enters, so none that is ill-formed
// becomes a key's character or an event's text.
TEST(PlatformKeyEvent, NoIllFormedUtf8ReachesAKeyEvent) {
  EXPECT_EQ(visible_character("\xc3"), std::nullopt);
  EXPECT_EQ(visible_character("a\xff"), std::nullopt);
  EXPECT_EQ(typed_text("\xc3"), std::nullopt);
  EXPECT_EQ(keys_of_text("\xc3", {}), std::nullopt);
  EXPECT_EQ(visible_character("\x01"), std::nullopt);
  EXPECT_EQ(visible_character("\xC2\x85"), std::nullopt);  // a C1 control
  EXPECT_EQ(visible_character("\xC3\xB1"), std::optional<std::string>("\xC3\xB1"));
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
    EXPECT_EQ(press, (PlatformKeyEvent{
                         car(c.typed->c_str()), c.typed, {}, KeyState::Pressed, false, 0, {}}));
    EXPECT_EQ(release,
              (PlatformKeyEvent{
                  car(c.typed->c_str()), std::nullopt, {}, KeyState::Released, false, 0, {}}));
    EXPECT_EQ(key_event(press, {}, false).key, car(c.typed->c_str()));
  }
  // With Ctrl held the key still names its character, as a key map expects,
  // and both events carry the modifiers the platform reported.
  const auto ctrl = keys_of_text("ñ", Modifiers{.ctrl = true});
  ASSERT_TRUE(ctrl);
  EXPECT_EQ(ctrl->first.text, "ñ");
  EXPECT_EQ(ctrl->first.modifiers, Modifiers{.ctrl = true});
  EXPECT_EQ(ctrl->second.modifiers, Modifiers{.ctrl = true});
}

TEST(PlatformKeyEvent, BuildsTheEventWithTheCurrentModifiersAndKeepsTheScancode) {
  const PlatformKeyEvent t{car("s"), "s", {}, KeyState::Released, true, 22, {}};
  const auto e = key_event(t, Modifiers{.ctrl = true}, true);
  EXPECT_EQ(e, (KeyEvent{car("s"), "s", Modifiers{.ctrl = true}, KeyState::Released, true}));
  EXPECT_EQ(t.scancode, 22u);
}

TEST(PlatformKeyEvent, ModifierStepOnlyWhenTheStateDiffers) {
  const Modifiers plain, ctrl{.ctrl = true};
  EXPECT_EQ(modifier_step(plain, plain), std::nullopt);
  EXPECT_EQ(modifier_step(plain, ctrl), ctrl);
  EXPECT_EQ(modifier_step(ctrl, ctrl), std::nullopt);
  EXPECT_EQ(modifier_step(ctrl, plain), plain);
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
