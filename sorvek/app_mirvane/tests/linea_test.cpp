/*
 * Checks that a typed line is sorted into empty, named, unit or anonymous by its text alone, and
 * that line breaks are flattened to blanks.
 */
#include "sorvek/app_mirvane/linea.hpp"

#include <gtest/gtest.h>

namespace sorvek::app_mirvane::linea {
namespace {

TEST(Clasificar, TablaDeLineas) {
  struct Caso {
    const char* texto;
    Clase esperada;
  };
  // A unit needs a blank after its keyword: "unit = 5" is a unit with an empty name, while
  // "unidad= 2" names a value. Where the left side is no name, as in "2x = 4", the whole line
  // stays anonymous, "=" included.
  const Caso casos[] = {
      {"", clase::Vacia{}},
      {" \t\u3000 ", clase::Vacia{}},
      {"peso = masa * 9.8 m/s^2", clase::Nombrada{"peso", "masa * 9.8 m/s^2"}},
      {"  x=5  ", clase::Nombrada{"x", "5"}},
      {"x' = 1", clase::Nombrada{"x'", "1"}},
      {"_a1 = 1", clase::Nombrada{"_a1", "1"}},
      {"año = 2", clase::Nombrada{"año", "2"}},
      {"x =", clase::Nombrada{"x", ""}},
      {"x == 3", clase::Anonima{"x == 3"}},
      {"x <= 3", clase::Anonima{"x <= 3"}},
      {"x >= 3", clase::Anonima{"x >= 3"}},
      {"x != 3", clase::Anonima{"x != 3"}},
      {"a ≠ b", clase::Anonima{"a ≠ b"}},
      {"2x = 4", clase::Anonima{"2x = 4"}},
      {"a b = 3", clase::Anonima{"a b = 3"}},
      {"= 3", clase::Anonima{"= 3"}},
      {"unidad saco = 50 kg", clase::Unidad{"saco", "50 kg"}},
      {"unit  pie=0.3048 m ", clase::Unidad{"pie", "0.3048 m"}},
      {"unit = 5", clase::Unidad{"", "5"}},
      {"unidad kg", clase::Anonima{"unidad kg"}},
      {"unidades = 3", clase::Nombrada{"unidades", "3"}},
      {"unitario = 3", clase::Nombrada{"unitario", "3"}},
      {"unidad= 2", clase::Nombrada{"unidad", "2"}},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(clasificar(c.texto), c.esperada) << c.texto;
  }
}

TEST(Clasificar, TextoHostilNoRompe) {
  std::string largo(100'000, 'a');
  largo += " = 1";
  // The outer parentheses keep the macro from splitting its argument at the commas inside the
  // braces.
  EXPECT_EQ(clasificar(largo), (Clase{clase::Nombrada{std::string(100'000, 'a'), "1"}}));
  // Length 8 takes in the literal's terminating zero after its seven bytes.
  const std::string control("\x01\x7f = \xff\xfe", 8);
  EXPECT_TRUE(std::holds_alternative<clase::Anonima>(clasificar(control)));
}

// "\r" and "\n" each become a blank, so "\r\n" leaves two.
TEST(UnaLinea, SaltosSeVuelvenBlancos) { EXPECT_EQ(una_linea("1\n2\r\n3"), "1 2  3"); }

}  // namespace
}  // namespace sorvek::app_mirvane::linea
