/*
 * Checks the field from its view tree down to its pixels. The view is an outer box whose
 * background and padding form the border, an inner box with the fill, and a text leaf; the caret
 * and selection come from an overlay on the inner box. The tests inspect that tree, call its
 * handlers and painters directly, or mount, lay out and render it. Painting also writes back: the
 * overlay stores the box width in the state, and the scroll of a later frame depends on it.
 */
#include "mirvane/widgets/text_input/view.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "mirvane/layout/layout_tree.hpp"
#include "mirvane/mount/measure.hpp"
#include "mirvane/mount/mount.hpp"
#include "mirvane/paint/layers.hpp"
#include "mirvane/paint/range.hpp"
#include "mirvane/scene/replay.hpp"
#include "mirvane/scene/scene.hpp"
#include "mirvane/text/typesetter.hpp"

namespace mirvane::widgets::text_input {
namespace {

using V = view::View<TextInputEvent>;

// One typesetter serves all the tests, built on first use.
text::TypesetterParley& ts() {
  static text::TypesetterParley t;
  return t;
}

// The identity mapping, so the handlers hand back the field's own events and the tests can look
// inside them.
TextInputEvent same(TextInputEvent e) { return e; }

V view_of(const TextInputState& s, bool focused,
          const TextInputPalette& p = TextInputPalette::default_()) {
  return text_input_view_full<TextInputEvent>(s, "escribí algo", focused, p, same);
}

TextInputState with_text(const std::string& t) {
  TextInputState s;
  s.editor.set_text(t);
  return s;
}

const V& inner_of(const V& outer) { return outer.fields.children.at(0); }
const V& leaf_of(const V& outer) { return inner_of(outer).fields.children.at(0); }

// A draw tag carries more than its kind, so it is masked before the comparison.
std::size_t count_kind(const scene::Scene& sc, std::uint32_t k) {
  std::size_t n = 0;
  for (std::uint32_t t : sc.encoding().draw_tags) n += (t & scene::draw_tag::KIND_MASK) == k;
  return n;
}

// Draw data holds colours packed and premultiplied by alpha, so the wanted colour is packed the
// same way before the search. A band at alpha 0.4 is therefore found only if that alpha is set
// first.
bool has_colour(const scene::Scene& sc, const Color& c) {
  const auto& d = sc.encoding().draw_data;
  return std::find(d.begin(), d.end(), scene::pack_premul(c)) != d.end();
}

TEST(TextInputView, EmptyUnfocusedShowsPlaceholderWithoutCaret) {
  const TextInputPalette p;
  V v = view_of(TextInputState{}, false);
  ASSERT_TRUE(leaf_of(v).fields.text);
  EXPECT_EQ(leaf_of(v).fields.text->text, "escribí algo");
  EXPECT_EQ(leaf_of(v).fields.text->color, p.placeholder);
  EXPECT_EQ(leaf_of(v).fields.text->align, 0);
  ASSERT_TRUE(v.fields.semantics);
  EXPECT_EQ(v.fields.semantics->role, view::Role::TextInput);
  EXPECT_EQ(v.fields.semantics->description->view(), "escribí algo");
  EXPECT_EQ(v.fields.semantics->value->view(), "");
  EXPECT_FALSE(v.fields.semantics->focused);
  EXPECT_FALSE(inner_of(v).fields.rare && inner_of(v).fields.rare->paint_over);
  // The padding lets the outer background show through, so this is a border of 1 px. With focus it
  // becomes 2.
  EXPECT_EQ(v.fields.style.padding.left.value, 1.0f);
  EXPECT_EQ(v.fields.background, p.border);
  EXPECT_EQ(inner_of(v).fields.background, p.bg);
  EXPECT_EQ(v.fields.rare->cursor, view::CursorKind::Text);
}

TEST(TextInputView, FocusedPadsByTwoAndCarriesTheOverlay) {
  const TextInputPalette p;
  V v = view_of(with_text("abc"), true);
  EXPECT_EQ(v.fields.style.padding.left.value, 2.0f);
  EXPECT_EQ(v.fields.style.padding.top.value, 2.0f);
  EXPECT_EQ(v.fields.background, p.border_focus);
  EXPECT_EQ(inner_of(v).fields.background, p.bg_focus);
  EXPECT_EQ(leaf_of(v).fields.text->color, p.text);
  EXPECT_EQ(v.fields.semantics->value->view(), "abc");
  // The placeholder serves as the description only while the field is empty.
  EXPECT_EQ(v.fields.semantics->description->view(), "");
  EXPECT_TRUE(v.fields.semantics->focused.value_or(false));
  ASSERT_TRUE(inner_of(v).fields.rare && inner_of(v).fields.rare->paint_over);
}

TEST(TextInputView, MaskedShowsBulletsAndHidesTheValue) {
  TextInputState s = TextInputState::masked_state();
  s.editor.set_text("a€b");
  V v = view_of(s, true);
  EXPECT_EQ(leaf_of(v).fields.text->text, "•••");
  // The leaf shows bullets, but the value offered to assistive tools is empty, so neither the text
  // nor its length leaves through it.
  EXPECT_EQ(v.fields.semantics->value->view(), "");
}

TEST(TextInputView, ShadowAndSheenFollowRaised) {
  TextInputPalette p;
  // Close to the top of the byte range: focus strengthens the shadow, and the result must stop at
  // 255 and not wrap round.
  p.shadow_alpha = 250;
  const view::Shadow f = field_shadow(p, true);
  EXPECT_EQ(f.color, Color::rgba8(0, 0, 0, 255));
  EXPECT_DOUBLE_EQ(f.blur, 6.0);
  EXPECT_DOUBLE_EQ(f.offset.y, 1.5);
  EXPECT_DOUBLE_EQ(f.spread, -1.0);
  EXPECT_EQ(field_shadow(p, false).color, Color::rgba8(0, 0, 0, 250));

  V raised = view_of(TextInputState{}, false, p);
  EXPECT_TRUE(raised.fields.rare->shadow);
  EXPECT_TRUE(inner_of(raised).fields.paint_with);
  // Clearing `raised` removes both the drop shadow and the sheen painter of the inner box.
  p.raised = false;
  V flat = view_of(TextInputState{}, false, p);
  EXPECT_FALSE(flat.fields.rare->shadow);
  EXPECT_FALSE(inner_of(flat).fields.paint_with);
  // Darker fills get a stronger sheen, up to 0.18.
  EXPECT_GT(sheen_strength(Color::rgba8(0, 0, 0)), sheen_strength(Color::rgba8(200, 200, 200)));
  EXPECT_LE(sheen_strength(Color::rgba8(0, 0, 0)), 0.18f);
}

TEST(TextInputView, HandlersWrapPointerEvents) {
  V v = view_of(TextInputState{}, false);
  const auto& r = *v.fields.rare;
  auto c = (*r.on_click_at)(12.0f, 3.0f, 100.0f, 34.0f);
  ASSERT_TRUE(c && std::holds_alternative<event::Click>(*c));
  EXPECT_EQ(std::get<event::Click>(*c).x, 12.0f);
  // The handler receives the movement first and the position after it, while the event stores x
  // and dx. Distinct numbers, 4 and 20, would reveal a swap.
  auto d = (*r.draggable_at)(view::DragPhase::Move, 4.0f, 0.0f, 20.0f, 5.0f);
  ASSERT_TRUE(d && std::holds_alternative<event::Drag>(*d));
  EXPECT_EQ(std::get<event::Drag>(*d).x, 20.0f);
  EXPECT_EQ(std::get<event::Drag>(*d).dx, 4.0f);
  auto e = (*r.draggable_at)(view::DragPhase::End, 0.0f, 0.0f, 20.0f, 5.0f);
  EXPECT_TRUE(e && std::holds_alternative<event::DragEnd>(*e));
  auto rc = (*r.on_right_click_at)(7.0f, 9.0f, 100.0f, 34.0f);
  ASSERT_TRUE(rc && std::holds_alternative<event::RightClick>(*rc));
  EXPECT_EQ(std::get<event::RightClick>(*rc).y, 9.0f);
}

TEST(TextInputOverlay, BandsAreClippedToTheTextArea) {
  const PaintRect r{0, 0, 200, 30};
  // left 10, right 190, centre 15.
  struct Case {
    // Scroll, then the selection's start and end measured from the start of the text. On screen
    // they become left + s − scroll and left + e − scroll: for 0, 5 and 50 that is 15 and 60. With
    // scroll 100, −90 and 310 are held to 10 and 190.
    float scroll, s, e;
    bool drawn;
    float xs, xe;
  } cases[] = {
      {0, 5, 50, true, 15, 60},      // inside
      {100, 0, 400, true, 10, 190},  // both ends clipped
      {400, 0, 100, false, 0, 0},    // scrolled out on the left: xs = xe = left
      {0, 300, 400, false, 0, 0},    // out on the right
  };
  for (const Case& c : cases) {
    const OverlayBands b = overlay_bands(r, c.scroll, 0, std::make_pair(c.s, c.e), true);
    ASSERT_EQ(b.selection.has_value(), c.drawn) << c.scroll << " " << c.s;
    if (c.drawn) {
      // The height is fixed at 16 px round the centre: 15 − 8 = 7 and 15 + 8 = 23.
      EXPECT_EQ(*b.selection, (Band{c.xs, 7, c.xe, 23}));
    }
  }
  const OverlayBands empty = overlay_bands(r, 0, 0, std::nullopt, true);
  EXPECT_EQ(empty.caret, (Band{10, 7, 11.5f, 23}));  // origin = x + 10
  EXPECT_FALSE(overlay_bands(r, 0, 0, std::nullopt, false).caret);
}

TEST(TextInputOverlay, NarrowBoxDrawsNothing) {
  // Each side takes a 10 px inset, so below 20 px there is no text area left. At exactly 20 the
  // insets meet and the caret is still drawn.
  for (float w : {0.0f, 5.0f, 19.9f}) {
    const OverlayBands b = overlay_bands({3, 0, w, 30}, 0, 4, std::make_pair(0.0f, 8.0f), true);
    EXPECT_FALSE(b.caret) << w;
    EXPECT_FALSE(b.selection) << w;
  }
  EXPECT_TRUE(overlay_bands({3, 0, 20, 30}, 0, 4, std::nullopt, true).caret);
}

TEST(TextInputOverlay, RecordedSceneOfAFocusedField) {
  TextInputState s = with_text("ab ");
  V v = view_of(s, true);
  // A reference into `v`, which must stay alive as long as the painter is used.
  const auto& over = inner_of(v).fields.rare->paint_over;
  scene::Scene sc;
  (*over)(sc, ts(), PaintRect{4, 2, 300, 30});
  // Painting stores the width it was given in the cell that the state shares with the view;
  // scrolling and pointer mapping read it from there.
  EXPECT_EQ(*s.box_width, 300.0f);
  EXPECT_EQ(count_kind(sc, scene::draw_tag::COLOR), 1u);  // the caret alone
  EXPECT_TRUE(has_colour(sc, TextInputPalette{}.caret));

  // A selection adds its band, drawn at alpha 0.4 under the caret.
  s.editor.set_caret_at(0, 0);
  s.editor.extend_selection_to(0, 2);
  ASSERT_TRUE(s.editor.has_selection());
  ASSERT_EQ(s.editor.cursor.selection_range(s.editor.buffer),
            std::make_pair(std::size_t{0}, std::size_t{2}));
  V sel = view_of(s, true);
  scene::Scene sc2;
  (*inner_of(sel).fields.rare->paint_over)(sc2, ts(), PaintRect{4, 2, 300, 30});
  EXPECT_EQ(count_kind(sc2, scene::draw_tag::COLOR), 2u);
  Color band = TextInputPalette{}.selection;
  // The band is recorded with this alpha and not the palette's own, so the expected colour has to
  // be changed before it is packed.
  band.a = 0.4f;
  EXPECT_TRUE(has_colour(sc2, band));

  // The sheen is one gradient fill; an empty box draws none.
  scene::Scene sh;
  (*inner_of(v).fields.paint_with)(sh, ts(), PaintRect{0, 0, 100, 30});
  EXPECT_EQ(count_kind(sh, scene::draw_tag::LINEAR), 1u);
  scene::Scene none;
  (*inner_of(v).fields.paint_with)(none, ts(), PaintRect{0, 0, 0, 30});
  EXPECT_TRUE(none.encoding().draw_tags.empty());
}

TEST(TextInputOverlay, CaretAfterATypedBlankSitsAfterIt) {
  // The painter measures with the pointer mapping's rule: the trailing
  // blank counts.
  EXPECT_GT(prefix_width_ts(ts(), "ab ", 3), prefix_width_ts(ts(), "ab ", 2));
  // If the two measures differed, the caret would be drawn in one place and a click there would
  // land in another.
  EXPECT_FLOAT_EQ(prefix_width_ts(ts(), "ab ", 3), prefix_width("ab ", 3));
}

TEST(TextInputOverlay, CaretPixelsFallAfterATypedBlank) {
  TextInputState s = with_text("ab ");
  V v = view_of(s, true);
  scene::Scene sc;
  (*inner_of(v).fields.rare->paint_over)(sc, ts(), PaintRect{4, 2, 200, 30});
  scene::Replayer r;
  // The page is black and only the overlay is painted, without selection, so any lit pixel belongs
  // to the caret.
  ASSERT_TRUE(r.render(sc, 220, 34, Color{0, 0, 0, 1}).has_value());
  std::uint32_t first = 0;
  // Row 17 is the middle of the box, 2 + 30 / 2. The scan stops at the first bright column; 0
  // means that none has been found yet.
  for (std::uint32_t x = 0; x < 220 && first == 0; ++x)
    if (r.rgba(x, 17)[1] > 100) first = x;
  // Lit where the caret is: after "ab" and its blank, not right after "ab".
  const float after_ab = 14.0f + prefix_width_ts(ts(), "ab ", 2);
  // The text starts at 14, the box's x of 4 plus the 10 px inset.
  const float after_blank = 14.0f + prefix_width_ts(ts(), "ab ", 3);
  EXPECT_GT(static_cast<float>(first), after_ab + 1.0f);
  EXPECT_NEAR(static_cast<float>(first), after_blank, 1.0f);
  EXPECT_EQ(r.rgba(first, 5)[1], 0);  // the caret is 16 px high round the centre
}

// Mounts, lays out and paints the field (scene, then overlay) at 320 × 40
// on a white page, the way a frame draws it.
struct Frame {
  scene::Replayer r;
  layout::Rect inner;
};
// The view is taken by value because mounting consumes it. A failed assertion here leaves only
// this function, so the caller goes on with a frame that may be incomplete.
void paint_frame(Frame& f, V v) {
  layout::LayoutTree tree;
  auto m = mount::mount(tree, std::move(v));
  auto medir = mount::measure::leaf_measure(ts(), m, true);
  auto lay = tree.compute_with_measure_reciclando(m.root, 320, 40, medir);
  ASSERT_TRUE(lay.has_value());
  scene::Scene sc;
  paint::range::paint_range(sc, m.nodes, *lay, ts(), 0, m.nodes.size());
  // Painted after the nodes, so the caret and selection lie on top of the text and fill.
  paint::layers::paint_over_at(sc, m.nodes, *lay, ts(), 0, 0);
  ASSERT_TRUE(f.r.render(sc, 320, 40, Color{1, 1, 1, 1}).has_value());
  // Node 0 is the outer box and node 1 the inner one, whose rectangle the tests measure against.
  f.inner = *lay->get(m.nodes.at(1).id);
}

TEST(TextInputView, PaintedFieldShowsBorderFillAndCaret) {
  const TextInputPalette p;
  Frame off, on;
  paint_frame(off, view_of(TextInputState{}, false));
  paint_frame(on, view_of(with_text("peso = 3"), true));
  // The focused padding is 2: the inner box shrinks by one pixel a side.
  EXPECT_EQ(off.inner.x + 1, on.inner.x);
  // Focus adds one pixel of padding on the left and one on the right, so the width drops by 2.
  EXPECT_EQ(off.inner.w - 2, on.inner.w);
  // Border colour at the left edge half-way down; inner fill right of the text.
  const auto px = [](const Frame& f, std::uint32_t x, std::uint32_t y) {
    const auto c = f.r.rgba(x, y);
    return Color::rgba8(c[0], c[1], c[2], c[3]);
  };
  // Allows about 15 of 255 levels per channel, to absorb rounding and blending. Alpha is not
  // compared.
  const auto near = [](const Color& a, const Color& b) {
    return std::abs(a.r - b.r) < 0.06f && std::abs(a.g - b.g) < 0.06f &&
           std::abs(a.b - b.b) < 0.06f;
  };
  EXPECT_TRUE(near(px(on, 0, 17), p.border_focus));
  EXPECT_TRUE(near(px(off, 0, 17), p.border));
  EXPECT_TRUE(near(px(on, 300, 17), p.bg_focus));
  // Some caret-coloured column right of the text start, within the field.
  bool caret = false;
  // Starts at 14, beyond the border, so that a border of a similar colour cannot pass for the
  // caret.
  for (std::uint32_t x = 14; x < 300 && !caret; ++x) caret = near(px(on, x, 17), p.caret);
  EXPECT_TRUE(caret);
}

// A line longer than the field stays one line: drawn in the field's middle
// band only, and scrolled so that its end shows beside the caret.
TEST(TextInputView, ALongLineStaysOnOneLineAndScrollsToTheCaret) {
  std::string largo = "largo =";
  // Forty terms make the line far wider than the 320 px page.
  for (int i = 1; i <= 40; ++i) largo += " + " + std::to_string(i);
  TextInputState s = with_text(largo);  // the caret stands at the end
  Frame f;
  paint_frame(f, view_of(s, true));
  // The first frame stores the field's width; the second scrolls by it.
  paint_frame(f, view_of(s, true));
  const auto tinta = [&](std::uint32_t x, std::uint32_t y) {
    const auto c = f.r.rgba(x, y);
    return c[0] > 120 && c[1] > 120 && c[2] > 120;  // light text on the dark fill
  };
  const float centro = f.inner.y + f.inner.h / 2;
  std::size_t fuera = 0, dentro = 0, cerca = 0;
  // Counts inked pixels inside the 10 px side insets: `dentro` within 9 px of the middle row,
  // `fuera` above or below that band, and `cerca` in the last 40 px before the right inset.
  for (auto y = static_cast<std::uint32_t>(f.inner.y);
       y < static_cast<std::uint32_t>(f.inner.y + f.inner.h); ++y)
    for (auto x = static_cast<std::uint32_t>(f.inner.x + 10);
         x < static_cast<std::uint32_t>(f.inner.x + f.inner.w - 10); ++x) {
      if (!tinta(x, y)) continue;
      (std::abs(static_cast<float>(y) - centro) > 9.0f ? fuera : dentro) += 1;
      if (x + 40 > static_cast<std::uint32_t>(f.inner.x + f.inner.w - 10)) ++cerca;
    }
  // Makes the next check mean something: an empty field would also have no ink outside the band. A
  // second line of text would put ink there.
  EXPECT_GT(dentro, 200u);
  EXPECT_EQ(fuera, 0u);
  EXPECT_GT(cerca, 20u);  // "40" stands just left of the caret
}

}  // namespace
}  // namespace mirvane::widgets::text_input
