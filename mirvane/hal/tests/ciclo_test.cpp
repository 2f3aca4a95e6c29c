// The acquire procedure over stand-in steps: every status and repair path
// without a window.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <string>
#include <vector>

#include "mirvane/hal/cuerpo_p.hpp"

using namespace mirvane::hal;
using detail::Estado;

namespace {

// A scripted run: each obtener takes the next state, every reconfigurar returns e1 and every
// recrear returns e2, where empty means success. The counters and avisos record what the procedure
// did.
struct Guion {
  explicit Guion(std::deque<Estado> es, std::optional<std::string> a = {},
                 std::optional<std::string> b = {})
      : estados(std::move(es)), e1(std::move(a)), e2(std::move(b)) {}
  std::deque<Estado> estados;
  std::optional<std::string> e1;
  std::optional<std::string> e2;
  int obtener = 0, reconfigurar = 0, recrear = 0;
  std::vector<std::string> avisos;

  detail::ResultadoAdquirir correr() {
    detail::PasosAdquirir p;
    p.obtener = [this] {
      ++obtener;
      // front() on an empty deque is undefined, so a script needs one state for each time the
      // procedure will ask.
      Estado e = estados.front();
      estados.pop_front();
      return e;
    };
    p.reconfigurar = [this] {
      ++reconfigurar;
      return e1;
    };
    p.recrear = [this] {
      ++recrear;
      return e2;
    };
    p.avisar = [this](std::string s) { avisos.push_back(std::move(s)); };
    return detail::adquirir_con_reparacion(p);
  }
};

using T = SurfaceError::Tipo;

}  // namespace

TEST(Ciclo, EstadosSinReparacion) {
  struct Caso {
    Estado e;
    std::optional<SurfaceError> error;
  };
  // Statuses that must end the procedure at the first try, as success or as their own error, with
  // no repair and no notice.
  const Caso casos[] = {
      {Estado::Exito, std::nullopt},
      {Estado::Suboptimo, std::nullopt},  // used as it is, no reconfigure
      {Estado::Timeout, SurfaceError(T::Timeout)},
      {Estado::Ocluida, SurfaceError(T::Occluded)},
      {Estado::Validacion, SurfaceError(T::Other, "Validation")},
      {Estado::DispositivoPerdido, SurfaceError(T::DeviceLost)},
  };
  for (const auto& c : casos) {
    Guion g({c.e});
    auto r = g.correr();
    EXPECT_EQ(r.error, c.error) << detail::nombre(c.e);
    EXPECT_EQ(g.obtener, 1);
    EXPECT_EQ(g.reconfigurar, 0);
    EXPECT_TRUE(g.avisos.empty());
  }
}

TEST(Ciclo, OutdatedQueReconfigurarArreglaNoAvisa) {
  // Outdated leads to a reconfigure, which succeeds as e1 is empty, and the second try gets Exito.
  // recrear is never needed, so nothing is logged.
  Guion g({Estado::Outdated, Estado::Exito});
  auto r = g.correr();
  EXPECT_FALSE(r.error);
  EXPECT_EQ(g.reconfigurar, 1);
  EXPECT_EQ(g.recrear, 0);
  EXPECT_TRUE(g.avisos.empty());
}

TEST(Ciclo, LostRecreadaAvisa) {
  // e1 makes the reconfigure fail and the empty e2 lets the recreation succeed. The second try
  // then returns Suboptimo, which counts as success; the single notice carries the reason the
  // reconfigure failed.
  Guion g({Estado::Lost, Estado::Suboptimo}, std::string("surface perdida"));
  auto r = g.correr();
  EXPECT_FALSE(r.error);
  EXPECT_FALSE(r.reparacion_fallida);
  EXPECT_EQ(g.recrear, 1);
  EXPECT_EQ(
      g.avisos,
      std::vector<std::string>{
          "mirvane-hal: WinitSurface RECREADA tras Lost (reconfigure falló: surface perdida)"});
}

