#include "sorvek/expr/lex.hpp"

#include <gtest/gtest.h>

#include <string>

namespace sorvek::expr::lex {
namespace {

const char* const kClases[] = {"Numero", "Nombre",     "Mas",       "Menos",     "Por",
                               "Entre",  "Elevado",    "Porciento", "AbreParen", "CierraParen",
                               "Coma",   "Igual",      "Distinto",  "Menor",     "MenorIgual",
                               "Mayor",  "MayorIgual", "Flecha"};

// Each token as "text@pos": numbers by their decimal text, names quoted, the
// rest by kind.
std::string flujo(std::string_view texto) {
  auto r = lexear(texto);
  if (!r) return "error: " + r.error().depuracion();
  std::string s;
  for (const auto& m : *r) {
    if (!s.empty()) s += ' ';
    if (const auto* n = std::get_if<token::Numero>(&m.token)) {
      s += n->valor.to_string();
    } else if (const auto* w = std::get_if<token::Nombre>(&m.token)) {
      s += "'" + w->texto + "'";
    } else {
      s += kClases[static_cast<int>(clase(m.token))];
    }
    s += "@" + std::to_string(m.pos);
  }
  return s;
}

TEST(Lex, TokenStreamsWithBytePositions) {
  struct Caso {
    const char* texto;
    const char* tokens;
  };
  const Caso casos[] = {
      {"", ""},
      {" \t\n ", ""},
      {"\u00A0\u2003x\u3000", "'x'@5"},
      {"9.8 m/s^2", "9.8@0 'm'@4 Entre@5 's'@6 Elevado@7 2@8"},
      {"1.5.3", "1.5@0 0.3@3"},
      {"7.", "7@0"},
      {".5", "0.5@0"},
      {"2e3", "2000@0"},
      {"2E+3", "2000@0"},
      {"2e", "2@0 'e'@1"},
      {"2em", "2@0 'em'@1"},
      {"3e+x", "3@0 'e'@1 Mas@2 'x'@3"},
      {"1e-3", "0.001@0"},
      {"1e3.5", "1000@0 0.5@3"},
      {"1.50", "1.50@0"},
      {"a->b", "'a'@0 Flecha@1 'b'@3"},
      {"a - >b", "'a'@0 Menos@2 Mayor@4 'b'@5"},
      {"x<>y", "'x'@0 Distinto@1 'y'@3"},
      {"x!=y", "'x'@0 Distinto@1 'y'@3"},
      {"x\u2260y", "'x'@0 Distinto@1 'y'@4"},
      {"x=<y", "'x'@0 Igual@1 Menor@2 'y'@3"},
      {"a==b", "'a'@0 Igual@1 Igual@2 'b'@3"},
      {"a<=b>=c\u2264d\u2265e",
       "'a'@0 MenorIgual@1 'b'@3 MayorIgual@4 'c'@6 MenorIgual@7 'd'@10 MayorIgual@11 'e'@14"},
      {"3\u00B74", "3@0 Por@1 4@3"},
      {"3\u00D74", "3@0 Por@1 4@3"},
      {"3\u22C54", "3@0 Por@1 4@4"},
      {"8\u00F72", "8@0 Entre@1 2@3"},
      {"-5", "Menos@0 5@1"},
      {"f(a, b; c)", "'f'@0 AbreParen@1 'a'@2 Coma@3 'b'@5 Coma@6 'c'@8 CierraParen@9"},
      {"20 % de 50", "20@0 Porciento@3 'de'@5 50@8"},
      {"\u00B5s+1", "'\u00B5s'@0 Mas@3 1@4"},
      {"\u00B5s + 1", "'\u00B5s'@0 Mas@4 1@6"},
      {"\u00B0C", "'\u00B0C'@0"},
      {"km2 masa_total _x", "'km2'@0 'masa_total'@4 '_x'@15"},
      {"\u0394t*\u00E1rea", "'\u0394t'@0 Por@3 '\u00E1rea'@4"},
      {"\u00AAb", "'\u00AAb'@0"},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(flujo(c.texto), c.tokens) << c.texto;
  }
}

TEST(Lex, ErrorsWithPositions) {
  struct Caso {
    const char* texto;
    ErrorSorvek error;
  };
  const Caso casos[] = {
      {"x!", error::CaracterInesperado{1, U'!'}},
      {"1 + .", error::CaracterInesperado{4, U'.'}},
      {"a $ b", error::CaracterInesperado{2, U'$'}},
      {"2 m\u00B2", error::CaracterInesperado{3, U'\u00B2'}},
      {"\u00E1 \u20AC", error::CaracterInesperado{3, U'\u20AC'}},
      {"#", error::CaracterInesperado{0, U'#'}},
      {"x\u0663", error::CaracterInesperado{1, U'\u0663'}},  // other digits end a name
      {"'", error::CaracterInesperado{0, U'\''}},
      {"a:b", error::CaracterInesperado{1, U':'}},
      {"[1]", error::CaracterInesperado{0, U'['}},
      {"1 | 2", error::CaracterInesperado{2, U'|'}},
      {"x\xFFy", error::CaracterInesperado{1, U'\uFFFD'}},
      {"x \xC3", error::CaracterInesperado{2, U'\uFFFD'}},
      {"\xE2\x82", error::CaracterInesperado{0, U'\uFFFD'}},
      {"999999999999999999999999999999",
       error::NumeroInvalido{0, "999999999999999999999999999999"}},
      {"1 + 1e99999", error::NumeroInvalido{4, "1e99999"}},
  };
  for (const auto& c : casos) {
    auto r = lexear(c.texto);
    ASSERT_FALSE(r) << c.texto;
    EXPECT_EQ(r.error(), c.error) << c.texto << ": " << r.error().depuracion();
  }
}

TEST(Lex, NumbersAreExact) {
  auto r = lexear("0.1 79228162514264337593543950335 1e-40");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 3u);
  EXPECT_EQ(std::get<token::Numero>((*r)[0].token).valor, *platform::Decimal::parse("0.1"));
  EXPECT_EQ(std::get<token::Numero>((*r)[1].token).valor.to_string(),
            "79228162514264337593543950335");
  EXPECT_TRUE(std::get<token::Numero>((*r)[2].token).valor.is_zero());
}

TEST(Lex, LongInputIsLinear) {
  std::string s;
  for (int i = 0; i < 5000; ++i) s += "x1 + ";
  auto r = lexear(s);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->size(), 10000u);
  EXPECT_EQ(r->back().pos, s.size() - 2);
}

}  // namespace
}  // namespace sorvek::expr::lex
