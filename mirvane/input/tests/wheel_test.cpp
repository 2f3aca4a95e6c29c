/*
 * Checks how a word becomes a wheel direction, and how one direction per source, mouse and
 * touchpad, is stored and read back. fijar_politica_rueda writes the two process-wide flags
 * RUEDA_RATON and RUEDA_TOUCHPAD, and politica_rueda reads them as a pair. Tests that write the
 * flags set both back to false at the end, so the next one starts from the classic policy.
 */
#include "mirvane/input/wheel.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using namespace mirvane::input;

TEST(SentidoRueda, DesdeIdComparesWholeWords) {
  struct Case {
    std::string_view word;
    std::optional<SentidoRueda> expected;
  };
  const std::vector<Case> cases = {
      {"natural", SentidoRueda::Natural},
      {"reverso", SentidoRueda::Natural},
      {"invertido", SentidoRueda::Natural},
      {"invertida", SentidoRueda::Natural},
      {"clasico", SentidoRueda::Clasico},
      {"cl\xC3\xA1sico", SentidoRueda::Clasico},
      {"directo", SentidoRueda::Clasico},
      {"no-reverso", SentidoRueda::Clasico},
      {"no_reverso", SentidoRueda::Clasico},
      {"", std::nullopt},
      {"Natural", std::nullopt},
      {"NATURAL", std::nullopt},
      {"Clasico", std::nullopt},
      {" natural", std::nullopt},
      {"natural ", std::nullopt},
      {"naturales", std::nullopt},
      {"clasic", std::nullopt},
      {"cla\xCC\x81sico", std::nullopt},  // a combining accent is another spelling
      {"no reverso", std::nullopt},
      {std::string_view("natural\0", 8), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(SentidoRueda::desde_id(c.word), c.expected) << c.word;
  // These ordinals match the 0 and 1 kept in the flags.
  static_assert(static_cast<int>(SentidoRueda::Clasico) == 0);
  static_assert(static_cast<int>(SentidoRueda::Natural) == 1);
}

TEST(PoliticaRuedaDeathTest, ClassicForBothSourcesBeforeSeeding) {
  // A fresh process, so that no other test has written the flags yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child process reports its comparison through the exit code, 0 for a match.
  EXPECT_EXIT(std::exit(politica_rueda() == PoliticaRueda{false, false} ? 0 : 1),
              testing::ExitedWithCode(0), "");
}

TEST(PoliticaRueda, EveryCombinationSetAndRead) {
  for (bool mouse : {false, true})
    for (bool touchpad : {false, true}) {
      fijar_politica_rueda(mouse, touchpad);
      EXPECT_EQ(politica_rueda(), (PoliticaRueda{mouse, touchpad}));
      // The raw flags are read too, which would expose a mix-up of the sources that the setter and
      // getter both made.
      EXPECT_EQ(RUEDA_RATON.load(), mouse ? 1 : 0);
      EXPECT_EQ(RUEDA_TOUCHPAD.load(), touchpad ? 1 : 0);
    }
  fijar_politica_rueda(false, false);
}

TEST(PoliticaRueda, OnlyTheValueOneIsNatural) {
  // Nonzero is not enough: 2 and 255 both read as classic.
  RUEDA_RATON.store(2);
  RUEDA_TOUCHPAD.store(255);
  EXPECT_EQ(politica_rueda(), (PoliticaRueda{false, false}));
  fijar_politica_rueda(false, false);
}

TEST(PoliticaRueda, AnotherThreadWritesIt) {
  std::thread writer([] { fijar_politica_rueda(true, false); });
  // Joining first guarantees that the write is finished and visible before the read.
  writer.join();
  EXPECT_EQ(politica_rueda(), (PoliticaRueda{true, false}));
  fijar_politica_rueda(false, false);
}

}  // namespace
