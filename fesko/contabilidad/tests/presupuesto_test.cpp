/*
 * Checks how budget lines are measured against journal entries and how a budget is read from and
 * written to JSON. A line picks movements by account, period and optional tags; debit minus credit
 * gives the executed amount, which becomes a whole percentage and then a traffic light. ejecucion
 * reports lines in the order they were added, while desvios, resumen and simular give narrower
 * views of the same figures. The JSON tests fix the exact text written, the looser forms accepted,
 * and the message for each rejected text.
 */
#include "fesko/contabilidad/presupuesto.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "fesko/contabilidad/tests/libros.hpp"

namespace fesko::contabilidad::presupuesto {
namespace {

using namespace prueba;

// Largest 32-bit percentage, reported when the true figure does not fit or when a budget of zero
// has any net spending.
constexpr std::uint32_t kSinLimite = 4294967295u;

// The new line has aviso_en 0, which makes it use the budget's threshold, so aviso takes effect
// through p. The entry's date must stay within 2024-03 to be counted.
Ejecucion una(std::int64_t monto, std::int64_t ejecutado, std::uint8_t aviso = 80) {
  Presupuesto p;
  p.aviso_en = aviso;
  p = std::move(p).con(Linea::nueva("6000", "2024-03", monto));
  return p.ejecucion({asiento("1", "2024-03-15", {mov("6000", ejecutado, 0)})}).at(0);
}

TEST(Presupuesto, TrafficLight) {
  struct Caso {
    std::int64_t monto, ejecutado;
    std::uint8_t aviso;
    std::uint32_t porcentaje;
    Semaforo semaforo;
  };
  // Percentages are cut, not rounded, and the light follows the cut figure: 799 of 1000 is 79 and
  // Verde, 1009 is 100 and still Amarillo, 1010 is 101 and Rojo. Negative ratios are held at 0.
  // The row with the largest int64 twice would overflow if the amount were multiplied by 100 in 64
  // bits.
  const Caso casos[] = {
      {1000, 799, 80, 79, Semaforo::Verde},
      {1000, 800, 80, 80, Semaforo::Amarillo},
      {1000, 1009, 80, 100, Semaforo::Amarillo},
      {1000, 1010, 80, 101, Semaforo::Rojo},
      {1000, -50, 80, 0, Semaforo::Verde},
      {1000, 0, 0, 0, Semaforo::Amarillo},
      {0, 0, 0, 0, Semaforo::Amarillo},
      {0, 0, 80, 0, Semaforo::Verde},
      {0, 1, 80, kSinLimite, Semaforo::Rojo},
      {0, -1, 80, kSinLimite, Semaforo::Rojo},
      // 4,294,967,300 % saturates instead of wrapping to 4 (Verde).
      {1, 42949673, 80, kSinLimite, Semaforo::Rojo},
      {-1000, 500, 80, 0, Semaforo::Verde},
      {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max(), 80, 100,
       Semaforo::Amarillo},
  };
  for (const Caso& c : casos) {
    const Ejecucion e = una(c.monto, c.ejecutado, c.aviso);
    EXPECT_EQ(e.porcentaje, c.porcentaje) << c.monto << " " << c.ejecutado;
    EXPECT_EQ(e.semaforo, c.semaforo) << c.monto << " " << c.ejecutado;
  }
  EXPECT_EQ(una(1000, -50).disponible, 1050);
}

TEST(Presupuesto, PeriodsScopesAndThresholds) {
  const std::vector<AsientoLibro> asientos = {
      asiento("1", "2024-03-01",
              {mov("6000", 10, 0), mov("6000", 100, 0, etiqueta("centro", "ventas"))}),
      asiento("2", "2024-03-31", {mov("6000", 20, 1, etiqueta("centro", "compras"))}),
      asiento("3", "2024-04-01", {mov("6000", 1000, 0, etiqueta("centro", "ventas"))}),
  };
  Linea linea = Linea::nueva("6000", "2024-03", 100);
  linea.aviso_en = 50;
  const Presupuesto p = Presupuesto{}
                            .con(Linea::nueva("6000", "2024-03", 1000))
                            .con(Linea::nueva("6000", "", 1000))
                            .con(Linea::nueva("6000", "2024-03", 1000).acotada("centro", "ventas"))
                            .con(Linea::nueva("6000", "2024-03", 1000).acotada("centro", " "))
                            .con(linea);
  const auto e = p.ejecucion(asientos);
  ASSERT_EQ(e.size(), 5u);
  // March only, debits less credits: 10 + 100 + 20 - 1. The empty period below also takes in
  // April's 1000.
  EXPECT_EQ(e[0].ejecutado, 129);
  EXPECT_EQ(e[1].ejecutado, 1129);
  EXPECT_EQ(e[2].ejecutado, 100);
  EXPECT_EQ(e[2].alcance, etiqueta("centro", "ventas"));
  // The blank scope value was ignored, so this line covers the whole account.
  EXPECT_TRUE(e[3].alcance.empty());
  EXPECT_EQ(e[4].semaforo, Semaforo::Rojo);
  EXPECT_TRUE(Linea::nueva("x", "", 0).alcanza({}));
  EXPECT_FALSE(Linea::nueva("x", "", 0).acotada("centro", "ventas").alcanza({}));

  const auto d = p.desvios(asientos);
  ASSERT_EQ(d.size(), 2u);
  // The worst overrun comes first although its line was added last: 129 of 100 is 129, and 1129 of
  // 1000 is 112. The three green lines are left out.
  EXPECT_EQ(d[0].porcentaje, 129);
  EXPECT_EQ(d[1].porcentaje, 112);
  const auto r = p.resumen(asientos);
  EXPECT_EQ(r.begin()->first, "");
  // Slot 0 counts green lines and slot 2 red ones; the three March budgets of 1000 are green, the
  // one of 100 is red.
  EXPECT_EQ(r.at("2024-03"), (std::array<std::size_t, 3>{3, 0, 1}));
  EXPECT_EQ(r.at(""), (std::array<std::size_t, 3>{0, 0, 1}));
}

TEST(Presupuesto, Simulation) {
  const std::vector<AsientoLibro> asientos = {asiento("1", "2024-02-10", {mov("6000", 950, 0)})};
  const Presupuesto p = Presupuesto{}
                            .con(Linea::nueva("6000", "2024-02", 1000))
                            .con(Linea::nueva("6000", "2024-01", 10))
                            .con(Linea::nueva("7000", "2024-02", 1))
                            .con(Linea::nueva("6000", "2024-02", 1000).acotada("centro", "ventas"));
  // simular returns the lines that are red once the movement is added. This date touches none of
  // them, and the February line at 95 percent is only Amarillo.
  const auto fuera = p.simular(asientos, "6000", "2023-12-31", 500, {});
  EXPECT_TRUE(fuera.empty());
  const auto dentro = p.simular(asientos, "6000", "2024-02-20", 100, {});
  ASSERT_EQ(dentro.size(), 1u);
  EXPECT_EQ(dentro[0].ejecutado, 1050);
  // A tagged movement counts for the general line and the scoped one. The posted 950 has no tag,
  // so the scoped line holds just the 2000.
  const auto acotada =
      p.simular(asientos, "6000", "2024-02-20", 2000, etiqueta("centro", "ventas"));
  ASSERT_EQ(acotada.size(), 2u);
  EXPECT_EQ(acotada[1].ejecutado, 2000);
  // A line already over its budget is returned even though the simulated date lies outside its
  // period.
  const auto previo = Presupuesto{}
                          .con(Linea::nueva("6000", "2024-02", 10))
                          .simular(asientos, "6000", "2030", 1, {});
  ASSERT_EQ(previo.size(), 1u);
}

TEST(Presupuesto, JsonRoundTrip) {
  const auto vacio = Presupuesto::desde_json(R"({"lineas": []})");
  ASSERT_TRUE(vacio);
  EXPECT_EQ(*vacio, Presupuesto{});
  EXPECT_EQ(*Presupuesto{}.a_json(), "{\n  \"lineas\": [],\n  \"aviso_en\": 80\n}");
  Presupuesto p =
      Presupuesto{}
          .con(Linea::nueva("6000", "2024-03", std::numeric_limits<std::int64_t>::min()))
          .con(Linea::nueva("6\"1", "", 5).acotada("zona", "norte").acotada("a", "b"));
  p.lineas[1].aviso_en = 255;
  p.aviso_en = 0;
  const std::string texto = *p.a_json();
  EXPECT_EQ(
      texto,
      "{\n  \"lineas\": [\n    {\n      \"cuenta\": \"6000\",\n      \"periodo\": \"2024-03\",\n"
      "      \"monto\": -9223372036854775808,\n      \"aviso_en\": 0\n    },\n    {\n"
      "      \"cuenta\": \"6\\\"1\",\n      \"periodo\": \"\",\n      \"monto\": 5,\n"
      "      \"alcance\": {\n        \"a\": \"b\",\n        \"zona\": \"norte\"\n      },\n"
      "      \"aviso_en\": 255\n    }\n  ],\n  \"aviso_en\": 0\n}");
  EXPECT_EQ(*Presupuesto::desde_json(texto), p);
  EXPECT_EQ(*Presupuesto::desde_json(*Presupuesto::desde_json(texto)->a_json()), p);
  // Arrays are read by position: cuenta, periodo, monto, alcance, aviso_en. The last two may be
  // absent, as may the budget's own threshold, which then becomes 80.
  const auto posicional =
      Presupuesto::desde_json(R"([[["c", "p", 7], ["c", "p", 7, {"k": "v"}, 3]]])");
  ASSERT_TRUE(posicional);
  EXPECT_EQ(posicional->aviso_en, 80);
  EXPECT_EQ(posicional->lineas[1].aviso_en, 3);
  // Unknown keys are skipped, even when repeated, and fields may come in any order. A line without
  // aviso_en gets 0, so it follows the budget's 90.
  const auto sin_aviso = Presupuesto::desde_json(R"({"aviso_en": 90, "x": 1, "x": 2, "lineas": [
      {"monto": 1, "periodo": "", "cuenta": "c", "otro": [[[]]]}]})");
  ASSERT_TRUE(sin_aviso);
  EXPECT_EQ(sin_aviso->lineas[0].aviso_en, 0);
  Presupuesto malo;
  malo.lineas.push_back(Linea::nueva("\xFF", "", 0));
  EXPECT_EQ(malo.a_json().error(), "invalid UTF-8 byte at index 0: 0xFF");
}

