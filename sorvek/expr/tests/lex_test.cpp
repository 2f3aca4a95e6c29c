/*
 * Checks how text is cut into tokens, where each one starts, and which number form it carries.
 * flujo flattens a token list into one string, so a table row can state kinds, values and byte
 * positions together; errors are compared as structured values instead. The number tests walk the
 * boundary between the exact decimal and binary64 from both sides, first reading text and then
 * printing values that have no decimal text. The last tests cover long input and the length limit
 * shared with the parser.
 */
#include "sorvek/expr/lex.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <string>

#include "sorvek/expr/parse.hpp"

namespace sorvek::expr::lex {
namespace {

// Indexed by the numeric value of clase(), so the order must match that enumeration; a kind
// inserted there needs its name at the same place here. Numero and Nombre are handled before the
// lookup in flujo, but their entries keep the later ones aligned.
const char* const kClases[] = {"Numero", "Nombre",     "Mas",       "Menos",     "Por",
                               "Entre",  "Elevado",    "Porciento", "AbreParen", "CierraParen",
                               "Coma",   "Igual",      "Distinto",  "Menor",     "MenorIgual",
                               "Mayor",  "MayorIgual", "Flecha"};

// Each token as "text@pos": numbers by their decimal text, names quoted, the
// rest by kind.
std::string flujo(std::string_view texto) {
  // A failure becomes text too, so an unexpected error shows up as a readable mismatch in the
  // table test.
  auto r = lexear(texto);
  if (!r) return "error: " + r.error().depuracion();
  std::string s;
  for (const auto& m : *r) {
    if (!s.empty()) s += ' ';
    if (const auto* n = std::get_if<token::Numero>(&m.token)) {
      // The f suffix tells a binary64 reading from a decimal one. In that case valor is not the
      // number, so binario has to be looked at first.
      s += n->binario ? std::to_string(*n->binario) + "f" : n->valor.to_string();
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
  // Positions count bytes, not characters: the two spaces before x take 2 and 3 bytes, putting it
  // at 5. Numbers take the longest valid prefix, so 1.5.3 splits into 1.5 and .3, and an e without
  // digits after it goes back to being a name, as in 2em. Two-character operators need their
  // characters adjacent and in order, so =< stays Igual and Menor. 1.50 keeps its trailing zero.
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
  // The position is that of the first offending byte: á takes two bytes and the space one, so € is
  // at 3. Malformed or cut-off UTF-8 is reported as U+FFFD where the bad sequence starts. 1e99999
  // is too large even for binary64, so it fails as a number and carries its own text.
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
      {"1 + 1e99999", error::NumeroInvalido{4, "1e99999"}},
  };
  for (const auto& c : casos) {
    auto r = lexear(c.texto);
    ASSERT_FALSE(r) << c.texto;
    EXPECT_EQ(r.error(), c.error) << c.texto << ": " << r.error().depuracion();
  }
}

TEST(Lex, NumbersAreExact) {
  // The second number is 2^96 - 1, the largest the decimal holds, and 1e-28 is one unit in its
  // last place. 0e-40 has an exponent below that place, but zero loses nothing there and stays
  // decimal.
  auto r = lexear("0.1 79228162514264337593543950335 0e-40 1e-28");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 4u);
  const auto numero = [&](std::size_t i) { return std::get<token::Numero>((*r)[i].token); };
  EXPECT_EQ(numero(0).valor, *platform::Decimal::parse("0.1"));
  EXPECT_EQ(numero(1).valor.to_string(), "79228162514264337593543950335");
  EXPECT_TRUE(numero(2).valor.is_zero());
  EXPECT_EQ(numero(3).valor.to_string(), "0.0000000000000000000000000001");
  for (std::size_t i = 0; i < 4; ++i) EXPECT_FALSE(numero(i).binario) << i;
}

// What the decimal type cannot hold without losing the number: a number
// past its range, in exponent form or in plain digits, or a nonzero value
// below its last place, is read as binary64 (never rounded to zero).
TEST(Lex, NumbersPastTheDecimalAreBinary) {
  // The last row, 2^96, is one more than the largest decimal accepted above. The row 5e-29 appears
  // in both notations to show that the value decides, not the way it is written.
  const struct {
    const char* texto;
    double binario;
  } casos[] = {
      {"3e64", 3e64},
      {"2.9919999999999998e+64", 2.9919999999999998e+64},
      {"1e-40", 1e-40},
      {"5e-29", 5e-29},
      {"0.00000000000000000000000000005", 5e-29},
      {"1e300", 1e300},
      {"999999999999999999999999999999", 1e30},
      {"123456789012345678901234567890", 1.2345678901234568e29},
      {"79228162514264337593543950336", 79228162514264337593543950336.0},
  };
  for (const auto& c : casos) {
    auto r = lexear(c.texto);
    ASSERT_TRUE(r) << c.texto;
    ASSERT_EQ(r->size(), 1u) << c.texto;
    const auto& n = std::get<token::Numero>((*r)[0].token);
    ASSERT_TRUE(n.binario) << c.texto;
    EXPECT_EQ(*n.binario, c.binario) << c.texto;
    // valor stays zero when binario is set, so code that reads valor alone would take 3e64 for 0.
    EXPECT_TRUE(n.valor.is_zero()) << c.texto;
  }
  // Below even binary64: zero, as before.
  auto r = lexear("1e-99999");
  // Underflow is treated differently from overflow: this becomes an ordinary decimal zero, while
  // 1e99999 is an error.
  ASSERT_TRUE(r);
  EXPECT_TRUE(std::get<token::Numero>((*r)[0].token).valor.is_zero());
  EXPECT_FALSE(std::get<token::Numero>((*r)[0].token).binario);
}

// The printer's side of the same boundary: what has no decimal text is
// printed in exponent form and reads back as the same binary64.
TEST(Lex, ValuesWithoutDecimalTextReadBackFromExponentForm) {
  // The values sit near the edges of the decimal's range, plus the smallest and largest finite
  // binary64. 9.99e-29 is just under the last place, 1e-28.
  for (const double x :
       {2.99e64, 1e29, 7.9228162514264338e28, 1e-40, 9.99e-29, 4.9e-324, 1.7976931348623157e308}) {
    ASSERT_TRUE(sin_texto_decimal(x)) << x;
    char buf[64];
    // Without a precision argument, to_chars writes the shortest digits that restore the same
    // double, which is why exact equality can be expected below.
    const auto e = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    const auto n = leer_numero(std::string_view(buf, static_cast<std::size_t>(e.ptr - buf)));
    ASSERT_TRUE(n && n->binario) << buf;
    EXPECT_EQ(*n->binario, x) << buf;
  }
  // Zero and 1e-28 still have decimal text, as does 7.9e28, a little under the upper bound of
  // about 7.92e28.
  for (const double x : {0.0, 1.0, 1e-28, 123.456, 7.9e28}) EXPECT_FALSE(sin_texto_decimal(x)) << x;
}

TEST(Lex, LongInputIsLinear) {
  std::string s;
  for (int i = 0; i < 5000; ++i) s += "x1 + ";
  auto r = lexear(s);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->size(), 10000u);
  // Each round adds five bytes and two tokens. The text ends in a plus and a space, so the last
  // token starts two bytes before the end: 24998 of 25000.
  EXPECT_EQ(r->back().pos, s.size() - 2);
}

// Past the parser's bound the lexer makes no tokens: they would take many
// times the text's size for a text that no parse reads.
TEST(Lex, OverlongTextsAreRefusedAtOnce) {
  using parse::kLongitudMaxima;
  // The limit itself is allowed; one byte more is refused.
  EXPECT_TRUE(lexear(std::string(kLongitudMaxima, 'a')));
  for (const std::string& t :
       {std::string(kLongitudMaxima + 1, 'a'), std::string(50'000'000, '1')}) {
    auto r = lexear(t);
    ASSERT_FALSE(r) << t.size();
    // The error points at the limit, not at the end of the text, so both lengths give the same
    // error.
    EXPECT_EQ(r.error(), ErrorSorvek(error::SintaxisInesperada{kLongitudMaxima, parse::kMasCorta}));
  }
}

}  // namespace
}  // namespace sorvek::expr::lex
