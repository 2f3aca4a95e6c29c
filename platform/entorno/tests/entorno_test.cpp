/*
 * Checks how optional raw text, which may be unset, empty or not valid UTF-8, is turned into a
 * number, a period, a switch, a normalized word or a presence flag. The number and period cases
 * run from tables of input and expected result, with the fallback passed in as 100.0 or 60; the
 * rest are single assertions. The tests share only the unset and the malformed inputs, so they can
 * run in any order.
 */
#include "platform/entorno/entorno.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace entorno = platform::entorno;

namespace {

using Raw = std::optional<std::string_view>;
constexpr Raw kUnset = std::nullopt;
constexpr std::string_view kNotUtf8 = "1\xff";  // a valid number behind a stray byte

TEST(EntornoThreshold, Table) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    Raw raw;
    double expected;
  };
  // Text that isn't wholly a number gives the fallback, surrounding spaces and hexadecimal
  // included. Out-of-range magnitudes still count as numbers: 1e400 becomes infinity and 1e-400
  // becomes zero, not 100.
  const Case cases[] = {
      {kUnset, 100.0},   {"", 100.0},       {"150", 150.0},
      {"+150", 150.0},   {"-1", -1.0},      {"0", 0.0},
      {"1e3", 1000.0},   {"2.5", 2.5},      {".5", 0.5},
      {"5.", 5.0},       {"inf", inf},      {"+Infinity", inf},
      {"-inf", -inf},    {" 150", 100.0},   {"150 ", 100.0},
      {"0x10", 100.0},   {"0x1p3", 100.0},  {"diez", 100.0},
      {"+-1", 100.0},    {"++1", 100.0},    {"1e", 100.0},
      {"e3", 100.0},     {"1e400", inf},    {"1e-400", 0.0},
      {kNotUtf8, 100.0}, {"nan(1)", 100.0}, {"18446744073709551616", 18446744073709551616.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(entorno::threshold(c.raw, 100.0), c.expected) << (c.raw ? *c.raw : "<unset>");
  }
  // NaN compares unequal even to itself, so it can't be a row in the table, which relies on
  // EXPECT_EQ.
  EXPECT_TRUE(std::isnan(entorno::threshold("NaN", 100.0)));
}

TEST(EntornoPeriod, Table) {
  using P = std::optional<std::uint64_t>;
  struct Case {
    Raw raw;
    P expected;
  };
  // Exactly "0" gives no period, as do unset, empty and malformed input, while "+0" and "00" give
  // the fallback. "1" also yields 60 rather than 1, whereas "2" is taken literally. The last two
  // rows straddle the 64-bit limit: 2^64 - 1 is kept, 2^64 falls back to 60.
  const Case cases[] = {
      {kUnset, std::nullopt},
      {"", std::nullopt},
      {"0", std::nullopt},
      {kNotUtf8, std::nullopt},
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
  for (const Case& c : cases) {
    EXPECT_EQ(entorno::period(c.raw, 60), c.expected) << (c.raw ? *c.raw : "<unset>");
  }
}

TEST(EntornoEnabled, OnlyThreeWordsTurnItOff) {
  EXPECT_TRUE(entorno::enabled(kUnset));
  EXPECT_TRUE(entorno::enabled(""));
  EXPECT_TRUE(entorno::enabled("1"));
  // Matching is exact, with no case folding or trimming, so near misses of the off words leave the
  // switch on.
  EXPECT_TRUE(entorno::enabled("No"));
  EXPECT_TRUE(entorno::enabled("OFF"));
  EXPECT_TRUE(entorno::enabled(" off"));
  EXPECT_TRUE(entorno::enabled("\xff"));
  EXPECT_FALSE(entorno::enabled("0"));
  EXPECT_FALSE(entorno::enabled("no"));
  EXPECT_FALSE(entorno::enabled("off"));
}

TEST(EntornoNormalized, TrimsUnicodeWhiteSpaceAndLowersAscii) {
  EXPECT_EQ(entorno::normalized(kUnset), std::nullopt);
  EXPECT_EQ(entorno::normalized(Raw("  AlTo \t")), "alto");
  EXPECT_EQ(entorno::normalized(Raw("\xC2\xA0vk\xE3\x80\x80")), "vk");  // NBSP, ideographic space
  // Blank text yields an empty string, which stays distinct from the nullopt of unset input.
  EXPECT_EQ(entorno::normalized(Raw("   ")), "");
  EXPECT_EQ(entorno::normalized(Raw("ÁB")), "Áb");                    // only ASCII letters
  EXPECT_EQ(entorno::normalized(Raw("a\xFF")), std::nullopt);         // not UTF-8: unset
  EXPECT_EQ(entorno::normalized(Raw("\xED\xA0\x80")), std::nullopt);  // surrogate
}

TEST(EntornoPresent, SetAndUtf8WhateverTheValue) {
  EXPECT_FALSE(entorno::present(kUnset));
  EXPECT_FALSE(entorno::present(kNotUtf8));
  EXPECT_TRUE(entorno::present(""));
  EXPECT_TRUE(entorno::present("0"));
  EXPECT_TRUE(entorno::present("sí ✓"));
  EXPECT_FALSE(entorno::present("a\xc3"));  // cut short
}

}  // namespace
