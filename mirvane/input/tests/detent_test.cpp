#include "mirvane/input/detent.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

namespace {

using namespace mirvane::input;
using M = MovimientoDiente;

TEST(DestinoDiente, Table) {
  constexpr auto kMax = std::numeric_limits<std::size_t>::max();
  struct Case {
    M movement;
    std::size_t current, count;
    std::optional<std::size_t> expected;
  };
  const std::vector<Case> cases = {
      {M::Anterior{}, 0, 5, 4},
      {M::Anterior{}, 3, 5, 2},
      {M::Siguiente{}, 4, 5, 0},
      {M::Siguiente{}, 1, 5, 2},
      {M::Ir{9}, 0, 5, 4},
      {M::Ir{2}, 0, 5, 2},
      {M::Ir{4}, 1, 5, 4},
      {M::Ultimo{}, 0, 5, 4},
      {M::Siguiente{}, 0, 1, 0},
      {M::Anterior{}, 0, 1, 0},
      // An empty row has no detent to reach.
      {M::Siguiente{}, 0, 0, std::nullopt},
      {M::Anterior{}, 0, 0, std::nullopt},
      {M::Ir{0}, 0, 0, std::nullopt},
      {M::Ultimo{}, 3, 0, std::nullopt},
      // Extremes: the sums are never formed, so nothing wraps.
      {M::Siguiente{}, kMax, kMax, 1},
      {M::Siguiente{}, kMax - 1, kMax, 0},
      {M::Anterior{}, 0, kMax, kMax - 1},
      {M::Anterior{}, kMax, 3, 2},   // kMax mod 3 is 0
      {M::Siguiente{}, kMax, 2, 0},  // (kMax + 1) mod 2
      {M::Ir{kMax}, 0, kMax, kMax - 1},
      {M::Ultimo{}, 0, kMax, kMax - 1},
      // A current index past the row counts modulo its length.
      {M::Siguiente{}, 7, 5, 3},
      {M::Anterior{}, 5, 5, 4},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(destino_diente(c.movement, c.current, c.count), c.expected) << "case " << i;
  }
}

}  // namespace
