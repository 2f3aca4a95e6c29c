// Random and adversarial lines through parsing and evaluation: each must end
// in a value or an ErrorSorvek, with positions inside the text, and never
// crash, hang or exhaust the stack (the sanitizer build runs these).

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "sorvek/expr/bench/corpus.hpp"
#include "sorvek/expr/eval.hpp"
#include "sorvek/expr/parse.hpp"

namespace sorvek::expr {
namespace {

// Drives fixed, hostile and pseudo-random lines through parsing and evaluation, and checks how
// each one ends rather than which value it gives. Most tests build lines and hand them to pasar,
// which parses with the catalogue of the shared corpus::Entorno and, if that succeeds, evaluates
// with its variables. The plain corpus lines skip pasar, because there an error is a failure. The
// generators have fixed seeds, so a failing run can be repeated with the same standard library.
const corpus::Entorno& entorno() {
  static const corpus::Entorno e;
  return e;
}

// Positions reported by an error lie within the text (the end included).
std::optional<std::size_t> posicion(const ErrorSorvek& e) {
  return std::visit(
      [](const auto& v) -> std::optional<std::size_t> {
        // Decided at compile time for each alternative of the error: one without a pos member
        // takes the other branch, so new kinds of error compile here unchanged.
        if constexpr (requires { v.pos; }) {
          return v.pos;
        } else {
          return std::nullopt;
        }
      },
      e.variante());
}

void pasar(const std::string& linea) {
  const corpus::Entorno& e = entorno();
  auto arbol = parse::parsear_con(linea, e.catalogo);
  if (!arbol) {
    const ErrorSorvek& err = arbol.error();
    EXPECT_FALSE(err.texto().empty());
    if (auto p = posicion(err)) {
      // The bound is inclusive, since an error may point just past the last byte; for an empty
      // line that leaves 0 as the one valid position.
      EXPECT_LE(*p, linea.size()) << err.texto() << " in a line of " << linea.size() << " bytes";
    }
    // A parse error is an accepted ending, and there is no tree to evaluate.
    return;
  }
  auto v = eval::evaluar(*arbol, e.variables);
  if (v) {
    EXPECT_FALSE(v->rotulo().empty());
  } else {
    EXPECT_FALSE(v.error().texto().empty());
  }
}

TEST(Azar, CorpusLinesEvaluate) {
  const corpus::Entorno& e = entorno();
  for (std::string_view linea : corpus::kLineas) {
    auto v = eval::calcular_con(linea, e.variables, e.catalogo);
    // The error is read only when there is no value.
    EXPECT_TRUE(v) << linea << ": " << (v ? "" : v.error().texto());
  }
}

TEST(Azar, AdversarialLines) {
  const std::string veces[] = {"(", "-", "+", "2^", "sin(", "-(", "((", "max(1,"};
  std::vector<std::string> lineas = {
      "",
      " ",
      "\t\n\u00A0\u3000",
      std::string(1, '\0'),
      "1e999999999999",
      "1e-999999999999",
      std::string(40, '9'),
      "0." + std::string(60, '1'),
      "2^2147483647",
      "2^-2147483648",
      "(2 m)^2147483647",
      "(1 m)^127 * 1 m",
      "10^28 * 10^28",
      "1 / 3 ^ 1e9",
      "exp(exp(exp(10)))",
      "redondear(1, 2147483647)",
      "redondear(pi, 99999999999)",
      "3 zorglubs",
      "1 km -> zorglub",
      "1 km -> ",
      "\xff\xfe",
      "1 + \xc3",
      "\xed\xa0\x80",
      "\xf4\x90\x80\x80",
      "sin(\xe2\x82)",
      "1 \xc0\xaf km",
      ")",
      "(((",
      "1,2",
      "sqrt(-0)",
      "0^-1",
      "0 ^ 0.5",
      "(-8)^(1/3)",
      "%",
      "5 % %",
      "1 % de",
      "->",
      "a a a a a",
      "1 km 2 km",
  };
  for (const std::string& v : veces) {
    // Three of the depths straddle 1000 by one repetition on either side, and the last goes far
    // past it.
    for (std::size_t n : {999u, 1000u, 1001u, 5000u}) {
      std::string s;
      for (std::size_t i = 0; i < n; ++i) s += v;
      s += "1";
      // Each prefix is tried with n closing parentheses and then with none. "sin(" with n = 999
      // balances in the first form, "((" still lacks 999, and "-" gets 999 too many, so both
      // balanced and broken nesting are covered.
      lineas.push_back(s + std::string(n, ')'));
      lineas.push_back(s);
    }
  }
  // Long flat chains: no recursion, no quadratic work.
  std::string suma = "1";
  for (int i = 0; i < 20000; ++i) suma += " + 1";
  lineas.push_back(suma);
  std::string producto = "1 km";
  for (int i = 0; i < 5000; ++i) producto += " * 1";
  lineas.push_back(producto);
  // These two are a single huge token each, a name and a number, with no nesting at all.
  lineas.push_back(std::string(100000, 'x'));
  lineas.push_back(std::string(50000, '1'));
  for (const std::string& l : lineas) pasar(l);
}

TEST(Azar, RandomTokenSoup) {
  const char* piezas[] = {
      "1",     "2.5", "0",     "1e3",       "7.",     ".5",    "99999999999999999999999999999",
      "1e-30", "km",  "m",     "s",         "kg",     "h",     "°C",
      "°F",    "USD", "EUR",   "saco",      "docena", "masa",  "x",
      "y",     "z",   "pi",    "π",         "e",      "sin",   "Raíz",
      "log",   "max", "min",   "redondear", "mod",    "atan2", "+",
      "-",     "*",   "/",     "^",         "%",      "(",     ")",
      ",",     ";",   "=",     "<>",        "<",      "<=",    ">",
      ">=",    "->",  " a ",   " en ",      " to ",   " de ",  " of ",
      "·",     "×",   "÷",     "≠",         "≤",      "≥",     " ",
      "\t",    "$",   "!",     "²",         "\xff",   "\xc3",  "µs",
      "Δt",    "kWh", "m/s^2", "^-1",       "1/0",    "nm",    "kmetro",
  };
  std::mt19937 azar(20261215);
  // The distribution includes both ends, hence the minus one to stay inside the array.
  std::uniform_int_distribution<std::size_t> pieza(0, std::size(piezas) - 1);
  std::uniform_int_distribution<int> largo(0, 24);
  for (int i = 0; i < 6000; ++i) {
    std::string linea;
    const int n = largo(azar);
    for (int k = 0; k < n; ++k) {
      linea += piezas[pieza(azar)];
      // About one piece in three is followed by a space; the rest touch the next one, so "1" and
      // "km" can also arrive as "1km".
      if (azar() % 3 == 0) linea += ' ';
    }
    pasar(linea);
  }
}

TEST(Azar, MutatedCorpusAndRandomBytes) {
  std::mt19937 azar(4242);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int i = 0; i < 4000; ++i) {
    std::string linea(corpus::kLineas[azar() % corpus::kNumLineas]);
    const int cambios = 1 + static_cast<int>(azar() % 4);
    // Erasing can empty the line, and the remainder by a size of zero below would be undefined, so
    // the loop stops there.
    for (int k = 0; k < cambios && !linea.empty(); ++k) {
      const std::size_t p = azar() % linea.size();
      switch (azar() % 3) {
        case 0:
          // Overwriting a single byte can break a multibyte UTF-8 character.
          linea[p] = static_cast<char>(byte(azar));
          break;
        case 1:
          linea.erase(p, 1);
          break;
        default:
          // The literal holds 15 characters, the last a space, so the remainder never picks its
          // terminating null.
          linea.insert(p, 1, "()+-*/^%,=<>.e "[azar() % 15]);
          break;
      }
    }
    pasar(linea);
  }
  for (int i = 0; i < 2000; ++i) {
    // Lengths run from 0 to 39, and the zero bytes are only a filler that the loop overwrites.
    std::string linea(azar() % 40, '\0');
    for (char& c : linea) c = static_cast<char>(byte(azar));
    pasar(linea);
  }
}

}  // namespace
}  // namespace sorvek::expr
