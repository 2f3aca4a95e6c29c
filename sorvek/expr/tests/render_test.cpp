#include "sorvek/expr/render.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "sorvek/expr/parse.hpp"

namespace sorvek::expr::render {
namespace {

Expr p(std::string_view t) {
  auto r = parse::parsear(t);
  EXPECT_TRUE(r) << t << ": " << r.error().texto();
  return r ? *r : Expr::variable("?");
}
Expr var(const char* n) { return Expr::variable(n); }
Expr num(std::int64_t n) { return Expr::literal(Valor::numero(Magnitud::entero(n))); }
Expr bin(OpBin op, Expr a, Expr b) { return Expr::binaria(op, std::move(a), std::move(b)); }
Expr neg(Expr a) { return Expr::unaria(OpUn::Neg, std::move(a)); }

TEST(Render, CanonicalTextsRoundTrip) {
  // Each text is already in the printed form: print(parse(t)) == t.
  const char* const textos[] = {
      "x + 2 * y",
      "(x + 1) * y",
      "a - (b - c)",
      "a - b - c",
      "a / (b * c)",
      "a / b * c",
      "(a^b)^c",
      "a^b^c",
      "-x^2",
      "(-x)^2",
      "2^(-1)",
      "--x",
      "+x",
      "(x + 1)%",
      "x%",
      "sin(x)%",
      "(-x)%",
      "(x%)%",
      "(a < b) + c",
      "a <> b",
      "a < b = c",
      "a = (b < c)",
      "x <= 1",
      "x >= 1",
      "x > 1",
      "x % y",
      "(x % y)^2",
      "sin(x, y + 1)",
      "max()",
      "x en km",
      "x + 1 en km/h",
      "2.5 km",
      "9.8 m/s^2",
      "x * 1 kg",
      "-(2 + x)",
      "-2 * x",
      "a * -b",
  };
  for (const char* t : textos) EXPECT_EQ(render(p(t)), t);
}

TEST(Render, OtherSpellingsComeBackCanonical) {
  struct Caso {
    const char* entrada;
    const char* salida;
  };
  const Caso casos[] = {
      {"x!=y", "x <> y"},
      {"x\u2260y", "x <> y"},
      {"((x))", "x"},
      {"x->km", "x en km"},
      {"x to km", "x en km"},
      {"3\u00D7x\u00F72", "3 * x / 2"},
      {"20 % de 50", "20% * 50"},
      {"Sen(x)", "sin(x)"},
      {"2^3^2", "2^3^2"},
      {"1.50", "1.5"},
      {"5 kg A lb", "5 kg en lb"},
      {"2^-x", "2^(-x)"},
  };
  for (const auto& c : casos) EXPECT_EQ(render(p(c.entrada)), c.salida) << c.entrada;
}

TEST(Render, HandBuiltTrees) {
  EXPECT_EQ(render(bin(OpBin::Pot, bin(OpBin::Pot, var("a"), var("b")), var("c"))), "(a^b)^c");
  EXPECT_EQ(render(neg(neg(var("x")))), "--x");
  EXPECT_EQ(render(bin(OpBin::Pot, num(2), neg(num(1)))), "2^(-1)");
  EXPECT_EQ(render(Expr::llamada("max", {})), "max()");
  EXPECT_EQ(render(Expr::en(var("x"), *unidad::parsear("km"))), "x en km");
  // A conversion inside an operation is bracketed, though the parser reads
  // conversions only at the end of a line.
  EXPECT_EQ(render(bin(OpBin::Suma, Expr::en(var("x"), *unidad::parsear("km")), num(1))),
            "(x en km) + 1");
  EXPECT_EQ(render(Expr::llamada("sin", {Expr::en(var("x"), *unidad::parsear("km"))})),
            "sin(x en km)");
  // After a remainder sign, what would read as a percentage is bracketed.
  EXPECT_EQ(render(bin(OpBin::Mod, var("x"), neg(var("y")))), "x % (-y)");
  EXPECT_EQ(render(bin(OpBin::Mod, var("x"), Expr::literal(Valor::numero(Magnitud::entero(-3))))),
            "x % (-3)");
  EXPECT_EQ(render(bin(OpBin::Mod, var("x"), var("de"))), "x % (de)");
  EXPECT_EQ(render(bin(OpBin::Mod, var("x"), bin(OpBin::Pot, var("en"), num(2)))), "x % (en^2)");
  EXPECT_EQ(render(bin(OpBin::Mod, var("x"), bin(OpBin::Pot, neg(var("y")), num(2)))),
            "x % (-y)^2");
  EXPECT_EQ(render(p("x % (-y)")), "x % (-y)");
  EXPECT_EQ(render(p("x % y^2")), "x % y^2");
  // A percentage of a percentage is bracketed so that it reads back.
  EXPECT_EQ(render(Expr::unaria(OpUn::Porciento, Expr::unaria(OpUn::Porciento, var("x")))),
            "(x%)%");
  // Literals that would regroup when read back are bracketed under a power.
  const Expr menos3 = Expr::literal(Valor::numero(Magnitud::entero(-3)));
  EXPECT_EQ(render(bin(OpBin::Pot, menos3, num(2))), "(-3)^2");
  EXPECT_EQ(render(bin(OpBin::Mult, menos3, num(2))), "-3 * 2");
  const Expr dos_m = p("2 m");
  EXPECT_EQ(render(bin(OpBin::Pot, dos_m, num(2))), "(2 m)^2");
  EXPECT_EQ(render(p("(2 m)^2")), "(2 m)^2");
  EXPECT_EQ(render(p("(-3)^2")), "(-3)^2");
}

TEST(Render, PrintedTreesReadBack) {
  // A unit name after a quantity would join its unit run; a literal with no
  // presentation unit is written in base units the parser reads.
  struct Caso {
    const char* entrada;
    const char* salida;
  };
  const Caso casos[] = {
      {"3 m de g", "3 m * (g)"},
      {"2 VES de VES", "2 VES * (VES)"},
      {"3 m * x", "3 m * x"},
      {"x * g", "x * g"},
  };
  for (const auto& c : casos) {
    const Expr e = p(c.entrada);
    EXPECT_EQ(render(e), c.salida) << c.entrada;
    EXPECT_EQ(p(render(e)), e) << c.entrada;
  }
  const Expr inverso =
      Expr::literal(*Valor::div(Valor::numero(Magnitud::entero(1)),
                                *Valor::con_unidad(Magnitud::entero(2), *unidad::parsear("mm"))));
  EXPECT_EQ(render(inverso), "500 m^-1");
  const Expr mixto =
      Expr::literal(*Valor::mult(*Valor::con_unidad(Magnitud::entero(2), *unidad::parsear("m")),
                                 *Valor::con_unidad(Magnitud::entero(3), *unidad::parsear("s"))));
  EXPECT_EQ(render(mixto), "6 m*s");
  // By name: its digits would read back as an exact decimal, also before a
  // base unit, which the literal holds in no unit of its own.
  EXPECT_EQ(render(p("pi")), "pi");
  EXPECT_EQ(render(p("2 * tau")), "2 * tau");
  for (const char* t : {"phi s", "pi kg", "tau m", "pi h", "x * phi s"}) {
    EXPECT_EQ(render(p(t)), t);
    EXPECT_EQ(p(render(p(t))), p(t)) << t;
  }
  // Binary64 literals no decimal holds print in exponent form and read back
  // as the same number.
  const struct {
    double x;
    const char* texto;
  } binarios[] = {{2.99e64, "2.99e+64"}, {1e-40, "1e-40"}, {-3e30, "-3e+30"}};
  for (const auto& c : binarios) {
    const Expr e = Expr::literal(Valor::numero(Magnitud::flotante(c.x)));
    EXPECT_EQ(render(e), c.texto);
    const Expr leido = p(render(e));
    const Expr* hoja = &leido;
    if (const auto* n = leido.como<Expr::Unaria>()) hoja = &*n->hijo;
    const auto* l = hoja->como<Expr::Literal>();
    ASSERT_TRUE(l && l->valor.magnitud.binario()) << c.texto;
    EXPECT_EQ(std::fabs(*l->valor.magnitud.binario()), std::fabs(c.x)) << c.texto;
  }
}

TEST(Render, DeepTreesPrint) {
  Expr e = var("x");
  for (int i = 0; i < 8000; ++i) e = bin(OpBin::Resta, var("y"), std::move(e));
  const std::string s = render(e);
  EXPECT_EQ(s.size(), 8000u * 4 + 7999u * 2 + 1);
  EXPECT_TRUE(s.starts_with("y - (y - (")) << s.substr(0, 20);
}

}  // namespace
}  // namespace sorvek::expr::render
