/*
 * Checks what decides which rows are shown: folds, sticky header lines, the wrap map, scrolling
 * and guard lines, and also find and replace. Folds are kept as header line numbers, and a caret
 * that a fold would hide is moved to the header. The wrap map is derived from text, width and
 * floors, so its tests are about when it is reused, mended, rebuilt or dropped. Editor options are
 * left at their defaults, and the edits go through the same key and clipboard calls that input
 * uses.
 */
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>

#include "mirvane/clipboard/interface.hpp"
#include "mirvane/widgets/text_editor/state.hpp"
#include "mirvane/widgets/text_editor/tests/marks_p.hpp"

namespace {

namespace st = mirvane::widgets::text_editor::state;
using mirvane::widgets::text_editor::geometria::EditorMetrics;
using mirvane::widgets::text_editor::geometria::Viewport;
using mirvane::widgets::text_editor_core::cursor::Pos;
using mirvane::widgets::text_editor_core::find::FindQuery;
using st::EditorState;
using namespace st::detail;

// Regions: 0..4 (with 1..2 inside) and 5..6.
constexpr const char* kNested = "a\n  b\n    c\n  d\n  e\nf\n  g\n";

TEST(EditorFolds, ToggleAndRescue) {
  EditorState s = with_marks(kNested);
  s.cursor.caret = Pos{2, 3};
  EXPECT_FALSE(s.alternar_pliegue(2));  // no region
  EXPECT_TRUE(s.plegados.empty());
  EXPECT_TRUE(s.alternar_pliegue(1));
  EXPECT_EQ(s.cursor.caret, (Pos{1, 0}));
  EXPECT_TRUE(s.esta_plegado(1));
  s.cursor.caret = Pos{1, 2};
  EXPECT_TRUE(s.alternar_pliegue(1));  // unfolds, the caret stays
  EXPECT_EQ(s.cursor.caret, (Pos{1, 2}));
  EXPECT_TRUE(s.hay_plegable_en(0));
  EXPECT_FALSE(s.hay_plegable_en(2));
  ASSERT_TRUE(s.plegable_en_linea(5));
  EXPECT_EQ(s.plegable_en_linea(5)->fin, 6U);
  // The line comes back with its line break; a line number past the end gives nothing.
  EXPECT_EQ(s.linea_o_nada(1), "  b\n");
  EXPECT_FALSE(s.linea_o_nada(99));
}

TEST(EditorFolds, FoldAllTakesOuterRegions) {
  EditorState s = with_marks(kNested);
  s.cursor.caret = Pos{6, 2};
  s.plegar_todo();
  // Region 1..2 lies inside 0..4 and is not listed separately.
  EXPECT_EQ(s.plegados, (std::vector<std::size_t>{0, 5}));
  // The caret hidden under the second fold goes to its header.
  EXPECT_EQ(s.cursor.caret, (Pos{5, 0}));
}

TEST(EditorFolds, Reveal) {
  EditorState s = with_marks(kNested);
  s.plegados = {0, 1};
  s.revelar(2);  // hidden by both
  EXPECT_TRUE(s.plegados.empty());
  s.plegados = {0, 1};
  s.revelar(1);  // a folded header: only the fold hiding it opens
  EXPECT_EQ(s.plegados, (std::vector<std::size_t>{1}));
}

TEST(EditorFolds, StickyLines) {
  EditorState s = with_marks(kNested);
  EXPECT_TRUE(s.lineas_pegajosas(2, 0).empty());
  EXPECT_EQ(s.lineas_pegajosas(2, 5), (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(s.lineas_pegajosas(2, 1), (std::vector<std::size_t>{1}));
}

TEST(EditorWrap, BuiltOncePerWidthAndVersion) {
  EditorState s = with_marks("aaaa bbbb cccc dddd|");
  s.set_ajuste(true);
  const EditorMetrics m;
  // 20 px of the width are not available to text. The extra pixel keeps float rounding from
  // turning 8 columns into 7.
  const float w = 20.0f + 8 * m.char_width + 1.0f;
  s.preparar_ajuste(w, m);
  const auto first = s.mapa_ajuste;
  ASSERT_TRUE(first);
  s.preparar_ajuste(w, m);
  // Pointers are compared, not contents, which is what tells a reused map from an equal new one.
  EXPECT_EQ(s.mapa_ajuste, first);  // not rebuilt
  s.apply_key(letter("x"));
  s.preparar_ajuste(w, m);
  EXPECT_NE(s.mapa_ajuste, first);
  // 20 px or less keeps the map.
  const auto kept = s.mapa_ajuste;
  s.preparar_ajuste(20.0f, m);
  EXPECT_EQ(s.mapa_ajuste, kept);
  s.preparar_ajuste(std::numeric_limits<float>::quiet_NaN(), m);
  EXPECT_EQ(s.mapa_ajuste, kept);
  // The toggle returns the new setting. Switching wrap off drops the map and marks its key
  // invalid, so a later build cannot match the old key.
  EXPECT_FALSE(s.alternar_ajuste());
  EXPECT_FALSE(s.mapa_ajuste);
  EXPECT_FALSE(s.clave_ajuste.valid);
}

// After random edits at random places, the mended map is the map built
// afresh.
TEST(EditorWrap, MendedMapEqualsAFreshOne) {
  // A fixed seed makes a failure repeatable; the round and step printed with it say where to stop.
  std::mt19937 rng(113);
  const EditorMetrics m;
  const float w = 20.0f + 10 * m.char_width + 1.0f;
  const char* keys[] = {"a", " ", "bb cc dd ee", "\n", "x\ny\r\nz", "\r"};
  for (int round = 0; round < 40; ++round) {
    std::string text;
    // Spaces are drawn twice as often as the other characters to give many wrap points, and loose
    // CR and LF can also meet as CR LF.
    for (int i = 0; i < 60; ++i) text.push_back("ab  \n\r"[rng() % 6]);
    EditorState s = with_marks(text, {});
    s.set_ajuste(true);
    s.preparar_ajuste(w, m);
    for (int k = 0; k < 12; ++k) {
      // The + 1 lets the caret land after the last character too.
      const std::size_t at = rng() % (s.buffer.len_chars() + 1);
      s.cursor = mirvane::widgets::text_editor_core::cursor::Cursor{std::nullopt,
                                                                    s.buffer.offset_to_pos(at), 0};
      const int what = static_cast<int>(rng() % 4);
      if (what == 0) s.apply_key(key_event(mirvane::input::NamedKey::Backspace));
      if (what == 1) s.apply_key(key_event(mirvane::input::NamedKey::Delete));
      // Half of the steps paste, which can add or join several lines in a single edit.
      if (what >= 2) {
        mirvane::input::KeyEvent e = letter("v", kCtrl);
        mirvane::clipboard::MemClipboard clip;
        clip.set(keys[rng() % 6]);
        s.apply_key_with_clipboard(e, clip);
      }
      // Undo is mixed in because it also changes the text under an existing map.
      if (rng() % 3 == 0) s.apply_key(letter("z", kCtrl));
      if (rng() % 2 == 0) continue;  // several changes before the next build
      s.preparar_ajuste(w, m);
      // 10 is the number of columns that the width w leaves for text; the two must be changed
      // together.
      const auto fresh = mirvane::widgets::text_editor::geometria::MapaAjuste::construir(
          10, s.line_count(), s.buffer.line_lens(), s.buffer);
      // A build may yield no map at all, and then the state must hold none either.
      ASSERT_EQ(s.mapa_ajuste != nullptr, fresh.has_value()) << round << " " << k;
      if (fresh) {
        ASSERT_EQ(s.mapa_ajuste->inicio_de_linea, fresh->inicio_de_linea) << round << " " << k;
        ASSERT_EQ(s.mapa_ajuste->columna_de_fila, fresh->columna_de_fila) << round << " " << k;
      }
    }
  }
}

TEST(EditorWrap, OtherFloorsRebuildTheMap) {
  // Floors 2, 1, 0 and 0, 2, 0 have the same weighted sum (4); the map of
  // the first must not stand for the second.
  EditorState s = with_marks("a\nb\nc|");
  s.pisos = {2, 1, 0};
  s.preparar_ajuste(400.0f, {});
  ASSERT_TRUE(s.mapa_ajuste);
  // A line takes its floor in rows but at least one: 2 + 1 + 1 = 4.
  EXPECT_EQ(s.mapa_ajuste->filas(), 4U);
  s.pisos = {0, 2, 0};
  s.preparar_ajuste(400.0f, {});
  ASSERT_TRUE(s.mapa_ajuste);
  // This check tells the two maps apart. Floors 0, 2, 0 give 1, 2 and 1 rows, so the lines start
  // at rows 0, 1 and 3; the first map had 0, 2 and 3, with the same total and the same start for
  // the last line.
  EXPECT_EQ(s.mapa_ajuste->inicio_de_linea[1], 1U);
  EXPECT_EQ(s.mapa_ajuste->filas(), 4U);
  EXPECT_EQ(s.mapa_ajuste->inicio_de_linea[2], 3U);
  // Floors no longer one per line: the map goes.
  s.pisos = {1};
  s.preparar_ajuste(400.0f, {});
  EXPECT_FALSE(s.mapa_ajuste);
}

TEST(EditorScroll, LinesAndCaret) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "line\n";
  EditorState s = with_marks(text);
  s.scroll_row = 2;
  s.scroll_by(-5);
  EXPECT_EQ(s.scroll_row, 0U);
  s.scroll_by(1000);
  // Forty line breaks make 41 lines, so the last one is 40.
  EXPECT_EQ(s.scroll_row, 40U);
  // Arguments past 32 bits neither overflow nor wrap.
  s.scroll_by(std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(s.scroll_row, 40U);
  s.scroll_by(std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(s.scroll_row, 0U);
  // Cut to 32 bits this value would be 0 and the view would not move.
  s.scroll_by(std::int64_t{1} << 33);
  EXPECT_EQ(s.scroll_row, 40U);
  s.scroll_row = 0;
  s.cursor.caret = Pos{25, 0};
  s.ensure_caret_visible(10);
  // The caret's line becomes the last of the ten shown: 25 - 10 + 1 = 16.
  EXPECT_EQ(s.scroll_row, 16U);
  // With a height of zero rows the scroll position is left alone.
  s.ensure_caret_visible(0);
  EXPECT_EQ(s.scroll_row, 16U);
  s.cursor.caret = Pos{3, 0};
  s.ensure_caret_visible(10);
  EXPECT_EQ(s.scroll_row, 3U);
}

TEST(EditorScroll, ThroughAViewport) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "line\n";
  EditorState s = with_marks(text + "|");
  Viewport vp = Viewport::por_lineas(10, EditorMetrics{});
  vp.ancho = 300.0f;
  s.asegurar_caret_visible(vp);
  EXPECT_GT(s.scroll_row, 80U);
  vp.desplazamiento.fila = s.scroll_row;
  s.desplazar_px(vp, -1e30f);
  EXPECT_EQ(s.scroll_row, 0U);
  vp.desplazamiento = {};
  EXPECT_EQ(s.pos_en(vp, 10.0f + 2 * 7.2f, 7.0f + 16.8f * 3.5f), (Pos{3, 2}));
}

TEST(EditorGuards, Snap) {
  EditorState s = with_marks("a\nb|\nc\n^d");
  s.set_guard_lines({1, 3});
  EXPECT_TRUE(s.is_guard_line(3));
  EXPECT_FALSE(s.is_guard_line(2));
  s.snap_off_guards(1);
  EXPECT_EQ(s.cursor.caret.line, 2U);
  EXPECT_EQ(s.extra_cursors[0].caret.line, 2U);
}

TEST(EditorReplace, NextAndAll) {
  EditorState s = with_marks("|ab ab ab");
  // An empty query matches nothing, and neither call changes the text; the version is read after
  // them.
  EXPECT_EQ(s.reemplazar_todo(FindQuery{"", true}, "x"), 0U);
  EXPECT_FALSE(s.reemplazar_siguiente(FindQuery{"", true}, "x"));
  const auto v = s.version;
  // The flag is case sensitivity: with false, "AB" finds "ab".
  EXPECT_TRUE(s.reemplazar_siguiente(FindQuery{"AB", false}, "x"));
  EXPECT_EQ(marks(s), "x| ab ab");
  EXPECT_EQ(s.reemplazar_todo(FindQuery{"ab", true}, "yz"), 2U);
  EXPECT_EQ(marks(s), "x yz yz|");
  EXPECT_EQ(s.version, v + 2);
  // Three replacements left two queued edits and two version steps.
  EXPECT_EQ(s.pending_edits()->edits.size(), 2U);
  // One undo takes back both replacements of the replace-all and leaves the earlier single one in
  // place.
  EXPECT_EQ(s.apply_key(letter("z", mirvane::widgets::text_editor::state::detail::kCtrl)), 0);
  EXPECT_EQ(s.text(), "x ab ab");
}

}  // namespace
