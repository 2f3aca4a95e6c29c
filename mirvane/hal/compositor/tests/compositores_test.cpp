/*
 * Checks the passes in two layers: the CPU helpers against tables of values, then the compositors
 * on a real device by comparing pixels. A GPU test fills a texture, records one or more passes
 * into an encoder and hands that encoder to `leer`, which submits it, waits and returns the bytes.
 * `leer` consumes the encoder, so everything under test has to be recorded before it. Comparisons
 * are exact where the arithmetic allows and use `cerca`, with a tolerance of one step, where
 * blending or filtering rounds.
 */
#include "mirvane/hal/compositor/compositores.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "mirvane/hal/compositor/tests/gpu_comun.hpp"

namespace mirvane::hal::compositor {
namespace {

using namespace mirvane::hal::prueba;
using Px = std::array<std::uint8_t, 4>;

TEST(Compositores, RadioDelBlur) {
  const std::pair<float, float> casos[] = {{0.1f, 1},    {1, 3},   {10, 30},
                                           {10.67f, 32}, {11, 32}, {1000, 32}};
  for (auto [s, r] : casos) EXPECT_EQ(blur_radius(s), r) << s;
  const BlurParams h = blur_params(true, 200, 100, 2.0f);
  EXPECT_EQ(h.direction[0], 1.0f);
  EXPECT_EQ(h.direction[1], 0.0f);
  EXPECT_FLOAT_EQ(h.pixel_size[0], 1.0f / 200);
  EXPECT_FLOAT_EQ(h.pixel_size[1], 1.0f / 100);
  EXPECT_EQ(h.sigma, 2.0f);
  EXPECT_EQ(h.radius, 6.0f);
  EXPECT_EQ(h._pad[0] + h._pad[1], 0.0f);
  const BlurParams v = blur_params(false, 200, 100, 2.0f);
  EXPECT_EQ(v.direction[0], 0.0f);
  EXPECT_EQ(v.direction[1], 1.0f);
}

TEST(Compositores, RecorteDeRegion) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Caso {
    std::array<float, 4> region;
    std::optional<Recorte> esperado;
  };
  const Caso casos[] = {
      {{10.7f, 5.2f, 20.0f, 3.9f}, Recorte{10, 5, 30, 9}},
      {{-5, -5, 20, 20}, Recorte{0, 0, 15, 15}},
      {{90, 90, 50, 50}, Recorte{90, 90, 100, 100}},
      {{100, 0, 10, 10}, std::nullopt},
      {{150, 0, 10, 10}, std::nullopt},
      {{20, 20, -5, 10}, std::nullopt},
      {{0, 0, 0, 10}, std::nullopt},
      {{nan, 0, 10, 10}, std::nullopt},  // x + w is NaN too: the right edge truncates to 0
  };
  for (const auto& c : casos) EXPECT_EQ(recortar(c.region, 100, 100), c.esperado) << c.region[0];
}

// For x = 50 in a width of 200, 2 × 50/200 − 1 = −0.5; for y = 25 in a height of 100, 1 − 2 ×
// 25/100 = 0.5. These fractions are exact in binary, so plain equality works. With a zero size the
// result lies off screen but stays finite.
TEST(Compositores, DestinoNdc) {
  EXPECT_EQ(destino_ndc(0, 0, 200, 100, 200, 100), (std::array<float, 4>{-1, 1, 1, -1}));
  EXPECT_EQ(destino_ndc(50, 25, 100, 50, 200, 100),
            (std::array<float, 4>{-0.5f, 0.5f, 0.5f, -0.5f}));
  // A zero size divides by 1.
  EXPECT_EQ(destino_ndc(1, 1, 1, 1, 0, 0), (std::array<float, 4>{1, -1, 3, -3}));
}

// "straight-ish" shows that the whole word has to match, not just its start, and the null pointer
// stands for an unset variable.
TEST(Compositores, ModoDeMezcla) {
  const std::pair<const char*, bool> casos[] = {
      {"straight", true}, {"STRAIGHT", true}, {"  Straight\t", true},  {"premultiplied", false},
      {"1", false},       {"", false},        {"straight-ish", false}, {nullptr, false}};
  for (auto [v, e] : casos) EXPECT_EQ(blend_recta(v), e) << (v ? v : "(unset)");
}

// Each entry equals its own index, so an expected value names the place it came from: `a[3]` is
// row 3, column 3, or 3 × 5 + 3 = 18. The offsets, at 4, 9, 14 and 19, are gathered into `bias`.
TEST(Compositores, MatrizReempaquetada) {
  std::array<float, 20> m{};
  for (std::size_t i = 0; i < 20; ++i) m[i] = static_cast<float>(i);
  const ColorParams p = color_params(m);
  EXPECT_EQ(p.r[0], 0);
  EXPECT_EQ(p.r[3], 3);
  EXPECT_EQ(p.g[0], 5);
  EXPECT_EQ(p.b[2], 12);
  EXPECT_EQ(p.a[3], 18);
  EXPECT_EQ(p.bias[0], 4);
  EXPECT_EQ(p.bias[1], 9);
  EXPECT_EQ(p.bias[2], 14);
  EXPECT_EQ(p.bias[3], 19);
  const ColorParams id = color_identidad();
  EXPECT_EQ(id.r[0] + id.g[1] + id.b[2] + id.a[3], 4.0f);
  EXPECT_EQ(id.bias[3], 0.0f);
}

// GoogleTest builds a new fixture object for each test, so each one opens its own device and
// shares no GPU state with the others.
class CompositoresGpu : public ::testing::Test {
 protected:
  Hal hal = abrir();
};

// Deterministic bytes that differ between neighbouring pixels, so a shifted or swapped texel shows
// up. Alpha varies as well, which exposes any pass that scales colour by it.
std::vector<std::uint8_t> patron(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> v(static_cast<std::size_t>(w) * h * 4);
  for (std::size_t i = 0; i < v.size(); ++i)
    v[i] = static_cast<std::uint8_t>((i * 37 + i / 7) & 0xFF);
  return v;
}

TEST_F(CompositoresGpu, FiltroIdentidadYOpacoYSaturado) {
  const std::uint32_t W = 32, H = 16;
  const auto datos = patron(W, H);
  auto cf = ColorFilterCompositor::new_(*hal.device);
  std::array<float, 20> id{};
  // The diagonal of a matrix with rows of five lies at multiples of 6.
  id[0] = id[6] = id[12] = id[18] = 1.0f;
  {
    auto o = textura(hal, W, H, datos);
    auto enc = hal.device->crear_codificador("prueba");
    cf.apply(*hal.device, *hal.queue, enc, o.vista, W, H, {0, 0, 32, 16}, id);
    // Exact equality is intended: an 8-bit value read as a float and written back unchanged has to
    // round to the same byte.
    EXPECT_EQ(leer(hal, std::move(enc), o), datos);
  }
  {
    std::array<float, 20> opaco = id;
    // Output alpha becomes 0 × a + 1, that is 255 whatever the input was.
    opaco[18] = 0.0f;
    opaco[19] = 1.0f;
    auto o = textura(hal, W, H, datos);
    auto enc = hal.device->crear_codificador("prueba");
    cf.apply(*hal.device, *hal.queue, enc, o.vista, W, H, {4, 4, 8, 8}, opaco);
    const auto r = leer(hal, std::move(enc), o);
    for (std::uint32_t y = 0; y < H; ++y)
      for (std::uint32_t x = 0; x < W; ++x) {
        // The region {4, 4, 8, 8} is half-open and covers columns and rows 4 to 11.
        const bool dentro = x >= 4 && x < 12 && y >= 4 && y < 12;
        const Px antes = px(datos, W, x, y), ahora = px(r, W, x, y);
        EXPECT_EQ(ahora[3], dentro ? 255 : antes[3]) << x << "," << y;
        // Red is compared inside the region too: replacing alpha must not rescale the stored
        // colours.
        EXPECT_EQ(ahora[0], antes[0]);
      }
  }
  {
    std::array<float, 20> sat{};
    sat[0] = 4.0f;   // red × 4: clamped to 1
    sat[9] = -1.0f;  // green offset −1: clamped to 0
    sat[18] = 1.0f;
    auto o = textura(hal, W, H, relleno(W, H, {100, 200, 50, 255}));
    auto enc = hal.device->crear_codificador("prueba");
    // Red 100 becomes 400/255, above 1, and ends at 255. Blue has no weights and no offset, so it
    // drops to 0.
    cf.apply(*hal.device, *hal.queue, enc, o.vista, W, H, {0, 0, 32, 16}, sat);
    EXPECT_EQ(px(leer(hal, std::move(enc), o), W, 3, 3), (Px{255, 0, 0, 255}));
  }
}

// A uniform colour blurs to itself, so any other value means the filter read something that was
// not the image. Sigma 3 gives a radius of 9, so for region rows 10 to 29 the vertical pass reads
// rows 1 to 38.
TEST_F(CompositoresGpu, BlurDeColorUniformeSinBordesOscuros) {
  // The vertical pass reads rows up to the radius above and below the
  // region: they must hold the horizontal result, not a fresh scratch's zeros.
  const std::uint32_t W = 64, H = 64;
  auto bc = BlurCompositor::new_(*hal.device);
  auto o = textura(hal, W, H, relleno(W, H, {200, 100, 50, 255}));
  auto enc = hal.device->crear_codificador("prueba");
  bc.blur(*hal.device, *hal.queue, enc, o.vista, W, H, {10, 10, 20, 20}, 3.0f);
  const auto r = leer(hal, std::move(enc), o);
  for (std::uint32_t y = 0; y < H; ++y)
    for (std::uint32_t x = 0; x < W; ++x)
      ASSERT_TRUE(cerca(px(r, W, x, y), {200, 100, 50, 255})) << x << "," << y;
}

// Black up to column 31 and white from 32 on, with the region over columns 16 to 47 and rows 8 to
// 23. Sigma 2 reaches six texels to each side.
TEST_F(CompositoresGpu, BlurDeUnEscalonDentroDeLaRegion) {
  const std::uint32_t W = 64, H = 32;
  std::vector<std::uint8_t> d(static_cast<std::size_t>(W) * H * 4);
  for (std::uint32_t y = 0; y < H; ++y)
    for (std::uint32_t x = 0; x < W; ++x) {
      const std::uint8_t v = x < 32 ? 0 : 255;
      std::memcpy(&d[(y * W + x) * 4], std::array<std::uint8_t, 4>{v, v, v, 255}.data(), 4);
    }
  auto bc = BlurCompositor::new_(*hal.device);
  auto o = textura(hal, W, H, d);
  auto enc = hal.device->crear_codificador("prueba");
  bc.blur(*hal.device, *hal.queue, enc, o.vista, W, H, {16, 8, 32, 16}, 2.0f);
  const auto r = leer(hal, std::move(enc), o);
  // Inside: a smooth ramp across the step, symmetric about it.
  const int a = px(r, W, 31, 16)[0], b = px(r, W, 32, 16)[0];
  // Column 31 gets only the weights to the right of its centre. The centre weighs about 0.2,
  // leaving 0.4 × 255, near 102. Column 32 gets the same plus the centre, near 153, so the pair
  // adds up to 255 apart from rounding.
  EXPECT_GT(a, 60);
  EXPECT_LT(a, 128);
  EXPECT_NEAR(a + b, 255, 2);
  // The horizontal pass reads texels left and right of the region: column 16
  // sees black on both sides and stays black; far from the step, unchanged.
  EXPECT_EQ(px(r, W, 16, 16)[0], 0);
  // Outside the region nothing changes.
  EXPECT_EQ(px(r, W, 31, 4)[0], 0);
  // Rows 4 and 28 are within six rows of the region, so the blur may read them but must not write
  // them.
  EXPECT_EQ(px(r, W, 32, 4)[0], 255);
  EXPECT_EQ(px(r, W, 31, 28)[0], 0);
}

// Each call here has nothing to draw and has to return before allocating. The final readback
// confirms that the target kept its bytes.
TEST_F(CompositoresGpu, BlurQueNoHaceNadaNoCreaScratch) {
  auto bc = BlurCompositor::new_(*hal.device);
  const auto datos = patron(16, 16);
  auto o = textura(hal, 16, 16, datos);
  auto enc = hal.device->crear_codificador("prueba");
  // NaN is a case of its own because it fails every ordering comparison, so a plain `sigma <= 0`
  // test would let it through.
  for (float s : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                  std::numeric_limits<float>::infinity()})
    bc.blur(*hal.device, *hal.queue, enc, o.vista, 16, 16, {0, 0, 16, 16}, s);
  bc.blur(*hal.device, *hal.queue, enc, o.vista, 0, 16, {0, 0, 16, 16}, 2.0f);
  // The region starts at column 16 of a 16-wide target, so clipping leaves nothing.
  bc.blur(*hal.device, *hal.queue, enc, o.vista, 16, 16, {16, 0, 4, 4}, 2.0f);
  EXPECT_FALSE(bc.scratch().has_value());
  EXPECT_EQ(leer(hal, std::move(enc), o), datos);
}

