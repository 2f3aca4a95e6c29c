/*
 * Pins down the reading rules by passing literal values straight to the functions, so no test sets
 * a process variable. The two numeric readers run through tables that pair a raw value with its
 * result. Their fallbacks, 100 and 60, are not the value of any accepted input, so a result equal
 * to one can only mean that the fallback was taken. A failing row prints its raw value.
 */
#include "platform/environment/environment.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace environment = platform::environment;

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
  // Results are compared exactly: the finite values expected here, up to 2^64 in the last row,
  // each have an exact double.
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
    EXPECT_EQ(environment::threshold(c.raw, 100.0), c.expected) << (c.raw ? *c.raw : "<unset>");
  }
  // Kept out of the table because NaN compares unequal to itself, so EXPECT_EQ would fail on a
  // right answer.
  EXPECT_TRUE(std::isnan(environment::threshold("NaN", 100.0)));
}

TEST(EntornoPeriod, Table) {
  using P = std::optional<std::uint64_t>;
  struct Case {
    Raw raw;
    P expected;
  };
  // The last two rows straddle the 64-bit limit: 2^64 - 1 is accepted and 2^64 overflows into the
  // fallback.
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
    EXPECT_EQ(environment::period(c.raw, 60), c.expected) << (c.raw ? *c.raw : "<unset>");
  }
}

TEST(EntornoEnabled, OnlyThreeWordsTurnItOff) {
  EXPECT_TRUE(environment::enabled(kUnset));
  EXPECT_TRUE(environment::enabled(""));
  EXPECT_TRUE(environment::enabled("1"));
  EXPECT_TRUE(environment::enabled("No"));
  EXPECT_TRUE(environment::enabled("OFF"));
  EXPECT_TRUE(environment::enabled(" off"));
  // A lone 0xFF is not UTF-8, so it counts as unset and leaves the switch on.
  EXPECT_TRUE(environment::enabled("\xff"));
  EXPECT_FALSE(environment::enabled("0"));
  EXPECT_FALSE(environment::enabled("no"));
  EXPECT_FALSE(environment::enabled("off"));
}

TEST(EntornoNormalized, TrimsUnicodeWhiteSpaceAndLowersAscii) {
  EXPECT_EQ(environment::normalized(kUnset), std::nullopt);
  EXPECT_EQ(environment::normalized(Raw("  AlTo \t")), "alto");
  EXPECT_EQ(environment::normalized(Raw("\xC2\xA0vk\xE3\x80\x80")),
            "vk");  // NBSP, ideographic space
  // All white space trims to an empty string, which stays distinct from the nullopt of an unset
  // variable.
  EXPECT_EQ(environment::normalized(Raw("   ")), "");
  EXPECT_EQ(environment::normalized(Raw("ÁB")), "Áb");                    // only ASCII letters
  EXPECT_EQ(environment::normalized(Raw("a\xFF")), std::nullopt);         // not UTF-8: unset
  EXPECT_EQ(environment::normalized(Raw("\xED\xA0\x80")), std::nullopt);  // surrogate
}

TEST(EntornoPresent, SetAndUtf8WhateverTheValue) {
  EXPECT_FALSE(environment::present(kUnset));
  EXPECT_FALSE(environment::present(kNotUtf8));
  // Being set is enough: an empty value is still valid UTF-8.
  EXPECT_TRUE(environment::present(""));
  EXPECT_TRUE(environment::present("0"));
  EXPECT_TRUE(environment::present("sí ✓"));
  EXPECT_FALSE(environment::present("a\xc3"));  // cut short
}

}  // namespace
