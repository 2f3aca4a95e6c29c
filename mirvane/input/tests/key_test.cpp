/*
 * Pins down the values and texts that callers can depend on for keys: the number and name behind
 * each NamedKey and KeyState, how Key values compare, and the debug rendering of Modifiers. The
 * expected values are written out in full, so a reordered enumerator or a reworded name fails
 * here. The tests share no state and can run in any order.
 */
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
  // The loop below sees only the keys that have a row, so this size check is what catches a key
  // counted in kNamedKeyCount but absent from the table.
  ASSERT_EQ(cases.size(), kNamedKeyCount);
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<int>(c.key), c.ordinal) << c.name;
    EXPECT_EQ(name(c.key), c.name);
  }
}

TEST(Key, DefaultsToOtherAndComparesByItsNamedKey) {
  EXPECT_EQ(Key(), Key(NamedKey::Other));
  EXPECT_EQ(KeyEvent{}.key, Key(NamedKey::Other));
  EXPECT_TRUE(Key(NamedKey::Tab).is(NamedKey::Tab));
  // A tab character held as text stays a character key; it is not turned into the named Tab key.
  EXPECT_FALSE(Key(Key::Character{"\t"}).is(NamedKey::Tab));
  EXPECT_NE(Key(Key::Character{"a"}), Key(Key::Character{"A"}));
}

TEST(Modifiers, DebugRendering) {
  EXPECT_EQ(debug(Modifiers{false, true, false, false}),
            "Modifiers { shift: false, ctrl: true, alt: false, meta: false }");
  EXPECT_EQ(debug(std::optional<Modifiers>(Modifiers{true, false, true, true})),
            "Some(Modifiers { shift: true, ctrl: false, alt: true, meta: true })");
  EXPECT_EQ(debug(std::optional<Modifiers>()), "None");
  // Four one-byte flags with no padding, in the order shift, ctrl, alt, meta that the positional
  // initializers above rely on.
  static_assert(sizeof(Modifiers) == 4);
}

TEST(KeyState, OrdinalsAndNames) {
  EXPECT_EQ(static_cast<int>(KeyState::Pressed), 0);
  EXPECT_EQ(static_cast<int>(KeyState::Released), 1);
  EXPECT_EQ(name(KeyState::Released), "Released");
}

}  // namespace
