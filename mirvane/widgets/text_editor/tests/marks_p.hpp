// Test helpers: editor states written as text with markers. '|' is the
// primary caret, '<' the primary anchor, '^' an extra caret.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "mirvane/input/key.hpp"
#include "mirvane/widgets/text_editor/state.hpp"

namespace mirvane::widgets::text_editor::state::detail {

// Turns marked text into an EditorState and prints a state back in the same notation, so a test
// can compare text, carets and selection as one string. with_marks takes the markers out and notes
// where they stood as character offsets; marks walks the state's text and puts them back at those
// offsets. The small builders below supply key events and modifier sets for the key handlers. A
// marker character cannot stand for itself in the input, because it is consumed.
inline EditorState with_marks(std::string_view marked, EditorOptions options = {}) {
  EditorState s = EditorState::with_options(options);
  std::string clean;
  std::optional<std::size_t> caret;
  std::optional<std::size_t> anchor;
  std::vector<std::size_t> extras;
  std::size_t chars = 0;
  for (const char c : marked) {
    if (c == '|') {
      caret = chars;
    } else if (c == '<') {
      anchor = chars;
    } else if (c == '^') {
      extras.push_back(chars);
    } else {
      clean.push_back(c);
      // UTF-8 continuation bytes (10xxxxxx) do not count, so offsets are in code points: after a
      // two-byte letter the caret is at 1, not 2.
      if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++chars;
    }
  }
  s.set_text(clean);
  const auto& b = s.buffer;
  // Without a '|' the caret sits at offset 0; a repeated '|' or '<' keeps its last place.
  const Pos p = b.offset_to_pos(caret.value_or(0));
  s.cursor = Cursor{anchor ? std::optional<Pos>(b.offset_to_pos(*anchor)) : std::nullopt, p, p.col};
  for (const std::size_t e : extras) {
    const Pos q = b.offset_to_pos(e);
    s.extra_cursors.push_back(Cursor{std::nullopt, q, q.col});
  }
  return s;
}

// An anchor equal to the caret is not printed. Markers that share an offset come out as '<', then
// '|', then '^'.
inline std::string marks(const EditorState& s) {
  const auto& b = s.buffer;
  const std::string t = s.text();
  const std::size_t caret = b.pos_to_offset(s.cursor.caret);
  const std::optional<std::size_t> anchor =
      s.cursor.has_selection() ? std::optional(b.pos_to_offset(*s.cursor.anchor)) : std::nullopt;
  std::string out;
  std::size_t chars = 0;
  auto put = [&](std::size_t o) {
    if (anchor == o) out.push_back('<');
    if (caret == o) out.push_back('|');
    for (const Cursor& c : s.extra_cursors) {
      if (b.pos_to_offset(c.caret) == o) out.push_back('^');
    }
  };
  for (std::size_t i = 0; i < t.size(); ++i) {
    if ((static_cast<unsigned char>(t[i]) & 0xC0) != 0x80) put(chars++);
    out.push_back(t[i]);
  }
  // The loop puts markers in front of characters, so the offset after the last one needs its own
  // call.
  put(chars);
  return out;
}

inline input::KeyEvent key_event(input::NamedKey k, input::Modifiers m = {}) {
  input::KeyEvent e;
  e.key = k;
  e.modifiers = m;
  if (k == input::NamedKey::Space) e.text = " ";
  return e;
}

inline input::KeyEvent letter(std::string text, input::Modifiers m = {}) {
  input::KeyEvent e;
  e.key = input::Key::Character{text};
  e.text = std::move(text);
  e.modifiers = m;
  return e;
}

inline constexpr input::Modifiers kShift{true, false, false, false};
inline constexpr input::Modifiers kCtrl{false, true, false, false};
inline constexpr input::Modifiers kCtrlShift{true, true, false, false};
inline constexpr input::Modifiers kCtrlAlt{false, true, true, false};
inline constexpr input::Modifiers kAlt{false, false, true, false};
inline constexpr input::Modifiers kMeta{false, false, false, true};

}  // namespace mirvane::widgets::text_editor::state::detail
