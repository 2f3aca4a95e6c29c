/*
 * Checks that the scroll size cells clamp what is written, share it between copies, and can be
 * read on one thread while another writes.
 */
#include "mirvane/widgets/scroll/visible.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <thread>
#include <utility>

namespace {

using namespace mirvane::widgets::scroll;

TEST(AltoVisible, KeepsWhatIsWrittenWithoutNegativesOrNaN) {
  AltoVisible alto;
  EXPECT_EQ(alto.px(), 0.0f);
  alto.escribir(312.5f);
  EXPECT_EQ(alto.px(), 312.5f);
  alto.escribir(-4);
  EXPECT_EQ(alto.px(), 0.0f);
  alto.escribir(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(alto.px(), 0.0f);
  alto.escribir(-0.0f);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(alto.px()), 0u);  // +0, not -0
  alto.escribir(std::numeric_limits<float>::infinity());
  EXPECT_EQ(alto.px(), std::numeric_limits<float>::infinity());
}

TEST(AltoVisible, CopiesShareTheCellAndNewOnesDoNot) {
  AltoVisible a;
  // Copied before the write, so reading 40 through the copy shows that both use one cell.
  AltoVisible copia = a;
  a.escribir(40);
  EXPECT_EQ(copia.px(), 40.0f);
  AltoVisible otra;
  EXPECT_EQ(otra.px(), 0.0f);
}

TEST(TamanoVisible, WidthThenHeight) {
  TamanoVisible t;
  EXPECT_EQ(t.px(), (std::pair{0.0f, 0.0f}));
  TamanoVisible copia = t;
  t.escribir(800, 600);
  EXPECT_EQ(copia.px(), (std::pair{800.0f, 600.0f}));
  t.escribir(-1, std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(copia.px(), (std::pair{0.0f, 0.0f}));
}

TEST(AltoVisible, AnotherThreadReadsWholeValues) {
  // A reader on another thread sees only heights that were written, never a torn mix.
  AltoVisible alto;
  // The thread holds its own copy of the handle; mutable is needed because escribir is not const.
  std::thread escritor([alto]() mutable {
    for (int i = 1; i <= 2000; ++i) alto.escribir(static_cast<float>(i) * 1.5f);
  });
  for (int i = 0; i < 2000; ++i) {
    const float h = alto.px();
    // Written heights are multiples of 1.5, so the quotient is whole; the initial 0 passes too.
    const float pasos = h / 1.5f;
    EXPECT_EQ(pasos, static_cast<float>(static_cast<int>(pasos)));
  }
  escritor.join();
  // 2000 * 1.5; join makes the last write visible here.
  EXPECT_EQ(alto.px(), 3000.0f);
}

}  // namespace
