// A program with the counting allocator installed, as a perf-alloc build links it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "mirvane/runtime/diag/alloc.hpp"

namespace alloc = mirvane::runtime::alloc;

namespace {

struct alignas(128) Ancho {
  char c[128];
};

// The pointer as the optimiser must take it: used by code it cannot see into.
// Without this an optimised build may drop a new paired with its delete, and
// then nothing is counted.
template <class T>
T* visto(T* p) {
  asm volatile("" : "+r"(p) : : "memory");
  return p;
}

TEST(AllocInstalado, NewYDeleteCuentan) {
  const auto a0 = alloc::asignaciones();
  const auto l0 = alloc::liberaciones();
  const auto b0 = alloc::bytes();
  auto* p = visto(new std::uint64_t(5));
  delete p;
  EXPECT_EQ(alloc::asignaciones() - a0, 1u);
  EXPECT_EQ(alloc::liberaciones() - l0, 1u);
  EXPECT_EQ(alloc::bytes() - b0, sizeof(std::uint64_t));
  EXPECT_TRUE(alloc::instalado());
}

TEST(AllocInstalado, TodasLasFormas) {
  const auto a0 = alloc::asignaciones();
  const auto l0 = alloc::liberaciones();
  delete[] visto(new int[10]);
  delete visto(new (std::nothrow) int(1));
  auto* w = visto(new Ancho);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(w) % 128, 0u);
  delete w;
  delete[] visto(new Ancho[3]);
  ::operator delete(visto(::operator new(0)));  // zero bytes still gives a pointer
  EXPECT_EQ(alloc::asignaciones() - a0, 5u);
  EXPECT_EQ(alloc::liberaciones() - l0, 5u);
}

TEST(AllocInstalado, MallocNoCuenta) {
  const auto a0 = alloc::asignaciones();
  std::free(std::malloc(64));
  EXPECT_EQ(alloc::asignaciones(), a0);
}

TEST(AllocInstalado, HilosConcurrentesNoPierdenCuentas) {
  const auto a0 = alloc::asignaciones();
  std::vector<std::thread> hilos;
  constexpr int kHilos = 4, kVeces = 1000;
  for (int h = 0; h < kHilos; ++h) {
    hilos.emplace_back([] {
      const auto propio = alloc::hilo().asignaciones;
      for (int i = 0; i < kVeces; ++i) delete visto(new int(i));
      EXPECT_EQ(alloc::hilo().asignaciones - propio, static_cast<std::uint64_t>(kVeces));
    });
  }
  for (auto& t : hilos) t.join();
  // The threads' own start-up may allocate too.
  EXPECT_GE(alloc::asignaciones() - a0, static_cast<std::uint64_t>(kHilos * kVeces));
}

}  // namespace
