#include "platform/result/result.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

enum class Failure { Empty, TooLarge };

platform::Result<int, Failure> half(int n) {
  if (n == 0) return platform::Err(Failure::Empty);
  if (n > 100) return platform::Err(Failure::TooLarge);
  return n / 2;
}

TEST(Result, CarriesValueOrError) {
  auto ok = half(10);
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, 5);
  auto vacio = half(0);
  ASSERT_FALSE(vacio);
  EXPECT_EQ(vacio.error(), Failure::Empty);
  EXPECT_EQ(half(500).value_or(-1), -1);
}

TEST(Result, MoveOnlyValuesAndVoid) {
  platform::Result<std::unique_ptr<std::string>, Failure> r = std::make_unique<std::string>("hola");
  ASSERT_TRUE(r);
  auto owned = std::move(r).value();
  EXPECT_EQ(*owned, "hola");

  platform::Result<void, std::string> nada;
  EXPECT_TRUE(nada);
  platform::Result<void, std::string> malo = platform::Err(std::string("no"));
  ASSERT_FALSE(malo);
  EXPECT_EQ(malo.error(), "no");
}

// A value type that is itself convertible from the error must still pick the
// error branch when built through Err.
TEST(Result, SameTypeForValueAndError) {
  platform::Result<std::string, std::string> v = std::string("valor");
  platform::Result<std::string, std::string> e = platform::Err(std::string("error"));
  EXPECT_TRUE(v);
  EXPECT_FALSE(e);
  EXPECT_EQ(e.error(), "error");
}

// Error types without a default state still work with a void result.
TEST(Result, VoidWithErrorLackingDefault) {
  struct NoDefault {
    explicit NoDefault(int c) : code(c) {}
    int code;
    bool operator==(const NoDefault&) const = default;
  };
  platform::Result<void, NoDefault> ok;
  EXPECT_TRUE(ok);
  platform::Result<void, NoDefault> malo = platform::Err(NoDefault(7));
  ASSERT_FALSE(malo);
  EXPECT_EQ(malo.error().code, 7);
}

}  // namespace

namespace {

struct WrappedError {
  Failure cause;
  WrappedError(Failure f) : cause(f) {}  // NOLINT: converts on propagation
  bool operator==(const WrappedError&) const = default;
};

platform::Result<void, Failure> check(int n) {
  if (n < 0) return platform::Err(Failure::TooLarge);
  return {};
}

// Two steps, each of which can fail; the error reaches the caller unchanged.
platform::Result<int, Failure> quarter(int n) {
  PLATFORM_TRY_VOID(check(n));
  PLATFORM_TRY(int m, half(n));
  PLATFORM_TRY(auto k, half(m));
  return k;
}

platform::Result<std::string, WrappedError> as_text(int n) {
  PLATFORM_TRY(const int m, half(n));
  PLATFORM_TRY(std::unique_ptr<int> p,
               platform::Result<std::unique_ptr<int>, Failure>(std::make_unique<int>(m)));
  return std::to_string(*p);
}

TEST(Result, TryPropagatesErrorsAndMovesValues) {
  EXPECT_EQ(quarter(40), (platform::Result<int, Failure>(10)));
  EXPECT_EQ(quarter(-4).error(), Failure::TooLarge);
  EXPECT_EQ(quarter(200).error(), Failure::TooLarge);  // the first halving fails
  EXPECT_EQ(quarter(1).error(), Failure::Empty);       // the second one does
  EXPECT_EQ(*as_text(8), "4");
  EXPECT_EQ(as_text(0).error(), WrappedError(Failure::Empty));
}

}  // namespace
