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
#include <string>
#include <variant>

#include "sorvek/app_mirvane/app.hpp"
#include "sorvek/store/guion.hpp"

namespace {

// Allocations this large fail while it is set, as the first ones past a
// limit would.
std::atomic<std::size_t> g_tope{0};
// While above zero, counts allocations down: the one that brings it to zero
// fails.
std::atomic<long> g_falla_en{0};

void* reservar(std::size_t n) {
  const std::size_t tope = g_tope.load(std::memory_order_relaxed);
  if (tope != 0 && n >= tope) throw std::bad_alloc();
  if (g_falla_en.load(std::memory_order_relaxed) > 0 && g_falla_en.fetch_sub(1) == 1)
    throw std::bad_alloc();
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

// An edit whose allocations fail keeps the document on screen as it was and
// says so; the next edit, with memory enough, goes through.
TEST(SinMemoria, UnaEdicionQueNoCabeDejaElDocumentoComoEstaba) {
  std::string texto;
  for (int i = 0; i < 20000; ++i)
    texto += "n" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  const auto leido = store::guion::parsear(texto);
  ASSERT_TRUE(leido);
  modelo::Modelo m = modelo::Modelo::nuevo(*leido, std::nullopt);
  const auto h = mirvane::runtime::Handle<modelo::Msg>::detached();
  const std::size_t nodos = m.doc.nodos.size();
  m.seleccion = m.por_nombre("n7");
  for (modelo::Msg msg : {modelo::Msg{modelo::msg::Enviar{}}, modelo::Msg{modelo::msg::Borrar{}}}) {
    m.entrada.editor.set_text(std::holds_alternative<modelo::msg::Enviar>(msg) ? "x = 1" : "");
    g_tope = std::size_t{64} << 10;
    m = Sorvek::update(std::move(m), std::move(msg), h);
    g_tope = 0;
    EXPECT_EQ(m.mensaje, "el documento no cabe en memoria: el cambio no se aplicó");
    EXPECT_EQ(m.doc.nodos.size(), nodos);
    EXPECT_FALSE(m.por_nombre("x"));
    EXPECT_TRUE(m.por_nombre("n7"));
  }
  // The state kept before an edit is what a failure midway goes back to.
  auto antes = m.paso_actual({});
  m.entrada.editor.set_text("x = 1");
  m.enviar();
  ASSERT_TRUE(m.por_nombre("x"));
  m.sin_memoria(std::move(antes));
  EXPECT_FALSE(m.por_nombre("x"));
  EXPECT_EQ(m.doc.nodos.size(), nodos);
  m.entrada.editor.set_text("x = 1");
  m = Sorvek::update(std::move(m), modelo::msg::Enviar{}, h);
  EXPECT_TRUE(m.por_nombre("x"));
}

// A typed line that writes one node keeps its own way back rather than a
// copy of the document: failing at each of its allocations in turn, it
// leaves the document and the history as they were, until it goes through.
// (The model is updated in place: moving it in and out allocates too.)
TEST(SinMemoria, UnaLineaDeUnNodoQueFallaEnCualquierPunto) {
  const auto leido = store::guion::parsear("a = 1\nb = a + 1\nc = q * 2\nd = b\n");
  ASSERT_TRUE(leido);
  modelo::Modelo m = modelo::Modelo::nuevo(*leido, std::nullopt);
  for (const char* linea : {"a = 3", "q = b + 1", "b = a * 3", "d = c + a", "7"}) {
    for (long k = 1;; ++k) {
      // Followed line by line, as after a line that went through.
      m.seguido = modelo::seguir(m.doc, m.generacion);
      ASSERT_TRUE(m.seguido);
      const core::doc::DocSorvek antes = m.doc;
      const std::size_t pasos = m.historia.pasos_atras();
      m.entrada.editor.set_text(linea);
      g_falla_en = k;
      aplicar_a_salvo(m, modelo::msg::Enviar{});
      const bool fallo = g_falla_en.load() == 0;
      g_falla_en = 0;
      if (!fallo) {
        EXPECT_NE(m.mensaje, "el documento no cabe en memoria: el cambio no se aplicó");
        EXPECT_GT(k, 3) << linea;
        break;
      }
      EXPECT_EQ(m.mensaje, "el documento no cabe en memoria: el cambio no se aplicó") << linea;
      ASSERT_EQ(m.doc, antes) << linea << " " << k;
      EXPECT_EQ(m.historia.pasos_atras(), pasos) << linea << " " << k;
    }
  }
  EXPECT_EQ(m.doc.nodos.size(), 5u);
}

}  // namespace
}  // namespace sorvek::app_mirvane::app
