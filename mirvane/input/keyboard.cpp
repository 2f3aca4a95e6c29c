/*
 * Tracks the modifiers, builds key events and makes repeats for a held key when the platform sends
 * none. Each platform event first updates the pending repeat, then becomes a KeyEvent with the
 * modifiers held at that moment. The caller polls fire with the current time, and a repeat comes
 * out only on the second due pass.
 */
#include "mirvane/input/keyboard.hpp"

namespace mirvane::input {

bool repeats(const PlatformKeyEvent& k, const Modifiers& mods) {
  const Key& key = k.key;
  if (key.is(NamedKey::ArrowUp) || key.is(NamedKey::ArrowDown) || key.is(NamedKey::ArrowLeft) ||
      key.is(NamedKey::ArrowRight) || key.is(NamedKey::Backspace) || key.is(NamedKey::Delete))
    return true;
  // Shift is left out on purpose: a held shifted letter still repeats, while Ctrl+C does not.
  return k.text.has_value() && !mods.ctrl && !mods.alt && !mods.meta;
}

void KeyRepeat::on_event(const PlatformKeyEvent& k, const Modifiers& mods, Instant now) {
  if (k.repeat) {
    // The platform repeats keys itself: from now on only its repeats count.
    platform_seen_ = true;
    cancel();
    return;
  }
  if (k.state == KeyState::Pressed) {
    if (platform_seen_) return;
    // Any new press replaces or cancels the pending repeat, modifiers included.
    if (repeats(k, mods)) {
      key_ = k;
      deadline_ = now + kFirstRepeat;
      ready_ = false;
    } else {
      cancel();
    }
    return;
  }
  // Matched by scancode, as the logical key can change while held ("a" to "A"); releasing another
  // key leaves the repeat running.
  if (key_ && key_->scancode == k.scancode) cancel();
}

void KeyRepeat::cancel() noexcept {
  deadline_.reset();
  key_.reset();
  ready_ = false;
}

KeyRepeat::Step KeyRepeat::fire(Instant now) {
  if (platform_seen_ || !deadline_ || !key_ || now < *deadline_) return {};
  if (!ready_) {
    // Due, but queued input goes first: fire on the next pass.
    ready_ = true;
    return {.poll = true, .due = std::nullopt};
  }
  // Counted from now, not from the old deadline, so a late pass yields one repeat and no burst to
  // catch up.
  deadline_ = now + kRepeatInterval;
  ready_ = false;
  return {.poll = false, .due = key_};
}

std::optional<Instant> KeyRepeat::deadline() const noexcept {
  if (platform_seen_ || !key_) return std::nullopt;
  return deadline_;
}

void Keyboard::on_modifiers(const Modifiers& reported) noexcept {
  if (auto m = modifier_step(mods_, reported)) mods_ = *m;
}

KeyEvent Keyboard::on_event(const PlatformKeyEvent& k, Instant now) {
  repeat_.on_event(k, mods_, now);
  return key_event(k, mods_, k.repeat);
}

Keyboard::Fire Keyboard::fire(Instant now) {
  KeyRepeat::Step s = repeat_.fire(now);
  Fire f{.poll = s.poll, .event = std::nullopt};
  if (s.due) {
    s.due->state = KeyState::Pressed;
    f.event = key_event(*s.due, mods_, true);
  }
  return f;
}

void Keyboard::resume() noexcept {
  // A release may not have been seen, so no modifier or repeat is carried over; platform_seen_
  // stays as it was.
  mods_ = {};
  repeat_.cancel();
}

}  // namespace mirvane::input