// The scratch texture follows the size of the target, not the region: moving the region keeps it,
// while a 24×8 target replaces it.
TEST_F(CompositoresGpu, ScratchSeReusaPorTamano) {
  auto bc = BlurCompositor::new_(*hal.device);
  auto a = textura(hal, 16, 16, relleno(16, 16, {1, 2, 3, 255}));
  auto b = textura(hal, 24, 8, relleno(24, 8, {1, 2, 3, 255}));
  auto enc = hal.device->crear_codificador("prueba");
  bc.blur(*hal.device, *hal.queue, enc, a.vista, 16, 16, {0, 0, 8, 8}, 1.0f);
  // Holding this copy keeps the first texture alive, so a later one cannot be allocated at the
  // same address and make the inequality below fail by chance.
  const auto primero = bc.scratch()->texture;
  bc.blur(*hal.device, *hal.queue, enc, a.vista, 16, 16, {4, 4, 8, 8}, 1.0f);
  EXPECT_EQ(bc.scratch()->texture, primero);
  bc.blur(*hal.device, *hal.queue, enc, b.vista, 24, 8, {0, 0, 8, 8}, 1.0f);
  EXPECT_NE(bc.scratch()->texture, primero);
  EXPECT_EQ(bc.scratch()->texture->ancho(), 24u);
  // Only one scratch is kept, so returning to 16×16 replaces it again. The earlier blurs are
  // recorded but not yet submitted, so the textures they use have to outlive their replacement.
  bc.blur(*hal.device, *hal.queue, enc, a.vista, 16, 16, {0, 0, 8, 8}, 1.0f);
  EXPECT_EQ(bc.scratch()->texture->ancho(), 16u);
  (void)leer(hal, std::move(enc), a);
}

