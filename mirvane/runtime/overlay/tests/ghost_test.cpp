/*
 * Checks the small labelled box drawn beside the pointer, from its arithmetic up to its drawing.
 * The calls build on one another: a payload gives a content width, `caja` turns that width and the
 * pointer into a box on the screen, and `vista` builds the node tree for that box. The last test
 * takes the tree through mounting, measuring and layout, then draws the same payload into a scene.
 */
#include "mirvane/runtime/overlay/ghost.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "mirvane/text/draw.hpp"

namespace mirvane::runtime::ghost {
namespace {

struct BoxCase {
  const char* nombre;
  float px, py, content;
  std::uint32_t sw, sh;
  Box expected_text;
};

// The box sits 14 px right of and below the pointer, as wide as the content plus 20, held between
// 64 and 260. An axis that would pass the screen's edge flips to the pointer's other side: 990 +
// 14 + 100 passes 1000, so x becomes 990 - 14 - 100 = 876. A flip that lands below 0 is raised to
// 0, as 50 - 14 - 100 is.
TEST(Ghost, CajaTable) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (const BoxCase& c : {
           BoxCase{"empty label", 100, 100, 0, 1000, 800, {114, 114, 64, 26}},
           BoxCase{"wide label", 100, 100, 500, 1000, 800, {114, 114, 260, 26}},
           BoxCase{"bottom right", 990, 790, 80, 1000, 800, {876, 750, 100, 26}},
           BoxCase{"top left", 5, 5, 80, 1000, 800, {19, 19, 100, 26}},
           BoxCase{"flips x only", 990, 100, 80, 1000, 800, {876, 114, 100, 26}},
           BoxCase{"flip raised to 0", 50, 30, 80, 100, 50, {0, 0, 100, 26}},
           BoxCase{"nan width", 5, 5, nan, 1000, 800, {19, 19, 64, 26}},
           BoxCase{"inf width", 5, 5, inf, 1000, 800, {19, 19, 260, 26}},
           BoxCase{"nan pointer", nan, nan, 80, 1000, 800, {0, 0, 100, 26}},
       }) {
    EXPECT_EQ(caja(c.px, c.py, c.content, c.sw, c.sh), c.expected_text) << c.nombre;
  }
}

// The children of the ghost's box.
std::size_t box_children(const View<int>& v) {
  return v.fields.children.at(0).fields.children.size();
}

TEST(Ghost, BadgeFromTwoItems) {
  struct Case {
    std::uint64_t n;
    const char* badge;
  };
  // Counts 0 and 1 give a box with the label alone; the largest count must print in full.
  for (const Case& c : {Case{0, nullptr}, Case{1, nullptr}, Case{2, "2"},
                        Case{~std::uint64_t{0}, "18446744073709551615"}}) {
    CargaArrastre payload{"nodo", c.n, {}};
    View<int> v = vista<int>(payload, caja(0, 0, ancho_contenido(payload), 1000, 800));
    ASSERT_EQ(box_children(v), c.badge ? 2u : 1u) << c.n;
    if (c.badge) {
      const auto& b = v.fields.children[0].fields.children[1];
      EXPECT_EQ(b.fields.text->text, c.badge);
      EXPECT_EQ(b.fields.text->size, 11.0f);
      EXPECT_EQ(b.fields.background, kBadge);
    }
  }
}

TEST(Ghost, ContentWidthAddsTheBadge) {
  CargaArrastre uno{"abc", 1, {}}, dos{"abc", 12, {}};
  const float label = text::text_width("abc", 12.0f);
  EXPECT_FLOAT_EQ(ancho_contenido(uno), label);
  EXPECT_FLOAT_EQ(ancho_contenido(dos), label + text::text_width("12", 11.0f) + 18.0f);
  EXPECT_EQ(ancho_contenido(CargaArrastre{"", 0, {}}), 0.0f);
}

TEST(Ghost, LabelsThatAreHugeOrBrokenStayBounded) {
  const std::string huge(1 << 20, 'x');
  const std::string visible = visible_label(huge);
  EXPECT_LE(visible.size(), 1024u);
  // The stray FF and the cut-off C3 each become U+FFFD. The literals are split because "b" is a
  // hex digit and would otherwise join the escape before it.
  EXPECT_EQ(visible_label("a\xFF"
                          "b\xC3"),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
  EXPECT_EQ(visible_label("ñandú"), "ñandú");
  // A cut never splits a code point.
  std::string accents;
  // Two bytes each, so 1400 bytes go past the 1024 limit and an odd size after the cut would mean
  // half a letter.
  for (int i = 0; i < 700; ++i) accents += "é";
  const std::string cut = visible_label(accents);
  EXPECT_EQ(cut.size() % 2, 0u);
  CargaArrastre payload{huge, 3, {}};
  EXPECT_EQ(caja(0, 0, ancho_contenido(payload), 1000, 800).w, kMaxWidth);
}

TEST(Ghost, LaysOutAtTheBoxWithAnEllipsis) {
  text::TypesetterParley ts;
  CargaArrastre payload{std::string(200, 'w'), 5, {}};
  const Box c = caja(40, 60, ancho_contenido(payload), 1000, 800);
  ASSERT_EQ(c.w, kMaxWidth);
  layout::LayoutTree tree;
  mount::Mounted<int> m = mount::mount(tree, vista<int>(payload, c));
  auto l = tree.compute_with_measure_reciclando(m.root, 1000, 800,
                                                mount::measure::leaf_measure(ts, m, false));
  ASSERT_TRUE(l);
  // Mounted in tree order: root, box, label, badge.
  ASSERT_EQ(m.nodes.size(), 4u);
  const auto box = l->get(m.nodes[1].id);
  ASSERT_TRUE(box);
  EXPECT_EQ(*box, (layout::Rect{54, 74, 260, 26}));
  const auto label = l->get(m.nodes[2].id);
  const auto badge = l->get(m.nodes[3].id);
  ASSERT_TRUE(label && badge);
  EXPECT_TRUE(m.nodes[2].text->ellipsis);
  EXPECT_EQ(m.nodes[2].text->max_lines, 1u);
  // The badge ends at least 10 px inside the box's right edge; the 0.01 absorbs float rounding.
  EXPECT_LE(badge->x + badge->w, box->x + box->w - 10.0f + 0.01f);
  EXPECT_GE(badge->h, 18.0f);
  EXPECT_LE(label->x + label->w, badge->x - 8.0f + 0.01f);
  scene::Scene scene;
  draw<int>(scene, payload, 40, 60, 1000, 800, ts);
  EXPECT_FALSE(scene.encoding().draw_tags.empty());
}

}  // namespace
}  // namespace mirvane::runtime::ghost
