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
#include <functional>
#include <new>
#include <string>
#include <variant>
#include <vector>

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
  m.entrada.editor.set_text("x = 1");
  g_tope = std::size_t{64} << 10;
  m = Sorvek::update(std::move(m), modelo::msg::Enviar{}, h);
  g_tope = 0;
  EXPECT_EQ(m.mensaje, "el documento no cabe en memoria: el cambio no se aplicó");
  EXPECT_EQ(m.doc.nodos.size(), nodos);
  EXPECT_FALSE(m.por_nombre("x"));
  EXPECT_TRUE(m.por_nombre("n7"));
  // A cut costs what it cuts, not a copy of the document: under the same
  // limit it goes through, and its undo too.
  m.entrada.editor.set_text("");
  m.seleccion = m.por_nombre("n7");
  g_tope = std::size_t{64} << 10;
  m = Sorvek::update(std::move(m), modelo::msg::Borrar{}, h);
  EXPECT_EQ(m.mensaje, "cortado");
  EXPECT_FALSE(m.por_nombre("n7"));
  m = Sorvek::update(std::move(m), modelo::msg::Deshacer{}, h);
  g_tope = 0;
  EXPECT_EQ(m.mensaje, "deshecho: cortar «n7»");
  EXPECT_EQ(m.doc.nodos.size(), nodos);
  EXPECT_TRUE(m.por_nombre("n7"));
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

// Each edit that keeps a step of its own (a knob made, turned and unmade, a
// cable, a node moved, a cut, a unit) and each undo and redo, of a few
// nodes or of the whole document, failing at each of its allocations in
// turn: the document, the selection and the history stay as they were,
// until it goes through as it does with memory enough, with the values of
// a whole evaluation.
TEST(SinMemoria, CadaEdicionQueFallaEnCualquierPunto) {
  const auto leido =
      store::guion::parsear("a = 1\nb = a + 1\nc = q * 2\nd = b\nk = 5\nq = 3\ne = k + 1\n");
  ASSERT_TRUE(leido);
  modelo::Modelo m = modelo::Modelo::nuevo(*leido, std::nullopt);
  const auto id = [&](const char* nombre) {
    const auto i = m.por_nombre(nombre);
    EXPECT_TRUE(i) << nombre;
    return static_cast<std::uint32_t>(i.value_or(0));
  };
  namespace msg = modelo::msg;
  struct Caso {
    std::string que;
    std::function<modelo::Msg()> mensaje;
    std::function<void()> antes = [] {};
    // An event of a drag under way: a failure takes the whole drag back.
    bool en_el_arrastre = false;
  };
  core::doc::DocSorvek antes_del_arrastre;
  const std::vector<Caso> casos = {
      {"hacer perilla", [&] { return msg::Perilla{id("k")}; }},
      {"arrastre",
       [&] {
         return msg::ArrastrarPerilla{id("k"), 1.5f};
       },
       [&] { antes_del_arrastre = m.doc; }},
      {"fin del arrastre",
       [&] {
         return msg::ArrastrarPerilla{id("k"), 0.0f, true};
       },
       [&] {
         aplicar_a_salvo(m, msg::ArrastrarPerilla{id("k"), 1.0f});
       },
       true},
      {"cable",
       [&] {
         return msg::Conectar{id("a"), id("c"), 0};
       }},
      {"mover",
       [&] {
         return msg::MoverNodo{id("b"), 10.0f, 5.0f};
       }},
      {"deshacer nodo", [&] { return msg::Deshacer{}; },
       [&] {
         aplicar_a_salvo(m, msg::MoverNodo{id("b"), 0.0f, 0.0f, true});
       }},
      {"deshacer cable", [&] { return msg::Deshacer{}; }},
      {"rehacer cable", [&] { return msg::Rehacer{}; }},
      {"cortar", [&] { return msg::Borrar{}; }, [&] { m.seleccion = id("a"); }},
      {"deshacer corte", [&] { return msg::Deshacer{}; }},
      {"rehacer corte", [&] { return msg::Rehacer{}; }},
      {"deshacer corte otra vez", [&] { return msg::Deshacer{}; }},
      {"unidad", [&] { return msg::Enviar{}; },
       [&] { m.entrada.editor.set_text("unidad saco = 50 kg"); }},
      {"deshacer unidad", [&] { return msg::Deshacer{}; }},
      {"rehacer unidad", [&] { return msg::Rehacer{}; }},
      {"volver constante", [&] { return msg::Perilla{id("k")}; }},
  };
  for (const Caso& c : casos) {
    c.antes();
    m.mensaje.reset();
    const modelo::Modelo referencia = m;
    modelo::Modelo con_memoria = referencia;
    con_memoria.aplicar(c.mensaje());
    ASSERT_NE(con_memoria.mensaje, "el documento no cabe en memoria: el cambio no se aplicó");
    for (long k = 1;; ++k) {
      const modelo::Msg mensaje = c.mensaje();
      g_falla_en = k;
      aplicar_a_salvo(m, mensaje);
      const bool fallo = g_falla_en.load() == 0;
      g_falla_en = 0;
      if (!fallo) break;
      ASSERT_EQ(m.mensaje, "el documento no cabe en memoria: el cambio no se aplicó")
          << c.que << " " << k;
      if (c.en_el_arrastre) {
        ASSERT_TRUE(m.doc == antes_del_arrastre) << c.que << " " << k;
        EXPECT_EQ(m.historia.pasos_atras() + 1, referencia.historia.pasos_atras());
        // Back where it was, to fail at the next allocation.
        m = referencia;
        continue;
      }
      ASSERT_TRUE(m.doc == referencia.doc) << c.que << " " << k;
      EXPECT_EQ(m.seleccion, referencia.seleccion) << c.que << " " << k;
      EXPECT_EQ(m.historia.pasos_atras(), referencia.historia.pasos_atras()) << c.que << " " << k;
      EXPECT_EQ(m.historia.pasos_adelante(), referencia.historia.pasos_adelante())
          << c.que << " " << k;
      core::eval::Estado fresco;
      fresco.evaluar_todo(m.doc);
      EXPECT_TRUE(m.estado.resultados == fresco.resultados) << c.que << " " << k;
      // The next attempt starts from the same model as the first.
      m.entrada = referencia.entrada;
      m.seleccion = referencia.seleccion;
      m.arrastre = referencia.arrastre;
      m.mensaje = referencia.mensaje;
    }
    ASSERT_TRUE(m.doc == con_memoria.doc) << c.que;
    EXPECT_EQ(m.mensaje, con_memoria.mensaje) << c.que;
    EXPECT_EQ(m.seleccion, con_memoria.seleccion) << c.que;
    EXPECT_EQ(m.historia.pasos_atras(), con_memoria.historia.pasos_atras()) << c.que;
    EXPECT_EQ(m.historia.pasos_adelante(), con_memoria.historia.pasos_adelante()) << c.que;
    core::eval::Estado fresco;
    fresco.evaluar_todo(m.doc);
    EXPECT_TRUE(m.estado.resultados == fresco.resultados) << c.que;
  }
}

}  // namespace
}  // namespace sorvek::app_mirvane::app
