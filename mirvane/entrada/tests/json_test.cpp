/*
 * Checks the JSON reader and writer from both ends: values written and read back must come out
 * equal, and bad input must fail with an exact class, path and expectation. The round trips go
 * through ida_y_vuelta, which tries both the value tree and its dumped text. The bad inputs sit in
 * one table, their readers wrapped by con so that different types run in one loop. Further tests
 * pin the written shape, the optional members, the error texts and the limits.
 */
#include "mirvane/entrada/json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using namespace mirvane::entrada;
using nlohmann::json;
using Clase = ErrorLectura::Clase;

// T needs operator==. The ASSERT lines guard the dereferences after them; a failure there leaves
// only this helper, so the calling test goes on with its next value.
template <class T>
void ida_y_vuelta(const T& v) {
  const json j = escribir_json(v);
  auto leido = leer_json<T>(j);
  ASSERT_TRUE(leido) << j.dump() << ": " << leido.error().texto();
  EXPECT_EQ(*leido, v) << j.dump();
  // And through the text form.
  auto de_texto = leer_texto<T>(j.dump());
  ASSERT_TRUE(de_texto) << j.dump() << ": " << de_texto.error().texto();
  EXPECT_EQ(*de_texto, v) << j.dump();
}

TEST(EntradaJson, IdaYVueltaDeCadaTipo) {
  for (std::size_t i = 0; i < kNamedKeyCount; ++i) ida_y_vuelta(static_cast<NamedKey>(i));
  ida_y_vuelta(KeyState::Pressed);
  ida_y_vuelta(KeyState::Released);
  ida_y_vuelta(Key(NamedKey::F7));
  // Non-ASCII bytes and an empty string must survive both dump and parse.
  ida_y_vuelta(Key(Key::Character{"\xC3\x89"}));
  ida_y_vuelta(Key(Key::Character{""}));
  ida_y_vuelta(Modifiers{true, false, true, false});
  ida_y_vuelta(KeyEvent{});
  ida_y_vuelta(KeyEvent{
      Key(Key::Character{"A"}), "A", {true, false, false, false}, KeyState::Released, true});
  for (const ImeEvent& e :
       {ImeEvent(ImeEvent::Enabled{}), ImeEvent(ImeEvent::Preedit{"kan", std::pair{1, 3}}),
        ImeEvent(ImeEvent::Preedit{"", std::nullopt}), ImeEvent(ImeEvent::Commit{"\xE6\xBC\xA2"}),
        ImeEvent(ImeEvent::Disabled{})})
    ida_y_vuelta(e);
  // The comparison is exact. 0.5 has an exact binary form but -3.25e-7 does not, so the dumped
  // text must carry enough digits to land on the same 32-bit value.
  ida_y_vuelta(WheelDelta{0.5f, -3.25e-7f, FuenteRueda::Touchpad});
  ida_y_vuelta(FuenteRueda::Raton);
  ida_y_vuelta(SentidoRueda(SentidoRueda::Natural));
  ida_y_vuelta(PoliticaRueda{false, true});
  for (const MovimientoDiente& m :
       {MovimientoDiente(MovimientoDiente::Siguiente{}),
        MovimientoDiente(MovimientoDiente::Anterior{}), MovimientoDiente(MovimientoDiente::Ir{7}),
        MovimientoDiente(MovimientoDiente::Ultimo{})})
    ida_y_vuelta(m);
}

TEST(EntradaJson, LaFormaEscritaEsLaDocumentada) {
  const KeyEvent e{Key(NamedKey::Enter), std::nullopt, {}, KeyState::Pressed, false};
  // Compared as JSON values, so member order and spacing in the literals do not matter. An absent
  // text is written as null rather than left out.
  EXPECT_EQ(escribir_json(e), json::parse(R"({"key":{"Named":"Enter"},"text":null,
      "modifiers":{"shift":false,"ctrl":false,"alt":false,"meta":false},
      "state":"Pressed","repeat":false})"));
  EXPECT_EQ(escribir_json(ImeEvent(ImeEvent::Preedit{"ab", std::pair{0, 2}})),
            json::parse(R"({"Preedit":{"text":"ab","cursor":[0,2]}})"));
  EXPECT_EQ(escribir_json(ImeEvent(ImeEvent::Disabled{})), json("Disabled"));
  EXPECT_EQ(escribir_json(MovimientoDiente(MovimientoDiente::Ir{3})), json::parse(R"({"Ir":3})"));
  EXPECT_EQ(escribir_json(WheelDelta{1, -2, FuenteRueda::Raton}),
            json::parse(R"({"dx":1.0,"dy":-2.0,"fuente":"Raton"})"));
}

