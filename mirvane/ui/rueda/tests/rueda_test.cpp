/*
 * Tests wheel input from the platform delta to the seeded direction policy. Conversion, SDL
 * events, zoom, pending sums and session detection are checked directly on their inputs. Seeding
 * runs through sembrar_con with injected fakes that count calls and keep the watcher's callback,
 * so it needs no real watcher. The direction policy is process-wide state that the seeding tests
 * overwrite, so a test must set or seed it before reading it.
 */
#include "mirvane/ui/rueda/rueda.hpp"

#include <SDL2/SDL_events.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

namespace {

using mirvane::input::FuenteRueda;
using mirvane::input::PoliticaRueda;
using mirvane::input::WheelDelta;
using namespace mirvane::ui::rueda;
using vimo::config::VimoConfig;

constexpr PoliticaRueda kClasica{};
constexpr PoliticaRueda kRatonNatural{true, false};
constexpr PoliticaRueda kTouchpadNatural{false, true};
const double kInf = std::numeric_limits<double>::infinity();
const double kNan = std::numeric_limits<double>::quiet_NaN();

TEST(Rueda, Conversion) {
  struct Caso {
    DeltaPlataforma d;
    PoliticaRueda p;
    std::optional<WheelDelta> esperado;
  };
  // Expected zeros carry the sign that negation leaves: y flips once to point down and a natural
  // policy flips both axes, so {0, 1} goes to {0, -1} and then {-0.0, 1}. Pixels are divided by 20
  // first, so 10 px make 0.5 lines.
  const Caso casos[] = {
      // One notch up: dy -1, +1 when the mouse scrolls naturally.
      {Lineas{0, 1}, kClasica, WheelDelta{0, -1, FuenteRueda::Raton}},
      {Lineas{0, 1}, kRatonNatural, WheelDelta{-0.0f, 1, FuenteRueda::Raton}},
      {Lineas{0, 1}, kTouchpadNatural, WheelDelta{0, -1, FuenteRueda::Raton}},
      {Lineas{2, 0}, kClasica, WheelDelta{2, -0.0f, FuenteRueda::Raton}},
      // 40 px downward are two lines; only the touchpad flag turns them.
      {Pixeles{0, -40}, kClasica, WheelDelta{0, 2, FuenteRueda::Touchpad}},
      {Pixeles{0, -40}, kRatonNatural, WheelDelta{0, 2, FuenteRueda::Touchpad}},
      {Pixeles{0, -40}, kTouchpadNatural, WheelDelta{-0.0f, -2, FuenteRueda::Touchpad}},
      {Pixeles{10, 0}, kClasica, WheelDelta{0.5f, -0.0f, FuenteRueda::Touchpad}},
      // Non-finite deltas drop, also one that overflows a float.
      {Lineas{0, kNan}, kClasica, std::nullopt},
      {Lineas{kInf, 0}, kClasica, std::nullopt},
      {Pixeles{0, 1e300}, kClasica, std::nullopt},
  };
  for (const Caso& c : casos) EXPECT_EQ(convertir(c.d, c.p), c.esperado);
}

TEST(Rueda, SdlWheelHonoursFlipped) {
  SDL_MouseWheelEvent ev{};
  ev.y = 1;  // what `xdotool click 4` gives
  ev.direction = SDL_MOUSEWHEEL_NORMAL;
  EXPECT_EQ(convertir(de_sdl(ev), kClasica), (WheelDelta{0, -1, FuenteRueda::Raton}));
  ev.direction = SDL_MOUSEWHEEL_FLIPPED;
  // A flipped -1 stands for an ordinary +1: de_sdl negates it back, and the conversion then gives
  // -1 as above.
  ev.y = -1;
  EXPECT_EQ(convertir(de_sdl(ev), kClasica), (WheelDelta{-0.0f, -1, FuenteRueda::Raton}));
}

TEST(Rueda, ZoomFactor) {
  EXPECT_FLOAT_EQ(factor_zoom(-1), 1.1f);        // one notch up, classic
  EXPECT_FLOAT_EQ(factor_zoom(1), 1.0f / 1.1f);  // the same notch, natural
  EXPECT_FLOAT_EQ(factor_zoom(0), 1.0f);
  // 1.1^1000000 does not fit a float, so the factor falls back to exactly 1, hence EXPECT_EQ.
  EXPECT_EQ(factor_zoom(-1e6f), 1.0f);  // would be inf
  EXPECT_EQ(factor_zoom(1e6f), 1.0f);   // would be 0
  EXPECT_EQ(factor_zoom(std::numeric_limits<float>::quiet_NaN()), 1.0f);
}

TEST(Rueda, PendingWheelAddsUpUntilTaken) {
  RuedaPendiente p;
  EXPECT_EQ(p.tomar(), std::nullopt);
  p.sumar(0, -1);
  p.sumar(0.5f, -1);
  EXPECT_EQ(p.tomar(), (std::pair<float, float>{0.5f, -2}));
  EXPECT_FALSE(p.pendiente());
  // Each value fits a float, but their sum, 6e38, passes the maximum of about 3.4e38 and becomes
  // infinite.
  p.sumar(0, 3e38f);
  p.sumar(0, 3e38f);
  EXPECT_EQ(p.tomar(), std::nullopt);  // overflowed: dropped
}

TEST(Rueda, SessionAppliesTheWheel) {
  EXPECT_FALSE(la_sesion_ya_aplica_la_rueda(nullptr));
  EXPECT_FALSE(la_sesion_ya_aplica_la_rueda(""));
  EXPECT_TRUE(la_sesion_ya_aplica_la_rueda("orvandi"));
  EXPECT_TRUE(la_sesion_ya_aplica_la_rueda("GNOME: OrVandi :X"));
  EXPECT_TRUE(la_sesion_ya_aplica_la_rueda("\torvandi\n"));
  // A part must match whole: neither a longer name nor a shortened one counts.
  EXPECT_FALSE(la_sesion_ya_aplica_la_rueda("orvandi-shell"));
  EXPECT_FALSE(la_sesion_ya_aplica_la_rueda("KDE:orvand"));
  EXPECT_FALSE(la_sesion_ya_aplica_la_rueda("orvandi\xff"));
}

VimoConfig con_rueda(const char* raton, const char* touchpad) {
  VimoConfig c;
  c.entrada.rueda_raton = raton;
  c.entrada.rueda_touchpad = touchpad;
  return c;
}

struct Registro {
  int cargas = 0;
  int lanzamientos = 0;
  vimo::config::ConfigWatcher::Callback callback;
};

// The lambdas hold r by reference, so the Registro must outlive the returned Dependencias; entorno
// gives the same desktop whatever name is asked for.
Dependencias falsas(Registro& r, const char* escritorio, VimoConfig cfg) {
  return Dependencias{
      .entorno = [escritorio](const char*) { return escritorio; },
      .cargar =
          [&r, cfg] {
            ++r.cargas;
            return cfg;
          },
      .lanzar = [&r](vimo::config::ConfigWatcher::Callback cb)
          -> platform::Result<vimo::config::ConfigWatcher, vimo::config::ConfigError> {
        ++r.lanzamientos;
        r.callback = std::move(cb);
        // This failure is why sembrar_con returns none in the next test although the policy was
        // set.
        return platform::Err(vimo::config::ConfigError(vimo::config::ConfigError::NoDirs{}));
      },
  };
}

TEST(Rueda, SeedingReadsTheConfigurationAndFollowsTheWatcher) {
  Registro r;
  EXPECT_EQ(sembrar_con(falsas(r, "GNOME", con_rueda(" natural ", "clasico"))), std::nullopt);
  EXPECT_EQ(mirvane::input::politica_rueda(), (PoliticaRueda{true, false}));
  EXPECT_EQ(r.cargas, 1);
  ASSERT_EQ(r.lanzamientos, 1);
  // The temporary Dependencias died with the earlier statement, so the callback has to work
  // without them.
  r.callback(con_rueda("", "natural"));  // as the watcher's thread would
  EXPECT_EQ(mirvane::input::politica_rueda(), (PoliticaRueda{false, true}));
}

TEST(Rueda, SeedingUnderASessionThatScrollsItselfReadsNothing) {
  // Start from both natural, so that reading kClasica afterwards proves that seeding reset the
  // policy.
  mirvane::input::fijar_politica_rueda(true, true);
  Registro r;
  EXPECT_EQ(sembrar_con(falsas(r, "x: ORVANDI ", con_rueda("natural", "natural"))), std::nullopt);
  EXPECT_EQ(mirvane::input::politica_rueda(), kClasica);
  EXPECT_EQ(r.cargas, 0);
  EXPECT_EQ(r.lanzamientos, 0);
}

TEST(Rueda, FromConfig) {
  // Case matters here: "Natural" for the touchpad reads as not natural.
  EXPECT_EQ(SembrarPoliticaRueda::de_config(con_rueda("natural", "Natural")),
            (std::pair{true, false}));
  // A broken configuration file gives the defaults.
  const auto dir =
      std::filesystem::temp_directory_path() / ("mirvane-rueda-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // Neither brace is closed. The temporary stream closes at the end of this statement, so the text
  // is written out before load_en reads it.
  std::ofstream(dir / "config.json") << "{\"entrada\": {\"rueda_raton\": \"natural\"";
  const VimoConfig roto = VimoConfig::load_en(dir);
  std::filesystem::remove_all(dir);
  EXPECT_EQ(SembrarPoliticaRueda::de_config(roto),
            SembrarPoliticaRueda::de_config(VimoConfig::load_en(std::nullopt)));
}

}  // namespace
