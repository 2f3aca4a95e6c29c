// The rules for kinds that the settings records themselves do not use yet (required
// keys, f64, optional integers, declared-order writing), on a small record of the test's own.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "vimo/config/reglas_p.hpp"

namespace vimo::config {
namespace {

// One field for each rule under test: a required integer, a required f64, an optional integer and
// a plain string.
struct Marca {
  std::uint32_t n = 0;
  double hora = 0.0;
  std::optional<std::uint32_t> desde;
  std::string archivo;
  friend bool operator==(const Marca&, const Marca&) = default;
};

}  // namespace

namespace detail {
// A specialization has to be declared in a namespace enclosing the primary template, hence the
// break in the anonymous namespace.
template <>
struct Registro<Marca> {
  static constexpr std::string_view name = "Marca";
  // The tuple order is the contract: it fixes the positions when a record is read from an array
  // and the key order when it is written.
  static constexpr auto fields =
      std::make_tuple(required_field("n", &Marca::n), required_field("hora", &Marca::hora),
                      field("desde", &Marca::desde), field("archivo", &Marca::archivo));
  static Marca missing() { return {}; }
};
}  // namespace detail

namespace {

using nlohmann::json;

// PLATFORM_TRY returns early on a syntax error, so syntax and rule failures reach the tests
// through one result type.
platform::Result<Marca, JsonError> desde_texto(const std::string& t) {
  PLATFORM_TRY(auto nodo, detail::parse_node(t));
  return detail::leer_registro<Marca>(detail::NodeView(nodo));
}

TEST(VimoReglas, RequiredKeysNumbersAndOptionals) {
  // Key order is free, an integer is accepted for an f64, and null means an absent optional.
  auto ok = desde_texto(R"({"hora": 3, "n": 1, "desde": null})");
  ASSERT_TRUE(ok) << ok.error().message;
  EXPECT_EQ(*ok, (Marca{1, 3.0, std::nullopt, ""}));
  EXPECT_EQ(desde_texto(R"({"hora": -2.5, "n": 0, "desde": 7})")->desde, 7u);
  EXPECT_EQ(desde_texto(R"({"hora": -2, "n": 0})")->hora, -2.0);

  auto falta = desde_texto(R"({"n": 1})");
  ASSERT_FALSE(falta);
  EXPECT_EQ(falta.error().kind, JsonErrorKind::Missing);
  EXPECT_EQ(falta.error().message, "missing field `hora`");
  EXPECT_EQ(desde_texto(R"({"n": 1, "hora": "3"})").error().message,
            "invalid type: string \"3\", expected f64");
  // 4294967296 is 2^32, one past the range: the right type but a bad value. The next check, 1.0,
  // fails on type, since a float is not taken for an integer.
  EXPECT_EQ(desde_texto(R"({"n": 1, "hora": 1, "desde": 4294967296})").error().kind,
            JsonErrorKind::Value);
  EXPECT_EQ(desde_texto(R"({"n": 1, "hora": 1, "desde": 1.0})").error().kind, JsonErrorKind::Type);

  // Positional: the required fields must be there.
  EXPECT_EQ(*desde_texto(R"([2, 0.5])"), (Marca{2, 0.5, std::nullopt, ""}));
  auto corto = desde_texto("[2]");
  ASSERT_FALSE(corto);
  EXPECT_EQ(corto.error().message, "invalid length 1, expected struct Marca with 4 elements");
}

TEST(VimoReglas, DeclaredOrderWriting) {
  const Marca m{4, 1.5, 2u, "toma.mkv"};
  const auto ordenado = detail::escribir_valor<nlohmann::ordered_json>(m);
  EXPECT_EQ(ordenado.dump(), R"({"n":4,"hora":1.5,"desde":2,"archivo":"toma.mkv"})");
  const auto sin_desde = detail::escribir_valor<nlohmann::ordered_json>(Marca{});
  EXPECT_EQ(sin_desde.dump(), R"({"n":0,"hora":0.0,"desde":null,"archivo":""})");
  // Sorted tree and back.
  const json j = detail::escribir_valor<json>(m);
  // Plain json keeps its keys sorted, so declared order needs ordered_json.
  EXPECT_EQ(j.dump(), R"({"archivo":"toma.mkv","desde":2,"hora":1.5,"n":4})");
  EXPECT_EQ(*detail::leer_registro<Marca>(detail::JsonView(j)), m);
}

}  // namespace
}  // namespace vimo::config
