// User units defined from values and from definition texts.

#include <gtest/gtest.h>

#include "sorvek/expr/eval.hpp"
#include "sorvek/expr/unidad.hpp"
#include "sorvek/expr/valor.hpp"

namespace sorvek::expr {
namespace {

using platform::Decimal;

// Evaluates a text with no variables and unwraps the result. A failure is recorded with its error
// text, then a default number stands in, so the caller's own comparison still runs instead of
// dereferencing an error. With the default empty catalogue only built-in units are read.
Valor v(std::string_view texto, const Catalogo& cat = {}) {
  auto r = eval::calcular_con(texto, SinVariables{}, cat);
  EXPECT_TRUE(r) << texto << ": " << (r ? "" : r.error().texto());
  return r ? *r : Valor::numero(Magnitud());
}

// Flattens success and failure into one string, so a single EXPECT_EQ checks both the outcome and
// the exact wording, and a mismatch prints the message received.
std::string error_de(const Hecho& h) { return h ? "ok" : h.error().texto(); }

TEST(UnidadPropia, SacoOfFiftyKilograms) {
  Catalogo cat;
  ASSERT_EQ(error_de(cat.definir_texto("saco", "50 kg")), "ok");
  ASSERT_EQ(cat.unidades.size(), 1u);
  const Unidad& saco = cat.unidades[0];
  EXPECT_EQ(saco.texto, "saco");
  // Compared with an exact decimal factor: the 50 of the definition must not pass through
  // binary64.
  EXPECT_EQ(saco.factor, Factor::exacto(Decimal::from_int64(50)));
  EXPECT_EQ(saco.dimension, Dimension::de_eje(Eje::Kg));
  EXPECT_FALSE(saco.es_afin());

  // 3 saco holds 150 kg and shows in saco.
  auto tres = eval::calcular_con("3 saco", SinVariables{}, cat);
  ASSERT_TRUE(tres);
  // The magnitude is held in base units, 3 × 50 = 150 kg, while the label divides by the factor
  // again, 150 / 50 = 3.
  EXPECT_EQ(a_texto(tres->magnitud), "150");
  EXPECT_EQ(tres->dimension, Dimension::de_eje(Eje::Kg));
  EXPECT_EQ(tres->rotulo(), "3 saco");
  EXPECT_EQ(v("3 saco -> kg", cat).rotulo(), "150 kg");
  EXPECT_EQ(v("100 kg -> saco", cat).rotulo(), "2 saco");
  // The sum is made in base units, 150 + 50 = 200 kg, and keeps saco for display: 200 / 50 = 4.
  EXPECT_EQ(v("3 saco + 50 kg", cat).rotulo(), "4 saco");

  // A compound text with a user unit.
  auto compuesta = unidad::parsear_con("saco/m^2", cat);
  ASSERT_TRUE(compuesta);
  // m^2 contributes a factor of 1, so the compound keeps the 50 of saco.
  EXPECT_EQ(compuesta->factor.valor(), 50.0);
  Dimension d = Dimension::de_eje(Eje::Kg);
  d.ejes[static_cast<std::size_t>(Eje::M)] = -2;
  EXPECT_EQ(compuesta->dimension, d);
  // The powers of m cancel, leaving 2 × 50 × 3 = 300 with dimension kg. The label then falls back
  // to the base unit, not to saco.
  EXPECT_EQ(v("2 saco/m^2 * 3 m^2", cat).rotulo(), "300 kg");

  // Without the catalogue "saco" is a free name.
  auto sin = eval::calcular("3 saco", SinVariables{});
  // This overload is given no catalogue and SinVariables supplies no value for the name, so
  // evaluation has to fail.
  EXPECT_FALSE(sin);
}

TEST(UnidadPropia, RedefiningReplacesInPlace) {
  Catalogo cat;
  ASSERT_TRUE(cat.definir_texto("saco", "50 kg"));
  ASSERT_TRUE(cat.definir_texto("caja", "12"));
  // Redefines the first unit once a second exists. Removing and appending would also leave two
  // entries, but would move saco to index 1, which the checks on both positions would catch.
  ASSERT_TRUE(cat.definir_texto("saco", "40 kg"));
  ASSERT_EQ(cat.unidades.size(), 2u);
  EXPECT_EQ(cat.unidades[0].texto, "saco");
  EXPECT_EQ(cat.unidades[0].factor, Factor::exacto(Decimal::from_int64(40)));
  EXPECT_EQ(cat.unidades[1].texto, "caja");
}

TEST(UnidadPropia, RefusedSymbols) {
  // A symbol and the complete message expected for it. The value given is 1 kg in each case, so
  // only the symbol can cause the refusal.
  struct Caso {
    const char* simbolo;
    const char* error;
  };
  // The first group is names already read as something built in, including a prefixed name
  // (kmetro), currencies and function names in either case (sin, SIN). Then come empty symbols, a
  // leading digit and separators. Blanks are trimmed before quoting, so "   " is reported as "",
  // and a no-break space is quoted as an escape because it would look like a plain one.
  const Caso casos[] = {
      {"kg", "kg ya es una unidad del catálogo: no se puede redefinir"},
      {"metro", "metro ya es una unidad del catálogo: no se puede redefinir"},
      {"ms", "ms ya es una unidad del catálogo: no se puede redefinir"},
      {"kmetro", "kmetro ya es una unidad del catálogo: no se puede redefinir"},
      {"USD", "USD ya es una unidad del catálogo: no se puede redefinir"},
      {"Bs", "Bs ya es una unidad del catálogo: no se puede redefinir"},
      {"sin", "sin ya es una unidad del catálogo: no se puede redefinir"},
      {"SIN", "SIN ya es una unidad del catálogo: no se puede redefinir"},
      {"raiz", "raiz ya es una unidad del catálogo: no se puede redefinir"},
      {"   ", "\"\" no sirve como unidad: el símbolo está vacío"},
      {"", "\"\" no sirve como unidad: el símbolo está vacío"},
      {"2m", "\"2m\" no sirve como unidad: el símbolo empieza con un dígito"},
      {"a b", "\"a b\" no sirve como unidad: el símbolo lleva un separador que la lengua ya usa"},
      {"a\u00A0b",
       "\"a\\u{a0}b\" no sirve como unidad: el símbolo lleva un separador que la lengua ya usa"},
      {"a/b", "\"a/b\" no sirve como unidad: el símbolo lleva un separador que la lengua ya usa"},
      {"a^2", "\"a^2\" no sirve como unidad: el símbolo lleva un separador que la lengua ya usa"},
      {"x=y", "\"x=y\" no sirve como unidad: el símbolo lleva un separador que la lengua ya usa"},
      {"f(x)", "\"f(x)\" no sirve como unidad: el símbolo lleva un separador que la lengua ya usa"},
      {"a·b", "\"a·b\" no sirve como unidad: el símbolo lleva un separador que la lengua ya usa"},
      {"a,b", "\"a,b\" no sirve como unidad: el símbolo lleva un separador que la lengua ya usa"},
      {"50%", "\"50%\" no sirve como unidad: el símbolo lleva un separador que la lengua ya usa"},
  };
  for (const Caso& c : casos) {
    Catalogo cat;
    EXPECT_EQ(error_de(cat.definir(c.simbolo, v("1 kg"))), c.error) << c.simbolo;
    // A refusal must leave no entry behind, not even a partial one.
    EXPECT_TRUE(cat.unidades.empty()) << c.simbolo;
  }
  // Accepted symbols, trimmed.
  for (const char* s : {"m2", "saco", "  bolsa  ", "x-y", "a.b", "µsaco", "Δt"}) {
    Catalogo cat;
    EXPECT_EQ(error_de(cat.definir(s, v("1 kg"))), "ok") << s;
  }
  Catalogo cat;
  ASSERT_TRUE(cat.definir("  bolsa  ", v("1 kg")));
  // The trimmed text is what gets stored, so later lookups need no blanks.
  EXPECT_EQ(cat.unidades[0].texto, "bolsa");
}

// A symbol nobody can see or type would pass for another one, or for none.
TEST(UnidadPropia, RefusesSymbolsWithInvisibleCharacters) {
  using namespace std::string_literals;
  // Pairs of symbol and its quoted form in the message. The symbols are std::string because one
  // begins with NUL: as a C string it would end there and arrive empty, testing another rule.
  const std::pair<std::string, std::string> casos[] = {
      {"\u202E", "\"\\u{202e}\""},        // right-to-left override
      {"\u200B", "\"\\u{200b}\""},        // zero-width space
      {"\0x"s, "\"\\0x\""},               // NUL
      {"sa\u00ADco", "\"sa\\u{ad}co\""},  // soft hyphen, in the middle
      {"\uFEFFsaco", "\"\\u{feff}saco\""},
      {"x\u0378", "\"x\\u{378}\""},  // unassigned
      {"\x7F", "\"\\u{7f}\""},
  };
  for (const auto& [simbolo, citado] : casos) {
    Catalogo cat;
    EXPECT_EQ(error_de(cat.definir(simbolo, v("1 kg"))),
              citado +
                  " no sirve como unidad: el símbolo lleva un carácter de control, de formato "
                  "o sin asignar")
        << citado;
    EXPECT_TRUE(cat.unidades.empty()) << citado;
  }
  // Marks and letters of any script still make symbols.
  for (const char* s : {"e\u0301", "\u0915\u094D", "\U0001F600"}) {
    Catalogo cat;
    EXPECT_EQ(error_de(cat.definir(s, v("1 kg"))), "ok") << s;
  }
}

TEST(UnidadPropia, RefusedValues) {
  struct Caso {
    const char* texto;
    const char* error;  // null: accepted
  };
  // Exact decimals that are not above zero (0, -3, 0 kg) get the short message; sin(0) and -pi get
  // the one that also asks for a finite number. 20 °C is refused while 293.15 K, the same
  // temperature, is accepted, so the scale decides and not the magnitude. The last three rows fail
  // while the text is read or evaluated, and that error must come through unchanged.
  const Caso casos[] = {
      {"0", "\"u\" no sirve como unidad: una unidad tiene que valer más que cero"},
      {"-3", "\"u\" no sirve como unidad: una unidad tiene que valer más que cero"},
      {"0 kg", "\"u\" no sirve como unidad: una unidad tiene que valer más que cero"},
      {"sin(0)",
       "\"u\" no sirve como unidad: una unidad tiene que valer un número finito mayor que cero"},
      {"-pi",
       "\"u\" no sirve como unidad: una unidad tiene que valer un número finito mayor que cero"},
      {"20 °C",
       "\"u\" no sirve como unidad: una unidad no puede definirse con una escala de temperatura"},
      {"293.15 K", nullptr},
      {"12", nullptr},
      {"1000 CLP", nullptr},
      {"pi * 1 m", nullptr},
      {"y + 1 m", "sin valor para \"y\""},
      {"1 +", "se esperaba una expresión en la posición 3"},
      {"1 m + 1 s", "no se puede sumar longitud y tiempo: son magnitudes distintas"},
  };
  for (const Caso& c : casos) {
    Catalogo cat;
    ASSERT_TRUE(cat.definir_texto("viejo", "2 kg"));
    // The snapshot holds one earlier unit, so the comparison after a refusal also shows that
    // existing definitions are neither lost nor altered.
    const Catalogo antes = cat;
    const Hecho h = cat.definir_texto("u", c.texto);
    if (c.error) {
      EXPECT_EQ(error_de(h), c.error) << c.texto;
      EXPECT_EQ(cat, antes) << c.texto;
    } else {
      EXPECT_EQ(error_de(h), "ok") << c.texto;
      // Two entries: viejo and the newly accepted u.
      EXPECT_EQ(cat.unidades.size(), 2u) << c.texto;
    }
  }
}

TEST(UnidadPropia, FactorsAndDimensions) {
  Catalogo cat;
  // The checks by index below rely on the order of definition: kel is 0, docena 1, luca 2 and pim
  // 3. A definition inserted between them would shift those that follow.
  ASSERT_TRUE(cat.definir_texto("kel", "293.15 K"));
  EXPECT_EQ(cat.unidades[0].factor, Factor::exacto(*Decimal::parse("293.15")));
  EXPECT_EQ(cat.unidades[0].dimension, Dimension::de_eje(Eje::K));

  ASSERT_TRUE(cat.definir_texto("docena", "12"));
  EXPECT_TRUE(cat.unidades[1].dimension.es_adimensional());
  EXPECT_EQ(v("2 docena", cat).rotulo(), "2 docena");
  // A plain number makes a dimensionless unit that still scales: 2 × 12 = 24 in the magnitude,
  // shown as 2 docena.
  EXPECT_EQ(a_texto(v("2 docena", cat).magnitud), "24");

  ASSERT_TRUE(cat.definir_texto("luca", "1000 CLP"));
  EXPECT_EQ(cat.unidades[2].factor, Factor::exacto(Decimal::from_int64(1000)));
  EXPECT_EQ(cat.unidades[2].dimension, Dimension::de_moneda(*Moneda::nueva("CLP")));

  ASSERT_TRUE(cat.definir_texto("pim", "pi * 1 m"));
  // pi has no exact decimal, so the factor is a binary64. The assertion guards the dereference on
  // the next line.
  ASSERT_TRUE(cat.unidades[3].factor.como_flotante());
  EXPECT_EQ(*cat.unidades[3].factor.como_flotante(), 3.141592653589793);

  // Units may build on earlier ones: the base magnitude is what counts.
  ASSERT_TRUE(cat.definir_texto("luz", "1 km"));
  ASSERT_TRUE(cat.definir_texto("sombra", "2 luz"));
  // 2 × 1000 m = 2000. Looking the unit up by symbol frees these checks from its position.
  EXPECT_EQ(cat.propia("sombra")->factor, Factor::exacto(Decimal::from_int64(2000)));
  EXPECT_EQ(cat.propia("sombra")->dimension, Dimension::de_eje(Eje::M));
  // Redefining luz leaves sombra as it was.
  ASSERT_TRUE(cat.definir_texto("luz", "3 km"));
  // sombra holds its own factor and no link to luz; with a link it would now be 2 × 3000 = 6000.
  EXPECT_EQ(cat.propia("sombra")->factor, Factor::exacto(Decimal::from_int64(2000)));

  // A user unit takes no prefix.
  EXPECT_FALSE(eval::calcular_con("3 ksaco", SinVariables{}, cat));
}

TEST(UnidadPropia, DerivedDirectly) {
  auto u = Unidad::derivada(" saco ", v("50 kg"));
  ASSERT_TRUE(u);
  EXPECT_EQ(u->texto, "saco");
  // Negative zero compares equal to zero, so it is not above it, and being binary64 it gets the
  // wording about a finite number.
  auto cero = Unidad::derivada("z", Valor::numero(Magnitud::flotante(-0.0)));
  ASSERT_FALSE(cero);
  // Reads the typed error directly: motivo holds just the reason, without the quoted symbol that
  // the full message puts before it.
  EXPECT_EQ(cero.error().como<error::UnidadPropiaInvalida>()->motivo,
            "una unidad tiene que valer un número finito mayor que cero");
  // The first failing check decides: a separator before a bad value.
  auto ambos = Unidad::derivada("a b", Valor::numero(Magnitud()));
  ASSERT_FALSE(ambos);
  EXPECT_EQ(ambos.error().como<error::UnidadPropiaInvalida>()->motivo,
            "el símbolo lleva un separador que la lengua ya usa");
}

}  // namespace
}  // namespace sorvek::expr
