/*
 * Pins siphash13 to reference values and checks which changes to a chart alter its key. The key
 * tests start from one chart and compare it with variants that each differ in one respect.
 */
#include "ostrev/cartesian/hash.hpp"

#include <gtest/gtest.h>

#include <string_view>

#include "ostrev/cartesian/chart.hpp"

namespace ostrev::cartesian {
namespace {

std::uint64_t sip(std::string_view s) {
  return siphash13({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
}

// Values from Python 3.11's bytes hash (SipHash-1-3, zero keys under
// PYTHONHASHSEED=0).
TEST(SipHash13, ValoresDeReferencia) {
  EXPECT_EQ(sip("abc"), 13851880170939887858ull);
  EXPECT_EQ(sip("a"), 4644417185603328019ull);
  // Eight bytes make one whole word, so the final word carries only the length.
  EXPECT_EQ(sip("01234567"), 15725952933250624710ull);
  // Twenty bytes exercise both paths: two whole words and a tail of four bytes.
  EXPECT_EQ(sip("0123456789abcdefghij"), 14095073027765101786ull);
  std::uint8_t b[64];
  for (int i = 0; i < 64; ++i) b[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(siphash13(b), 8493894268803903686ull);
}

TEST(StructuralHash, PanConservaZoomYDatosCambian) {
  std::vector<ChartSeriesItem> s(1);
  s[0].buffer.push(0, 0);
  s[0].style = {{1, 0, 0, 1}, 1.5f};
  const ChartRect plot{32, 8, 200, 100};
  const ChartViewport vp{0, 10, -1, 1};
  const auto k = structural_hash(plot, vp, s);
  // Both ranges move but keep their spans of 10 and 2, as in a pan, so the key must stay equal.
  EXPECT_EQ(structural_hash(plot, {5, 15, 0, 2}, s), k);
  EXPECT_NE(structural_hash(plot, {0, 11, -1, 1}, s), k);
  EXPECT_NE(structural_hash({32, 8, 201, 100}, vp, s), k);
  auto s2 = s;
  s2[0].style.color.a = 0.5f;
  EXPECT_NE(structural_hash(plot, vp, s2), k);
  s2 = s;
  // The extra point raises the count from 1 to 2, which alone changes the hashed bytes.
  s2[0].buffer.push(1, 1);
  EXPECT_NE(structural_hash(plot, vp, s2), k);
  EXPECT_NE(structural_hash(plot, vp, {}), k);
}

}  // namespace
}  // namespace ostrev::cartesian
