// The lexer of the expression language: the text of one expression cut into
// tokens, each marked with the byte offset where it starts. It knows nothing
// of units, functions or variables; every run of letters is a name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/decimal/decimal.hpp"
#include "platform/result/result.hpp"
#include "sorvek/expr/error.hpp"

namespace sorvek::expr::lex {

namespace token {
struct Numero {
  platform::Decimal valor;  // exactly as written, scale included
  // Set, with `valor` zero, for a number the decimal type cannot hold: one
  // past its range ("3e64", thirty digits) or a nonzero value below its last
  // place ("1e-40"), which rounding would silently make zero.
  std::optional<double> binario;
  friend bool operator==(const Numero& a, const Numero& b) noexcept {
    return a.valor.identical(b.valor) && a.binario == b.binario;
  }
};
struct Nombre {
  std::string texto;  // as written, case kept
  friend bool operator==(const Nombre&, const Nombre&) = default;
};
#define SORVEK_TOKEN_SIMPLE(N)                             \
  struct N {                                               \
    friend bool operator==(N, N) noexcept { return true; } \
  }
SORVEK_TOKEN_SIMPLE(Mas);          // "+"
SORVEK_TOKEN_SIMPLE(Menos);        // "-" not followed by ">"
SORVEK_TOKEN_SIMPLE(Por);          // "*", "·", "×", "⋅"
SORVEK_TOKEN_SIMPLE(Entre);        // "/", "÷"
SORVEK_TOKEN_SIMPLE(Elevado);      // "^"
SORVEK_TOKEN_SIMPLE(Porciento);    // "%"
SORVEK_TOKEN_SIMPLE(AbreParen);    // "("
SORVEK_TOKEN_SIMPLE(CierraParen);  // ")"
SORVEK_TOKEN_SIMPLE(Coma);         // "," and ";"
SORVEK_TOKEN_SIMPLE(Igual);        // "="
SORVEK_TOKEN_SIMPLE(Distinto);     // "!=", "<>", "≠"
SORVEK_TOKEN_SIMPLE(Menor);        // "<"
SORVEK_TOKEN_SIMPLE(MenorIgual);   // "<=", "≤"
SORVEK_TOKEN_SIMPLE(Mayor);        // ">"
SORVEK_TOKEN_SIMPLE(MayorIgual);   // ">=", "≥"
SORVEK_TOKEN_SIMPLE(Flecha);       // "->"
#undef SORVEK_TOKEN_SIMPLE
}  // namespace token

using Token =
    std::variant<token::Numero, token::Nombre, token::Mas, token::Menos, token::Por, token::Entre,
                 token::Elevado, token::Porciento, token::AbreParen, token::CierraParen,
                 token::Coma, token::Igual, token::Distinto, token::Menor, token::MenorIgual,
                 token::Mayor, token::MayorIgual, token::Flecha>;

// A number's text (digits, one point, an exponent) as the lexer converts it;
// nullopt when neither the decimal type nor, for an exponent form, binary64
// holds it.
std::optional<token::Numero> leer_numero(std::string_view texto) noexcept;

// Whether a binary64 value has no decimal text the lexer reads back as the
// same number: nonzero below the decimal type's last place or past its range.
// Printing writes such values in exponent form, which `leer_numero` reads as
// binary64.
bool sin_texto_decimal(double x) noexcept;

// The kind of a token, in the variant's order.
enum class Clase : std::uint8_t {
  Numero,
  Nombre,
  Mas,
  Menos,
  Por,
  Entre,
  Elevado,
  Porciento,
  AbreParen,
  CierraParen,
  Coma,
  Igual,
  Distinto,
  Menor,
  MenorIgual,
  Mayor,
  MayorIgual,
  Flecha,
};

inline Clase clase(const Token& t) noexcept { return static_cast<Clase>(t.index()); }

struct Marcada {
  Token token;
  std::size_t pos;  // byte offset of the token's first character
  friend bool operator==(const Marcada&, const Marcada&) = default;
};

// The tokens of the whole text in order, or the first lexical error
// (CaracterInesperado, NumeroInvalido). A text longer than the parser reads
// (`parse::kLongitudMaxima`) fails at once as the parser fails it.
platform::Result<std::vector<Marcada>, ErrorSorvek> lexear(std::string_view texto);

// Whether `c` may start a name, and whether it may continue one.
bool empieza_nombre(char32_t c) noexcept;
bool sigue_nombre(char32_t c) noexcept;

}  // namespace sorvek::expr::lex
