/*
 * Checks which indices the downsampling picks, on series small enough to score by hand. The
 * helpers put point i at x = i and collect the result in a fresh list. The cases go from no
 * reduction, through single-bucket choices, ties and NaN, to two buckets, clamped ranges and a
 * longer sine that checks only the general shape of the result.
 */
#include "ostrev/core/lttb.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace ostrev::core {
namespace {

using Idx = std::vector<std::size_t>;
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Points (i, ys[i]).
std::vector<float> series(const std::vector<float>& ys) {
  std::vector<float> c;
  for (std::size_t i = 0; i < ys.size(); ++i) {
    c.push_back(static_cast<float>(i));
    c.push_back(ys[i]);
  }
  return c;
}

Idx indices(std::span<const float> c, std::size_t n) {
  Idx out;
  lttb_indices(c, n, out);
  return out;
}

TEST(Lttb, SinReduccion) {
  const auto c = series({0, 1, 2, 3});
  struct Case {
    std::size_t n;
    Idx expected;
  };
  // The largest threshold must take the copy-all path, where it is not used as a size to reserve.
  for (const auto& k :
       {Case{0, {0, 1, 2, 3}}, Case{1, {0, 1, 2, 3}}, Case{2, {0, 1, 2, 3}}, Case{4, {0, 1, 2, 3}},
        Case{std::numeric_limits<std::size_t>::max(), {0, 1, 2, 3}}})
    EXPECT_EQ(indices(c, k.n), k.expected) << k.n;
  EXPECT_EQ(indices(series({7}), 5), (Idx{0}));
  EXPECT_TRUE(indices({}, 5).empty());
  // One float is half a point, so there is nothing to select.
  const float odd[] = {1};
  EXPECT_TRUE(indices(odd, 5).empty());
}

TEST(Lttb, DiezATresEligeElMejorContraElUltimo) {
  // a = (0, 0), c = point 9 = (9, 0): the score is 9 |y|.
  EXPECT_EQ(indices(series({0, 1, -2, 3, 0, -7, 2, 1, 0, 0}), 3), (Idx{0, 5, 9}));
}

TEST(Lttb, EmpateGanaElPrimero) {
  // Points 3 and 6 both score 9 × 5 = 45; the earlier one stays.
  EXPECT_EQ(indices(series({0, 0, 0, 5, 0, 0, -5, 0, 0, 0}), 3), (Idx{0, 3, 9}));
}

TEST(Lttb, NanNuncaGana) {
  EXPECT_EQ(indices(series({0, NaN, 0, 0, 0, 1, 0, NaN, 0, 0}), 3), (Idx{0, 5, 9}));
  // With every score NaN the bucket's first point stands.
  EXPECT_EQ(indices(series({0, NaN, NaN, NaN, 0}), 3), (Idx{0, 1, 4}));
}

TEST(Lttb, CuboDeCuatro) {
  // 10 points to 4: every = 4, buckets [1, 5) and [5, 9); the second
  // bucket's mean is the first bucket's c.
  const auto c = series({0, 0, 4, 0, 0, 0, 0, -3, 0, 0});
  // The second bucket averages (6.5, −0.75), against which point 2 scores 27.5. From (2, 4) and
  // the last point (9, 0), point 7 then scores 29 and point 5 only 16.
  EXPECT_EQ(indices(c, 4), (Idx{0, 2, 7, 9}));
  std::vector<float> xy;
  lttb_coords(c, 4, xy);
  EXPECT_EQ(xy, (std::vector<float>{0, 0, 2, 4, 7, -3, 9, 0}));
}

TEST(Lttb, RangoRecortado) {
  const auto c = series({0, 1, 2, 3, 4, 5});
  Idx out;
  lttb_in_range_indices(c, 2, 99, 10, out);  // end clamped to 6
  EXPECT_EQ(out, (Idx{2, 3, 4, 5}));
  out.clear();
  // Start after end, start equal to end, and start past the clamped end of 6. As calls append, one
  // check at the end covers the three.
  lttb_in_range_indices(c, 4, 2, 3, out);
  lttb_in_range_indices(c, 3, 3, 3, out);
  lttb_in_range_indices(c, 7, 99, 3, out);
  EXPECT_TRUE(out.empty());
}

TEST(Lttb, SiempreNIndicesCrecientes) {
  std::vector<float> ys(1000);
  for (std::size_t i = 0; i < ys.size(); ++i) ys[i] = std::sin(static_cast<float>(i) * 0.1f);
  const auto c = series(ys);
  // 998 and 999 leave buckets barely wider than one point, where a rounding slip in the edges
  // would show as a repeated index.
  for (const std::size_t n : {3u, 7u, 100u, 998u, 999u}) {
    const auto out = indices(c, n);
    ASSERT_EQ(out.size(), n);
    EXPECT_EQ(out.front(), 0u);
    EXPECT_EQ(out.back(), 999u);
    for (std::size_t i = 1; i < out.size(); ++i) EXPECT_LT(out[i - 1], out[i]);
  }
}

}  // namespace
}  // namespace ostrev::core
