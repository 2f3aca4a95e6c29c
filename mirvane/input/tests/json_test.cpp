/*
 * Tests reading and writing the input types as JSON, both as a value tree (read_json, write_json)
 * and as text (read_text). Good values go through round_trip, which takes each one both ways, and
 * fixed literals pin the written form so that a matching change in writer and reader cannot go
 * unnoticed. Bad input is run from one table that compares the error's kind, path and expectation;
 * separate cases check the error messages, the size limits, and trees that are too deep or hold a
 * NaN.
 */
#include "mirvane/input/json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using namespace mirvane::input;
using nlohmann::json;
using Kind = ReadError::Kind;

// The asserts guard the dereferences after them. A failed one leaves only this function, so the
// calling test goes on with its next value, and the printed JSON shows which value failed.
template <class T>
void round_trip(const T& v) {
  const json j = write_json(v);
  auto read_back = read_json<T>(j);
  ASSERT_TRUE(read_back) << j.dump() << ": " << read_back.error().texto();
  EXPECT_EQ(*read_back, v) << j.dump();
  // And through the text form.
  auto from_text = read_text<T>(j.dump());
  ASSERT_TRUE(from_text) << j.dump() << ": " << from_text.error().texto();
  EXPECT_EQ(*from_text, v) << j.dump();
}

TEST(InputJson, RoundTripOfEveryType) {
  // The cast needs the named keys to be numbered from 0 without gaps. A key added that way is
  // covered here as soon as kNamedKeyCount grows with it.
  for (std::size_t i = 0; i < kNamedKeyCount; ++i) round_trip(static_cast<NamedKey>(i));
  round_trip(KeyState::Pressed);
  round_trip(KeyState::Released);
  round_trip(Key(NamedKey::F7));
  round_trip(Key(Key::Character{"\xC3\x89"}));
  round_trip(Key(Key::Character{""}));
  round_trip(Modifiers{true, false, true, false});
  round_trip(KeyEvent{});
  round_trip(KeyEvent{
      Key(Key::Character{"A"}), "A", {true, false, false, false}, KeyState::Released, true});
  for (const ImeEvent& e :
       {ImeEvent(ImeEvent::Enabled{}), ImeEvent(ImeEvent::Preedit{"kan", std::pair{1, 3}}),
        ImeEvent(ImeEvent::Preedit{"", std::nullopt}), ImeEvent(ImeEvent::Commit{"\xE6\xBC\xA2"}),
        ImeEvent(ImeEvent::Disabled{})})
    round_trip(e);
  // -3.25e-7 has no exact binary form, so the equality holds only if writing and reading keep the
  // whole precision of the float.
  round_trip(WheelDelta{0.5f, -3.25e-7f, FuenteRueda::Touchpad});
  round_trip(FuenteRueda::Raton);
  round_trip(SentidoRueda(SentidoRueda::Natural));
  round_trip(PoliticaRueda{false, true});
  for (const MovimientoDiente& m :
       {MovimientoDiente(MovimientoDiente::Siguiente{}),
        MovimientoDiente(MovimientoDiente::Anterior{}), MovimientoDiente(MovimientoDiente::Ir{7}),
        MovimientoDiente(MovimientoDiente::Ultimo{})})
    round_trip(m);
}

TEST(InputJson, TheWrittenFormIsTheDocumentedOne) {
  const KeyEvent e{Key(NamedKey::Enter), std::nullopt, {}, KeyState::Pressed, false};
  // Parsed trees are compared, not strings, so spacing and the order of members do not matter.
  EXPECT_EQ(write_json(e), json::parse(R"({"key":{"Named":"Enter"},"text":null,
      "modifiers":{"shift":false,"ctrl":false,"alt":false,"meta":false},
      "state":"Pressed","repeat":false})"));
  EXPECT_EQ(write_json(ImeEvent(ImeEvent::Preedit{"ab", std::pair{0, 2}})),
            json::parse(R"({"Preedit":{"text":"ab","cursor":[0,2]}})"));
  // A variant without data is written as a bare string; one with data is an object whose single
  // member is named after the variant.
  EXPECT_EQ(write_json(ImeEvent(ImeEvent::Disabled{})), json("Disabled"));
  EXPECT_EQ(write_json(MovimientoDiente(MovimientoDiente::Ir{3})), json::parse(R"({"Ir":3})"));
  // The JSON library compares numbers by value, so this would also pass if dx were written as the
  // integer 1.
  EXPECT_EQ(write_json(WheelDelta{1, -2, FuenteRueda::Raton}),
            json::parse(R"({"dx":1.0,"dy":-2.0,"fuente":"Raton"})"));
}