TEST(Presupuesto, BadTexts) {
  struct Caso {
    std::string texto;
    std::string mensaje;
  };
  // Columns count from 1. A bad number is reported one past its end: 300 fills columns 28 to 30
  // and gives 31. A bad string gives its closing quote, and a missing field the opening brace of
  // its object. In the last row the object plus 127 brackets make 128 levels, so the limit is hit
  // at column 6 + 127 = 133, even inside a key that would be skipped.
  const Caso casos[] = {
      {"{}", "missing field `lineas` at line 1 column 1"},
      {R"({"lineas": [], "aviso_en": 300})",
       "invalid value: integer `300`, expected u8 at line 1 column 31"},
      {R"({"lineas": [], "aviso_en": 256})",
       "invalid value: integer `256`, expected u8 at line 1 column 31"},
      {R"({"lineas": [], "aviso_en": -1})",
       "invalid value: integer `-1`, expected u8 at line 1 column 30"},
      {R"({"lineas": [], "lineas": []})", "duplicate field `lineas` at line 1 column 26"},
      {R"({"lineas": [{"cuenta": "c", "periodo": "p"}]})",
       "missing field `monto` at line 1 column 13"},
      {R"({"lineas": [{"cuenta": "c", "periodo": "p", "monto": 1e2}]})",
       "invalid type: floating point `100.0`, expected i64 at line 1 column 57"},
      {R"({"lineas": [{"cuenta": "c", "periodo": "p", "monto": 80.0}]})",
       "invalid type: floating point `80.0`, expected i64 at line 1 column 58"},
      {R"({"lineas": [{"cuenta": "c", "periodo": "p", "monto": "5"}]})",
       "invalid type: string \"5\", expected i64 at line 1 column 56"},
      {R"({"lineas": [{"cuenta": "c", "periodo": "p", "monto": 9223372036854775808}]})",
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 73"},
      {R"({"lineas": [{"cuenta": "c", "periodo": "p", "monto": 1, "alcance": {"k": 1}}]})",
       "invalid type: integer `1`, expected a string at line 1 column 75"},
      {R"([])", "invalid length 0, expected struct Presupuesto with 2 elements at line 1 column 1"},
      {R"([[["c", "p"]]])",
       "invalid length 2, expected struct Linea with 5 elements at line 1 column 3"},
      {R"([[], 1, 2])", "trailing characters at line 1 column 10"},
      {R"([[["c", "p", 1, {}, 0, 9]]])", "trailing characters at line 1 column 25"},
      {"{\"lineas\": []} x",
       "parse error at line 1, column 16: syntax error while parsing value - invalid literal; last "
       "read: '\"lineas\": []} x'; expected end of input"},
      {"{\"lineas\": [",
       "parse error at line 1, column 13: syntax error while parsing value - "
       "unexpected end of input; expected '[', '{', or a literal"},
      {"\xEF\xBB\xBF{\"lineas\": []}", "expected value at line 1 column 1"},
      {"{\"lineas\": [], \"x\": \"\xC3\"}",
       "parse error at line 1, column 23: syntax error while parsing value - invalid string: "
       "ill-formed UTF-8 byte; last read: '\"\\xC3\"'"},
      {"{\"x\": " + std::string(100000, '[') + "}",
       "recursion limit exceeded at line 1 column 133"},
  };
  for (const Caso& c : casos) {
    const auto r = Presupuesto::desde_json(c.texto);
    // Stops before error() is read on a successful result; the cut at 80 characters keeps the
    // 100000-bracket text out of the output.
    ASSERT_FALSE(r) << c.texto.substr(0, 80);
    EXPECT_EQ(r.error(), c.mensaje) << c.texto.substr(0, 80);
  }
}

}  // namespace
}  // namespace fesko::contabilidad::presupuesto
