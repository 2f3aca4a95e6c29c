#include "mirvane/widgets/text_input/state.hpp"

#include <algorithm>

#include "platform/utf8/utf8.hpp"

namespace mirvane::widgets::text_input {

namespace {

text_editor::state::EditorOptions options(bool single_line) {
  text_editor::state::EditorOptions o;
  o.comment_prefix = "//";
  o.indent_width = 2;
  o.page_lines = 12;
  o.soft_tabs = true;
  o.single_line = single_line;
  o.auto_pairs = true;
  return o;
}

}  // namespace

TextInputState::TextInputState() : TextInputState(true) {}

TextInputState::TextInputState(bool single_line)
    : editor(text_editor::state::EditorState::with_options(options(single_line))) {}

TextInputState TextInputState::multiline() { return TextInputState(false); }

TextInputState TextInputState::masked_state() {
  TextInputState t;
  t.masked = true;
  return t;
}

bool TextInputState::handle(TextInputEvent e, clipboard::Clipboard& clipboard) {
  return handle_at(std::move(e), clipboard, std::chrono::steady_clock::now());
}

bool TextInputState::handle_at(TextInputEvent e, clipboard::Clipboard& clipboard,
                               std::chrono::steady_clock::time_point at) {
  struct Aplicar {
    TextInputState& s;
    clipboard::Clipboard& cb;
    std::chrono::steady_clock::time_point at;
    bool operator()(const event::Key& k) const {
      return s.editor.apply_key_with_clipboard(k.key, cb) != 2;
    }
    bool operator()(const event::Ime& i) const { return s.editor.apply_ime_event(i.ime) != 2; }
    bool operator()(const event::Click& c) const {
      s.dragging = false;
      s.drag_pos.first = c.x;
      s.editor.register_click_at(0, s.col_at_x(c.x), at);
      return true;
    }
    bool operator()(const event::Drag& d) const {
      // The first drag event sets the anchor under x; later ones keep it and only extend. Deltas
      // add up from there: x 40 with dx 3, then dx 5, extends to the columns under 43 and 48.
      if (!s.dragging) {
        s.editor.set_caret_at(0, s.col_at_x(d.x));
        s.drag_pos.first = d.x;
        s.dragging = true;
      }
      s.drag_pos.first += d.dx;
      s.editor.extend_selection_to(0, s.col_at_x(s.drag_pos.first));
      return true;
    }
    bool operator()(const event::DragEnd&) const {
      s.dragging = false;
      return false;
    }
    bool operator()(const event::RightClick&) const { return false; }
    bool operator()(const event::Select& e) const {
      // Both ends are clamped in characters, not bytes: in a five-character text, anchor 9 and
      // caret 2 select from 5 back to 2.
      const std::size_t n = platform::utf8::count(s.editor.text());
      const std::size_t anchor = std::min<std::size_t>(e.anchor, n);
      const std::size_t caret = std::min<std::size_t>(e.caret, n);
      s.dragging = false;
      s.editor.set_caret_at(0, anchor);
      if (caret != anchor) s.editor.extend_selection_to(0, caret);
      return true;
    }
    bool operator()(const event::Replace& e) const {
      // A reversed range becomes an insertion at `from`: from 4, to 1 gives 4 to 4, an empty
      // selection.
      if (!(*this)(event::Select{e.from, std::max(e.from, e.to)})) return false;
      std::string t = platform::utf8::repair(e.text);
      // Going byte by byte cannot hit part of a longer character, as every byte of a multi-byte
      // UTF-8 sequence is 0x80 or above.
      for (char& c : t)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
      s.editor.apply_edit_all_co(t, false);
      return true;
    }
  };
  return std::visit(Aplicar{*this, clipboard, at}, e);
}

std::string TextInputState::display_text() const {
  return masked ? masked_text(editor.text()) : editor.text();
}

float TextInputState::scroll_x(std::string_view display) const {
  return scroll_x_de(display, *box_width, editor.cursor.caret.col);
}

std::size_t TextInputState::col_at_x(float x) const {
  // Masked text has one bullet per character, so a column found in it also holds in the real text.
  return col_at_x_de(display_text(), x, *box_width, editor.cursor.caret.col);
}

}  // namespace mirvane::widgets::text_input
