#include "mirvane/runtime/diag/alloc.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

namespace alloc = mirvane::runtime::alloc;
using alloc::ContadorAlloc;

namespace {

// Without the replacements linked nothing counts until ContadorAlloc is
// called by hand; each test is its own process.

TEST(Alloc, SinInstalarTodoEnCero) {
  std::vector<int> v(1000, 1);  // an ordinary allocation
  EXPECT_EQ(alloc::asignaciones(), 0u);
  EXPECT_EQ(alloc::liberaciones(), 0u);
  EXPECT_EQ(alloc::bytes(), 0u);
  EXPECT_EQ(alloc::hilo(), alloc::CuentaHilo{});
  EXPECT_FALSE(alloc::instalado());
}

TEST(Alloc, CuentaYDelega) {
  void* p = ContadorAlloc::alloc(100, 0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(alloc::asignaciones(), 1u);
  EXPECT_EQ(alloc::bytes(), 100u);
  EXPECT_TRUE(alloc::instalado());
  ContadorAlloc::dealloc(p, 100, 0);
  EXPECT_EQ(alloc::liberaciones(), 1u);
  EXPECT_EQ(alloc::bytes(), 100u);  // frees never lower it
  EXPECT_EQ(alloc::hilo(), (alloc::CuentaHilo{1, 1, 100}));
}

TEST(Alloc, ReallocCuentaSoloElCrecimiento) {
  void* p = ContadorAlloc::alloc(64, 0);
  p = ContadorAlloc::realloc(p, 64, 0, 16);  // shrink: one allocation, no bytes
  EXPECT_EQ(alloc::asignaciones(), 2u);
  EXPECT_EQ(alloc::bytes(), 64u);
  p = ContadorAlloc::realloc(p, 16, 0, 16);  // same size
  EXPECT_EQ(alloc::asignaciones(), 3u);
  EXPECT_EQ(alloc::bytes(), 64u);
  p = ContadorAlloc::realloc(p, 16, 0, 48);
  EXPECT_EQ(alloc::bytes(), 96u);
  ContadorAlloc::dealloc(p, 48, 0);
}

TEST(Alloc, AlineacionGrandeYCeros) {
  auto* p = static_cast<unsigned char*>(ContadorAlloc::alloc_zeroed(100, 256));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 256, 0u);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], 0);
  p[0] = 7;
  p = static_cast<unsigned char*>(ContadorAlloc::realloc(p, 100, 256, 300));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 256, 0u);
  EXPECT_EQ(p[0], 7);
  ContadorAlloc::dealloc(p, 300, 256);
  EXPECT_EQ(alloc::asignaciones(), 2u);
  EXPECT_EQ(alloc::bytes(), 300u);
}

TEST(Alloc, CadaHiloLlevaLoSuyoYElTotalSuma) {
  std::thread t([] {
    for (int i = 0; i < 10; ++i) ContadorAlloc::dealloc(ContadorAlloc::alloc(8, 0), 8, 0);
    EXPECT_EQ(alloc::hilo(), (alloc::CuentaHilo{10, 10, 80}));
  });
  t.join();
  EXPECT_EQ(alloc::hilo(), alloc::CuentaHilo{});
  EXPECT_EQ(alloc::asignaciones(), 10u);
}

}  // namespace
