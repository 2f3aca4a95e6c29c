/*
 * Checks the sign of SDL wheel events, the detection of a session that applies the direction
 * itself, and the seeding of the wheel policy. Seeding runs on fake dependencies that count loads
 * and watcher starts and keep the watcher's callback, so a test can play a configuration change by
 * calling it. The policy belongs to the whole process and outlives each test, so a test that
 * depends on its starting value sets it first.
 */
#include "mirvane/runtime/input/sdl_wheel.hpp"

#include <SDL2/SDL_events.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

using mirvane::input::FuenteRueda;
using mirvane::input::PoliticaRueda;
using mirvane::input::WheelDelta;
using namespace mirvane::runtime::wheel;
using vimo::config::VimoConfig;

constexpr PoliticaRueda kClassic{};

// Wheel up is positive in SDL and negative in the resulting delta, so y = 1 gives -1. A flipped
// event with y = -1 is first turned back into 1 and ends at the same -1.
TEST(Wheel, SdlWheelHonoursFlipped) {
  SDL_MouseWheelEvent ev{};
  ev.y = 1;  // what `xdotool click 4` gives
  ev.direction = SDL_MOUSEWHEEL_NORMAL;
  EXPECT_EQ(mirvane::input::to_wheel_delta(from_sdl(ev), kClassic),
            (WheelDelta{0, -1, FuenteRueda::Raton}));
  ev.direction = SDL_MOUSEWHEEL_FLIPPED;
  ev.y = -1;
  EXPECT_EQ(mirvane::input::to_wheel_delta(from_sdl(ev), kClassic),
            (WheelDelta{-0.0f, -1, FuenteRueda::Raton}));
}

// A part has to match as a whole once trimmed: "orvandi-shell" and "orvand" fail, while a middle
// part with blanks and mixed case passes.
TEST(Wheel, SessionAppliesTheWheel) {
  EXPECT_FALSE(la_sesion_ya_aplica_la_rueda(nullptr));
  EXPECT_FALSE(la_sesion_ya_aplica_la_rueda(""));
  EXPECT_TRUE(la_sesion_ya_aplica_la_rueda("orvandi"));
  EXPECT_TRUE(la_sesion_ya_aplica_la_rueda("GNOME: OrVandi :X"));
  EXPECT_TRUE(la_sesion_ya_aplica_la_rueda("\torvandi\n"));
  EXPECT_FALSE(la_sesion_ya_aplica_la_rueda("orvandi-shell"));
  EXPECT_FALSE(la_sesion_ya_aplica_la_rueda("KDE:orvand"));
  EXPECT_FALSE(la_sesion_ya_aplica_la_rueda("orvandi\xff"));
}

VimoConfig with_wheel(const char* mouse, const char* touchpad) {
  VimoConfig c;
  c.entrada.rueda_raton = mouse;
  c.entrada.rueda_touchpad = touchpad;
  return c;
}

// Must outlive the dependencies made from it, since their functions hold it by reference.
struct Record {
  int payloads = 0;
  int launches = 0;
  vimo::config::ConfigWatcher::Callback callback;
};

// The environment function gives the same desktop whatever name is asked for.
Dependencies fake(Record& r, const char* desktop, VimoConfig cfg) {
  return Dependencies{
      .env = [desktop](const char*) { return desktop; },
      .load =
          [&r, cfg] {
            ++r.payloads;
            return cfg;
          },
      .watch = [&r](vimo::config::ConfigWatcher::Callback cb)
          -> platform::Result<vimo::config::ConfigWatcher, vimo::config::ConfigError> {
        ++r.launches;
        // Kept before the error is returned: the start fails, yet the test can still deliver a
        // change by hand.
        r.callback = std::move(cb);
        return platform::Err(vimo::config::ConfigError(vimo::config::ConfigError::NoDirs{}));
      },
  };
}

TEST(Wheel, SeedingReadsTheConfigurationAndFollowsTheWatcher) {
  Record r;
  // Blanks around " natural " are ignored, so the mouse flag is true, while "clasico" leaves the
  // touchpad's false.
  EXPECT_EQ(seed_with(fake(r, "GNOME", with_wheel(" natural ", "clasico"))), std::nullopt);
  EXPECT_EQ(mirvane::input::politica_rueda(), (PoliticaRueda{true, false}));
  EXPECT_EQ(r.payloads, 1);
  ASSERT_EQ(r.launches, 1);
  r.callback(with_wheel("", "natural"));  // as the watcher's thread would
  EXPECT_EQ(mirvane::input::politica_rueda(), (PoliticaRueda{false, true}));
}

TEST(Wheel, SeedingUnderASessionThatScrollsItselfReadsNothing) {
  // Starts from the opposite policy, so the classic result proves that seeding wrote it instead of
  // leaving it alone.
  mirvane::input::fijar_politica_rueda(true, true);
  Record r;
  EXPECT_EQ(seed_with(fake(r, "x: ORVANDI ", with_wheel("natural", "natural"))), std::nullopt);
  EXPECT_EQ(mirvane::input::politica_rueda(), kClassic);
  EXPECT_EQ(r.payloads, 0);
  EXPECT_EQ(r.launches, 0);
}

TEST(Wheel, FromConfig) {
  // The setting is case-sensitive: "Natural" does not count as natural.
  EXPECT_EQ(SembrarPoliticaRueda::de_config(with_wheel("natural", "Natural")),
            (std::pair{true, false}));
  // A broken configuration file gives the defaults.
  const auto dir =
      std::filesystem::temp_directory_path() / ("mirvane-rueda-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // The JSON stops before its closing braces. The temporary stream closes at the end of this
  // statement, so the text is on file before the load.
  std::ofstream(dir / "config.json") << "{\"entrada\": {\"rueda_raton\": \"natural\"";
  const VimoConfig broken = VimoConfig::load_en(dir);
  std::filesystem::remove_all(dir);
  EXPECT_EQ(SembrarPoliticaRueda::de_config(broken),
            SembrarPoliticaRueda::de_config(VimoConfig::load_en(std::nullopt)));
}

}  // namespace
