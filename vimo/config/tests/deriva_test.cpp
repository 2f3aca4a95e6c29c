// Theme drift steps, the gradient's rotation, the power state and the watcher's tick.
#include "vimo/config/deriva.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "vimo/config/cache_corta_p.hpp"
#include "vimo/config/tests/temporal.hpp"
#include "vimo/config/vigilante.hpp"

namespace vimo::config {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A cycle of the given hours has 720 steps, numbered 0 to 719. At 24 hours a step lasts 86400 /
// 720 = 120 s, so 119 is in step 0, 120 in step 1, and 86400 wraps to 0. Zero hours count as one:
// 3599 gives 719 and 3600 gives 0. The largest hour value times 3600 no longer fits in 32 bits.
TEST(VimoDeriva, StepOfAMoment) {
  struct Caso {
    std::uint64_t secs;
    std::uint32_t horas;
    std::uint32_t paso;
  };
  const Caso casos[] = {{0, 24, 0},      {119, 24, 0},       {120, 24, 1},   {86399, 24, 719},
                        {86400, 24, 0},  {3599, 0, 719},     {3599, 1, 719}, {3600, 0, 0},
                        {17999, 5, 719}, {0, 4294967295u, 0}};
  for (const Caso& c : casos) {
    EXPECT_EQ(paso_de_deriva(c.secs, c.horas), c.paso) << c.secs << " " << c.horas;
  }
  EXPECT_LE(paso_de_deriva(18446744073709551615ull, 24), 719u);
}

struct Prueba {
  // One day after the epoch is the start of a 24-hour cycle, so step 0.
  std::chrono::system_clock::time_point pared = std::chrono::system_clock::time_point{} + 86400s;
  bool red = true;
  int consultas = 0;
  reloj::RelojDeGrabacion estado;

  Fuentes fuentes() {
    return Fuentes{[this] { return pared; },
                   [this] {
                     ++consultas;
                     return red;
                   },
                   [this] { return estado; }};
  }
};

TEST(VimoDeriva, DriftNow) {
  Prueba p;
  VimoConfig cfg;
  cfg.accent = "lorendai";
  cfg.theme_drift = false;
  EXPECT_EQ(paso_de_deriva_con(cfg, p.fuentes()), std::nullopt);
  EXPECT_EQ(p.consultas, 0);  // drift off: the power state is not asked

  cfg.theme_drift = true;
  p.pared += 240s;
  // 240 s into the cycle at 120 s a step gives step 2.
  EXPECT_EQ(paso_de_deriva_con(cfg, p.fuentes()), 2u);
  // On battery the drift pauses, although the setting is on.
  p.red = false;
  EXPECT_EQ(paso_de_deriva_con(cfg, p.fuentes()), std::nullopt);
  p.red = true;

  // Gradient mode, whitespace around the word allowed.
  cfg.accent = " gradient\u3000";
  const auto g = paso_de_deriva_con(cfg, p.fuentes());
  ASSERT_TRUE(g);
  // Gradient steps are 100000 plus twice the rotation. The rotation stays within ±35.5, so the
  // offset stays within ±71, clear of the clock steps 0 to 719.
  EXPECT_GE(*g, 99929u);
  EXPECT_LE(*g, 100071u);
  // An accent in the palette overrides the gradient word, which puts the drift back on clock
  // steps.
  cfg.palette["accent"] = "#112233";
  const auto c = paso_de_deriva_con(cfg, p.fuentes());
  ASSERT_TRUE(c);
  EXPECT_LE(*c, 719u);
  cfg.palette.clear();
  // The word is matched with its case.
  cfg.accent = "Gradient";
  EXPECT_FALSE(sigue_al_gradiente(cfg));

  // Before the epoch: clock mode inactive, gradient mode still active (at t = 0).
  p.pared = std::chrono::system_clock::time_point{} - 10s;
  EXPECT_EQ(paso_de_deriva_con(cfg, p.fuentes()), std::nullopt);
  cfg.accent = "gradient";
  EXPECT_EQ(paso_de_deriva_con(cfg, p.fuentes()), 100009u);  // 2 × 4.5
}

TEST(VimoDeriva, GradientTimeDuringARecording) {
  Prueba p;
  VimoConfig cfg;
  p.pared = std::chrono::system_clock::time_point{} + 1000s;
  p.estado.grabando = true;
  p.estado.real_inicio = 1000.0;
  p.estado.gradiente_inicio = 0.0;
  // The wall clock equals real_inicio, so no time has passed in the recording and gradient time is
  // gradiente_inicio. The rotation at 0 is 4.5, hence 100000 + 9.
  EXPECT_EQ(paso_de_deriva_con(cfg, p.fuentes()), 100009u);  // gradient time 0
}

TEST(VimoDeriva, Rotation) {
  EXPECT_EQ(giro_del_gradiente(0.0), 4.5f);
  for (double t = -5000.0; t < 5000.0; t += 7.3) {
    const float g = giro_del_gradiente(t);
    EXPECT_LE(std::abs(g), 35.5f);
    // Rotations are multiples of 0.5, so doubling one gives a whole number and the step loses
    // nothing.
    EXPECT_EQ(g * 2.0f, std::round(g * 2.0f));
  }
}

TEST(VimoDeriva, NewStepIsReportedOnce) {
  VimoConfig cfg;
  // A named accent keeps the drift on clock steps, which last far longer than this test.
  cfg.accent = "dusaro";
  // The first active call only remembers; the step then lasts 120 s.
  EXPECT_FALSE(deriva_paso_nuevo(cfg));
  EXPECT_FALSE(deriva_paso_nuevo(cfg));
  cfg.theme_drift = false;
  EXPECT_FALSE(deriva_paso_nuevo(cfg));
}

class VimoPoder : public ::testing::Test {
 protected:
  // Leaving online out writes no such file, as for a battery.
  void fuente(const std::string& nombre, const std::string& tipo,
              std::optional<std::string> online = std::nullopt) {
    prueba::escribir(raiz() / nombre / "type", tipo);
    if (online) prueba::escribir(raiz() / nombre / "online", *online);
  }
  fs::path raiz() const { return dir_.ruta() / "power_supply"; }

