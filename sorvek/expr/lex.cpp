#include "sorvek/expr/lex.hpp"

#include <unicode/uchar.h>

#include <charconv>
#include <cmath>
#include <system_error>

#include "platform/utf8/utf8.hpp"
#include "sorvek/expr/blancos_p.hpp"
#include "sorvek/expr/lex_p.hpp"
#include "sorvek/expr/parse.hpp"

namespace sorvek::expr::lex {

namespace {

using platform::Decimal;
using platform::Err;

bool es_digito(char c) noexcept { return c >= '0' && c <= '9'; }

bool digito_en(std::string_view s, std::size_t i) noexcept {
  return i < s.size() && es_digito(s[i]);
}

// The end of the number that starts at `inicio`.
std::size_t fin_de_numero(std::string_view s, std::size_t inicio) noexcept {
  std::size_t i = inicio;
  bool punto = false;
  bool exponente = false;
  while (i < s.size()) {
    const char c = s[i];
    if (es_digito(c)) {
      ++i;
    } else if (c == '.' && !punto && !exponente) {
      punto = true;
      ++i;
    } else if ((c == 'e' || c == 'E') && !exponente) {
      // The marker counts only with digits after it, signed or not.
      if (digito_en(s, i + 1)) {
        i += 1;
      } else if (i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-') && digito_en(s, i + 2)) {
        i += 2;
      } else {
        break;
      }
      exponente = true;
    } else {
      break;
    }
  }
  return i;
}

// The smallest magnitude the decimal type writes with a nonzero digit.
constexpr double kUltimoLugar = 1e-28;

std::optional<double> como_binario(std::string_view texto) noexcept {
  double x = 0;
  const auto r = std::from_chars(texto.data(), texto.data() + texto.size(), x);
  if (r.ec != std::errc{} || r.ptr != texto.data() + texto.size() || !std::isfinite(x))
    return std::nullopt;
  return x;
}

}  // namespace

std::optional<token::Numero> leer_numero(std::string_view texto) noexcept {
  bool redondeado = false;
  const auto d = Decimal::parse(texto, &redondeado);
  // Only a zero or a value at the last place can hide a number below it;
  // every other decimal held exactly is taken without a second reading.
  if (d && !redondeado && !d->is_zero() && d->scale() < Decimal::kMaxScale)
    return token::Numero{*d, std::nullopt};
  const auto x = como_binario(texto);
  // More digits than the decimal holds: shown as exact it would not be the
  // number written, so it is the nearest binary64.
  if (d && redondeado && x && *x != 0) return token::Numero{Decimal{}, *x};
  if (d) {
    if (x && *x != 0 && std::fabs(*x) < kUltimoLugar) return token::Numero{Decimal{}, *x};
    return token::Numero{*d, std::nullopt};
  }
  // Past the decimal's range (thirty digits, or 1e40): the nearest binary64,
  // as a result too large for the decimal is.
  if (x && d.error() == platform::DecimalError::Overflow) return token::Numero{Decimal{}, *x};
  return std::nullopt;
}

bool sin_texto_decimal(double x) noexcept {
  if (x == 0 || !std::isfinite(x)) return false;
  return std::fabs(x) < kUltimoLugar || !Decimal::from_double(x);
}

bool empieza_nombre(char32_t c) noexcept {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  if (c == 0xB0 || c == 0xB5) return true;
  if (c < 0xAA) return false;
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) != 0;
}

bool sigue_nombre(char32_t c) noexcept { return (c >= '0' && c <= '9') || empieza_nombre(c); }

