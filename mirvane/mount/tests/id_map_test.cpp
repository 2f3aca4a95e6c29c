/*
 * Exercises the map from 64-bit ids to values in three ways: a short scripted sequence, a long
 * random run mirrored in a std::map, and bulk filtering followed by a clear. The random run
 * applies the same operation to both maps and compares the full contents at the end, so it needs
 * no knowledge of how the slots are laid out.
 */
#include "mirvane/mount/id_map.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

namespace mirvane::mount {
namespace {

TEST(IdMap, InsertFindReplaceErase) {
  IdMap<std::string> m;
  EXPECT_EQ(m.find(1), nullptr);
  m.insert_or_assign(1, "uno");
  // The largest 64-bit value must work as an ordinary key, so the map can't reserve it as a marker
  // for empty slots.
  m.insert_or_assign(~std::uint64_t{0}, "max");
  m.insert_or_assign(1, "otro");
  EXPECT_EQ(m.size(), 2u);
  EXPECT_EQ(*m.find(1), "otro");
  EXPECT_TRUE(m.erase(1));
  EXPECT_FALSE(m.erase(1));
  EXPECT_EQ(m.find(1), nullptr);
  EXPECT_EQ(*m.find(~std::uint64_t{0}), "max");
}

// Against std::map under random inserts and erases, so probe runs that
// wrap around and backward shifts are exercised.
TEST(IdMap, AgreesWithAReferenceMap) {
  std::mt19937_64 rng(7);
  IdMap<int> m;
  std::map<std::uint64_t, int> ref;
  for (int step = 0; step < 20000; ++step) {
    // Just 300 keys over 20000 steps make replacements and successful erases frequent. About a
    // third of the steps erase, and the fixed seed repeats the same sequence on each run.
    const std::uint64_t key = rng() % 300;
    if (rng() % 3 == 0) {
      EXPECT_EQ(m.erase(key), ref.erase(key) == 1);
    } else {
      m.insert_or_assign(key, step);
      ref[key] = step;
    }
  }
  ASSERT_EQ(m.size(), ref.size());
  for (const auto& [k, v] : ref) {
    ASSERT_NE(m.find(k), nullptr) << k;
    EXPECT_EQ(*m.find(k), v);
  }
  // The callback can check only the entries it is given, so the count is what reveals a skipped or
  // repeated one.
  std::size_t seen = 0;
  m.for_each([&](std::uint64_t k, int v) {
    ++seen;
    EXPECT_EQ(ref.at(k), v);
  });
  EXPECT_EQ(seen, ref.size());
}

TEST(IdMap, ClearReleasesValuesAndRetainFilters) {
  IdMap<std::string> m;
  for (std::uint64_t k = 0; k < 100; ++k) m.insert_or_assign(k, std::string(40, 'x'));
  m.retain([](std::uint64_t k, const std::string&) { return k % 2 == 0; });
  EXPECT_EQ(m.size(), 50u);
  EXPECT_FALSE(m.contains(3));
  EXPECT_TRUE(m.contains(4));
  m.clear();
  EXPECT_TRUE(m.empty());
  EXPECT_FALSE(m.contains(4));
}

}  // namespace
}  // namespace mirvane::mount
