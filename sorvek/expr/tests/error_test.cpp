/*
 * Fixes the exact Spanish message of each error kind, the quoting of user text inside those
 * messages, and the debug form. ErrorSorvek wraps a variant, so the tests also cover its index,
 * its equality and its typed access. Messages about dimensions reuse the dimension's own text, so
 * a change of wording there shows up here as well.
 */
#include "sorvek/expr/error.hpp"

#include <gtest/gtest.h>

namespace sorvek::expr {
namespace {

using namespace error;

// The exponent defaults to one, as the debug text in the last test shows with its leading 1.
Dimension longitud() { return Dimension::de_eje(Eje::M); }

TEST(ErrorSorvek, EveryVariantText) {
  // These two dimensions take the two ways a message can describe a quantity: {-1,1,-2} has the
  // name "presión", while a length to the fourth has none and falls back to "m^4".
  Dimension presion;
  presion.ejes = {-1, 1, -2, 0, 0, 0, 0, 0};
  Dimension raro;
  raro.ejes = {4, 0, 0, 0, 0, 0, 0, 0};
  struct Caso {
    ErrorSorvek e;
    const char* texto;
  };
  // Rows follow the order of the variant's alternatives, because the loop compares each row's
  // position with the index of its error. A new kind needs its row at the matching place.
  const Caso casos[] = {
      {CaracterInesperado{0, U'$'}, "carácter inesperado '$' en la posición 0"},
      {NumeroInvalido{3, "1e999999"}, "número inválido \"1e999999\" en la posición 3"},
      {SintaxisInesperada{7, "una expresión"}, "se esperaba una expresión en la posición 7"},
      {TextoSobrante{4}, "sobra texto desde la posición 4"},
      {ParentesisSinCerrar{2}, "paréntesis sin cerrar abierto en la posición 2"},
      {UnidadDesconocida{"furlong"}, "unidad desconocida: \"furlong\""},
      {UnidadAfinEnCompuesto{"°C"},
       "°C no puede formar parte de una unidad compuesta; para un salto de temperatura usá K"},
      {ConversionImposible{longitud(), Dimension::de_eje(Eje::S)},
       "no se puede convertir longitud a tiempo: no son la misma magnitud"},
      {UnidadYaDefinida{"kg"}, "kg ya es una unidad del catálogo: no se puede redefinir"},
      {UnidadPropiaInvalida{"2m", "el símbolo empieza con un dígito"},
       "\"2m\" no sirve como unidad: el símbolo empieza con un dígito"},
      {Dimensiones{"sumar", longitud(), raro},
       "no se puede sumar longitud y m^4: son magnitudes distintas"},
      {ExponenteNoEntero{Dimension::de_eje(Eje::M, 2)},
       "exponente no entero sobre área: haría falta una fracción de unidad"},
      {ExponenteConDimension{longitud()},
       "el exponente tiene dimensión (longitud); debe ser un número"},
      {ArgumentoConDimension{"sin", 1, longitud()},
       "sin() exige un número sin unidad; el argumento 1 es longitud"},
      {TasaFaltante{"USD", "EUR"}, "falta la tasa de cambio de USD a EUR"},
      {MonedaConDimension{"USD", presion}, "no se puede mezclar USD con presión"},
      {VariableLibre{"masa"}, "sin valor para \"masa\""},
      {FuncionDesconocida{"foo"}, "función desconocida: foo()"},
      {Aridad{"atan2", "2", 1}, "atan2() espera 2 argumentos y recibió 1"},
      {DivisionPorCero{}, "división por cero"},
      {FueraDeDominio{"sqrt"}, "argumento fuera del dominio de sqrt()"},
      {Desbordamiento{}, "el resultado no cabe en la representación"},
      {SumaDeTemperaturas{"20 °C + 10 °C", "20 °C + 10 K"},
       "no se pueden sumar dos temperaturas (20 °C + 10 °C); para subir una temperatura sumale "
       "una diferencia en K: 20 °C + 10 K"},
  };
  // Adding an alternative without a row fails here. Together with the index check in the loop,
  // this proves that each alternative appears exactly once.
  ASSERT_EQ(std::size(casos), std::variant_size_v<ErrorSorvek::Variante>);
  for (std::size_t i = 0; i < std::size(casos); ++i) {
    EXPECT_EQ(casos[i].e.indice(), i);
    EXPECT_EQ(casos[i].e.texto(), casos[i].texto);
  }
}

// Text taken from the user is quoted and escaped, so that invisible or broken characters can be
// seen in the message.
TEST(ErrorSorvek, QuotedForms) {
  struct Caso {
    ErrorSorvek e;
    const char* texto;
  };
  const Caso casos[] = {
      {UnidadDesconocida{"a\"b\\c"}, "unidad desconocida: \"a\\\"b\\\\c\""},
      {UnidadDesconocida{"µ°ñá"}, "unidad desconocida: \"µ°ñá\""},
      {UnidadDesconocida{"a'b"}, "unidad desconocida: \"a'b\""},
      {UnidadDesconocida{std::string("t\tr\rn\nz\0.", 9)},
       "unidad desconocida: \"t\\tr\\rn\\nz\\0.\""},
      {UnidadDesconocida{"e\u0301"}, "unidad desconocida: \"e\\u{301}\""},
      {UnidadDesconocida{"a\u00a0b\u200bc\x7f"},
       "unidad desconocida: \"a\\u{a0}b\\u{200b}c\\u{7f}\""},
      {UnidadDesconocida{"x y"}, "unidad desconocida: \"x y\""},
      {UnidadDesconocida{"\xff"}, "unidad desconocida: \"\xEF\xBF\xBD\""},
      {CaracterInesperado{0, U'\''}, "carácter inesperado '\\'' en la posición 0"},
      {CaracterInesperado{0, U'"'}, "carácter inesperado '\"' en la posición 0"},
      {CaracterInesperado{2, U'²'}, "carácter inesperado '²' en la posición 2"},
      {CaracterInesperado{0, U'\\'}, "carácter inesperado '\\\\' en la posición 0"},
      {CaracterInesperado{0, U'\u0300'}, "carácter inesperado '\\u{300}' en la posición 0"},
      {CaracterInesperado{0, U'\x1b'}, "carácter inesperado '\\u{1b}' en la posición 0"},
      {CaracterInesperado{0, U'€'}, "carácter inesperado '€' en la posición 0"},
      {VariableLibre{"Δt"}, "sin valor para \"Δt\""},
  };
  for (const auto& c : casos) EXPECT_EQ(c.e.texto(), c.texto);
}

TEST(ErrorSorvek, DebugFormAndEquality) {
  // A kind without fields prints its bare name, with no braces.
  EXPECT_EQ(ErrorSorvek(DivisionPorCero{}).depuracion(), "DivisionPorCero");
  EXPECT_EQ(ErrorSorvek(CaracterInesperado{1, U'!'}).depuracion(),
            "CaracterInesperado { pos: 1, ch: '!' }");
  EXPECT_EQ(ErrorSorvek(Aridad{"max", "al menos 1", 0}).depuracion(),
            "Aridad { funcion: \"max\", esperaba: \"al menos 1\", recibio: 0 }");
  // A nested dimension prints its own debug form, so a change there alters this text too.
  EXPECT_EQ(ErrorSorvek(ExponenteConDimension{longitud()}).depuracion(),
            "ExponenteConDimension { exp: Dimension { ejes: [1, 0, 0, 0, 0, 0, 0, 0], moneda: "
            "None } }");
  ErrorSorvek a = VariableLibre{"x"};
  EXPECT_EQ(a, ErrorSorvek(VariableLibre{"x"}));
  EXPECT_NE(a, ErrorSorvek(VariableLibre{"y"}));
  // The payload is the same "x", but the kind differs, so the errors are unequal.
  EXPECT_NE(a, ErrorSorvek(FuncionDesconocida{"x"}));
  EXPECT_TRUE(a.es<VariableLibre>());
  // Must hold before the next line reads through the pointer.
  ASSERT_NE(a.como<VariableLibre>(), nullptr);
  EXPECT_EQ(a.como<VariableLibre>()->nombre, "x");
  // Asking for another kind gives a null pointer, not an exception.
  EXPECT_EQ(a.como<Desbordamiento>(), nullptr);
}

}  // namespace
}  // namespace sorvek::expr
