#include "ostrev/render/mirvane_backend.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "mirvane/scene/fingerprint.hpp"
#include "mirvane/scene/replay.hpp"

namespace ostrev::render::mirvane_backend {
namespace {

namespace scene = mirvane::scene;
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();
const StrokeStyle BLACK{{0, 0, 0, 1}, 2};

// Logs the text and size of each block, so a test can tell which calls got past the canvas's
// checks.
struct Textos final : TextPainter {
  std::vector<std::string> drawn;
  void draw_block(scene::Scene&, std::string_view text, const Color&, float, float, float size,
                  float line_height) override {
    EXPECT_EQ(line_height, 1.0f);
    drawn.push_back(std::string(text) + "@" + std::to_string(size));
  }
};

std::uint64_t huella(const scene::Scene& s) { return scene::huella_escena(s).value(); }

// The packed colours of the scene's draw objects, in order.
std::vector<std::uint32_t> colors(const scene::Scene& s) {
  const auto& e = s.encoding();
  std::vector<std::uint32_t> out;
  // Draw data has no separators, so d must advance by the word count of every tag, including those
  // that are not colours.
  std::size_t d = 0;
  for (const auto tag : e.draw_tags) {
    if ((tag & scene::draw_tag::KIND_MASK) == scene::draw_tag::COLOR) out.push_back(e.draw_data[d]);
    d += scene::draw_tag::words(tag & scene::draw_tag::KIND_MASK);
  }
  return out;
}

TEST(SceneCanvas, ColoresCuantizados) {
  scene::Scene s;
  SceneCanvas c(s);
  c.fill_rect({0, 0, 1, 1}, {1.2f, -0.1f, 0.5f, 1});
  EXPECT_EQ(colors(s), (std::vector{scene::pack_premul({1, 0, 128.0f / 255.0f, 1})}));
}

TEST(SceneCanvas, NadaQueDibujar) {
  // The fingerprint of an untouched scene is the reference; any recorded shape below should make
  // it differ.
  const std::uint64_t empty_one = huella(scene::Scene{});
  scene::Scene s;
  SceneCanvas c(s);
  const float uno[] = {1, 1};
  const float dos[] = {0, 0, 1, 1};
  const Color col[] = {{1, 0, 0, 1}};
  c.push_clip({0, 0, 1, 1});
  c.pop_clip();
  c.stroke_polyline(uno, BLACK);
  c.fill_triangle_strip(dos, col);
  c.stroke_line(0, NaN, 1, 1, BLACK);
  // The coordinates are fine here; it is the NaN width that stops the stroke.
  c.stroke_line(0, 0, 1, 1, {{0, 0, 0, 1}, NaN});
  c.fill_rect({0, 0, Inf, 1}, {1, 0, 0, 1});
  c.stroke_rect({NaN, 0, 1, 1}, BLACK);
  // No painter was given to the canvas, so even valid text leaves the scene alone.
  c.draw_text(0, 0, "sin tipógrafo", {0, 0, 0, 1}, 10);
  EXPECT_EQ(huella(s), empty_one);
}

TEST(SceneCanvas, LosRecortesNoCambianNada) {
  scene::Scene a, b;
  SceneCanvas ca(a), cb(b);
  ca.fill_rect({1, 1, 4, 4}, {1, 0, 0, 1});
  cb.push_clip({0, 0, 2, 2});
  cb.fill_rect({1, 1, 4, 4}, {1, 0, 0, 1});
  cb.pop_clip();
  EXPECT_EQ(huella(a), huella(b));
}

TEST(SceneCanvas, TiraConMenosColoresQueVertices) {
  scene::Scene s;
  SceneCanvas c(s);
  const float pts[] = {0, 0, 10, 0, 0, 10, 10, 10};
  const Color col[] = {{1, 0, 0, 1}, {0, 0, 1, 1}};
  c.fill_triangle_strip(pts, col);
  // Triangle 0 averages red and blue to 0.5, stored as 128/255. Triangle 1 has a colour for its
  // first vertex only and is plain blue.
  EXPECT_EQ(colors(s), (std::vector{scene::pack_premul({128.0f / 255.0f, 0, 128.0f / 255.0f, 1}),
                                    scene::pack_premul({0, 0, 1, 1})}));
}

TEST(SceneCanvas, PolilineaCortadaEnPuntosNoFinitos) {
  scene::Scene s;
  SceneCanvas c(s);
  const float pts[] = {0, 0, 10, 0, NaN, 0, 20, 0, 30, 5, 40, Inf, 50, 0};
  c.stroke_polyline(pts, BLACK);
  // The runs are points 0 to 1 and 3 to 4. The last point stands alone after the Inf and is
  // dropped.
  EXPECT_EQ(scene::coords_de_paths(s), (std::vector<float>{0, 0, 10, 0, 20, 0, 30, 5}));
  EXPECT_EQ(s.encoding().n_paths, 1u);  // one stroke for the whole series
}

TEST(SceneCanvas, TextoSoloConTamanoFinitoYPositivo) {
  scene::Scene s;
  Textos t;
  SceneCanvas c(s, &t);
  c.draw_text(0, 0, "", {0, 0, 0, 1}, 10);
  for (const float size : {0.0f, -1.0f, NaN, Inf}) c.draw_text(0, 0, "x", {0, 0, 0, 1}, size);
  c.draw_text(NaN, 0, "x", {0, 0, 0, 1}, 10);
  c.draw_text(1, 2, "ok", {0, 0, 0, 1}, 12);
  // Only the last call passes the checks; std::to_string writes six decimals, hence the long size.
  EXPECT_EQ(t.drawn, (std::vector<std::string>{"ok@12.000000"}));
}

TEST(SceneCanvas, PixelesPorCairo) {
  scene::Scene s;
  SceneCanvas c(s);
  c.fill_rect({2, 2, 10, 10}, {1, 0, 0, 1});
  // At width 4 the line covers y from 18 to 22, so (15, 20) is blue and (15, 28) stays background.
  c.stroke_line(0, 20, 30, 20, {{0, 0, 1, 1}, 4});
  scene::Replayer r;
  ASSERT_TRUE(r.render(s, 32, 32, {1, 1, 1, 1}));
  EXPECT_EQ(r.rgba(6, 6), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
  EXPECT_EQ(r.rgba(15, 20), (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
  EXPECT_EQ(r.rgba(15, 28), (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
}

}  // namespace
}  // namespace ostrev::render::mirvane_backend

namespace ostrev::render::mirvane_backend {
namespace {

TEST(TypesetterText, ElTextoLlegaALaEscenaComoGlifos) {
  // Declared before the painter and canvas that refer to it, so it is destroyed after them.
  mirvane::text::TypesetterParley ts;
  TypesetterText t(ts);
  mirvane::scene::Scene s;
  SceneCanvas c(s, &t);
  c.draw_text(4, 4, "", {0, 0, 0, 1}, 10);
  // Empty text returns before reaching the typesetter, so a glyph run found later must come from
  // the second call.
  EXPECT_TRUE(s.encoding().resources.glyph_runs.empty());
  c.draw_text(4, 4, "0.5", {0, 0, 0, 1}, 10);
  EXPECT_FALSE(s.encoding().resources.glyph_runs.empty());
}

}  // namespace
}  // namespace ostrev::render::mirvane_backend
