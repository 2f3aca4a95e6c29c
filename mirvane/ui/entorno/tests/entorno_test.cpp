/*
 * Checks the reading rules as tables of raw text against expected values, passing the bytes
 * straight in, so the process environment is never touched. The defaults, 100 for thresholds and
 * 60 for periods, double as the mark of a refused value. The last test covers the repair of broken
 * UTF-8.
 */
#include "mirvane/ui/entorno/entorno.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace entorno = mirvane::ui::entorno;

namespace {

using Crudo = std::optional<std::string_view>;
constexpr Crudo kUnset = std::nullopt;
// A reader that stopped at the first bad byte would return 1 here; the rules must refuse the whole
// value.
constexpr std::string_view kNoUtf8 = "1\xff";  // a valid number behind a stray byte

TEST(EntornoUtf8, AceptaTextoYRechazaBytesSueltos) {
  EXPECT_TRUE(entorno::es_utf8("año · ✓ 😀"));
  EXPECT_FALSE(entorno::es_utf8("\xff"));
  EXPECT_FALSE(entorno::es_utf8("\xc0\xaf"));          // overlong '/'
  EXPECT_FALSE(entorno::es_utf8("\xed\xa0\x80"));      // surrogate
  EXPECT_FALSE(entorno::es_utf8("\xf4\x90\x80\x80"));  // above U+10FFFF
  // E2 announces three bytes and only two are there.
  EXPECT_FALSE(entorno::es_utf8("\xe2\x9c"));          // cut short
}

TEST(EntornoUmbral, TablaDeValores) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Caso {
    Crudo crudo;
    double esperado;
  };
  // "0" and "-1" come back as they are, while a space on either side is enough to give the
  // default.
  const Caso casos[] = {
      {kUnset, 100.0},  {"", 100.0},       {"150", 150.0},
      {"+150", 150.0},  {"-1", -1.0},      {"0", 0.0},
      {"1e3", 1000.0},  {"2.5", 2.5},      {".5", 0.5},
      {"5.", 5.0},      {"inf", inf},      {"+Infinity", inf},
      {"-inf", -inf},   {" 150", 100.0},   {"150 ", 100.0},
      {"0x10", 100.0},  {"0x1p3", 100.0},  {"diez", 100.0},
      {"+-1", 100.0},   {"++1", 100.0},    {"1e", 100.0},
      {"e3", 100.0},    {"1e400", inf},    {"1e-400", 0.0},
      {kNoUtf8, 100.0}, {"nan(1)", 100.0}, {"18446744073709551616", 18446744073709551616.0},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(entorno::umbral(c.crudo, 100.0), c.esperado) << (c.crudo ? *c.crudo : "<unset>");
  }
  // Kept out of the table because NaN is not equal to itself, so EXPECT_EQ could not match it.
  EXPECT_TRUE(std::isnan(entorno::umbral("NaN", 100.0)));
}

TEST(EntornoPeriodo, TablaDeValores) {
  using P = std::optional<std::uint64_t>;
  struct Caso {
    Crudo crudo;
    P esperado;
  };
  // Off and refused are different results: nullopt for unset, empty, "0" or bad UTF-8, and 60 for
  // text that is no valid period. The last two rows sit on either side of the 64-bit limit.
  const Caso casos[] = {
      {kUnset, std::nullopt},
      {"", std::nullopt},
      {"0", std::nullopt},
      {kNoUtf8, std::nullopt},
      {"1", 60},
      {"2", 2},
      {"+30", 30},
      {"+0", 60},
      {"00", 60},
      {"-1", 60},
      {"+", 60},
      {" 30", 60},
      {"30 ", 60},
      {"0x20", 60},
      {"treinta", 60},
      {"18446744073709551615", 18446744073709551615u},
      {"18446744073709551616", 60},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(entorno::periodo(c.crudo, 60), c.esperado) << (c.crudo ? *c.crudo : "<unset>");
  }
}

// The near misses in capitals or with a leading space leave the switch on.
TEST(EntornoInterruptor, SoloTresPalabrasLoApagan) {
  EXPECT_TRUE(entorno::interruptor(kUnset));
  EXPECT_TRUE(entorno::interruptor(""));
  EXPECT_TRUE(entorno::interruptor("1"));
  EXPECT_TRUE(entorno::interruptor("No"));
  EXPECT_TRUE(entorno::interruptor("OFF"));
  EXPECT_TRUE(entorno::interruptor(" off"));
  EXPECT_TRUE(entorno::interruptor("\xff"));
  EXPECT_FALSE(entorno::interruptor("0"));
  EXPECT_FALSE(entorno::interruptor("no"));
  EXPECT_FALSE(entorno::interruptor("off"));
}

}  // namespace

namespace {
TEST(Entorno, Utf8RepairedAndCutWhole) {
  using mirvane::ui::entorno::utf8_reparado;
  EXPECT_EQ(utf8_reparado("ok"), "ok");
  // The literal is split because "\xFFb" would be read as one longer hex escape. The closing C3
  // lacks its second byte, so it is replaced too.
  EXPECT_EQ(utf8_reparado("a\xFF"
                          "b\xC3"),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
  // None of the three bytes starts a valid sequence, so each gets its own replacement.
  EXPECT_EQ(utf8_reparado("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
  // After the first é two bytes are written, still under 3, so the second goes in whole and the
  // result is four bytes long.
  EXPECT_EQ(utf8_reparado("ééé", 3), "éé");  // never half a sequence
}
}  // namespace
