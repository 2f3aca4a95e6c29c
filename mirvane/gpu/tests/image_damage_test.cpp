// What each swap-chain image is owed, frame after frame, and the rectangles
// of a present of our own.
#include <gtest/gtest.h>

#include "mirvane/gpu/cpu_present_p.hpp"
#include "mirvane/gpu/image_damage_p.hpp"

namespace mirvane::gpu::detail {
namespace {

using Rects = std::optional<std::vector<DamageRect>>;

TEST(ImageDamage, EachImageIsGivenWhatItMissed) {
  ImageDamage d;
  d.reset(3);
  const DamageRect a{0, 0, 10, 10}, b{20, 20, 30, 30}, c{5, 5, 6, 6};
  struct Case {
    std::uint32_t image;
    Rects damage;
    Rects blit;
  };
  const std::vector<Case> cases = {
      {0, Rects{{a}}, std::nullopt},    // never written: all of it
      {1, Rects{{b}}, std::nullopt},    // the same
      {0, Rects{{c}}, Rects{{b, c}}},   // missed b, then c
      {2, std::nullopt, std::nullopt},  // a whole frame
      {1, Rects{{a}}, std::nullopt},    // owed the whole frame
      {0, Rects{std::vector<DamageRect>{}}, std::nullopt},
      {0, Rects{std::vector<DamageRect>{}}, Rects{std::vector<DamageRect>{}}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(d.take(cases[i].image, cases[i].damage), cases[i].blit) << "caso " << i;
    EXPECT_TRUE(d.current(cases[i].image));
  }
  EXPECT_FALSE(d.current(2));
}

TEST(ImageDamage, PastTheBoundAnImageIsOwedEverything) {
  ImageDamage d;
  d.reset(2);
  d.take(0, std::nullopt);
  d.take(1, std::nullopt);
  for (std::uint32_t i = 0; i < 5; ++i) d.take(1, Rects{{DamageRect{i, 0, i + 1, 1}}}, 4);
  EXPECT_EQ(d.take(0, Rects{std::vector<DamageRect>{}}, 4), std::nullopt);
}

TEST(PresentRects, DamageAndExposureWithinTheFrame) {
  const std::vector<DamageRect> exposed{{90, 90, 200, 200}, {5, 5, 5, 9}};
  EXPECT_EQ(present_rects(std::nullopt, exposed, 100, 50),
            (std::vector<DamageRect>{{0, 0, 100, 50}}));
  EXPECT_EQ(present_rects(std::vector<DamageRect>{{1, 2, 3, 4}}, exposed, 100, 100),
            (std::vector<DamageRect>{{1, 2, 3, 4}, {90, 90, 100, 100}}));
  EXPECT_TRUE(present_rects(std::vector<DamageRect>{}, {}, 100, 100).empty());
  EXPECT_EQ(present_rects(std::vector<DamageRect>{{0, 0, 1, 1}, {8, 9, 10, 12}}, {}, 100, 100, 1),
            (std::vector<DamageRect>{{0, 0, 10, 12}}));
}

// A present that cannot move what the window shows sends the moved part
// whole, and the damage around it; a move of all of it sends everything.
TEST(PresentRects, AMovedFrameOwesWhatMovedAndTheDamageAroundIt) {
  using V = std::vector<DamageRect>;
  struct Case {
    Rects damage;
    FrameMove move;
    Rects out;
  };
  const std::vector<Case> cases = {
      {Rects{V{{0, 0, 5, 50}}}, FrameMove{5, 0}, std::nullopt},
      {Rects{V{{0, 0, 5, 50}}}, FrameMove{5, 0, {0, 0, 100, 50}}, std::nullopt},
      {std::nullopt, FrameMove{5, 0, {0, 10, 100, 40}}, std::nullopt},
      {Rects{V{{0, 10, 5, 40}, {0, 0, 100, 10}}}, FrameMove{5, 0, {0, 10, 100, 40}},
       Rects{V{{0, 10, 100, 40}, {0, 0, 100, 10}}}},
      // One across the moved part's edge keeps only what lies outside it.
      {Rects{V{{0, 0, 100, 50}}}, FrameMove{0, -3, {10, 10, 90, 40}},
       Rects{V{{10, 10, 90, 40},
               {0, 0, 100, 10},
               {0, 40, 100, 50},
               {0, 10, 10, 40},
               {90, 10, 100, 40}}}},
      {Rects{V{}}, FrameMove{0, 2, {10, 10, 200, 40}}, Rects{V{{10, 10, 100, 40}}}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(moved_damage(cases[i].damage, cases[i].move, 100, 50), cases[i].out) << "caso " << i;
}

TEST(PresentRects, RgbaBecomesTheWindowsWords) {
  const std::uint8_t rgba[] = {0x11, 0x22, 0x33, 0xFF, 0xAA, 0xBB, 0xCC, 0x00};
  std::uint32_t out[2] = {};
  rgba_to_xrgb(rgba, out, 2);
  EXPECT_EQ(out[0], 0x112233u);
  EXPECT_EQ(out[1], 0xAABBCCu);
}

}  // namespace
}  // namespace mirvane::gpu::detail