TEST_F(CompositoresGpu, OverlayPremultiplicadoYUnRectanguloPorComposicion) {
  // The variable is read in `new_`, so it has to be cleared before the compositor is built.
  unsetenv("MIRVANE_OVERLAY_BLEND");
  auto oc = OverlayCompositor::new_(*hal.device);
  EXPECT_FALSE(oc.straight());
  const std::uint32_t W = 32, H = 32;
  auto destino = textura(hal, W, H, relleno(W, H, {255, 255, 255, 255}));
  auto fuente = textura(hal, 2, 2, relleno(2, 2, {128, 0, 0, 128}));
  auto enc = hal.device->crear_codificador("prueba");
  // Two composites before one submission, each at its own rectangle.
  oc.composite_rect(*hal.device, *hal.queue, enc, destino.vista, fuente.vista, 0, 0, 8, 8, W, H);
  // Queue writes land before the encoder's commands run. If both draws shared one uniform buffer,
  // the second rectangle would overwrite the first and pixel (4, 4) would stay white.
  oc.composite_rect(*hal.device, *hal.queue, enc, destino.vista, fuente.vista, 16, 16, 8, 8, W, H);
  const auto r = leer(hal, std::move(enc), destino);
  // Red is 128 + 255 × 127/255 = 255; green and blue keep only the 127 of white that shows
  // through.
  const Px mezcla{255, 127, 127, 255};
  EXPECT_TRUE(cerca(px(r, W, 4, 4), mezcla));
  EXPECT_TRUE(cerca(px(r, W, 20, 20), mezcla));
  EXPECT_EQ(px(r, W, 12, 12), (Px{255, 255, 255, 255}));
  // Column 8 is the first one past the rectangle, so its right edge is exclusive.
  EXPECT_EQ(px(r, W, 8, 4), (Px{255, 255, 255, 255}));
}