 private:
  prueba::DirTemporal dir_;
};

TEST_F(VimoPoder, BatteryWithoutMainsOnly) {
  EXPECT_TRUE(en_corriente_en(raiz()));  // no directory
  fs::create_directories(raiz());
  EXPECT_TRUE(en_corriente_en(raiz()));  // empty
  fuente("BAT0", "Battery\n");
  // A battery with no mains supply online is the one case that counts as running on battery.
  EXPECT_FALSE(en_corriente_en(raiz()));
  fuente("ucsi", "USB", "1");               // other types are ignored
  fs::create_directories(raiz() / "roto");  // no "type": read as empty
  EXPECT_FALSE(en_corriente_en(raiz()));
  fuente("AC", "Mains", "0\n");
  EXPECT_FALSE(en_corriente_en(raiz()));
  // One online mains supply is enough, even beside an offline one, and the spaces around the type
  // are trimmed.
  fuente("ADP1", " Mains ", "1\n");
  EXPECT_TRUE(en_corriente_en(raiz()));
}

TEST_F(VimoPoder, MainsOfflineWithoutBattery) {
  fuente("AC", "Mains", "0");
  // Without a battery the machine must be on mains, whatever the supply reports.
  EXPECT_TRUE(en_corriente_en(raiz()));
}

TEST(VimoPoderCache, ScansOncePerTenSeconds) {
  auto t = std::chrono::steady_clock::time_point{} + 1000s;
  int escaneos = 0;
  // The clock is passed in and reads t by reference, so the test moves time without waiting.
  detail::CacheCorta<bool> cache(10s, [&] { return t; });
  auto leer = [&] {
    return cache.leer_fuera([&] {
      ++escaneos;
      // Odd scans return true and even ones false, so the result tells which scan it came from.
      return escaneos % 2 == 1;
    });
  };
  EXPECT_TRUE(leer());
  t += 9999ms;
  EXPECT_TRUE(leer());
  // Now exactly 10 s old, the value has expired; at 9999 ms it was still served.
  t += 1ms;
  EXPECT_FALSE(leer());
  EXPECT_EQ(escaneos, 2);
}

// The clock tick is half a step in whole seconds: 3 hours give 15 s steps and 7 s, and the largest
// setting is capped at 1000000000 s. The gradient tick is 1500 ms divided by speed / 100 and by
// the recording speed, but at least 250 ms: 300 gives 500 ms, and 100 recorded at 2.0 gives 750
// ms. A speed setting of 0 gives 1500 ms, and a NaN recording speed counts as 1.
TEST(VimoWatcherTick, BySetting) {
  struct Caso {
    const char* accent;
    bool deriva;
    std::uint32_t horas;
    std::uint32_t velocidad;
    double grabacion;  // < 0: not recording
    std::optional<std::chrono::nanoseconds> latido;
  };
  const double kNan = std::nan("");
  const Caso casos[] = {
      {"lorendai", false, 24, 100, -1, std::nullopt},
      {"gradient", false, 24, 100, -1, std::nullopt},
      {"lorendai", true, 0, 100, -1, 2s},
      {"lorendai", true, 1, 100, -1, 2s},
      {"lorendai", true, 2, 100, -1, 5s},
      {"lorendai", true, 3, 100, -1, 7s},
      {"lorendai", true, 24, 100, -1, 60s},
      {"lorendai", true, 4294967295u, 100, -1, 1000000000s},
      {"gradient", true, 24, 100, -1, 1500ms},
      {"gradient", true, 24, 0, -1, 1500ms},
      {"gradient", true, 24, 300, -1, 500ms},
      {"gradient", true, 24, 600, -1, 250ms},
      {"gradient", true, 24, 4000000000u, -1, 250ms},
      {"gradient", true, 24, 100, 6.0, 250ms},
      {"gradient", true, 24, 100, 2.0, 750ms},
      {"gradient", true, 24, 300, kNan, 500ms},
      {"gradient", true, 24, 100, 1e308 * 10, 250ms},
  };
  for (const Caso& c : casos) {
    VimoConfig cfg;
    cfg.accent = c.accent;
    cfg.theme_drift = c.deriva;
    cfg.theme_drift_hours = c.horas;
    cfg.accent_gradient_speed = c.velocidad;
    reloj::RelojDeGrabacion r;
    // NaN fails the comparison with 0, so it needs its own test to count as recording.
    r.grabando = c.grabacion >= 0 || std::isnan(c.grabacion);
    r.velocidad = c.grabacion;
    EXPECT_EQ(latido_de_deriva(cfg, r), c.latido)
        << c.accent << " " << c.horas << " " << c.velocidad;
  }
}

}  // namespace
}  // namespace vimo::config
