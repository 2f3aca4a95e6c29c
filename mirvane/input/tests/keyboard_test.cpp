// The keyboard road over a fake clock: one row per event sequence, with what
// the application's on_key sees.
#include "mirvane/input/keyboard.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Its own names: compiled beside other test files, whose helpers share
// names with these.
namespace keyboard_cases {

using namespace mirvane::input;
using std::chrono::milliseconds;

// PlatformRepeat is a press with the repeat flag set, Pass is one turn of the loop that calls
// fire, and Mods changes the modifiers without any key event.
enum class What { Press, Release, PlatformRepeat, Pass, Mods, FocusLost };

// Times are offsets from the start of the row, not gaps between steps. The fields after the kind
// have defaults, so a pass needs only its time, as in {600, Q::Pass}.
struct Step {
  int t_ms;
  What what;
  Key key{};
  std::uint32_t scancode = 0;
  Modifiers mods{};  // the state the event reports
};

Key car(const char* s) { return Key(Key::Character{s}); }

// A press or release: its platform event as the adapter builds it.
PlatformKeyEvent key_of(const Step& p, KeyState state, bool repeat) {
  PlatformKeyEvent k;
  k.key = p.key;
  k.modifiers = p.mods;
  k.state = state;
  k.repeat = repeat;
  k.scancode = p.scancode;
  std::optional<std::string> typed;
  // Typed text is imitated only for a character key without Ctrl, Alt or Meta. Shift does not
  // block it, because the row already gives the shifted character, such as "A". Named keys reach
  // event_text with no typed text.
  if (const auto* c = k.key.character())
    if (!p.mods.ctrl && !p.mods.alt && !p.mods.meta) typed = *c;
  k.text = event_text(k.key, typed, p.mods, state);
  return k;
}

// The marks come in a fixed order, state, key, r, ctrl, shift, and the expected strings must
// follow it: a repeat with Shift held reads "P ArrowRight r shift". Alt and Meta leave no mark.
std::string summary(const KeyEvent& e) {
  std::string s = e.state == KeyState::Pressed ? "P " : "R ";
  if (const auto* c = e.key.character())
    s += *c;
  else
    s += std::string(name(*e.key.named()));
  if (e.repeat) s += " r";
  if (e.modifiers.ctrl) s += " ctrl";
  if (e.modifiers.shift) s += " shift";
  return s;
}

// Runs the road as the runtime would, returning what reaches on_key.
std::vector<std::string> run(const std::vector<Step>& steps) {
  // Each row gets its own Keyboard, because a platform repeat switches off own repeats for the
  // rest of that object's life and would otherwise silence later rows.
  Keyboard kb;
  const Instant t0{};
  std::vector<std::string> seen;
  for (const Step& p : steps) {
    const Instant now = t0 + milliseconds(p.t_ms);
    switch (p.what) {
      case What::Press:
      case What::Release:
      case What::PlatformRepeat: {
        // The modifiers go in before the key, so the press of a modifier already counts itself:
        // pressing Ctrl is seen as "P Control ctrl".
        kb.on_modifiers(p.mods);
        const KeyState st = p.what == What::Release ? KeyState::Released : KeyState::Pressed;
        seen.push_back(summary(kb.on_event(key_of(p, st, p.what == What::PlatformRepeat), now)));
        break;
      }
      case What::Pass: {
        // A due repeat takes two passes. The first only asks for another poll, which lets a
        // release already in the queue be handled; the next one fires the event if the key is
        // still down.
        const auto f = kb.fire(now);
        if (f.event) seen.push_back(summary(*f.event));
        if (f.poll) seen.push_back("poll");
        break;
      }
      case What::Mods:
        // Nothing is recorded here; the change shows only in the modifiers of a later repeat.
        kb.on_modifiers(p.mods);
        break;
      case What::FocusLost:
        kb.cancel_repeat();
        break;
    }
  }
  return seen;
}

// A press and its release share a scancode even when their characters differ. With Shift let go in
// between, "A" goes down and "a" comes up, both with kA, and the repeat still has to stop.
constexpr std::uint32_t kLeft = 80, kA = 4, kShift = 225, kCtrl = 224, kB = 5, kTab = 43;
constexpr Modifiers kShiftHeld{.shift = true}, kCtrlHeld{.ctrl = true};

struct Row {
  const char* name;
  std::vector<Step> steps;
  std::vector<std::string> expected;
};

TEST(KeyRepeat, EdgeTable) {
  using Q = What;
  // In the first row the press at 0 is due at 600. The pass at 599 does nothing, 600 polls and 601
  // fires. The next repeat is due 40 ms after that firing, at 641, so 620 is silent, 641 polls and
  // 642 fires. The release at 650 comes before the following one at 682, and the pass at 700 finds
  // nothing to do.
  const Row rows[] = {
      {"an arrow repeats at 600 ms on the pass after the due one, then every 40 ms",
       {{0, Q::Press, NamedKey::ArrowLeft, kLeft},
        {599, Q::Pass},
        {600, Q::Pass},
        {601, Q::Pass},
        {620, Q::Pass},
        {641, Q::Pass},
        {642, Q::Pass},
        {650, Q::Release, NamedKey::ArrowLeft, kLeft},
        {700, Q::Pass}},
       {"P ArrowLeft", "poll", "P ArrowLeft r", "poll", "P ArrowLeft r", "R ArrowLeft"}},
      {"a release queued before the ready pass fires nothing",
       {{0, Q::Press, NamedKey::Backspace, 42},
        {610, Q::Pass},
        {611, Q::Release, NamedKey::Backspace, 42},
        {612, Q::Pass}},
       {"P Backspace", "poll", "R Backspace"}},
      {"the first platform repeat turns the own repeat off for good",
       {{0, Q::Press, NamedKey::ArrowLeft, kLeft},
        {500, Q::PlatformRepeat, NamedKey::ArrowLeft, kLeft},
        {1200, Q::Pass},
        {1300, Q::Release, NamedKey::ArrowLeft, kLeft},
        {2000, Q::Press, NamedKey::ArrowRight, 79},
        {2700, Q::Pass},
        {2701, Q::Pass}},
       {"P ArrowLeft", "P ArrowLeft r", "R ArrowLeft", "P ArrowRight"}},
      {"a letter with Ctrl held arms nothing",
       {{0, Q::Press, NamedKey::Control, kCtrl, kCtrlHeld},
        {10, Q::Press, car("s"), 22, kCtrlHeld},
        {700, Q::Pass},
        {701, Q::Pass}},
       {"P Control ctrl", "P s ctrl"}},
      {"a letter with Shift held repeats",
       {{0, Q::Press, NamedKey::Shift, kShift, kShiftHeld},
        {10, Q::Press, car("A"), kA, kShiftHeld},
        {700, Q::Pass},
        {701, Q::Pass}},
       {"P Shift shift", "P A shift", "poll", "P A r shift"}},
      {"pressing Shift while an arrow repeats stops it",
       {{0, Q::Press, NamedKey::ArrowLeft, kLeft},
        {300, Q::Press, NamedKey::Shift, kShift, kShiftHeld},
        {900, Q::Pass},
        {901, Q::Pass}},
       {"P ArrowLeft", "P Shift shift"}},
      {"releasing another key leaves the arrow repeating",
       {{0, Q::Press, NamedKey::ArrowLeft, kLeft},
        {100, Q::Release, car("b"), kB},
        {600, Q::Pass},
        {601, Q::Pass}},
       {"P ArrowLeft", "R b", "poll", "P ArrowLeft r"}},
      {"Shift up before the letter: the release of the same key still stops it",
       {{0, Q::Press, NamedKey::Shift, kShift, kShiftHeld},
        {10, Q::Press, car("A"), kA, kShiftHeld},
        {20, Q::Release, NamedKey::Shift, kShift, {}},
        {30, Q::Release, car("a"), kA, {}},
        {700, Q::Pass},
        {701, Q::Pass}},
       {"P Shift shift", "P A shift", "R Shift", "R a"}},
      {"focus loss stops the repeat",
       {{0, Q::Press, NamedKey::Delete, 76}, {100, Q::FocusLost}, {700, Q::Pass}, {701, Q::Pass}},
       {"P Delete"}},
      {"own repeats take the modifiers current when they fire",
       {{0, Q::Press, NamedKey::ArrowRight, 79},
        {600, Q::Pass},
        {605, Q::Mods, {}, 0, kShiftHeld},
        {606, Q::Pass}},
       {"P ArrowRight", "poll", "P ArrowRight r shift"}},
      {"Tab and Enter do not repeat; a release without a press is only offered",
       {{0, Q::Release, car("z"), 29},
        {10, Q::Press, NamedKey::Tab, kTab},
        {700, Q::Pass},
        {701, Q::Pass},
        {800, Q::Press, NamedKey::Enter, 40},
        {1500, Q::Pass},
        {1501, Q::Pass}},
       {"R z", "P Tab", "P Enter"}},
  };
  // A failed row does not stop the others, and its name is printed with the mismatch.
  for (const Row& r : rows) EXPECT_EQ(run(r.steps), r.expected) << r.name;
}

TEST(KeyRepeat, DeadlineIsWhatTheLoopWaitsFor) {
  Keyboard kb;
  const Instant t0{};
  // With no key held there is no deadline, so the repeat gives the loop nothing to wake for.
  EXPECT_EQ(kb.deadline(), std::nullopt);
  const PlatformKeyEvent k{
      NamedKey::ArrowLeft, std::nullopt, {}, KeyState::Pressed, false, kLeft, {}};
  kb.on_event(k, t0);
  EXPECT_EQ(kb.deadline(), t0 + milliseconds(600));
  // The pass at the deadline itself yields a poll, not the event.
  EXPECT_TRUE(kb.fire(t0 + milliseconds(600)).poll);
  EXPECT_TRUE(kb.fire(t0 + milliseconds(603)).event.has_value());
  // The interval counts from when the repeat fired, 603 + 40 = 643, not from when it was due,
  // which would give 640. A late pass therefore delays the following repeats instead of bunching
  // them.
  EXPECT_EQ(kb.deadline(), t0 + milliseconds(643));
  kb.resume();  // a new window after a suspend
  EXPECT_EQ(kb.deadline(), std::nullopt);
}

}  // namespace keyboard_cases
}  // namespace
