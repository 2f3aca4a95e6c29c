// User units: "unidad saco = 50 kg" makes "saco" a unit worth 50 kg.

#include <unicode/uchar.h>

#include <cmath>
#include <utility>

#include "platform/utf8/utf8.hpp"
#include "sorvek/expr/blancos_p.hpp"
#include "sorvek/expr/escalar.hpp"
#include "sorvek/expr/eval.hpp"
#include "sorvek/expr/parse.hpp"
#include "sorvek/expr/unidad.hpp"
#include "sorvek/expr/valor.hpp"

namespace sorvek::expr {

namespace {

// Characters the expression syntax already gives a meaning.
bool es_separador(char32_t c) noexcept {
  switch (c) {
    case U'/':
    case U'*':
    case U'\u00B7':  // ·
    case U'\u22C5':  // ⋅
    case U'^':
    case U'%':
    case U'(':
    case U')':
    case U'=':
    case U',':
      return true;
    default:
      return detail::es_blanco(c);
  }
}

// Characters nobody sees or can type as they are: controls (NUL among
// them), format characters (U+200B, U+202E) and code points no version of
// Unicode this program knows has assigned. A symbol holding one would look
// like another symbol, or like none.
bool es_invisible(char32_t c) noexcept {
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_UNASSIGNED:
      return true;
    default:
      return false;
  }
}

platform::Unexpected<ErrorSorvek> invalida(std::string_view simbolo, std::string_view motivo) {
  return platform::Err(ErrorSorvek(error::UnidadPropiaInvalida{std::string(simbolo), motivo}));
}

}  // namespace

platform::Result<Unidad, ErrorSorvek> Unidad::derivada(std::string_view simbolo0,
                                                       const Valor& valor) {
  // A symbol is needed.
  const std::string_view simbolo = detail::recortar(simbolo0);
  if (simbolo.empty()) return invalida("", "el símbolo está vacío");
  // No character the syntax would cut the symbol at.
  for (std::size_t i = 0; i < simbolo.size();) {
    if (es_separador(platform::utf8::decode(simbolo, i).value_or(platform::utf8::kReplacement)))
      return invalida(simbolo, "el símbolo lleva un separador que la lengua ya usa");
  }
  // Nothing the user could not see or type.
  for (std::size_t i = 0; i < simbolo.size();) {
    if (es_invisible(platform::utf8::decode(simbolo, i).value_or(platform::utf8::kReplacement)))
      return invalida(simbolo, "el símbolo lleva un carácter de control, de formato o sin asignar");
  }
  // A leading digit would read as a number.
  if (simbolo[0] >= '0' && simbolo[0] <= '9')
    return invalida(simbolo, "el símbolo empieza con un dígito");
  // A temperature scale has an offset that a factor cannot carry.
  if (valor.presentacion && valor.presentacion->es_afin())
    return invalida(simbolo, "una unidad no puede definirse con una escala de temperatura");
  // The unit must be worth something finite and positive.
  Unidad u;
  u.texto = std::string(simbolo);
  if (const double* x = valor.magnitud.binario()) {
    if (!std::isfinite(*x) || !(*x > 0.0))
      return invalida(simbolo, "una unidad tiene que valer un número finito mayor que cero");
    u.factor = Factor::flotante(*x);
  } else {
    const platform::Decimal& d = std::get<0>(valor.magnitud.variante());
    if (!(d > platform::Decimal()))
      return invalida(simbolo, "una unidad tiene que valer más que cero");
    u.factor = Factor::exacto(d);
  }
  u.dimension = valor.dimension;
  return u;
}

namespace {

platform::Result<Unidad, ErrorSorvek> derivar(std::string_view simbolo, const Valor& valor) {
  PLATFORM_TRY(auto u, Unidad::derivada(simbolo, valor));
  // A user unit never hides a built-in unit, a prefixed one, a currency or a
  // function name.
  if (unidad::existe(u.texto) || escalar::canonico(u.texto))
    return platform::Err(error::UnidadYaDefinida{u.texto});
  return u;
}

}  // namespace

Hecho Catalogo::definir(std::string_view simbolo, const Valor& valor) {
  PLATFORM_TRY(auto u, derivar(simbolo, valor));
  poner(std::move(u));
  return std::monostate{};
}

platform::Result<Unidad, ErrorSorvek> Catalogo::derivar_texto(std::string_view simbolo,
                                                              std::string_view texto) const {
  // The definition may use the user units defined so far, and no variables.
  PLATFORM_TRY(auto arbol, parse::parsear_con(texto, *this));
  PLATFORM_TRY(auto valor, eval::evaluar(arbol, SinVariables{}));
  return derivar(simbolo, valor);
}

Hecho Catalogo::definir_texto(std::string_view simbolo, std::string_view texto) {
  PLATFORM_TRY(auto u, derivar_texto(simbolo, texto));
  poner(std::move(u));
  return std::monostate{};
}

}  // namespace sorvek::expr