TEST(EntradaJson, LoOpcionalPuedeFaltarOSerNull) {
  // The text member is left out here rather than null, and must read as nullopt, like the Preedit
  // cursor below.
  auto e = leer_texto<KeyEvent>(R"({"key":{"Character":"x"},"state":"Pressed","repeat":false,
      "modifiers":{"shift":false,"ctrl":false,"alt":false,"meta":false}})");
  ASSERT_TRUE(e) << e.error().texto();
  EXPECT_EQ(e->text, std::nullopt);
  auto p = leer_texto<ImeEvent>(R"({"Preedit":{"text":"x"}})");
  ASSERT_TRUE(p) << p.error().texto();
  EXPECT_EQ(*p, ImeEvent(ImeEvent::Preedit{"x", std::nullopt}));
}

// One bad input and the error it must give. leer hides the type being read behind a common
// signature; nombre only labels failures. ruta and esperaba are compared even when empty, so ""
// demands an empty string in the error.
struct Malo {
  std::string nombre;
  std::function<platform::Result<int, ErrorLectura>()> leer;
  Clase clase;
  std::string ruta;
  std::string esperaba;
};

// Runs a reader and keeps only its error.
template <class T>
std::function<platform::Result<int, ErrorLectura>()> con(std::string texto) {
  // The text is captured by copy because the table calls the lambda after con has returned. The 0
  // only marks success; the loop looks at nothing but the error.
  return [texto]() -> platform::Result<int, ErrorLectura> {
    auto r = leer_texto<T>(texto);
    if (r) return 0;
    return platform::Err(std::move(r).error());
  };
}

