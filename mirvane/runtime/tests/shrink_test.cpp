#include "mirvane/runtime/shrink.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace mirvane::runtime {
namespace {

// Memory is given back once the window is at half its largest area or less,
// and the largest area then starts again from there: a window that grows
// and shrinks by small steps gives back now and then, never at every frame.
TEST(ShrinkWatch, GivesBackAtHalfTheLargestAreaAndStartsAgain) {
  struct Paso {
    std::uint32_t w, h;
    bool gives_back;
  };
  const std::vector<Paso> pasos = {
      {1200, 800, false},  {1200, 800, false},  {2000, 2000, false},
      {1500, 1500, false}, {1400, 1400, true},                  // 1.96 M of 4 M
      {1300, 800, false},                                       // 1.04 M of 1.96 M: not yet half
      {1000, 900, true},   {2000, 2000, false}, {0, 0, false},  // a minimised window draws nothing
      {1, 1, true},        {1, 1, false},
  };
  ShrinkWatch s;
  for (const auto& p : pasos) EXPECT_EQ(s.presented(p.w, p.h), p.gives_back) << p.w << "x" << p.h;
}

}  // namespace
}  // namespace mirvane::runtime
