#include "platform/decimal/decimal.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Decimal, DefaultIsZero) {
  platform::Decimal d;
  EXPECT_TRUE(d.is_zero());
  EXPECT_EQ(d.scale(), 0u);
}

}  // namespace
