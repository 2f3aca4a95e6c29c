// Temperatures are readings on affine scales: what a number, a negated number
// or a plain expression written in °C or °F means, what differences and sums
// of readings give, checked against GNU units' tempC and tempF.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "sorvek/expr/derivar.hpp"
#include "sorvek/expr/eval.hpp"
#include "sorvek/expr/parse.hpp"
#include "sorvek/expr/render.hpp"
#include "sorvek/expr/simplificar.hpp"

namespace sorvek::expr {
namespace {
// Its own names: compiled beside other test files, whose helpers share
// names with these.
namespace casos_temperatura {

// The label of the value, or "error: " and the error's text.
std::string calc(std::string_view texto, const Resolvedor& r = SinVariables{}) {
  auto v = eval::calcular(texto, r);
  return v ? v->rotulo() : "error: " + v.error().texto();
}

TEST(Temperatura, ReadingsDifferencesAndSums) {
  const Mapa t = Mapa().con("t", Valor::numero(Magnitud::entero(5)));
  struct Caso {
    const char* texto;
    const char* esperado;
  };
  const Caso casos[] = {
      // A number, a negated number or a plain expression before the scale.
      {"-10 °C", "-10 °C"},
      {"-10 °C -> K", "263.15 K"},
      {"-(10 °C)", "-10 °C"},
      {"--10 °C", "10 °C"},
      {"-40 °F -> °C", "-40 °C"},
      {"-273.15 °C -> K", "0 K"},
      {"(-10) °C -> K", "263.15 K"},
      {"(2+3) °C -> K", "278.15 K"},
      {"t °C -> K", "278.15 K"},
      {"-t °C -> K", "268.15 K"},
      {"(t) celsius -> K", "278.15 K"},
      {"-459.67 °F -> K", "0 K"},
      {"-600 °C", "-600 °C"},
      // The difference of two readings is an interval, in kelvin.
      {"100 °C - 18 °C", "82 K"},
      {"100 °C - 18 °C -> °C", "-191.15 °C"},
      {"212 °F - 32 °F", "100 K"},
      {"0 °C - 32 °F", "0 K"},
      {"-10 °C - 10 °C", "-20 K"},
      // A reading moved by an interval stays on its own scale.
      {"20 °C + 5 K", "25 °C"},
      {"20 °C - 5 K", "15 °C"},
      {"-10 °C + 5 K", "-5 °C"},
      {"(100 °C - 18 °C) + 0 °C", "355.15 K"},
      // Two readings do not add.
      {"20 °C + 10 °C",
       "error: no se pueden sumar dos temperaturas (20 °C + 10 °C); para subir una temperatura "
       "sumale una diferencia en K: 20 °C + 10 K"},
      {"-5 °C + -5 °C",
       "error: no se pueden sumar dos temperaturas (-5 °C + -5 °C); para subir una temperatura "
       "sumale una diferencia en K: -5 °C + -5 K"},
      {"32 °F + 9 °F",
       "error: no se pueden sumar dos temperaturas (32 °F + 9 °F); para subir una temperatura "
       "sumale una diferencia en K: 32 °F + 5 K"},
      // Products and quotients work on the kelvin value, as they always did.
      {"2 * 3 °C -> K", "552.3 K"},
      {"10 °C / 2 -> K", "141.575 K"},
      // Conversions are untouched.
      {"300 K -> °F", "80.33 °F"},
      {"0 °C -> K", "273.15 K"},
      {"20 °C -> K", "293.15 K"},
      {"373.15 K -> °C", "100 °C"},
      // Comparisons are of the kelvin values.
      {"-40 °C = -40 °F", "1"},
      {"-10 °C < 0 °C", "1"},
  };
  for (const auto& c : casos) EXPECT_EQ(calc(c.texto, t), c.esperado) << c.texto;
}

// An exact number in a unit whose factor and offset are exact fractions is
// that quantity exactly, even where its kelvin or base value is no decimal.
TEST(Temperatura, ExactInputsInExactUnitsStayExact) {
  struct Caso {
    const char* texto;
    const char* esperado;
  };
  const Caso casos[] = {
      {"2 °F", "2 °F"},
      {"-5 °F", "-5 °F"},
      {"98.6 °F", "98.6 °F"},
      {"-(2 °F)", "-2 °F"},
      {"(2) °F", "2 °F"},
      {"2 °F -> °F", "2 °F"},
      {"32 °F", "32 °F"},
      {"2 °F -> K", "≈256.4833333333 K"},
      {"10 kd/h*h", "10 kd/h*h"},
      {"10 km/h", "10 km/h"},
      {"-10 km/h", "-10 km/h"},
      {"7 rpm", "7 rpm"},
      // Sums in the same unit, and products and quotients by plain numbers,
      // that are exact in the unit shown stay exact.
      {"10 km/h * 2", "20 km/h"},
      {"3 * 10 km/h", "30 km/h"},
      {"10 km/h + 5 km/h", "15 km/h"},
      {"10 km/h - 15 km/h", "-5 km/h"},
      {"10 km/h / 4", "2.5 km/h"},
      {"10 kd/h*h * 2", "20 kd/h*h"},
      {"-(10 km/h) + 2 km/h", "-8 km/h"},
      {"10 km/h / 3", "≈3.3333333333 km/h"},
      {"(10 km/h)%", "0.1 km/h"},
      {"10 km/h + 1 m/s", "≈13.6 km/h"},
      // What the arithmetic computes from a base binary64 stays approximate.
      {"2 °F + 1 K", "≈3.8 °F"},
      {"1 / 3 * 1 km/h", "≈0.3333333333 km/h"},
      {"sqrt(2) * 1 km/h", "≈1.4142135624 km/h"},
      // A degree of angle's factor is a binary64: nothing exact to keep.
      {"sin(30 °)", "≈0.5"},
  };
  for (const auto& c : casos) EXPECT_EQ(calc(c.texto), c.esperado) << c.texto;
  // The value a literal holds reads back from its printed form, exactness
  // included.
  for (const char* texto : {"2 °F", "-5 °F", "10 kd/h*h", "98.6 °F"}) {
    auto e = parse::parsear(texto);
    ASSERT_TRUE(e) << texto;
    const std::string escrito = render::render(*e);
    auto v = eval::evaluar(*e, SinVariables{});
    auto w = eval::calcular(escrito, SinVariables{});
    ASSERT_TRUE(v && w) << texto << " printed " << escrito;
    EXPECT_EQ(*w, *v) << texto << " printed " << escrito;
    EXPECT_EQ(w->rotulo(), v->rotulo()) << texto << " printed " << escrito;
  }
}

// A reading survives the simplifier and the printer: the folded literal
// prints as what it shows, and reads back as the same value.
TEST(Temperatura, SimplifiedAndPrintedReadingsKeepTheirValue) {
  const Mapa t = Mapa().con("t", Valor::numero(Magnitud::entero(5)));
  for (const char* texto : {"-10 °C", "(-10) °C", "(2+3) °C", "-40 °F -> °C", "t °C", "-t °C",
                            "100 °C - 18 °C", "20 °C + 5 K", "-(2 * t) °F", "(2 * t) °C - 1 K"}) {
    auto e = parse::parsear(texto);
    ASSERT_TRUE(e) << texto;
    auto v = eval::evaluar(*e, t);
    ASSERT_TRUE(v) << texto;
    for (const Expr& a : {*e, simplificar::simplificar(*e)}) {
      const std::string escrito = render::render(a);
      auto b = parse::parsear(escrito);
      ASSERT_TRUE(b) << texto << " printed " << escrito;
      auto w = eval::evaluar(*b, t);
      ASSERT_TRUE(w) << texto << " printed " << escrito;
      EXPECT_EQ(w->rotulo(), v->rotulo()) << texto << " printed " << escrito;
      EXPECT_TRUE(w->magnitud == v->magnitud) << texto << " printed " << escrito;
    }
  }
}

// A scale after an expression and a product by the typed 1 °C print apart
// and read back as the same trees.
TEST(Temperatura, ReadingAndProductPrintApart) {
  const struct {
    const char* texto;
    const char* impreso;
  } casos[] = {
      {"x °C", "x °C"},
      {"x * 1 °C", "x * 1 °C"},
      {"(2+3) °C", "(2 + 3) °C"},
      {"(2+3) * 1 °C", "(2 + 3) * 1 °C"},
      {"-(2 * x) °F", "-((2 * x) °F)"},
      {"(x °C)^2", "(x °C)^2"},
      {"x °C * 2", "x °C * 2"},
  };
  for (const auto& c : casos) {
    auto e = parse::parsear(c.texto);
    ASSERT_TRUE(e) << c.texto;
    const std::string escrito = render::render(*e);
    EXPECT_EQ(escrito, c.impreso) << c.texto;
    auto otra = parse::parsear(escrito);
    ASSERT_TRUE(otra) << escrito;
    EXPECT_TRUE(*otra == *e) << c.texto << " printed " << escrito;
  }
  EXPECT_FALSE(*parse::parsear("x °C") == *parse::parsear("x * 1 °C"));
}

// A reading of x grows by one degree, an interval, per unit of x: the
// derivative carries no offset.
TEST(Temperatura, DerivativeOfAReadingIsADegree) {
  const Mapa x = Mapa().con("x", Valor::numero(Magnitud::entero(3)));
  struct Caso {
    const char* texto;
    const char* esperado;
  };
  const Caso casos[] = {{"x °C", "1 K"}, {"(2 * x) °C", "2 K"}, {"x °F", "≈0.5555555556 K"}};
  for (const auto& c : casos) {
    auto e = parse::parsear(c.texto);
    ASSERT_TRUE(e) << c.texto;
    for (const Expr& d :
         {derivar::derivar(*e, "x"), simplificar::simplificar(derivar::derivar(*e, "x"))}) {
      auto v = eval::evaluar(d, x);
      ASSERT_TRUE(v) << c.texto << ": " << v.error().texto();
      EXPECT_EQ(v->rotulo(), c.esperado) << c.texto << "' = " << render::render(d);
    }
  }
}

// ---- GNU units as the oracle ------------------------------------------------

// Each "have" expression converted to its "want" unit by GNU units, at its
// fifteen significant digits; empty when the tool is missing or a line fails.
std::vector<double> segun_el_oraculo(const std::vector<std::pair<std::string, std::string>>& c) {
  const char* dir = std::getenv("TMPDIR");
  const std::string ruta = std::string(dir && *dir ? dir : "/tmp") + "/sorvek_temperatura_" +
                           std::to_string(static_cast<unsigned long>(std::random_device{}())) +
                           ".txt";
  {
    std::ofstream f(ruta);
    for (const auto& [tengo, quiero] : c) f << tengo << '\n' << quiero << '\n';
  }
  const std::string orden = "units -t -q -d 15 < '" + ruta + "' 2>/dev/null";
  std::vector<double> out;
  if (FILE* p = popen(orden.c_str(), "r")) {
    char linea[256];
    while (std::fgets(linea, sizeof linea, p)) {
      char* fin = nullptr;
      const double x = std::strtod(linea, &fin);
      if (fin == linea) break;
      out.push_back(x);
    }
    pclose(p);
  }
  std::remove(ruta.c_str());
  if (out.size() != c.size()) out.clear();
  return out;
}

// Hundredths of a degree as decimal text: 2715 is "27.15", -5 is "-0.05".
std::string centesimas(long n) {
  const long a = n < 0 ? -n : n;
  std::string s =
      std::to_string(a / 100) + "." + (a % 100 < 10 ? "0" : "") + std::to_string(a % 100);
  return n < 0 ? "-" + s : s;
}

bool cerca(double x, double y) {
  return std::fabs(x - y) <= 1e-9 * std::max({std::fabs(x), std::fabs(y), 1.0});
}

struct Consulta {
  std::string nuestra;        // an expression of ours
  Mapa nombres;               // the names it uses
  std::string tengo, quiero;  // the same question for GNU units
};

// Each question's shown number against GNU units' answer to the same.
void comprobar_con_el_oraculo(const std::vector<Consulta>& consultas) {
  std::vector<std::pair<std::string, std::string>> preguntas;
  for (const auto& c : consultas) preguntas.emplace_back(c.tengo, c.quiero);
  const std::vector<double> oraculo = segun_el_oraculo(preguntas);
  ASSERT_EQ(oraculo.size(), consultas.size())
      << "GNU units (the Debian package units, in scripts/packages.txt) did not answer";
  for (std::size_t i = 0; i < consultas.size(); ++i) {
    const Consulta& c = consultas[i];
    auto v = eval::calcular(c.nuestra, c.nombres);
    ASSERT_TRUE(v) << c.nuestra << ": " << v.error().texto();
    auto mostrada = v->en_presentacion();
    ASSERT_TRUE(mostrada) << c.nuestra;
    EXPECT_TRUE(cerca(mostrada->a_f64(), oraculo[i]))
        << c.nuestra << " is " << v->rotulo() << "; GNU units: " << c.tengo << " -> " << c.quiero
        << " = " << oraculo[i];
  }
}

TEST(Temperatura, AgreesWithGnuUnits) {
  // Readings from absolute zero in °C to 1000, of both signs.
  std::vector<long> lecturas = {-27315, -20000, -4000, -1750, -50,   -1,    0,
                                1,      50,     3660,  10000, 45100, 99999, 100000};
  std::mt19937 azar(56);
  std::uniform_int_distribution<long> rango(-27315, 100000);
  for (int i = 0; i < 40; ++i) lecturas.push_back(rango(azar));

  struct Escala {
    const char* nuestra;  // as typed here
    const char* gnu;      // GNU units' function
    const char* contraria;
    const char* gnu_contraria;
  };
  const Escala escalas[] = {{"°C", "tempC", "°F", "tempF"},
                            {"celsius", "tempC", "fahrenheit", "tempF"},
                            {"°F", "tempF", "°C", "tempC"},
                            {"F", "tempF", "C", "tempC"}};
  std::vector<Consulta> consultas;
  for (long n : lecturas) {
    const std::string x = centesimas(n);
    const std::string tamano = centesimas(n < 0 ? -n : n);
    const Mapa t = Mapa().con("t", Valor::numero(Magnitud::exacto(*platform::Decimal::parse(x))));
    for (const Escala& e : escalas) {
      const std::string u = e.nuestra;
      const std::string g = std::string(e.gnu) + "(" + x + ")";
      // The literal reading (negated when below zero), parenthesised, named.
      const std::string literal = (n < 0 ? "-" : "") + tamano + " " + u;
      for (const std::string& forma : {literal, "(" + x + ") " + u, std::string("t ") + u}) {
        consultas.push_back({forma + " -> K", t, g, "K"});
        consultas.push_back({forma + " -> " + e.contraria, t, g, e.gnu_contraria});
        consultas.push_back({forma, t, g, e.gnu});
      }
      // A difference of readings, a reading moved by an interval.
      consultas.push_back(
          {literal + " - 18.5 " + u + " -> K", t, g + " - " + e.gnu + "(18.5)", "K"});
      consultas.push_back({literal + " + 12.25 K", t, g + " + 12.25 K", e.gnu});
      // GNU units' scales end at absolute zero.
      if (std::string_view(e.gnu) == "tempF" || n >= -26615)
        consultas.push_back(
            {literal + " - 7 K -> " + e.contraria, t, g + " - 7 K", e.gnu_contraria});
    }
  }
  comprobar_con_el_oraculo(consultas);
}

// A product or a quotient of a reading is one of its kelvin value, whatever
// the order of the operands and whether a literal reading is 1; only a scale
// written after an expression («t °C», «(2+3) °C») reads that expression.
TEST(Temperatura, ProductsAndQuotientsOfReadingsAgreeWithGnuUnits) {
  const char* lecturas[] = {"1", "0.999", "1.001", "0", "20", "-40", "-10", "100", "2"};
  const char* factores[] = {"3", "1", "0.5", "2", "-2", "1.5"};
  struct Escala {
    const char* nuestra;
    const char* gnu;
  };
  const Escala escalas[] = {{"°C", "tempC"}, {"°F", "tempF"}, {"celsius", "tempC"}};
  std::vector<Consulta> consultas;
  for (const Escala& e : escalas) {
    for (const char* x : lecturas) {
      const std::string u = e.nuestra;
      const std::string lectura = std::string(x).starts_with("-")
                                      ? "(-" + std::string(x + 1) + " " + u + ")"
                                      : std::string(x) + " " + u;
      const std::string g = std::string(e.gnu) + "(" + x + ")";
      for (const char* k : factores) {
        const Mapa t =
            Mapa().con("factor", Valor::numero(Magnitud::exacto(*platform::Decimal::parse(k))));
        const std::string f = std::string(k).starts_with("-") ? "(" + std::string(k) + ")" : k;
        for (const std::string& forma : {f + " * " + lectura, lectura + " * " + f,
                                         "factor * " + lectura, lectura + " * factor"}) {
          consultas.push_back({forma + " -> K", t, f + " * " + g, "K"});
        }
        consultas.push_back({lectura + " / " + f + " -> K", t, g + " / " + f, "K"});
        consultas.push_back({lectura + " / factor -> K", t, g + " / " + f, "K"});
        consultas.push_back({f + " / (" + lectura + ") -> K^-1", t, f + " / " + g, "1/K"});
      }
    }
  }
  comprobar_con_el_oraculo(consultas);
  // The figures of the report, by name.
  EXPECT_EQ(calc("3 * 1 °C -> K"), "822.45 K");
  EXPECT_EQ(calc("3 * 0.999 °C -> K"), "822.447 K");
  EXPECT_EQ(calc("1 °C * 3 -> K"), "822.45 K");
  EXPECT_EQ(calc("(2+3) °C -> K"), "278.15 K");
}

}  // namespace casos_temperatura
}  // namespace
}  // namespace sorvek::expr
