/*
 * Exercises the text state as a wrapping multi-line area, then its edits, pointer handling and
 * shared cells. The Area fixture sets a text and a box width counted in characters, aims points at
 * a visual row and column, and sends keys or pointer events through handle_area_at. Results are
 * read back as a caret position in logical line and character column. A visual row is one wrapped
 * piece of a logical line, so several rows can share a line. Vertical moves also depend on goal_x,
 * the remembered horizontal position, which must be cleared between unrelated cases.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "mirvane/clipboard/interface.hpp"
#include "mirvane/widgets/text_input/state.hpp"

namespace mirvane::widgets::text_input {
namespace {

using text_editor_core::cursor::Pos;
namespace ea = area_event;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

input::KeyEvent key_event(input::NamedKey k, bool shift = false, bool ctrl = false) {
  input::KeyEvent e;
  e.key = k;
  e.modifiers.shift = shift;
  e.modifiers.ctrl = ctrl;
  return e;
}

// Fills both the key and its text, as a typed letter would, with Ctrl held.
input::KeyEvent control(const char* letra) {
  input::KeyEvent e;
  e.key = input::Key::Character{letra};
  e.text = letra;
  e.modifiers.ctrl = true;
  return e;
}

// A multi-line area in Liberation Mono 10 whose rows wrap at `columns`
// characters (0: no wrapping).
class Area : public ::testing::Test {
 protected:
  TextInputState s = TextInputState::multiline();
  clipboard::NullClipboard cb;
  Metricas m = Metricas::mono(10.0f);
  float cw = 0.0f;

  void SetUp() override {
    // The metrics must be set before the character width is read, because ancho_caracter measures
    // with the metrics in force.
    s.set_metricas(m);
    cw = s.ancho_caracter();
  }
  void con(std::string_view texto, float columns) {
    s.editor.set_text(texto);
    // The margins are added so that wrap_width comes out at columns × cw. With 0 columns the box
    // width is 0, which turns wrapping off.
    s.fijar_ancho_caja(columns > 0 ? m.margen_izq + m.margen_der + columns * cw : 0.0f);
  }
  // A point inside character `col` of visual row `fila` (a quarter in).
  float x_de(float col) const { return m.margen_izq + (col + 0.25f) * cw; }
  // Aims at the middle of the row, so rounding cannot tip the point into a neighbour. The quarter
  // used for x likewise keeps the nearest boundary at `col` and not at `col` + 1.
  float y_de(float fila) const { return m.margen_sup + (fila + 0.5f) * m.alto_linea; }
  Pos caret() const { return s.editor.cursor.caret; }
  // Forgets the remembered x too; otherwise a vertical move in an earlier case would decide the
  // column of the next one.
  void caret_en(std::size_t l, std::size_t c) {
    s.editor.set_caret_at(l, c);
    s.goal_x.reset();
  }
  bool press(input::KeyEvent k) { return s.handle_area_at(ea::Key{std::move(k)}, cb, {}); }
};

TEST(Multiline, EnterSplitsLinesOnlyInTheArea) {
  TextInputState area = TextInputState::multiline();
  EXPECT_FALSE(area.editor.options.single_line);
  area.insertar("ab");
  EXPECT_TRUE(area.apply_key(key_event(input::NamedKey::Enter)));
  EXPECT_EQ(area.text(), "ab\n");
  TextInputState campo;
  campo.insertar("ab");
  // In a single-line field Enter is reported as not handled and the text stays as it was.
  EXPECT_FALSE(campo.apply_key(key_event(input::NamedKey::Enter)));
  EXPECT_EQ(campo.text(), "ab");
}

TEST_F(Area, WrapWidth) {
  EXPECT_EQ(s.wrap_width(), 0.0f);  // not painted yet
  s.fijar_ancho_caja(1.0f);
  EXPECT_EQ(s.wrap_width(), 0.0f);
  s.fijar_ancho_caja(10.0f);
  EXPECT_EQ(s.wrap_width(), 0.0f);  // narrower than the margins
  s.fijar_ancho_caja(100.0f);
  EXPECT_EQ(s.wrap_width(), 100.0f - m.margen_izq - m.margen_der);
  // A negative or NaN width is stored as 0, so the cell holds a plain number and the area counts
  // as not yet painted.
  s.fijar_ancho_caja(-5.0f);
  EXPECT_EQ(*s.box_width, 0.0f);
  s.fijar_ancho_caja(kNaN);
  EXPECT_EQ(*s.box_width, 0.0f);
  Metricas rara = m;
  // A NaN margin would make the subtraction NaN; the wrap width falls back to 0, that is, no
  // wrapping.
  rara.margen_izq = kNaN;
  s.set_metricas(rara);
  s.fijar_ancho_caja(100.0f);
  EXPECT_EQ(s.wrap_width(), 0.0f);
}

TEST_F(Area, LineColAtTable) {
  con("abc def\nxy", 5);  // rows [0,4) [4,7) of line 0, then line 1
  struct Case {
    const char* nombre;
    float x, y;
    std::size_t linea, col;
  };
  // Columns count from the start of the logical line: the second row starts at 4, so its character
  // 1 is column 5. NaN x gives the row's start and NaN y the first row, while infinities go to the
  // nearest end. Past the end of row 0 the answer is 4, the same index that starts row 1.
  const std::vector<Case> cases = {
      {"first row", x_de(1), y_de(0), 0, 1},
      {"second row of the wrapped line", x_de(1), y_de(1), 0, 5},
      {"past the end of a wrapped row", x_de(20), y_de(0), 0, 4},
      {"second line", x_de(1), y_de(2), 1, 1},
      {"below the last row", x_de(0), y_de(40), 1, 0},
      {"above the area", x_de(2), -50.0f, 0, 2},
      {"left of the margin", 0.0f, y_de(1), 0, 4},
      {"NaN x", kNaN, y_de(1), 0, 4},
      {"NaN y", x_de(1), kNaN, 0, 1},
      {"infinite x", kInf, y_de(2), 1, 2},
      {"infinite y", x_de(1), kInf, 1, 1},
      {"minus infinity", -kInf, -kInf, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(s.line_col_at(c.x, c.y), std::make_pair(c.linea, c.col)) << c.nombre;
  }
  // The vertical scroll moves the rows up.
  *s.scroll_y = m.alto_linea;
  // Scrolled by one row, the point over the first visible row hits row 1, hence column 4 + 1 = 5.
  EXPECT_EQ(s.line_col_at(x_de(1), y_de(0)), std::make_pair(std::size_t{0}, std::size_t{5}));
}

TEST_F(Area, OddMetricsDoNotBreak) {
  con("abc def\nxy", 5);
  // x_de and y_de go on using the fixture's own metrics, so the point stays finite while the state
  // holds the odd line height. Without a usable height a y cannot be divided into rows.
  for (const float alto : {0.0f, -3.0f, kNaN, kInf}) {
    Metricas r = m;
    r.alto_linea = alto;
    s.set_metricas(r);
    EXPECT_EQ(s.line_col_at(x_de(1), y_de(3)).first, 0u) << alto;  // all on the first row
  }
  for (const float v : {kNaN, kInf, -kInf}) {
    Metricas r = m;
    r.tamano = v;
    r.margen_sup = v;
    r.margen_izq = v;
    s.set_metricas(r);
    (void)s.line_col_at(x_de(1), y_de(1));
    // The two logical lines give at least two rows even when no width can be measured. The moves
    // below must still report the key as handled, and a page step must not be 0.
    EXPECT_GE(s.renglones_visuales(), 2u);
    EXPECT_TRUE(s.move_vertical_visual(1, false));
    EXPECT_TRUE(s.move_horizontal_visual(true, false));
    EXPECT_GE(s.avance_en_renglon(), 1u);
  }
}

TEST_F(Area, CaretByClickAndDrag) {
  con("abc def\nxy", 5);
  // The time is passed in, so whether two clicks form a pair does not depend on how fast the test
  // runs.
  const auto t0 = std::chrono::steady_clock::time_point{};
  EXPECT_TRUE(s.handle_area_at(ea::Click{x_de(1), y_de(1)}, cb, t0));
  EXPECT_EQ(caret(), (Pos{0, 5}));
  EXPECT_FALSE(s.editor.has_selection());
  // A drag anchors where it began and follows the summed movement.
  EXPECT_TRUE(s.handle_area_at(ea::Drag{x_de(0), y_de(0), 0.0f, 0.0f}, cb, t0));
  EXPECT_TRUE(s.handle_area_at(ea::Drag{x_de(0), y_de(0), cw, m.alto_linea}, cb, t0));
  EXPECT_TRUE(s.handle_area_at(ea::Drag{x_de(0), y_de(0), 0.0f, m.alto_linea}, cb, t0));
  ASSERT_TRUE(s.editor.cursor.anchor);
  EXPECT_EQ(*s.editor.cursor.anchor, (Pos{0, 0}));
  EXPECT_EQ(caret(), (Pos{1, 1}));
  // The end of a drag returns false but still clears `dragging`, so the next drag will set its own
  // anchor.
  EXPECT_FALSE(s.handle_area_at(ea::DragEnd{}, cb, t0));
  EXPECT_FALSE(s.dragging);
  EXPECT_FALSE(s.handle_area_at(ea::RightClick{1.0f, 1.0f}, cb, t0));

  s.set_caret_2d(x_de(2), y_de(2));
  EXPECT_EQ(caret(), (Pos{1, 2}));
  s.extend_sel_2d(x_de(0), y_de(0));
  // Extending without a selection anchors at the caret's old place, here set by the call before.
  EXPECT_EQ(*s.editor.cursor.anchor, (Pos{1, 2}));
  EXPECT_EQ(caret(), (Pos{0, 0}));
  // Two clicks in a row select the word.
  const auto t1 = t0 + std::chrono::seconds(10);
  s.place_caret_2d_at(x_de(1), y_de(1), t1);
  s.place_caret_2d_at(x_de(1), y_de(1), t1 + std::chrono::milliseconds(100));
  EXPECT_EQ(s.editor.selected_text(), "def");
}

TEST_F(Area, RenglonVisualDelCaret) {
  con("abc def\nxy", 5);
  struct Case {
    std::size_t linea, col, fila;
    bool first, last;
  };
  // Column 4 is both the end of row 0 and the start of row 1; the caret there counts as on row 1.
  // The first and last flags refer to the whole text, so row 1 of three is neither.
  const std::vector<Case> cases = {
      {0, 0, 0, true, false},  {0, 3, 0, true, false}, {0, 4, 1, false, false},
      {0, 7, 1, false, false}, {1, 0, 2, false, true}, {1, 2, 2, false, true},
  };
  for (const Case& c : cases) {
    caret_en(c.linea, c.col);
    EXPECT_EQ(s.vrow_del_caret(), c.fila) << c.linea << ":" << c.col;
    EXPECT_EQ(s.en_primer_renglon_visual(), c.first) << c.linea << ":" << c.col;
    EXPECT_EQ(s.en_ultimo_renglon_visual(), c.last) << c.linea << ":" << c.col;
  }
  EXPECT_EQ(s.renglones_visuales(), 3u);
  // Eleven letters with no blank are broken by width alone: 5 + 5 + 1.
  EXPECT_EQ(s.renglones_visuales_de("abcdefghijk"), 3u);
  EXPECT_EQ(s.renglones_visuales_de(""), 1u);
  // The caret is on "xy", a row of two characters, yet the step is that of a full row: 5.
  EXPECT_EQ(s.avance_en_renglon(), 5u);
  con("abc", 5);
  EXPECT_EQ(s.avance_en_renglon(), 3u);  // one row: its own length
  con("", 5);
  EXPECT_EQ(s.avance_en_renglon(), 0u);
  con("a\nb", 0);
  EXPECT_EQ(s.avance_en_renglon(), 1u);  // no wrap width: at least one
}

TEST_F(Area, ArrowsKeepThePositionOnShortRows) {
  con("abcdef\nab\nabcdef", 0);
  caret_en(0, 5);
  EXPECT_TRUE(press(key_event(input::NamedKey::ArrowDown)));
  EXPECT_EQ(caret(), (Pos{1, 2}));  // clamped by the short row
  ASSERT_TRUE(s.goal_x);
  // The remembered x is measured from the start of the text, without the left margin. It keeps the
  // 5 columns although the caret now stands at 2, which lets the next move return to column 5.
  EXPECT_EQ(*s.goal_x, 5.0f * cw);
  EXPECT_TRUE(press(key_event(input::NamedKey::ArrowDown)));
  EXPECT_EQ(caret(), (Pos{2, 5}));
  EXPECT_TRUE(press(key_event(input::NamedKey::ArrowUp)));
  EXPECT_TRUE(press(key_event(input::NamedKey::ArrowUp)));
  EXPECT_EQ(caret(), (Pos{0, 5}));
  // Any other key forgets the position.
  EXPECT_TRUE(press(key_event(input::NamedKey::ArrowLeft)));
  EXPECT_FALSE(s.goal_x);
}

// Each case starts with no remembered position and makes one vertical move. Moves that find
// another row remember their x; moves past the first or last row go to the start or end of the
// text and remember nothing.
TEST_F(Area, ArrowsTable) {
  struct Case {
    const char* nombre;
    std::string texto;
    float columns;
    Pos desde;
    int dir;
    Pos hasta;
    bool remembers;
  };
  // Take "ab cd ef" at 6 columns: the rows are [0,6) and [6,8). From column 3 the target would be
  // 6 + 3, but the second row holds two characters, so the caret stops at 6 + 2. In "ñandú" column
  // 4 stays 4, although ñ takes two bytes.
  const std::vector<Case> cases = {
      {"down into the next row of a wrapped line", "abc def", 5, {0, 1}, 1, {0, 5}, true},
      {"up into the first row", "abc def", 5, {0, 6}, -1, {0, 2}, true},
      {"down from the last row: end of the text", "abc def\nxy", 5, {1, 1}, 1, {1, 2}, false},
      {"up from the first row: start of the text", "abc def", 5, {0, 3}, -1, {0, 0}, false},
      {"after a space keeps its column", "ab cd\nab cd", 0, {0, 3}, 1, {1, 3}, true},
      {"after a space across a wrap", "ab cd ef", 6, {0, 3}, 1, {0, 6 + 2}, true},
      {"down onto an empty line", "abc\n\nabc", 0, {0, 2}, 1, {1, 0}, true},
      {"characters, not bytes", "ñandú\nñandú", 0, {0, 4}, 1, {1, 4}, true},
  };
  for (const Case& c : cases) {
    con(c.texto, c.columns);
    caret_en(c.desde.line, c.desde.col);
    EXPECT_TRUE(s.move_vertical_visual(c.dir, false)) << c.nombre;
    EXPECT_EQ(caret(), c.hasta) << c.nombre;
    EXPECT_EQ(s.goal_x.has_value(), c.remembers) << c.nombre;
    EXPECT_FALSE(s.editor.has_selection()) << c.nombre;
  }
}

TEST_F(Area, MayusculasExtiendenLaSeleccion) {
  con("abc def\nxy", 5);
  caret_en(0, 1);
  EXPECT_TRUE(press(key_event(input::NamedKey::ArrowDown, true)));
  EXPECT_TRUE(press(key_event(input::NamedKey::ArrowDown, true)));
  EXPECT_EQ(*s.editor.cursor.anchor, (Pos{0, 1}));
  EXPECT_EQ(caret(), (Pos{1, 1}));
  EXPECT_TRUE(press(key_event(input::NamedKey::End, true)));
  EXPECT_EQ(s.editor.selected_text(), "bc def\nxy");
}

TEST_F(Area, HomeAndEndOfTheRow) {
  struct Case {
    const char* nombre;
    std::string texto;
    float columns;
    Pos desde;
    bool fin;
    Pos hasta;
  };
  // On a row wrapped at a blank, End gives 3 and not 4, because a caret at 4 would belong to the
  // next row. A row broken inside a word has no blank to stop before, so End gives 4 there.
  const std::vector<Case> cases = {
      {"End stops before the space that ends a wrapped row", "abc def", 5, {0, 1}, true, {0, 3}},
      {"End on a line's last row goes to its end", "abc def", 5, {0, 5}, true, {0, 7}},
      {"End on a hard-broken row", "abcdefgh", 4, {0, 1}, true, {0, 4}},
      {"Home on a wrapped row goes to the row's start", "abc def", 5, {0, 6}, false, {0, 4}},
      {"Home on the first row", "abc def", 5, {0, 2}, false, {0, 0}},
      {"End without wrapping", "abc def\nxy", 0, {0, 1}, true, {0, 7}},
  };
  for (const Case& c : cases) {
    con(c.texto, c.columns);
    caret_en(c.desde.line, c.desde.col);
    // A leftover position, set so that the check below proves Home and End clear it.
    s.goal_x = 3.0f;
    EXPECT_TRUE(press(key_event(c.fin ? input::NamedKey::End : input::NamedKey::Home))) << c.nombre;
    EXPECT_EQ(caret(), c.hasta) << c.nombre;
    EXPECT_FALSE(s.goal_x) << c.nombre;
  }
  // With Ctrl the editor moves to the end of the text.
  con("abc def\nxy", 5);
  caret_en(0, 1);
  EXPECT_TRUE(press(key_event(input::NamedKey::End, false, true)));
  EXPECT_EQ(caret(), (Pos{1, 2}));
}

TEST_F(Area, KeysAndInputMethodGoToTheEditor) {
  con("", 5);
  input::KeyEvent a;
  a.key = input::Key::Character{"a"};
  a.text = "a";
  EXPECT_TRUE(press(a));
  EXPECT_TRUE(press(key_event(input::NamedKey::Enter)));
  EXPECT_TRUE(s.handle_area_at(ea::Ime{input::ImeEvent::Commit{"ñ"}}, cb, {}));
  EXPECT_EQ(s.text(), "a\nñ");
  input::KeyEvent release = key_event(input::NamedKey::ArrowDown);
  // Only the press acts; the release of the same arrow key is reported as not handled.
  release.state = input::KeyState::Released;
  EXPECT_FALSE(press(release));
  EXPECT_TRUE(s.apply_ime(input::ImeEvent::Commit{"x"}));
  clipboard::MemClipboard mem;
  s.select_all();
  // This entry point takes the clipboard from the caller, so what Ctrl+C copied can be read back
  // from `mem`.
  EXPECT_TRUE(s.apply_key_with_clipboard(control("c"), mem));
  EXPECT_EQ(mem.get(), "a\nñx");
}

TEST(Edits, DeleteAndInsertAreUndoSteps) {
  TextInputState s = TextInputState::multiline();
  EXPECT_FALSE(s.borrar_seleccion());
  // Inserting nothing must leave no undo step, or one Ctrl+Z would appear to do nothing.
  s.insertar("");
  EXPECT_TRUE(s.editor.undo.undo_entries().empty());
  s.insertar("ab");
  s.insertar("cd");
  EXPECT_EQ(s.editor.undo.undo_entries().size(), 2u);  // no merging
  s.select_all();
  const auto version = s.editor.version;
  EXPECT_TRUE(s.borrar_seleccion());
  EXPECT_GT(s.editor.version, version);
  EXPECT_EQ(s.text(), "");
  // The first undo brings back the deleted "abcd"; the second removes "cd" alone, since each
  // insertion is its own step.
  EXPECT_TRUE(s.apply_key(control("z")));
  EXPECT_EQ(s.text(), "abcd");
  EXPECT_TRUE(s.apply_key(control("z")));
  EXPECT_EQ(s.text(), "ab");
  // Over a selection, insertar replaces it.
  s.select_all();
  s.insertar("x");
  EXPECT_EQ(s.text(), "x");
}

TEST(Edits, PushStrAndPopClearTheHistory) {
  TextInputState s;
  s.insertar("a");
  s.push_str("b€");
  EXPECT_EQ(s.text(), "ab€");
  // push_str appends and drops the undo history. The caret lands at column 3, counted in
  // characters, although "ab€" is five bytes long.
  EXPECT_TRUE(s.editor.undo.undo_entries().empty());
  EXPECT_EQ(s.editor.cursor.caret.col, 3u);
  s.insertar("!");
  EXPECT_EQ(s.pop(), U'!');
  EXPECT_TRUE(s.editor.undo.undo_entries().empty());
  EXPECT_EQ(s.pop(), U'€');  // the whole character
  EXPECT_EQ(s.text(), "ab");
  EXPECT_EQ(s.pop(), U'b');
  EXPECT_EQ(s.pop(), U'a');
  // Popping an empty text gives no value instead of failing.
  EXPECT_EQ(s.pop(), std::nullopt);
  EXPECT_TRUE(s.is_empty());
}

TEST(Pointer, ClickWithoutScrollDragWithIt) {
  TextInputState s;
  const std::string t(60, 'm');
  s.editor.set_text(t);
  // Room for 20 of the 60 characters between the two 11 px insets.
  s.fijar_ancho_caja(22.0f + prefix_width(t, 20));
  // With the caret at the end the text is scrolled.
  ASSERT_GT(s.scroll_x(s.display_text()), 0.0f);
  // Half a pixel right of boundary 5 when nothing is scrolled, so any larger column must come from
  // the scroll.
  const float x = 11.0f + prefix_width(t, 5) + 0.5f;
  const std::size_t con_scroll = s.col_at_x(x);
  EXPECT_GT(con_scroll, 5u);
  s.editor.set_caret_at(0, 40);
  // Read before the drag: the scroll follows the caret, so once the drag has moved it the same x
  // could give another column.
  const std::size_t bajo_x = s.col_at_x(x);
  EXPECT_GT(bajo_x, 5u);
  s.pointer_drag(x);
  EXPECT_EQ(*s.editor.cursor.anchor, (Pos{0, 40}));
  EXPECT_EQ(s.editor.cursor.caret.col, bajo_x);
  s.editor.set_caret_at(0, 60);
  const auto t0 = std::chrono::steady_clock::time_point{};
  s.pointer_click_at(x, t0);
  EXPECT_EQ(s.editor.cursor.caret.col, 5u);  // the scroll is left out
  EXPECT_FALSE(s.editor.has_selection());
  // Five seconds later, so this is a single click again. A NaN x goes to column 0.
  s.pointer_click_at(kNaN, t0 + std::chrono::seconds(5));
  EXPECT_EQ(s.editor.cursor.caret.col, 0u);
}

TEST(MetricsAndActivity, Table) {
  TextInputState s;
  EXPECT_EQ(s.metricas(), Metricas{});
  const Metricas mono = Metricas::mono(12.0f);
  s.set_metricas(mono);
  EXPECT_EQ(s.metricas(), mono);
  TextInputState copia = s;  // shares the cell
  // Written through the copy and read through `s`: the metrics live in the shared cell. The
  // activity time below is shared in the same way, written by `s` and read from `copia`.
  copia.aplicar_metricas(Metricas{});
  EXPECT_EQ(s.metricas(), Metricas{});
  EXPECT_EQ(s.ancho_caracter(), medir_crudo("0", Metricas{}));
  EXPECT_EQ(s.actividad_ms(), 0u);
  s.marcar_actividad(1234);
  EXPECT_EQ(copia.actividad_ms(), 1234u);
}

TEST(FloatTarget, Table) {
  TextInputState vacio;
  TextInputState lleno;
  lleno.insertar("a");
  // The target is 1 as soon as the field has focus or text, and 0 only when it has neither.
  EXPECT_EQ(TextInputState::float_target(false, vacio.editor), 0.0f);
  EXPECT_EQ(TextInputState::float_target(true, vacio.editor), 1.0f);
  EXPECT_EQ(TextInputState::float_target(false, lleno.editor), 1.0f);
  EXPECT_EQ(TextInputState::float_target(true, lleno.editor), 1.0f);
}

}  // namespace
}  // namespace mirvane::widgets::text_input
