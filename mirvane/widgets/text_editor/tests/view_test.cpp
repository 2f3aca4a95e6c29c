#include "mirvane/widgets/text_editor/view.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

#include "mirvane/widgets/text_editor/tests/marks_p.hpp"

namespace {

namespace view = mirvane::widgets::text_editor::view;
namespace g = mirvane::widgets::text_editor::geometria;
namespace st = mirvane::widgets::text_editor::state;
namespace h = mirvane::widgets::text_editor_core::highlight;
using mirvane::scene::Color;
using mirvane::widgets::text_editor_core::highlight::Span;
using mirvane::widgets::text_editor_core::highlight::SpanKind;
using view::TramoFila;
using view::Ventana;

// Line 0 wraps onto rows at columns 0, 5, 10; line 1 is one row.
struct Wrapped : ::testing::Test {
  std::string line0 = "aaaa bbbb cccc";
  st::EditorState s = st::detail::with_marks("aaaa bbbb cccc\nxy\nz");
  g::Disposicion disp{3, 16.8f};
  void SetUp() override {
    // The order matters: wrapping is turned on, rows are prepared for a width, and only then is
    // the layout read.
    s.set_ajuste(true);
    s.preparar_ajuste(20.0f + 8 * 7.2f + 1.0f, {});
    disp = s.disposicion();
  }
};

TEST_F(Wrapped, RangeOfLines) {
  EXPECT_EQ((Ventana{disp, 0, 0}.rango_lineas()), (std::pair<std::size_t, std::size_t>{0, 0}));
  EXPECT_EQ((Ventana{disp, 1, 3}.rango_lineas()), (std::pair<std::size_t, std::size_t>{0, 1}));
  const std::size_t max = std::numeric_limits<std::size_t>::max();
  // Here 2 + (max - 1) would wrap around, so the last row saturates and resolves to the final
  // line.
  EXPECT_EQ((Ventana{disp, 2, max}.rango_lineas()), (std::pair<std::size_t, std::size_t>{0, 2}));
  EXPECT_EQ((Ventana{disp, 99, 2}.rango_lineas()), (std::pair<std::size_t, std::size_t>{2, 2}));
  EXPECT_EQ((Ventana{disp, 0, max}.linea_de(3)), 1U);
}

TEST_F(Wrapped, Pieces) {
  const Ventana all{disp, 0, 10};
  // Columns 2 to 13 cross the breaks at 5 and 10, giving [2, 5), [5, 10) and [10, 13), each then
  // counted from its row's start.
  EXPECT_EQ(all.tramos(0, 2, 13),
            (std::vector<TramoFila>{{0, 2, 5, false}, {1, 0, 5, false}, {2, 0, 3, true}}));
  EXPECT_TRUE(all.tramos(0, 4, 4).empty());
  EXPECT_TRUE(all.tramos(0, 5, 2).empty());
  // Rows outside the window are left out.
  const Ventana part{disp, 1, 1};
  EXPECT_EQ(part.tramos(0, 0, 14), (std::vector<TramoFila>{{0, 0, 5, false}}));
  const std::size_t max = std::numeric_limits<std::size_t>::max();
  // The end is not clamped to the text: the row starts at column 10, so max becomes max - 10.
  EXPECT_EQ((Ventana{disp, 2, max}.tramos(0, 0, max)),
            (std::vector<TramoFila>{{0, 0, max - 10, true}}));
  EXPECT_EQ(all.ubicar(0, 7), (std::pair<std::size_t, std::size_t>{1, 2}));
  EXPECT_FALSE(part.ubicar(1, 0));
}

TEST(View, FoldedLinesHaveNoPieces) {
  st::EditorState s = st::detail::with_marks("a\n  b\n  c\nd");
  s.plegados = {0};
  const g::Disposicion disp = s.disposicion();
  const Ventana w{disp, 0, 10};
  EXPECT_TRUE(w.tramos(1, 0, 2).empty());
  EXPECT_FALSE(w.ubicar(2, 0));
  EXPECT_EQ(w.ubicar(3, 1), (std::pair<std::size_t, std::size_t>{1, 1}));
}

TEST(View, WholeLineCutsLendTheInput) {
  const g::PosFila whole{4, 0, std::nullopt};
  // One run is reversed and one goes past the text; both survive, since a whole-line row returns
  // the list without looking at its runs.
  const std::vector<view::ColorRun> runs = {{3, 1, Color{}}, {0, 99, Color{}}};
  const auto r = view::runs_de_fila(runs, "abc\n", whole);
  EXPECT_TRUE(r.is_borrowed());
  EXPECT_EQ(&*r, &runs);
  const auto lines =
      h::LineSpans::from_vectors(std::vector<std::vector<Span>>{{{0, 3, SpanKind::Plain}}});
  const h::SpanView spans = lines.spans_of(0);
  const auto sp = view::spans_de_fila(spans, whole);
  EXPECT_EQ(sp.data(), spans.data());
  EXPECT_EQ(sp, spans);
  const std::vector<view::StyledSpan> styled(1);
  const auto sty = view::styled_de_fila(styled, whole);
  EXPECT_EQ(&*sty, &styled);
}

TEST(View, RowCuts) {
  const Color red{1, 0, 0, 1};
  // "éa bc" in bytes: é is 2; the row is columns [2, 4) = bytes [3, 5).
  const std::string line =
      "\xC3\xA9"
      "a bc\r\n";
  const g::PosFila row{0, 2, 4};
  // The first run is cut to [3, 4) and the third to [4, 5), then both shift by 3. The second is
  // reversed and yields nothing.
  const std::vector<view::ColorRun> runs = {{0, 4, red}, {4, 3, red}, {4, 100, red}};
  const auto r = view::runs_de_fila(runs, line, row);
  EXPECT_FALSE(r.is_borrowed());
  EXPECT_EQ(*r, (std::vector<view::ColorRun>{{0, 1, red}, {1, 2, red}}));
  // The last row runs to the text's end, without the CR LF.
  const auto last = view::runs_de_fila(runs, line, g::PosFila{0, 4, std::nullopt});
  // Column 4 is byte 5 and the text ends at byte 6, so only the third run reaches this row.
  EXPECT_EQ(*last, (std::vector<view::ColorRun>{{0, 1, red}}));

  const auto lines = h::LineSpans::from_vectors(
      std::vector<std::vector<Span>>{{{0, 3, SpanKind::Keyword}, {3, 9, SpanKind::String}}});
  EXPECT_EQ(view::spans_de_fila(lines.spans_of(0), g::PosFila{0, 2, 5}),
            (std::vector<Span>{{0, 1, SpanKind::Keyword}, {1, 3, SpanKind::String}}));
  view::StyledSpan st;
  st.text = "t";
  st.start = 1;
  st.end = 6;
  st.weight = 7;
  // The list is a temporary, which works because this row gets a list of its own; a whole-line row
  // would lend one already destroyed.
  const auto cut = view::styled_de_fila({st}, g::PosFila{0, 4, std::nullopt});
  ASSERT_EQ(cut->size(), 1U);
  EXPECT_EQ((*cut)[0].start, 0U);
  EXPECT_EQ((*cut)[0].end, 2U);
  EXPECT_EQ((*cut)[0].text, "t");
  EXPECT_EQ((*cut)[0].weight, 7);
}

TEST(View, EffectiveIndentation) {
  st::EditorState s = st::detail::with_marks("\t  x\n\n \t\ny");
  EXPECT_EQ(view::sangria_efectiva(s, 0), 6U);
  EXPECT_EQ(view::sangria_efectiva(s, 2), 6U);  // blank: the line above counts
  EXPECT_EQ(view::sangria_efectiva(s, 3), 0U);
  st::EditorState blank0 = st::detail::with_marks("  \nx");
  EXPECT_EQ(view::sangria_efectiva(blank0, 0), 0U);
  std::string t = "    x\n";
  for (int i = 0; i < 65; ++i) t += "\n";
  t += "  ";
  st::EditorState far = st::detail::with_marks(t);
  EXPECT_EQ(view::sangria_efectiva(far, 66), 0U);
  EXPECT_EQ(view::sangria_efectiva(far, 65), 0U);
  EXPECT_EQ(view::sangria_efectiva(far, 64), 4U);
  EXPECT_EQ(view::sangria_efectiva(far, 999), 0U);
}

TEST(View, WithAlpha) {
  const Color opaque{0.2f, 0.4f, 0.6f, 1.0f};
  // 255 × 0.5 is 127.5, truncated to 127.
  EXPECT_EQ(view::with_alpha(opaque, 0.5f).a, 127.0f / 255.0f);
  EXPECT_EQ(view::with_alpha(opaque, 2.0f).a, 1.0f);
  EXPECT_EQ(view::with_alpha(opaque, std::numeric_limits<float>::quiet_NaN()).a, 0.0f);
  EXPECT_EQ(view::with_alpha(opaque, -1.0f).a, 0.0f);
  EXPECT_EQ(view::with_alpha(opaque, 1.0f).g, 102.0f / 255.0f);
  const Color odd{std::numeric_limits<float>::quiet_NaN(), 7.0f, -1.0f, 1.0f};
  const Color q = view::with_alpha(odd, 1.0f);
  EXPECT_EQ(q.r, 0.0f);
  EXPECT_EQ(q.g, 1.0f);
  EXPECT_EQ(q.b, 0.0f);
}

TEST(View, DefaultPalette) {
  const view::EditorPalette p;
  // Four defaults are pinned exactly, and the text colour by its alpha alone.
  EXPECT_EQ(p.background, Color::rgba8(16, 20, 28));
  EXPECT_EQ(p.selection, Color::rgba8(58, 78, 128));
  EXPECT_EQ(p.caret, Color::rgba8(110, 140, 220));
  EXPECT_EQ(p.plegado, Color::rgba8(140, 152, 170));
  EXPECT_EQ(p.text.a, 1.0f);
}

}  // namespace