TEST(InputJson, OptionalMembersMayBeMissingOrNull) {
  // A missing text or cursor reads as none. That leniency does not reach the modifiers: a missing
  // flag there is an error, as the table of bad inputs expects.
  auto e = read_text<KeyEvent>(R"({"key":{"Character":"x"},"state":"Pressed","repeat":false,
      "modifiers":{"shift":false,"ctrl":false,"alt":false,"meta":false}})");
  ASSERT_TRUE(e) << e.error().texto();
  EXPECT_EQ(e->text, std::nullopt);
  auto p = read_text<ImeEvent>(R"({"Preedit":{"text":"x"}})");
  ASSERT_TRUE(p) << p.error().texto();
  EXPECT_EQ(*p, ImeEvent(ImeEvent::Preedit{"x", std::nullopt}));
}

// One row of the bad input table. The path leads to the offending value and is empty at the root;
// for a missing or unknown field it names the object concerned, not the field. The expectation is
// empty for Missing, Syntax and Depth errors.
struct Bad {
  std::string name;
  std::function<platform::Result<int, ReadError>()> read;
  Kind kind;
  std::string path;
  std::string expected;
};

// Runs a reader and keeps only its error.
template <class T>
std::function<platform::Result<int, ReadError>()> read_as(std::string text) {
  // The text is captured by copy because the returned function runs after the parameter is gone.
  return [text]() -> platform::Result<int, ReadError> {
    auto r = read_text<T>(text);
    // The 0 only marks a success, which the loop over the table reports as a failure.
    if (r) return 0;
    return platform::Err(std::move(r).error());
  };
}