TEST(Ciclo, DobleFallaEsDeviceLost) {
  // One state is enough, since a failed repair ends the procedure without a second obtener. The
  // notice must carry both error texts, and reparacion_fallida is what makes WinitSurface latch as
  // lost.
  Guion g({Estado::Outdated}, std::string("e1"), std::string("create_surface: sin ventana"));
  auto r = g.correr();
  EXPECT_EQ(r.error, SurfaceError(T::DeviceLost));
  EXPECT_TRUE(r.reparacion_fallida);
  EXPECT_EQ(g.obtener, 1);
  EXPECT_EQ(g.avisos, std::vector<std::string>{
                          "mirvane-hal: reconfigurar tras Outdated falló (e1); recrear también "
                          "falló (create_surface: sin ventana) → DeviceLost"});
}

TEST(Ciclo, SegundoIntento) {
  struct Caso {
    Estado segundo;
    std::optional<SurfaceError> error;
  };
  // What the second try gives after a Lost that the reconfigure repaired. There is no second
  // repair: another Outdated or Lost becomes DeviceLost, while the other statuses keep their own
  // error.
  const Caso casos[] = {
      {Estado::Outdated, SurfaceError(T::DeviceLost)},
      {Estado::Lost, SurfaceError(T::DeviceLost)},
      {Estado::Timeout, SurfaceError(T::Timeout)},
      {Estado::Ocluida, SurfaceError(T::Occluded)},
      {Estado::Validacion, SurfaceError(T::Other, "Validation")},
  };
  for (const auto& c : casos) {
    Guion g({Estado::Lost, c.segundo});
    auto r = g.correr();
    EXPECT_EQ(r.error, c.error) << detail::nombre(c.segundo);
    // The repair itself worked, so the flag stays false even in the DeviceLost rows, and a window
    // surface could try again on its next acquire.
    EXPECT_FALSE(r.reparacion_fallida);
    EXPECT_EQ(g.obtener, 2);
  }
}

TEST(Ciclo, SimulacionCadaN) {
  // Local counters instead of the process-wide COUNT, so the result does not depend on other
  // tests.
  std::atomic<std::uint64_t> contador{0};
  std::vector<int> disparos;
  for (int i = 1; i <= 9; ++i)
    if (simulate_device_loss_trip::disparo(3, contador)) disparos.push_back(i);
  // Counting starts at 1, so with period 3 the first two calls pass and calls 3, 6 and 9 trip.
  EXPECT_EQ(disparos, (std::vector<int>{3, 6, 9}));
  std::atomic<std::uint64_t> otro{0};
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(simulate_device_loss_trip::disparo(std::nullopt, otro));
  // With the simulation off, calls are not even counted.
  EXPECT_EQ(otro.load(), 0u);
}

// Pins the exact texts, including the type name and quotes that debug() adds and display() leaves
// out.
TEST(Ciclo, TextosDeSurfaceError) {
  EXPECT_EQ(SurfaceError(T::Occluded).display(), "ventana tapada (no es falla: saltear el cuadro)");
  EXPECT_EQ(SurfaceError(T::DeviceLost).display(), "device lost (full GPU-stack rebuild required)");
  EXPECT_EQ(SurfaceError(T::Other, "Validation").display(), "surface error: Validation");
  EXPECT_EQ(SurfaceError(T::Other, "Validation").debug(), "Other(\"Validation\")");
  EXPECT_EQ(SurfaceError(T::Timeout).display(), "surface timeout");
  EXPECT_EQ(SurfaceError(T::Lost).display(), "surface lost");
  EXPECT_EQ(SurfaceError(T::Outdated).display(), "surface outdated");
  EXPECT_EQ(SurfaceError(T::OutOfMemory).display(), "surface out of memory");
  EXPECT_EQ(SurfaceError(T::DeviceLost).debug(), "DeviceLost");
}
