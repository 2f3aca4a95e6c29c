/*
 * Checks the memo of plain text layouts, first by calling begin_frame and plain by hand, then
 * through the repaint cache that keeps a memo of its own. Expected layouts come from
 * layout_node_text on the same typesetter. Whether a text was shaped again is read from
 * shaped_count, sampled once the first frame is done and compared after the second. A direct
 * layout or paint used as reference therefore has to come after that comparison, since it may
 * shape texts itself.
 */
#include "mirvane/paint/text_memo.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "mirvane/paint/cache.hpp"
#include "mirvane/paint/paint.hpp"
#include "mirvane/paint/tests/paint_fixture.hpp"
#include "mirvane/scene/fingerprint.hpp"
#include "mirvane/text/typesetter.hpp"

namespace mirvane::paint {
namespace {

using namespace mirvane::view;
using namespace mirvane::mount;
using namespace mirvane::paint::testing;

using testing::no_typesetter;
using testing::NodeList;

view::TextSpec plain(std::string s) {
  view::TextSpec t;
  t.text = std::move(s);
  t.size = 12;
  return t;
}

// More texts than the shape cache's two generations hold.
constexpr int kTexts = 1100;

// The first node covers the whole area and takes kTexts + 1, the length of the list with itself
// included. The others hold distinct texts in rows of ten: i = 57 lands at x = 700, y = 30, as i /
// 10 is an integer division.
NodeList many_texts() {
  NodeList l;
  l.add({0, 0, 1000, 1000}, kTexts + 1);
  for (int i = 0; i < kTexts; ++i)
    l.add({float(i % 10) * 100, float(i / 10) * 6, 90, 20}).text = plain("t" + std::to_string(i));
  return l;
}

TEST(TextMemo, GivesTheTypesettersLayoutAndShapesAnUnchangedTextOnce) {
  text::TypesetterParley& ts = no_typesetter();
  TextMemo m;
  const view::TextSpec t = plain("hola mundo");
  m.begin_frame();
  const text::Layout a = m.plain(ts, t, 50);
  const auto shaped = ts.shaped_count();
  m.begin_frame();
  const text::Layout b = m.plain(ts, t, 50);
  EXPECT_TRUE(a.same_as(b));
  EXPECT_EQ(ts.shaped_count(), shaped);
  EXPECT_EQ(m.hits(), 1u);
  EXPECT_TRUE(b.same_as(paint::layout_node_text(ts, t, 50)));
}

// cases[0] stays equal to base and the other eight change one field each. All lookups fall in one
// frame, so nothing is dropped: nine entries at width 40 and one at 41 make ten, without a hit
// until base is asked for again at 40.
TEST(TextMemo, EveryInputOfTheLayoutIsPartOfTheKey) {
  text::TypesetterParley& ts = no_typesetter();
  TextMemo m;
  m.begin_frame();
  const view::TextSpec base = plain("uno dos tres");
  std::array<view::TextSpec, 9> cases;
  cases.fill(base);
  cases[1].text = "uno dos tre";
  cases[2].size = 13;
  cases[3].weight = 700;
  cases[4].italic = true;
  cases[5].max_lines = 1;
  cases[6].ellipsis = true;
  cases[7].no_wrap = true;
  cases[8].size = -0.0f;  // bit patterns, as the shape cache compares them
  // Each case is an entry of its own and gives what the typesetter gives.
  for (const view::TextSpec& t : cases)
    EXPECT_TRUE(m.plain(ts, t, 40).same_as(paint::layout_node_text(ts, t, 40)));
  EXPECT_TRUE(m.plain(ts, base, 41).same_as(paint::layout_node_text(ts, base, 41)));
  EXPECT_EQ(m.size(), cases.size() + 1);
  EXPECT_EQ(m.hits(), 0u);
  EXPECT_TRUE(m.plain(ts, base, 40).same_as(paint::layout_node_text(ts, base, 40)));
  EXPECT_EQ(m.hits(), 1u);
}

// "b" is last used in frame 1 and "a" in frame 2, so the third begin_frame drops "b" and leaves
// one entry.
TEST(TextMemo, KeepsOnlyTheFrameBefore) {
  text::TypesetterParley& ts = no_typesetter();
  TextMemo m;
  m.begin_frame();
  const text::Layout a = m.plain(ts, plain("a"), 50);
  m.plain(ts, plain("b"), 50);
  m.begin_frame();
  m.plain(ts, plain("a"), 50);  // "b" is not painted in this frame
  m.begin_frame();
  EXPECT_EQ(m.size(), 1u);
  EXPECT_TRUE(m.plain(ts, plain("a"), 50).same_as(a));
}

TEST(TextMemo, ChangedFontsOrAnotherTypesetterLayOutAgain) {
  text::TypesetterParley& ts = no_typesetter();
  TextMemo m;
  m.begin_frame();
  const text::Layout a = m.plain(ts, plain("a"), 50);
  // The test relies on this call alone moving the font generation; the memo then empties itself on
  // the next lookup, although the text and width are unchanged.
  ts.font_context_mut();
  m.begin_frame();
  EXPECT_FALSE(m.plain(ts, plain("a"), 50).same_as(a));
  text::TypesetterParley other;
  m.begin_frame();
  const text::Layout b = m.plain(ts, plain("a"), 50);
  // No begin_frame separates this lookup from the one that made b, so the entry is still fresh and
  // only the change of typesetter can reject it.
  EXPECT_FALSE(m.plain(other, plain("a"), 50).same_as(b));
}

// The repaint cache keeps the memo: a second frame of an unchanged list
// shapes nothing, though it paints more texts than the shape cache holds,
// and records exactly what a direct paint records.
TEST(TextMemo, RepaintCacheFramesShapeUnchangedTextsOnce) {
  // Without this margin an unchanged shaped_count could come from the shape cache alone and would
  // say nothing about the memo.
  static_assert(kTexts > 2 * text::ShapeCache::CAPACITY);
  text::TypesetterParley& ts = no_typesetter();
  const NodeList l = many_texts();
  paint::cache::RepaintCache c = paint::cache::RepaintCache::new_();
  scene::Scene s1, s2, direct;
  paint::cache::paint_cached(s1, l.nodes, l.layout, ts, std::nullopt, std::nullopt, c);
  const auto shaped = ts.shaped_count();
  paint::cache::paint_cached(s2, l.nodes, l.layout, ts, std::nullopt, std::nullopt, c);
  EXPECT_EQ(ts.shaped_count(), shaped);
  // One entry per text: the enclosing node has none, so 1101 nodes give 1100 entries.
  EXPECT_EQ(c.texts().size(), std::size_t{kTexts});
  paint::range::paint_range(direct, l.nodes, l.layout, ts, 0, l.nodes.size());
  EXPECT_EQ(scene::huella_escena(s2), scene::huella_escena(direct));
  EXPECT_EQ(scene::huella_escena(s1), scene::huella_escena(direct));
}

// The memo's key has no field for spans, so such a text must go round it: the second frame shapes
// exactly once more and the table stays empty.
TEST(TextMemo, SpanTextsAreLaidOutEveryFrame) {
  text::TypesetterParley& ts = no_typesetter();
  NodeList l;
  view::TextSpec t = plain("rico");
  text::TextSpan bold;
  bold.end = 2;
  bold.weight = 700.0f;
  t.spans = std::vector<text::TextSpan>{bold};
  l.add({0, 0, 100, 20}).text = t;
  paint::cache::RepaintCache c = paint::cache::RepaintCache::new_();
  scene::Scene s;
  paint::cache::paint_cached(s, l.nodes, l.layout, ts, std::nullopt, std::nullopt, c);
  const auto shaped = ts.shaped_count();
  s.reset();
  paint::cache::paint_cached(s, l.nodes, l.layout, ts, std::nullopt, std::nullopt, c);
  EXPECT_EQ(ts.shaped_count(), shaped + 1);
  EXPECT_EQ(c.texts().size(), 0u);
}

}  // namespace
}  // namespace mirvane::paint