TEST(InputJson, OneBadInputPerType) {
  // All four flags are present, so in the row that uses this the bad key is the only fault.
  const std::string mods = R"({"shift":false,"ctrl":false,"alt":false,"meta":false})";
  // Shape is a wrong JSON type, Name an unknown word, and Value a right type out of range: cursor
  // 1.0 is a Shape error, but -1 is a Value error, as is 1e39, beyond the float maximum of about
  // 3.4e38. The NUL rows pass a length because a plain literal would end at the NUL: the quoted
  // word is 9 bytes, so NUL and x make 11. In the last row one object and 17 arrays make 18
  // levels, over the limit of 16, and Depth is expected with an empty path although the nesting
  // sits under key.
  const std::vector<Bad> cases = {
      {"Key as a string", read_as<Key>(R"("Enter")"), Kind::Shape, "", "enum Key"},
      {"Key, two members", read_as<Key>(R"({"Named":"Enter","Character":"a"})"), Kind::Shape, "",
       "enum Key"},
      {"Key, unknown variant", read_as<Key>(R"({"Nombrada":"Enter"})"), Kind::Name, "",
       "variant identifier"},
      {"Key, unknown named key", read_as<Key>(R"({"Named":"F13"})"), Kind::Name, "/Named",
       "variant identifier"},
      {"Key, number for a character", read_as<Key>(R"({"Character":7})"), Kind::Shape, "/Character",
       "a string"},
      {"KeyState", read_as<KeyState>("1"), Kind::Shape, "", "enum KeyState"},
      {"KeyState, lower case", read_as<KeyState>(R"("pressed")"), Kind::Name, "",
       "variant identifier"},
      {"Modifiers as an array", read_as<Modifiers>("[false,false,false,false]"), Kind::Shape, "",
       "struct Modifiers"},
      {"Modifiers, unknown field", read_as<Modifiers>(R"({"shift":false,"ctrl":false,"alt":false,
       "meta":false,"super":true})"),
       Kind::Name, "", "field identifier"},
      {"Modifiers, missing field",
       read_as<Modifiers>(R"({"shift":false,"ctrl":false,"alt":false})"), Kind::Missing, "", ""},
      {"Modifiers, 1 for true", read_as<Modifiers>(R"({"shift":1,"ctrl":false,"alt":false,
       "meta":false})"),
       Kind::Shape, "/shift", "a boolean"},
      {"KeyEvent as null", read_as<KeyEvent>("null"), Kind::Shape, "", "struct KeyEvent"},
      {"KeyEvent, bad key inside",
       read_as<KeyEvent>(R"({"key":{"Named":3},"modifiers":)" + mods +
                         R"(,"state":"Pressed","repeat":false})"),
       Kind::Shape, "/key/Named", "enum NamedKey"},
      {"KeyEvent, bad modifiers inside",
       read_as<KeyEvent>(R"({"key":{"Named":"Tab"},"modifiers":{"shift":false},"state":"Pressed",
       "repeat":false})"),
       Kind::Missing, "/modifiers", ""},
      {"ImeEvent as a number", read_as<ImeEvent>("0"), Kind::Shape, "", "enum ImeEvent"},
      {"ImeEvent, Commit without text", read_as<ImeEvent>(R"("Commit")"), Kind::Shape, "",
       "enum ImeEvent"},
      {"ImeEvent, unknown variant", read_as<ImeEvent>(R"("Cancelled")"), Kind::Name, "",
       "variant identifier"},
      {"ImeEvent, Preedit as a string", read_as<ImeEvent>(R"({"Preedit":"ab"})"), Kind::Shape,
       "/Preedit", "struct variant ImeEvent::Preedit"},
      {"ImeEvent, Preedit unknown field", read_as<ImeEvent>(R"({"Preedit":{"text":"","caret":1}})"),
       Kind::Name, "/Preedit", "field identifier"},
      {"ImeEvent, negative cursor",
       read_as<ImeEvent>(R"({"Preedit":{"text":"a","cursor":[-1,0]}})"), Kind::Value,
       "/Preedit/cursor/0", "an unsigned integer"},
      {"ImeEvent, float cursor", read_as<ImeEvent>(R"({"Preedit":{"text":"a","cursor":[0,1.0]}})"),
       Kind::Shape, "/Preedit/cursor/1", "an unsigned integer"},
      {"ImeEvent, cursor of three",
       read_as<ImeEvent>(R"({"Preedit":{"text":"a","cursor":[0,1,2]}})"), Kind::Shape,
       "/Preedit/cursor", "an optional pair of unsigned offsets"},
      {"WheelDelta as an array", read_as<WheelDelta>("[1,2]"), Kind::Shape, "",
       "struct WheelDelta"},
      {"WheelDelta, beyond f32", read_as<WheelDelta>(R"({"dx":1e39,"dy":0,"fuente":"Raton"})"),
       Kind::Value, "/dx", "a finite 32-bit float"},
      {"WheelDelta, string for a number",
       read_as<WheelDelta>(R"({"dx":"1","dy":0,"fuente":"Raton"})"), Kind::Shape, "/dx",
       "a 32-bit float"},
      {"FuenteRueda", read_as<FuenteRueda>("true"), Kind::Shape, "", "enum FuenteRueda"},
      {"SentidoRueda as a settings word", read_as<SentidoRueda>(R"("natural")"), Kind::Name, "",
       "variant identifier"},
      {"SentidoRueda as a number", read_as<SentidoRueda>("1"), Kind::Shape, "",
       "enum SentidoRueda"},
      {"PoliticaRueda", read_as<PoliticaRueda>("[true,false]"), Kind::Shape, "",
       "struct PoliticaRueda"},
      {"MovimientoDiente, Ir without index", read_as<MovimientoDiente>(R"("Ir")"), Kind::Shape, "",
       "enum MovimientoDiente"},
      {"MovimientoDiente, negative index", read_as<MovimientoDiente>(R"({"Ir":-3})"), Kind::Value,
       "/Ir", "an unsigned integer"},
      {"NamedKey", read_as<NamedKey>(R"({"Named":"Enter"})"), Kind::Shape, "", "enum NamedKey"},
      {"not JSON", read_as<Key>(R"({"Named":)"), Kind::Syntax, "", ""},
      {"trailing bytes", read_as<KeyState>(R"("Pressed" x)"), Kind::Syntax, "", ""},
      // The library alone would take a NUL for the end of the text.
      {"a NUL, then garbage", read_as<KeyState>(std::string("\"Pressed\"\0x", 11)), Kind::Syntax,
       "", ""},
      {"a NUL at the end", read_as<KeyState>(std::string("\"Pressed\"\0", 10)), Kind::Syntax, "",
       ""},
      {"a NUL inside a string", read_as<KeyState>(std::string("\"Pres\0sed\"", 10)), Kind::Syntax,
       "", ""},
      {"too deep", read_as<KeyEvent>(std::string(5000, '[') + std::string(5000, ']')), Kind::Depth,
       "", ""},
      {"deep inside a member",
       read_as<KeyEvent>(R"({"key":)" + std::string(17, '[') + std::string(17, ']') + "}"),
       Kind::Depth, "", ""},
  };
  for (const auto& c : cases) {
    auto r = c.read();
    // An input that was read has no error to look at, so this stops the test; the comparisons
    // below go on, so one run can show several wrong rows.
    ASSERT_FALSE(r) << c.name;
    const ReadError& e = r.error();
    EXPECT_EQ(e.kind, c.kind) << c.name << ": " << e.texto();
    EXPECT_EQ(e.path, c.path) << c.name << ": " << e.texto();
    EXPECT_EQ(e.expected, c.expected) << c.name << ": " << e.texto();
  }
}