namespace {

// A token of kind `T` built from `a`, appended.
template <class T, class... A>
void poner(std::vector<Marcada>& out, std::size_t pos, A&&... a) {
  out.push_back(Marcada{Token(std::in_place_type<T>, std::forward<A>(a)...), pos});
}
template <class T, class... A>
void poner(detail::Fichas& out, std::size_t pos, A&&... a) {
  out.emplace<T>(pos, std::forward<A>(a)...);
}

template <class Salida>
platform::Result<void, ErrorSorvek> lexear_a(std::string_view s, Salida& out) {
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t pos = i;
    // Advances i past the character; an ill-formed part reads as U+FFFD, which
    // nothing below accepts.
    // Most texts are ASCII, a byte a character.
    const auto byte = static_cast<unsigned char>(s[i]);
    char32_t c = byte;
    if (byte < 0x80) {
      ++i;
    } else {
      c = platform::utf8::decode(s, i).value_or(platform::utf8::kReplacement);
    }
    if (c == ' ' || expr::detail::es_blanco(c)) continue;

    // Numbers: a digit, or a point before a digit.
    if ((c >= '0' && c <= '9') || (c == '.' && digito_en(s, i))) {
      const std::size_t fin = fin_de_numero(s, pos);
      const std::string_view texto = s.substr(pos, fin - pos);
      auto n = leer_numero(texto);
      if (!n) return Err(error::NumeroInvalido{pos, std::string(texto)});
      poner<token::Numero>(out, pos, std::move(*n));
      i = fin;
      continue;
    }

    if (empieza_nombre(c)) {
      std::size_t fin = i;
      while (fin < s.size()) {
        // ASCII bytes decide on their own, without decoding.
        if (const auto b = static_cast<unsigned char>(s[fin]); b < 0x80) {
          if (!sigue_nombre(b)) break;
          ++fin;
          continue;
        }
        std::size_t j = fin;
        if (!sigue_nombre(platform::utf8::decode(s, j).value_or(platform::utf8::kReplacement)))
          break;
        fin = j;
      }
      poner<token::Nombre>(out, pos, token::Nombre{std::string(s.substr(pos, fin - pos))});
      i = fin;
      continue;
    }

    const char siguiente = i < s.size() ? s[i] : '\0';
    // Built in place: the simple tokens are empty tags.
    auto dos = [&](auto t) {
      ++i;
      poner<decltype(t)>(out, pos, t);
    };
    auto uno = [&](auto t) { poner<decltype(t)>(out, pos, t); };
    switch (c) {
      case '+':
        uno(token::Mas{});
        break;
      case '-':
        if (siguiente == '>')
          dos(token::Flecha{});
        else
          uno(token::Menos{});
        break;
      case '*':
      case 0x00B7:
      case 0x00D7:
      case 0x22C5:
        uno(token::Por{});
        break;
      case '/':
      case 0x00F7:
        uno(token::Entre{});
        break;
      case '^':
        uno(token::Elevado{});
        break;
      case '%':
        uno(token::Porciento{});
        break;
      case '(':
        uno(token::AbreParen{});
        break;
      case ')':
        uno(token::CierraParen{});
        break;
      case ',':
      case ';':
        uno(token::Coma{});
        break;
      case '=':
        uno(token::Igual{});
        break;
      case '!':
        if (siguiente != '=') return Err(error::CaracterInesperado{pos, c});
        dos(token::Distinto{});
        break;
      case '<':
        if (siguiente == '>')
          dos(token::Distinto{});
        else if (siguiente == '=')
          dos(token::MenorIgual{});
        else
          uno(token::Menor{});
        break;
      case '>':
        if (siguiente == '=')
          dos(token::MayorIgual{});
        else
          uno(token::Mayor{});
        break;
      case 0x2260:
        uno(token::Distinto{});
        break;
      case 0x2264:
        uno(token::MenorIgual{});
        break;
      case 0x2265:
        uno(token::MayorIgual{});
        break;
      default:
        // An ill-formed part is reported as the replacement character at its offset.
        return Err(error::CaracterInesperado{pos, c});
    }
  }
  return {};
}

}  // namespace

platform::Result<std::vector<Marcada>, ErrorSorvek> lexear(std::string_view s) {
  // Its tokens would take many times the text's size, for a text no parse
  // would read.
  if (auto e = parse::demasiado_larga(s)) return platform::Err(std::move(*e));
  std::vector<Marcada> out;
  out.reserve(s.size() / 2 + 1);  // about one token per two bytes in typical lines
  PLATFORM_TRY_VOID(lexear_a(s, out));
  return out;
}

platform::Result<void, ErrorSorvek> detail::lexear_en(std::string_view s, detail::Fichas& out) {
  // A long text is mostly short tokens between operators («1+1+…»): half a
  // token a byte spares the list most of its growing.
  out.reservar(s.size() / 2 + 1);
  return lexear_a(s, out);
}

}  // namespace sorvek::expr::lex
