#include "sorvek/app_mirvane/tema.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace sorvek::app_mirvane::tema {
namespace {

// Every colour is opaque and each channel converts back to its 8-bit value,
// so the views and the 8-bit chart colours show the same shade.
TEST(Tema, DarkHoldsTheSixteenOpaqueEightBitColours) {
  struct Rgb8 {
    int r, g, b;
  };
  constexpr std::array<Rgb8, 16> tabla = {{
      {14, 16, 22},
      {22, 26, 36},
      {18, 22, 30},
      {16, 20, 28},
      {20, 26, 38},
      {36, 42, 56},
      {54, 64, 86},
      {58, 78, 128},
      {36, 44, 60},
      {214, 222, 232},
      {140, 152, 170},
      {95, 105, 122},
      {220, 110, 110},
      {46, 54, 70},
      {110, 140, 220},
      {110, 140, 220},
  }};
  // The node bodies' quantisation to 8 bits.
  const auto a_8 = [](float c) { return static_cast<int>(c * 255.0f + 0.5f); };
  const Tema t;
  EXPECT_EQ(t.nombre, "Dark");
  for (std::size_t i = 0; i < tabla.size(); ++i) {
    SCOPED_TRACE(i);
    const Color& c = t.colores[i];
    EXPECT_EQ(c.a, 1.0f);
    EXPECT_EQ(a_8(c.r), tabla[i].r);
    EXPECT_EQ(a_8(c.g), tabla[i].g);
    EXPECT_EQ(a_8(c.b), tabla[i].b);
  }
  EXPECT_EQ(t.casilla(9), t.colores[9]);
  EXPECT_EQ(t.casilla(14), t.casilla(15));
}

// WCAG's contrast ratio of two opaque colours, 1 (none) to 21.
double contraste(const Color& a, const Color& b) {
  const auto lineal = [](float c) {
    return c <= 0.04045f ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  const auto luz = [&](const Color& c) {
    return 0.2126 * lineal(c.r) + 0.7152 * lineal(c.g) + 0.0722 * lineal(c.b);
  };
  const double la = luz(a), lb = luz(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The knob's unfilled track is seen on the node body, and the fill on it.
TEST(Tema, TheKnobTrackContrastsWithTheBodyAndTheFill) {
  const Tema t;
  EXPECT_GE(contraste(t.pista_perilla(), t.casilla(1)), 1.5);
  EXPECT_GE(contraste(t.casilla(15), t.pista_perilla()), 2.5);
}

}  // namespace
}  // namespace sorvek::app_mirvane::tema