TEST(InputJson, ErrorTexts) {
  // The messages are compared word for word, so any rewording has to be made here too. An error at
  // the root has no "at" prefix; one inside a member starts with its path, as with /Preedit below.
  EXPECT_EQ(read_text<Key>("3").error().texto(), "invalid type: integer `3`, expected enum Key");
  EXPECT_EQ(read_text<Key>(R"({"Nombrada":"Enter"})").error().texto(),
            "unknown name `Nombrada` in enum Key, expected variant identifier");
  EXPECT_EQ(read_text<Modifiers>(R"({"Shift":true})").error().texto(),
            "unknown name `Shift` in struct Modifiers, expected field identifier");
  EXPECT_EQ(read_text<Modifiers>(R"({"shift":true})").error().texto(),
            "missing field `ctrl` in struct Modifiers");
  EXPECT_EQ(read_text<ImeEvent>(R"({"Preedit":[]})").error().texto(),
            "at /Preedit: invalid type: sequence, expected struct variant ImeEvent::Preedit");
  EXPECT_EQ(read_text<KeyEvent>(std::string(20, '[') + std::string(20, ']')).error().texto(),
            "JSON nested deeper than 16 levels");
}

TEST(InputJson, ANulIsNamedWhereItStands) {
  // The explicit length of 11 carries the NUL and the x into the string.
  const auto e = read_text<KeyState>(std::string("\"Pressed\"\0x", 11)).error();
  // The NUL must show as visible text, and the JSON library's own exception wording must not leak
  // into the message.
  EXPECT_NE(e.texto().find("<U+0000>"), std::string::npos) << e.texto();
  EXPECT_EQ(e.texto().find("json.exception"), std::string::npos) << e.texto();
}

TEST(InputJson, OutsideTextIsBoundedInTheError) {
  // The input has 1003 characters and a line break. The error may quote at most 40 bytes of it,
  // and its text must stay on one line.
  const auto e = read_json<KeyState>(json("a\nb" + std::string(1000, 'x'))).error();
  EXPECT_LE(e.found.size(), 40u);
  EXPECT_EQ(e.texto().find('\n'), std::string::npos);
  // The limit itself is allowed: a string of kMaxJsonText bytes is read, and one byte more is a
  // Value error.
  const auto f = read_json<Key>(json{{"Character", std::string(kMaxJsonText + 1, 'a')}}).error();
  EXPECT_EQ(f.kind, Kind::Value);
  EXPECT_EQ(f.path, "/Character");
  EXPECT_TRUE(read_json<Key>(json{{"Character", std::string(kMaxJsonText, 'a')}}));
}

TEST(InputJson, ADeepTreeIsNotWalked) {
  // A value tree handed over directly is read only as deep as the type goes.
  json deep = json::array();
  // Each pass wraps the tree in one more array; moving it avoids copying every level built so far.
  for (int i = 0; i < 10000; ++i) deep = json::array({std::move(deep)});
  const auto e = read_json<KeyEvent>(json{{"key", std::move(deep)}}).error();
  // The reader wants an object for the key and meets an array, so it stops at the first level. The
  // error is therefore Shape at /key, where the same nesting given as text would be Depth.
  EXPECT_EQ(e.kind, Kind::Shape);
  EXPECT_EQ(e.path, "/key");
  EXPECT_EQ(e.expected, "enum Key");
}

TEST(InputJson, ANaNInTheTreeIsRefused) {
  // JSON text has no way to write a NaN, so only a tree built in memory can bring one in; that is
  // why this case calls read_json.
  const auto e =
      read_json<WheelDelta>(json{{"dx", std::nan("")}, {"dy", 0.0}, {"fuente", "Raton"}}).error();
  EXPECT_EQ(e.kind, Kind::Value);
  EXPECT_EQ(e.path, "/dx");
}

}  // namespace
