/*
 * Pins the contents, the version counting and the fatal preconditions of both buffers. Spans are
 * copied into vectors first because a span has no equality operator. Versions are checked next to
 * the contents, since a change that left the version alone would go unnoticed by whoever compares
 * it.
 */
#include "ostrev/core/data.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace ostrev::core {
namespace {

using F = std::vector<float>;

F copy(std::span<const float> s) { return {s.begin(), s.end()}; }

TEST(DataBuffer, PushYVersion) {
  auto b = DataBuffer::with_capacity(4);
  EXPECT_EQ(b.version(), 0u);
  EXPECT_TRUE(b.empty());
  b.push(1, 2);
  b.push(3, 4);
  EXPECT_EQ(copy(b.coords()), (F{1, 2, 3, 4}));
  EXPECT_EQ(b.len(), 2u);
  EXPECT_EQ(b.version(), 2u);
}

TEST(DataBuffer, ReplaceFromVacioVaciaYSubeLaVersion) {
  auto b = DataBuffer::from_interleaved({1, 2, 3, 4});
  EXPECT_EQ(b.version(), 0u);
  b.replace_from(F{5, 6});
  EXPECT_EQ(copy(b.coords()), (F{5, 6}));
  // Emptying the buffer is still a change, so the version goes from 1 to 2.
  b.replace_from({});
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(b.version(), 2u);
}

TEST(DataBufferDeathTest, LongitudesImparesTerminanElProceso) {
  // Death tests run the statement in a child process and match its error output against a regular
  // expression, hence the escaped dots and parentheses below.
  EXPECT_DEATH(DataBuffer::from_interleaved({1, 2, 3}), "interleaved coords deben ser pares");
  EXPECT_DEATH(
      {
        DataBuffer b;
        b.replace_from(F{1});
      },
      "assertion failed: src\\.len\\(\\) % 2 == 0");
}

TEST(RingBuffer, PosicionesFijas) {
  const auto r = RingBuffer::new_(3);
  EXPECT_EQ(copy(r.coords()), (F{0, 0, 0.5f, 0, 1, 0}));
  EXPECT_EQ(r.head(), 0u);
  EXPECT_EQ(r.total(), 0u);
  EXPECT_EQ(r.version(), 0u);
}

TEST(RingBuffer, SoloLosUltimosValoresDesdeHead) {
  auto r = RingBuffer::new_(3);
  r.push_all(F{9});
  EXPECT_EQ(r.head(), 1u);
  r.push_all(F{1, 2, 3, 4, 5});  // 3, 4, 5 into slots 1, 2, 0
  EXPECT_EQ(copy(r.ys()), (F{5, 3, 4}));
  EXPECT_EQ(copy(r.coords()), (F{0, 5, 0.5f, 3, 1, 4}));
  EXPECT_EQ(r.head(), 1u);
  // 1 from the first push and 3 of the 5 from the second. Three writes into three slots also bring
  // the head back to 1.
  EXPECT_EQ(r.total(), 4u);
  EXPECT_EQ(r.version(), 2u);
  r.push_all({});
  EXPECT_EQ(r.version(), 2u);
}

TEST(RingBufferDeathTest, CapacidadMenorQueDos) {
  EXPECT_DEATH(RingBuffer::new_(1), "RingBuffer requiere capacity >= 2");
  EXPECT_DEATH(RingBuffer::new_(0), "RingBuffer requiere capacity >= 2");
}

}  // namespace
}  // namespace ostrev::core
