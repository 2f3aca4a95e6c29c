// A document larger than the memory the process may take: its allocations
// fail as they would under an address-space limit, and start-up says so in
// the status line instead of ending the program. A binary of its own, since
// it takes the place of the allocator for every test in it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>

#include "sorvek/app_mirvane/app.hpp"

namespace {

// Allocations this large fail while it is set, as the first ones past a
// limit would.
std::atomic<std::size_t> g_tope{0};

void* reservar(std::size_t n) {
  const std::size_t tope = g_tope.load(std::memory_order_relaxed);
  if (tope != 0 && n >= tope) throw std::bad_alloc();
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t n) { return reservar(n); }
void* operator new[](std::size_t n) { return reservar(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace sorvek::app_mirvane::app {
namespace {

namespace fs = std::filesystem;

TEST(SinMemoria, UnDocumentoQueNoCabeDejaLaVentanaVaciaYLoDice) {
  char plantilla[] = "/tmp/sorvek-memoria-XXXXXX";
  ASSERT_NE(::mkdtemp(plantilla), nullptr);
  const fs::path dir = plantilla;
  ::setenv("HOME", dir.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (dir / "conf").c_str(), 1);
  // 4,000,000 one-line nodes: reading them takes allocations of tens of
  // megabytes, which fail here.
  const fs::path doc = dir / "grande.sorvek";
  {
    std::ofstream f(doc, std::ios::binary);
    for (int i = 0; i < 4000000; ++i) f << "n" << i << " = 1\n";
  }
  g_tope = std::size_t{16} << 20;
  const modelo::Modelo m = arrancar({"sorvek-app", doc.string()}, nullptr);
  g_tope = 0;
  ASSERT_TRUE(m.mensaje);
  EXPECT_EQ(*m.mensaje, "el documento no cabe en memoria: " + doc.string());
  EXPECT_TRUE(m.doc.nodos.empty());
  EXPECT_TRUE(m.archivo_ilegible);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace sorvek::app_mirvane::app
