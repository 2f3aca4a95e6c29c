#include "mirvane/runtime/overlay/ghost.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "mirvane/text/draw.hpp"

namespace mirvane::runtime::ghost {
namespace {

struct CasoCaja {
  const char* nombre;
  float px, py, content;
  std::uint32_t sw, sh;
  Caja esperada;
};

TEST(Fantasma, CajaTable) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (const CasoCaja& c : {
           CasoCaja{"empty label", 100, 100, 0, 1000, 800, {114, 114, 64, 26}},
           CasoCaja{"wide label", 100, 100, 500, 1000, 800, {114, 114, 260, 26}},
           CasoCaja{"bottom right", 990, 790, 80, 1000, 800, {876, 750, 100, 26}},
           CasoCaja{"top left", 5, 5, 80, 1000, 800, {19, 19, 100, 26}},
           CasoCaja{"flips x only", 990, 100, 80, 1000, 800, {876, 114, 100, 26}},
           CasoCaja{"flip raised to 0", 50, 30, 80, 100, 50, {0, 0, 100, 26}},
           CasoCaja{"nan width", 5, 5, nan, 1000, 800, {19, 19, 64, 26}},
           CasoCaja{"inf width", 5, 5, inf, 1000, 800, {19, 19, 260, 26}},
           CasoCaja{"nan pointer", nan, nan, 80, 1000, 800, {0, 0, 100, 26}},
       }) {
    EXPECT_EQ(caja(c.px, c.py, c.content, c.sw, c.sh), c.esperada) << c.nombre;
  }
}

// The children of the ghost's box.
std::size_t hijos_de_caja(const View<int>& v) {
  return v.fields.children.at(0).fields.children.size();
}

TEST(Fantasma, BadgeFromTwoItems) {
  struct Caso {
    std::uint64_t n;
    const char* badge;
  };
  for (const Caso& c : {Caso{0, nullptr}, Caso{1, nullptr}, Caso{2, "2"},
                        Caso{~std::uint64_t{0}, "18446744073709551615"}}) {
    CargaArrastre carga{"nodo", c.n, {}};
    View<int> v = vista<int>(carga, caja(0, 0, ancho_contenido(carga), 1000, 800));
    ASSERT_EQ(hijos_de_caja(v), c.badge ? 2u : 1u) << c.n;
    if (c.badge) {
      const auto& b = v.fields.children[0].fields.children[1];
      EXPECT_EQ(b.fields.text->text, c.badge);
      EXPECT_EQ(b.fields.text->size, 11.0f);
      EXPECT_EQ(b.fields.background, kInsignia);
    }
  }
}

TEST(Fantasma, ContentWidthAddsTheBadge) {
  CargaArrastre uno{"abc", 1, {}}, dos{"abc", 12, {}};
  const float label = text::text_width("abc", 12.0f);
  EXPECT_FLOAT_EQ(ancho_contenido(uno), label);
  EXPECT_FLOAT_EQ(ancho_contenido(dos), label + text::text_width("12", 11.0f) + 18.0f);
  EXPECT_EQ(ancho_contenido(CargaArrastre{"", 0, {}}), 0.0f);
}

TEST(Fantasma, LabelsThatAreHugeOrBrokenStayBounded) {
  const std::string enorme(1 << 20, 'x');
  const std::string visible = etiqueta_visible(enorme);
  EXPECT_LE(visible.size(), 1024u);
  EXPECT_EQ(etiqueta_visible("a\xFF"
                             "b\xC3"),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
  EXPECT_EQ(etiqueta_visible("ñandú"), "ñandú");
  // A cut never splits a code point.
  std::string acentos;
  for (int i = 0; i < 700; ++i) acentos += "é";
  const std::string cortada = etiqueta_visible(acentos);
  EXPECT_EQ(cortada.size() % 2, 0u);
  CargaArrastre carga{enorme, 3, {}};
  EXPECT_EQ(caja(0, 0, ancho_contenido(carga), 1000, 800).w, kAnchoMax);
}

TEST(Fantasma, LaysOutAtTheBoxWithAnEllipsis) {
  text::TypesetterParley ts;
  CargaArrastre carga{std::string(200, 'w'), 5, {}};
  const Caja c = caja(40, 60, ancho_contenido(carga), 1000, 800);
  ASSERT_EQ(c.w, kAnchoMax);
  layout::LayoutTree tree;
  mount::Mounted<int> m = mount::mount(tree, vista<int>(carga, c));
  auto l = tree.compute_with_measure_reciclando(m.root, 1000, 800,
                                                mount::measure::medir_hojas(ts, m, false));
  ASSERT_TRUE(l);
  ASSERT_EQ(m.nodes.size(), 4u);
  const auto box = l->get(m.nodes[1].id);
  ASSERT_TRUE(box);
  EXPECT_EQ(*box, (layout::Rect{54, 74, 260, 26}));
  const auto label = l->get(m.nodes[2].id);
  const auto badge = l->get(m.nodes[3].id);
  ASSERT_TRUE(label && badge);
  EXPECT_TRUE(m.nodes[2].text->ellipsis);
  EXPECT_EQ(m.nodes[2].text->max_lines, 1u);
  EXPECT_LE(badge->x + badge->w, box->x + box->w - 10.0f + 0.01f);
  EXPECT_GE(badge->h, 18.0f);
  EXPECT_LE(label->x + label->w, badge->x - 8.0f + 0.01f);
  scene::Scene scene;
  pintar<int>(scene, carga, 40, 60, 1000, 800, ts);
  EXPECT_FALSE(scene.encoding().draw_tags.empty());
}

}  // namespace
}  // namespace mirvane::runtime::ghost
