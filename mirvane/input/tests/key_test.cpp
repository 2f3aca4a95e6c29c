#include "mirvane/input/key.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace mirvane::input;

TEST(NamedKey, OrdinalsAndNamesAreFixed) {
  struct Case {
    int ordinal;
    NamedKey key;
    std::string_view name;
  };
  const std::vector<Case> cases = {
      {0, NamedKey::Enter, "Enter"},
      {1, NamedKey::Escape, "Escape"},
      {2, NamedKey::Backspace, "Backspace"},
      {3, NamedKey::Tab, "Tab"},
      {4, NamedKey::Space, "Space"},
      {5, NamedKey::Delete, "Delete"},
      {6, NamedKey::Insert, "Insert"},
      {7, NamedKey::Home, "Home"},
      {8, NamedKey::End, "End"},
      {9, NamedKey::PageUp, "PageUp"},
      {10, NamedKey::PageDown, "PageDown"},
      {11, NamedKey::ArrowUp, "ArrowUp"},
      {12, NamedKey::ArrowDown, "ArrowDown"},
      {13, NamedKey::ArrowLeft, "ArrowLeft"},
      {14, NamedKey::ArrowRight, "ArrowRight"},
      {15, NamedKey::Shift, "Shift"},
      {16, NamedKey::Control, "Control"},
      {17, NamedKey::Alt, "Alt"},
      {18, NamedKey::Meta, "Meta"},
      {19, NamedKey::CapsLock, "CapsLock"},
      {20, NamedKey::F1, "F1"},
      {21, NamedKey::F2, "F2"},
      {22, NamedKey::F3, "F3"},
      {23, NamedKey::F4, "F4"},
      {24, NamedKey::F5, "F5"},
      {25, NamedKey::F6, "F6"},
      {26, NamedKey::F7, "F7"},
      {27, NamedKey::F8, "F8"},
      {28, NamedKey::F9, "F9"},
      {29, NamedKey::F10, "F10"},
      {30, NamedKey::F11, "F11"},
      {31, NamedKey::F12, "F12"},
      {32, NamedKey::Other, "Other"},
  };
  ASSERT_EQ(cases.size(), kNamedKeyCount);
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<int>(c.key), c.ordinal) << c.name;
    EXPECT_EQ(name(c.key), c.name);
  }
}

TEST(TeclaDeWinit, EveryNameOfTheTableGivesItsNamedKey) {
  for (std::size_t i = 0; i + 1 < kNamedKeyCount; ++i) {
    const auto k = static_cast<NamedKey>(i);
    EXPECT_EQ(tecla_de_winit(PlatformKey::Named{std::string(name(k))}), Key(k)) << name(k);
  }
}

TEST(TeclaDeWinit, WhatTheTableDoesNotNameIsOther) {
  const std::vector<PlatformKey> others = {
      PlatformKey::Named{"F13"},
      PlatformKey::Named{"F24"},
      PlatformKey::Named{"Super"},
      PlatformKey::Named{"Hyper"},
      PlatformKey::Named{"AltGraph"},
      PlatformKey::Named{"NumLock"},
      PlatformKey::Named{"ScrollLock"},
      PlatformKey::Named{"ContextMenu"},
      PlatformKey::Named{"MediaPlayPause"},
      PlatformKey::Named{"BrowserBack"},
      PlatformKey::Named{"enter"},
      PlatformKey::Named{""},
      PlatformKey::Named{"Other"},
      PlatformKey::Unidentified{0x7E},
      PlatformKey::Dead{U'\u00B4'},
      PlatformKey::Dead{std::nullopt},
  };
  for (const auto& t : others) {
    const Key k = tecla_de_winit(t);
    EXPECT_TRUE(k.is(NamedKey::Other));
    EXPECT_EQ(k.character(), nullptr);
  }
}

TEST(TeclaDeWinit, CharactersKeepTheirBytesAndCase) {
  for (std::string s : {"a", "A", "\xC3\x89", "\xC3\x9F", "ab", "\xF0\x9F\x98\x80", " "}) {
    const Key k = tecla_de_winit(PlatformKey::Characters{s});
    ASSERT_NE(k.character(), nullptr) << s;
    EXPECT_EQ(*k.character(), s);
    EXPECT_EQ(k.named(), std::nullopt);
  }
}

TEST(Key, DefaultsToOtherAndComparesByItsNamedKey) {
  EXPECT_EQ(Key(), Key(NamedKey::Other));
  EXPECT_EQ(KeyEvent{}.key, Key(NamedKey::Other));
  EXPECT_TRUE(Key(NamedKey::Tab).is(NamedKey::Tab));
  EXPECT_FALSE(Key(Key::Character{"\t"}).is(NamedKey::Tab));
  EXPECT_NE(Key(Key::Character{"a"}), Key(Key::Character{"A"}));
}

TEST(Modifiers, DebugRendering) {
  EXPECT_EQ(debug(Modifiers{false, true, false, false}),
            "Modifiers { shift: false, ctrl: true, alt: false, meta: false }");
  EXPECT_EQ(debug(std::optional<Modifiers>(Modifiers{true, false, true, true})),
            "Some(Modifiers { shift: true, ctrl: false, alt: true, meta: true })");
  EXPECT_EQ(debug(std::optional<Modifiers>()), "None");
  static_assert(sizeof(Modifiers) == 4);
}

TEST(KeyState, OrdinalsAndNames) {
  EXPECT_EQ(static_cast<int>(KeyState::Pressed), 0);
  EXPECT_EQ(static_cast<int>(KeyState::Released), 1);
  EXPECT_EQ(name(KeyState::Released), "Released");
}

TEST(PlatformKey, EqualityTellsCodesAndDeadCharactersApart) {
  EXPECT_EQ(PlatformKey(PlatformKey::Unidentified{3}), PlatformKey(PlatformKey::Unidentified{3}));
  EXPECT_NE(PlatformKey(PlatformKey::Unidentified{3}), PlatformKey(PlatformKey::Unidentified{4}));
  EXPECT_NE(PlatformKey(PlatformKey::Dead{U'`'}), PlatformKey(PlatformKey::Dead{U'^'}));
  EXPECT_NE(PlatformKey(PlatformKey::Characters{"a"}), PlatformKey(PlatformKey::Named{"a"}));
}

}  // namespace