TEST_F(CompositoresGpu, OverlayRectoConLaVariable) {
  // The blanks and the capital letter go through the same parsing as a real setting.
  setenv("MIRVANE_OVERLAY_BLEND", " Straight ", 1);
  auto oc = OverlayCompositor::new_(*hal.device);
  // Clearing the variable before drawing shows that the compositor kept the mode it read, and
  // stops the setting from leaking into later tests.
  unsetenv("MIRVANE_OVERLAY_BLEND");
  EXPECT_TRUE(oc.straight());
  auto destino = textura(hal, 8, 8, relleno(8, 8, {0, 0, 0, 255}));
  auto fuente = textura(hal, 1, 1, relleno(1, 1, {255, 0, 0, 128}));
  auto enc = hal.device->crear_codificador("prueba");
  oc.composite(*hal.device, *hal.queue, enc, destino.vista, fuente.vista);
  // Straight: red × ½ over black.
  EXPECT_TRUE(cerca(px(leer(hal, std::move(enc), destino), 8, 3, 3), {128, 0, 0, 255}));
}

// The source holds red and green in its top row, blue and white below, so a flip on either axis
// puts the wrong colour in a corner. It is fully opaque, so both blend modes give the same result.
TEST_F(CompositoresGpu, OverlayColocaLaEsquinaSuperiorIzquierda) {
  auto oc = OverlayCompositor::new_(*hal.device);
  std::vector<std::uint8_t> cuatro = {255, 0, 0,   255, 0,   255, 0,   255,
                                      0,   0, 255, 255, 255, 255, 255, 255};
  auto fuente = textura(hal, 2, 2, cuatro);
  auto destino = textura(hal, 16, 16, relleno(16, 16, {0, 0, 0, 0}));
  auto enc = hal.device->crear_codificador("prueba");
  oc.composite_rect(*hal.device, *hal.queue, enc, destino.vista, fuente.vista, 0, 0, 16, 16, 16,
                    16);
  const auto r = leer(hal, std::move(enc), destino);
  // Each source texel covers 8 pixels, with centres at 4 and 12. Pixels 2 and 13 lie outside those
  // centres, so even linear filtering clamped to the edge returns a pure colour.
  EXPECT_EQ(px(r, 16, 2, 2), (Px{255, 0, 0, 255}));
  EXPECT_EQ(px(r, 16, 13, 2), (Px{0, 255, 0, 255}));
  EXPECT_EQ(px(r, 16, 2, 13), (Px{0, 0, 255, 255}));
}

}  // namespace
}  // namespace mirvane::hal::compositor
