#include "platform/result/result.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

enum class Fallo { Vacio, Grande };

platform::Result<int, Fallo> mitad(int n) {
  if (n == 0) return platform::Err(Fallo::Vacio);
  if (n > 100) return platform::Err(Fallo::Grande);
  return n / 2;
}

TEST(Result, CarriesValueOrError) {
  auto ok = mitad(10);
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, 5);
  auto vacio = mitad(0);
  ASSERT_FALSE(vacio);
  EXPECT_EQ(vacio.error(), Fallo::Vacio);
  EXPECT_EQ(mitad(500).value_or(-1), -1);
}

TEST(Result, MoveOnlyValuesAndVoid) {
  platform::Result<std::unique_ptr<std::string>, Fallo> r = std::make_unique<std::string>("hola");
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
  struct SinDefecto {
    explicit SinDefecto(int c) : codigo(c) {}
    int codigo;
    bool operator==(const SinDefecto&) const = default;
  };
  platform::Result<void, SinDefecto> ok;
  EXPECT_TRUE(ok);
  platform::Result<void, SinDefecto> malo = platform::Err(SinDefecto(7));
  ASSERT_FALSE(malo);
  EXPECT_EQ(malo.error().codigo, 7);
}

}  // namespace

namespace {

struct ErrorEnvuelto {
  Fallo causa;
  ErrorEnvuelto(Fallo f) : causa(f) {}  // NOLINT: converts on propagation
  bool operator==(const ErrorEnvuelto&) const = default;
};

platform::Result<void, Fallo> comprobar(int n) {
  if (n < 0) return platform::Err(Fallo::Grande);
  return {};
}

// Two steps, each of which can fail; the error reaches the caller unchanged.
platform::Result<int, Fallo> cuarto(int n) {
  PLATFORM_TRY_VOID(comprobar(n));
  PLATFORM_TRY(int m, mitad(n));
  PLATFORM_TRY(auto k, mitad(m));
  return k;
}

platform::Result<std::string, ErrorEnvuelto> como_texto(int n) {
  PLATFORM_TRY(const int m, mitad(n));
  PLATFORM_TRY(std::unique_ptr<int> p,
               platform::Result<std::unique_ptr<int>, Fallo>(std::make_unique<int>(m)));
  return std::to_string(*p);
}

TEST(Result, TryPropagatesErrorsAndMovesValues) {
  EXPECT_EQ(cuarto(40), (platform::Result<int, Fallo>(10)));
  EXPECT_EQ(cuarto(-4).error(), Fallo::Grande);
  EXPECT_EQ(cuarto(200).error(), Fallo::Grande);  // the first halving fails
  EXPECT_EQ(cuarto(1).error(), Fallo::Vacio);     // the second one does
  EXPECT_EQ(*como_texto(8), "4");
  EXPECT_EQ(como_texto(0).error(), ErrorEnvuelto(Fallo::Vacio));
}

}  // namespace
