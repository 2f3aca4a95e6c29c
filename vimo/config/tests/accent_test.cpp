/*
 * Checks how user-written text becomes colours, accents, palette slots and theme names, and how
 * VimoConfig answers for modules and wheel direction. Most cases sit in local tables of input and
 * expected result, with the input printed on failure. The tests share no state and touch no files,
 * so they can run in any order. Much of what they pin down is which inputs tolerate surrounding
 * blanks or a different letter case, since that differs from one function to the next.
 */
#include "vimo/config/accent.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "vimo/config/vimo_config.hpp"

namespace vimo::config {
namespace {

TEST(VimoAccent, HexColours) {
  struct Caso {
    const char* texto;
    std::optional<Rgb> rgb;
  };
  // Short forms double each digit, so a becomes aa, which is 170. Blanks are accepted around the
  // text but not inside it. The last literal is split because a hex escape swallows all hex digits
  // after it, and bc would join \xA1.
  const Caso casos[] = {
      {" ##6e8cdc\t", Rgb{110, 140, 220}},
      {"#abc", Rgb{170, 187, 204}},
      {"fff", Rgb{255, 255, 255}},
      {"#00Ff10", Rgb{0, 255, 16}},
      {"#12345", std::nullopt},
      {"#ggg", std::nullopt},
      {"", std::nullopt},
      {"#", std::nullopt},
      {"#abcd", std::nullopt},
      {"#ab c", std::nullopt},
      {"#\xC3\xA1"
       "bc",
       std::nullopt},
  };
  for (const Caso& c : casos) EXPECT_EQ(parse_hex_rgb(c.texto), c.rgb) << c.texto;
}

TEST(VimoAccent, AccentColoursAndValidation) {
  EXPECT_EQ(accent_rgb("lorendai"), (Rgb{110, 140, 220}));
  EXPECT_EQ(accent_rgb("Lorendai"), std::nullopt);
  EXPECT_EQ(accent_rgb(" default "), std::nullopt);
  EXPECT_EQ(accent_rgb("\tgradient\n"), std::nullopt);
  EXPECT_EQ(accent_rgb("fff"), (Rgb{255, 255, 255}));
  EXPECT_EQ(accent_hex("#abc"), "#AABBCC");
  EXPECT_EQ(accent_hex("mestu"), "#E89B6E");
  // Leading zeros must survive, so that the result keeps six digits.
  EXPECT_EQ(accent_hex("#000001"), "#000001");
  EXPECT_EQ(accent_hex("gradient"), std::nullopt);
  // The default accent list holds the named accents' colours in order.
  const std::vector<std::string> nombres{"lorendai", "pelotrin", "dusaro", "mestu", "ombraliv"};
  for (std::size_t i = 0; i < nombres.size(); ++i) {
    EXPECT_EQ(accent_hex(nombres[i]), default_accents()[i]);
  }
  EXPECT_TRUE(accent_is_gradient(" gradient "));
  EXPECT_FALSE(accent_is_gradient("Gradient"));

  for (const char* ok : {"default", " #FFF ", "gradient", "ombraliv", "##123456"}) {
    EXPECT_TRUE(validate_accent(ok)) << ok;
  }
  const auto rojo = validate_accent("ROJO");
  // An assertion that stops the test, because error() is read next and needs a failed result.
  ASSERT_FALSE(rojo);
  EXPECT_EQ(rojo.error(),
            "accent inválido: ROJO (usar default|lorendai|pelotrin|dusaro|mestu|ombraliv|"
            "gradient o un hex #RRGGBB)");
  // The two spaces before the bracket show that the rejected text is quoted trimmed, here down to
  // nothing. rfind from position 0 tests the prefix only.
  EXPECT_EQ(validate_accent("   ").error().rfind("accent inválido:  (usar ", 0), 0u);
}

// The two lookups are strict in opposite ways: slots ignore surrounding blanks but not case,
// themes ignore case but not blanks. "Brelith-Light" needs its hyphen, so the canonical name with
// a space is not accepted back as input.
TEST(VimoAccent, PaletteSlotsAndThemes) {
  EXPECT_TRUE(is_palette_slot(" accent "));
  EXPECT_TRUE(is_palette_slot("bg_button_hover"));
  EXPECT_FALSE(is_palette_slot("Accent"));
  EXPECT_FALSE(is_palette_slot("fg_link"));
  struct Caso {
    const char* texto;
    std::optional<std::string_view> nombre;
  };
  const Caso casos[] = {
      {"DARK", "Dark"},
      {"light", "Light"},
      {"Aurora", "Aurora"},
      {"sunSET", "Sunset"},
      {"quessa", "Quessa"},
      {"brelith", "Brelith"},
      {"Brelith-Light", "Brelith Light"},
      {" dark", std::nullopt},
      {"", std::nullopt},
      {"brelith light", std::nullopt},
  };
  for (const Caso& c : casos) EXPECT_EQ(canonical_theme_name(c.texto), c.nombre) << c.texto;
}

TEST(VimoRecord, ModulesAndWheel) {
  VimoConfig c;
  EXPECT_TRUE(c.module_enabled("Orvandi"));  // only because no such key exists
  c.modules.clear();
  EXPECT_TRUE(c.module_enabled("orvandi"));
  // An absent key counts as enabled, so the first toggle stores false. The second stores true and
  // keeps the key.
  c.toggle_module("orvandi");
  EXPECT_EQ(c.modules, (MapaBanderas{{"orvandi", false}}));
  EXPECT_FALSE(c.module_enabled("orvandi"));
  c.toggle_module("orvandi");
  EXPECT_EQ(c.modules, (MapaBanderas{{"orvandi", true}}));

  struct Caso {
    const char* texto;
    bool natural;
  };
  // Trimming covers Unicode blanks too, here U+3000 and U+00A0, while the word itself must match
  // in case.
  const Caso casos[] = {{"natural", true},  {" natural\n", true}, {"\u3000natural\u00A0", true},
                        {"Natural", false}, {"NATURAL", false},   {"natural scroll", false},
                        {"", false},        {"classic", false}};
  for (const Caso& k : casos) {
    // The mouse text comes first and the touchpad text second. Leaving the other one empty shows
    // that neither answer depends on its neighbour.
    EntradaConfig e{k.texto, ""};
    EXPECT_EQ(e.raton_natural(), k.natural) << k.texto;
    EXPECT_FALSE(e.touchpad_natural());
    EntradaConfig t{"", k.texto};
    EXPECT_EQ(t.touchpad_natural(), k.natural) << k.texto;
  }
  EXPECT_FALSE(VimoConfig{}.entrada.raton_natural());
}

}  // namespace
}  // namespace vimo::config
