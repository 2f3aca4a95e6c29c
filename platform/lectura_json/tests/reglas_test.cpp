// The shared reading rules on a small record of the test's own, read with positions.
#include "platform/lectura_json/reglas.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

namespace platform::lectura_json {
namespace {

struct Punto {
  std::string nombre;
  std::int64_t x = 0;
  std::map<std::string, std::string> tags;
  // A default other than zero lets a test tell a missing key from a field read as 0.
  std::uint8_t peso = 7;
  friend bool operator==(const Punto&, const Punto&) = default;
};

// The order here is also the positional order: leer_registro takes element k for field k, and the
// last required field, x, makes two elements the shortest array accepted.
struct TablaPunto {
  static constexpr std::string_view nombre = "Punto";
  static constexpr auto campos =
      std::make_tuple(campo_requerido("nombre", &Punto::nombre), campo_requerido("x", &Punto::x),
                      campo("tags", &Punto::tags), campo("peso", &Punto::peso));
  static Punto faltantes() { return {}; }
};

// Passes itself down, so the values inside tags come back here as strings and go on to leer_comun.
struct Leer {
  template <class V, class T>
  Estado operator()(V v, T& out) const {
    if constexpr (kEsComun<T>) {
      return leer_comun(v, out, *this);
    } else {
      return leer_mapa(v, out, *this);
    }
  }
};

// The view points into both n and texto, which outlive the read; the returned Punto owns its
// strings. Passing texto to VistaNodo is what gives read errors a position, while Ubicacion::Con
// does so for the nesting error.
Result<Punto, JsonError> leer(const std::string& texto) {
  PLATFORM_TRY(auto n, parse_nodo(texto, Ubicacion::Con));
  return leer_registro<TablaPunto, Punto>(VistaNodo(n, texto), Leer{});
}

TEST(ReglasTest, ReadsObjectsAndThePositionalForm) {
  const Punto esperado{"p", -9223372036854775807 - 1, {{"k", "2"}}, 7};
  EXPECT_EQ(*leer(R"({"x": -9223372036854775808, "tags": {"k": "1", "k": "2"}, "nombre": "p",
                     "otro": 1, "otro": [[]]})"),
            esperado);
  // Three elements leave out the optional peso, which keeps its 7 from faltantes().
  EXPECT_EQ(*leer(R"(["p", -9223372036854775808, {"k": "2"}])"), esperado);
  EXPECT_EQ(leer(R"(["q", 9223372036854775807, {}, 255])")->x, 9223372036854775807);
}

TEST(ReglasTest, ErrorsNameTheirPlace) {
  struct Caso {
    std::string texto;
    std::string mensaje;
  };
  // Columns follow the offending node's fin: the closing quote for a string, one byte past a
  // number, the opening bracket for a missing field or short array. With five elements for four
  // fields, the error points just past the surplus 3, at column 18.
  const Caso casos[] = {
      {R"({"nombre": "a", "nombre": "b", "x": 1})", "duplicate field `nombre` at line 1 column 29"},
      {R"({"x": 1})", "missing field `nombre` at line 1 column 1"},
      {R"({"nombre": "a", "x": 9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 41"},
      {R"({"nombre": "a", "x": 1e2})",
       "invalid type: floating point `100.0`, expected i64 at line 1 column 25"},
      {R"({"nombre": "a", "x": "5"})",
       "invalid type: string \"5\", expected i64 at line 1 column 24"},
      {R"({"nombre": "a", "x": 1, "peso": 256})",
       "invalid value: integer `256`, expected u8 at line 1 column 36"},
      {R"({"nombre": "a", "x": 1, "peso": -1})",
       "invalid value: integer `-1`, expected u8 at line 1 column 35"},
      {R"(["a"])", "invalid length 1, expected struct Punto with 4 elements at line 1 column 1"},
      {R"(["a", 1, {}, 2, 3])", "trailing characters at line 1 column 18"},
      {R"("a")", "invalid type: string \"a\", expected struct Punto at line 1 column 3"},
  };
  for (const Caso& c : casos) {
    auto r = leer(c.texto);
    ASSERT_FALSE(r) << c.texto;
    EXPECT_EQ(r.error().message, c.mensaje) << c.texto;
  }
}

TEST(ReglasTest, ValueTreeErrorsStayBare) {
  // The temporary json lives until the end of this full expression, long enough for the view that
  // points to it.
  auto r =
      leer_registro<TablaPunto, Punto>(VistaJson(nlohmann::json::parse(R"({"x": 1})")), Leer{});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "missing field `nombre`");
}

}  // namespace
}  // namespace platform::lectura_json
