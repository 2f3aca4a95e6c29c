/*
 * Checks that a text request in wire form is measured as the typesetter would lay it out.
 * medir_peticion takes the typesetter, the text, the request and an optional width, and returns
 * the height and the widths with and without trailing whitespace. Ranges in the request are byte
 * ranges.
 */
#include "mirvane/text/medir.hpp"

#include <gtest/gtest.h>

#include "mirvane/text/tests/shared_typesetter.hpp"

namespace mirvane::text {
namespace {

using test_support::ts;

TEST(MedirPeticion, OneLineWithEllipsisWhenTheTextDoesNotFit) {
  wire_escena::TextoWire req;
  req.max_lines = 1;
  req.ellipsis = true;
  const std::string sample = "un texto bastante largo para una sola línea";
  const auto m = medir::medir_peticion(ts(), sample, req, 120.0f);
  // The height to match is that of any single line at 16 px and 1.2, which are also the request's
  // defaults.
  const Layout one_line = ts().layout("un…", 16.0f, std::nullopt, 0, 1.2f, false, std::nullopt,
                                      400.0f, false, false, 0.0f, 0.0f);
  EXPECT_FLOAT_EQ(m.height, one_line.height());
  EXPECT_LE(m.width, 120.0f);
  EXPECT_GT(m.width, 30.0f);
}

TEST(MedirPeticion, WidthsWithAndWithoutTrailingWhitespace) {
  wire_escena::TextoWire req;
  const auto m = medir::medir_peticion(ts(), "ancho   ", req, std::nullopt);
  EXPECT_GT(m.full_width, m.width + 5.0f);
  // no_wrap is the caller's business: a width still wraps.
  req.no_wrap = true;
  const auto w = medir::medir_peticion(ts(), "uno dos tres", req, 10.0f);
  // A line is 19 px high, so two make 38; passing 40 needs each of the three words on its own
  // line.
  EXPECT_GT(w.height, 40.0f);
}

TEST(MedirPeticion, RangesBecomeSpansAndBadOnesAreSkipped) {
  wire_escena::TextoWire req;
  const std::string sample = "añadir";
  const auto base = medir::medir_peticion(ts(), sample, req, std::nullopt);
  wire_escena::RangoWire big;
  big.size = 40.0f;
  big.color = std::array<std::uint8_t, 4>{255, 0, 0, 255};
  // Measures the sample with one 40 px range on bytes a to b, working on copies so that calls do
  // not affect each other.
  auto with_ellipsis = [&](std::uint32_t a, std::uint32_t b) {
    wire_escena::TextoWire r = req;
    wire_escena::RangoWire g = big;
    g.start = a;
    g.end = b;
    r.rangos = {g};
    return medir::medir_peticion(ts(), sample, r, std::nullopt);
  };
  EXPECT_GT(with_ellipsis(0, 1).width, base.width + 10.0f);
  // In order: starts inside the two-byte ñ (bytes 1 to 3), reversed, ends past the text, lies
  // wholly past it, empty. Each is dropped whole, not trimmed to fit.
  const std::pair<std::uint32_t, std::uint32_t> bad[] = {
      {2, 3}, {5, 2}, {0, 4000000000u}, {4000000000u, 4000000001u}, {3, 3}};
  for (const auto& [a, b] : bad)
    EXPECT_FLOAT_EQ(with_ellipsis(a, b).width, base.width) << a << ".." << b;
}

}  // namespace
}  // namespace mirvane::text