// ruta points at the value being read when the fault was found. A wrong value is named itself, as
// "/shift" for a 1 in place of a boolean, but an unknown or missing member is reported at the
// object that holds it: "super" gives "", and the missing ctrl inside modifiers gives
// "/modifiers".
TEST(EntradaJson, UnaEntradaMalaPorTipo) {
  const std::string mods = R"({"shift":false,"ctrl":false,"alt":false,"meta":false})";
  // Forma and Valor part on kind against range: a cursor of 1.0 is not an integer at all, so
  // Forma, while -1 is an integer out of range, so Valor, as is 1e39, beyond the largest 32-bit
  // float of about 3.4e38. A known variant in the wrong form, such as the bare string "Commit", is
  // Forma, not Nombre. In the last case the object adds one level to its 17 arrays, 18 against a
  // limit of 16.
  const std::vector<Malo> casos = {
      {"Key as a string", con<Key>(R"("Enter")"), Clase::Forma, "", "enum Key"},
      {"Key, two members", con<Key>(R"({"Named":"Enter","Character":"a"})"), Clase::Forma, "",
       "enum Key"},
      {"Key, unknown variant", con<Key>(R"({"Nombrada":"Enter"})"), Clase::Nombre, "",
       "variant identifier"},
      {"Key, unknown named key", con<Key>(R"({"Named":"F13"})"), Clase::Nombre, "/Named",
       "variant identifier"},
      {"Key, number for a character", con<Key>(R"({"Character":7})"), Clase::Forma, "/Character",
       "a string"},
      {"KeyState", con<KeyState>("1"), Clase::Forma, "", "enum KeyState"},
      {"KeyState, lower case", con<KeyState>(R"("pressed")"), Clase::Nombre, "",
       "variant identifier"},
      {"Modifiers as an array", con<Modifiers>("[false,false,false,false]"), Clase::Forma, "",
       "struct Modifiers"},
      {"Modifiers, unknown field", con<Modifiers>(R"({"shift":false,"ctrl":false,"alt":false,
       "meta":false,"super":true})"),
       Clase::Nombre, "", "field identifier"},
      {"Modifiers, missing field", con<Modifiers>(R"({"shift":false,"ctrl":false,"alt":false})"),
       Clase::Falta, "", ""},
      {"Modifiers, 1 for true", con<Modifiers>(R"({"shift":1,"ctrl":false,"alt":false,
       "meta":false})"),
       Clase::Forma, "/shift", "a boolean"},
      {"KeyEvent as null", con<KeyEvent>("null"), Clase::Forma, "", "struct KeyEvent"},
      {"KeyEvent, bad key inside",
       con<KeyEvent>(R"({"key":{"Named":3},"modifiers":)" + mods +
                     R"(,"state":"Pressed","repeat":false})"),
       Clase::Forma, "/key/Named", "enum NamedKey"},
      {"KeyEvent, bad modifiers inside",
       con<KeyEvent>(R"({"key":{"Named":"Tab"},"modifiers":{"shift":false},"state":"Pressed",
       "repeat":false})"),
       Clase::Falta, "/modifiers", ""},
      {"ImeEvent as a number", con<ImeEvent>("0"), Clase::Forma, "", "enum ImeEvent"},
      {"ImeEvent, Commit without text", con<ImeEvent>(R"("Commit")"), Clase::Forma, "",
       "enum ImeEvent"},
      {"ImeEvent, unknown variant", con<ImeEvent>(R"("Cancelled")"), Clase::Nombre, "",
       "variant identifier"},
      {"ImeEvent, Preedit as a string", con<ImeEvent>(R"({"Preedit":"ab"})"), Clase::Forma,
       "/Preedit", "struct variant ImeEvent::Preedit"},
      {"ImeEvent, Preedit unknown field", con<ImeEvent>(R"({"Preedit":{"text":"","caret":1}})"),
       Clase::Nombre, "/Preedit", "field identifier"},
      {"ImeEvent, negative cursor", con<ImeEvent>(R"({"Preedit":{"text":"a","cursor":[-1,0]}})"),
       Clase::Valor, "/Preedit/cursor/0", "an unsigned integer"},
      {"ImeEvent, float cursor", con<ImeEvent>(R"({"Preedit":{"text":"a","cursor":[0,1.0]}})"),
       Clase::Forma, "/Preedit/cursor/1", "an unsigned integer"},
      {"ImeEvent, cursor of three", con<ImeEvent>(R"({"Preedit":{"text":"a","cursor":[0,1,2]}})"),
       Clase::Forma, "/Preedit/cursor", "an optional pair of unsigned offsets"},
      {"WheelDelta as an array", con<WheelDelta>("[1,2]"), Clase::Forma, "", "struct WheelDelta"},
      {"WheelDelta, beyond f32", con<WheelDelta>(R"({"dx":1e39,"dy":0,"fuente":"Raton"})"),
       Clase::Valor, "/dx", "a finite 32-bit float"},
      {"WheelDelta, string for a number", con<WheelDelta>(R"({"dx":"1","dy":0,"fuente":"Raton"})"),
       Clase::Forma, "/dx", "a 32-bit float"},
      {"FuenteRueda", con<FuenteRueda>("true"), Clase::Forma, "", "enum FuenteRueda"},
      {"SentidoRueda as a settings word", con<SentidoRueda>(R"("natural")"), Clase::Nombre, "",
       "variant identifier"},
      {"SentidoRueda as a number", con<SentidoRueda>("1"), Clase::Forma, "", "enum SentidoRueda"},
      {"PoliticaRueda", con<PoliticaRueda>("[true,false]"), Clase::Forma, "",
       "struct PoliticaRueda"},
      {"MovimientoDiente, Ir without index", con<MovimientoDiente>(R"("Ir")"), Clase::Forma, "",
       "enum MovimientoDiente"},
      {"MovimientoDiente, negative index", con<MovimientoDiente>(R"({"Ir":-3})"), Clase::Valor,
       "/Ir", "an unsigned integer"},
      {"NamedKey", con<NamedKey>(R"({"Named":"Enter"})"), Clase::Forma, "", "enum NamedKey"},
      {"not JSON", con<Key>(R"({"Named":)"), Clase::Sintaxis, "", ""},
      {"trailing bytes", con<KeyState>(R"("Pressed" x)"), Clase::Sintaxis, "", ""},
      {"too deep", con<KeyEvent>(std::string(5000, '[') + std::string(5000, ']')),
       Clase::Profundidad, "", ""},
      {"deep inside a member",
       con<KeyEvent>(R"({"key":)" + std::string(17, '[') + std::string(17, ']') + "}"),
       Clase::Profundidad, "", ""},
  };
  for (const auto& c : casos) {
    auto r = c.leer();
    // error() is meaningful only on failure, so an input that reads successfully ends the whole
    // test here, while the EXPECT lines below let the remaining cases run.
    ASSERT_FALSE(r) << c.nombre;
    const ErrorLectura& e = r.error();
    EXPECT_EQ(e.clase, c.clase) << c.nombre << ": " << e.texto();
    EXPECT_EQ(e.ruta, c.ruta) << c.nombre << ": " << e.texto();
    EXPECT_EQ(e.esperaba, c.esperaba) << c.nombre << ": " << e.texto();
  }
}

TEST(EntradaJson, TextosDeError) {
  EXPECT_EQ(leer_texto<Key>("3").error().texto(), "invalid type: integer `3`, expected enum Key");
  EXPECT_EQ(leer_texto<Key>(R"({"Nombrada":"Enter"})").error().texto(),
            "unknown name `Nombrada` in enum Key, expected variant identifier");
  // All four real members are missing as well, yet the unknown name is what gets reported.
  EXPECT_EQ(leer_texto<Modifiers>(R"({"Shift":true})").error().texto(),
            "unknown name `Shift` in struct Modifiers, expected field identifier");
  // ctrl, alt and meta are all missing; the error names only the first of them.
  EXPECT_EQ(leer_texto<Modifiers>(R"({"shift":true})").error().texto(),
            "missing field `ctrl` in struct Modifiers");
  EXPECT_EQ(leer_texto<ImeEvent>(R"({"Preedit":[]})").error().texto(),
            "at /Preedit: invalid type: sequence, expected struct variant ImeEvent::Preedit");
  EXPECT_EQ(leer_texto<KeyEvent>(std::string(20, '[') + std::string(20, ']')).error().texto(),
            "JSON nested deeper than 16 levels");
}

TEST(EntradaJson, ElTextoAjenoSeAcotaEnElError) {
  // The input is 1003 bytes with a line break in it. The error must keep at most 40 bytes of it,
  // and its text must stay on one line.
  const auto e = leer_json<KeyState>(json("a\nb" + std::string(1000, 'x'))).error();
  EXPECT_LE(e.encontrado.size(), 40u);
  EXPECT_EQ(e.texto().find('\n'), std::string::npos);
  // The limit is inclusive: 65537 bytes are refused, and the 65536 read at the end of this test
  // are accepted.
  const auto f = leer_json<Key>(json{{"Character", std::string(kMaxTextoJson + 1, 'a')}}).error();
  EXPECT_EQ(f.clase, Clase::Valor);
  EXPECT_EQ(f.ruta, "/Character");
  EXPECT_TRUE(leer_json<Key>(json{{"Character", std::string(kMaxTextoJson, 'a')}}));
}

TEST(EntradaJson, UnArbolProfundoNoSeRecorre) {
  // A value tree handed over directly is read only as deep as the type goes.
  json hondo = json::array();
  // Each pass moves the tree into a new one-element array instead of copying it, ending with 10001
  // nested arrays.
  for (int i = 0; i < 10000; ++i) hondo = json::array({std::move(hondo)});
  // The depth limit belongs to leer_texto, so the expected class here is Forma, not Profundidad:
  // an array cannot be a Key, and reading stops at its outermost level. The key's error also comes
  // before any report of the missing members.
  const auto e = leer_json<KeyEvent>(json{{"key", std::move(hondo)}}).error();
  EXPECT_EQ(e.clase, Clase::Forma);
  EXPECT_EQ(e.ruta, "/key");
  EXPECT_EQ(e.esperaba, "enum Key");
}

// A NaN can arrive only in a tree handed over directly, since dumping one writes null. It is still
// a JSON number, so the class is Valor rather than Forma.
TEST(EntradaJson, UnNaNEnElArbolSeRechaza) {
  const auto e =
      leer_json<WheelDelta>(json{{"dx", std::nan("")}, {"dy", 0.0}, {"fuente", "Raton"}}).error();
  EXPECT_EQ(e.clase, Clase::Valor);
  EXPECT_EQ(e.ruta, "/dx");
}

}  // namespace
