/*
 * Parses literal texts with parse_nodo and checks both outcomes: the tree and byte offsets built
 * from accepted text, and the message given for refused text. Positions are compared through
 * posicion for accepted nodes and inside the messages for refused ones, so a change in wording or
 * column counting shows up here. Tables of Caso pair a text with its exact message and run through
 * one loop. The last test hands parse_nodo to the shared suite, where only acceptance counts.
 */
#include "platform/lectura_json/arbol.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/lectura_json/tests/suite_json.hpp"

namespace platform::lectura_json {
namespace {

// Key "a" stands at members 0 and 2: a reader can report a duplicate only because the tree keeps
// both, which a map of keys would not.
TEST(ArbolTest, KeepsRepeatedMembersInDocumentOrder) {
  auto n = parse_nodo(R"({"a": 1, "b": [true, null], "a": "x"})");
  ASSERT_TRUE(n);
  ASSERT_EQ(n->miembros.size(), 3u);
  EXPECT_EQ(n->miembros[0].clave, "a");
  EXPECT_EQ(n->miembros[2].clave, "a");
  EXPECT_EQ(n->miembros[2].valor.s, "x");
  EXPECT_EQ(n->miembros[1].valor.elementos.size(), 2u);
}

TEST(ArbolTest, NodesRememberWhereTheyEnd) {
  const std::string texto = "{\n  \"a\": 12,\n  \"b\": \"xy\"\n}";
  auto n = parse_nodo(texto);
  ASSERT_TRUE(n);
  // The byte after the number (the parser reads one beyond it) and the closing quote.
  EXPECT_EQ(posicion(texto, n->miembros[0].valor.fin), " at line 2 column 10");
  EXPECT_EQ(posicion(texto, n->miembros[1].valor.fin), " at line 3 column 11");
  EXPECT_EQ(posicion(texto, 0), " at line 1 column 1");
  EXPECT_EQ(posicion(texto, 10'000), " at line 4 column 1");
}

TEST(ArbolTest, RefusesBadText) {
  struct Caso {
    std::string texto;
    std::string mensaje;
  };
  // The unclosed array is five bytes long yet fails at column 6: the library counts the end of
  // input as one more character read.
  const Caso casos[] = {
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"{} x",
       "parse error at line 1, column 4: syntax error while parsing value - invalid literal; last "
       "read: '{} x'; expected end of input"},
      {"[1, 2",
       "parse error at line 1, column 6: syntax error while parsing array - unexpected "
       "end of input; expected ']'"},
  };
  for (const Caso& c : casos) {
    auto n = parse_nodo(c.texto);
    ASSERT_FALSE(n) << c.texto;
    EXPECT_EQ(n.error().message, c.mensaje) << c.texto;
  }
  // Byte FF occurs in no valid UTF-8; just a fragment of the library's message is compared.
  auto utf8 = parse_nodo("[\"a\xFF\"]");
  ASSERT_FALSE(utf8);
  EXPECT_NE(utf8.error().message.find("ill-formed UTF-8"), std::string::npos);
}

TEST(ArbolTest, BoundsNestingWithoutRecursing) {
  // The brackets are never closed, so the depth error has to come at the bracket that crosses the
  // limit, before the mismatched brace is reached.
  const std::string profundo = "{\"x\": " + std::string(100'000, '[') + "}";
  auto sin = parse_nodo(profundo);
  ASSERT_FALSE(sin);
  EXPECT_EQ(sin.error().message, "recursion limit exceeded");
  auto con = parse_nodo(profundo, Ubicacion::Con);
  ASSERT_FALSE(con);
  // The object is level 1, so the 127th bracket would open level 128, one past kProfundidadMaxima;
  // after the 6 bytes before the first bracket, it is byte 133.
  EXPECT_EQ(con.error().message, "recursion limit exceeded at line 1 column 133");
  EXPECT_TRUE(parse_nodo(std::string(126, '[') + std::string(126, ']')));
}

// The library's lexer takes a NUL for the end of the input; here it is a stray byte
// like any other, wherever it stands, and the error says where.
TEST(ArbolTest, RefusesANulAnywhereWithItsPosition) {
  using namespace std::string_literals;
  struct Caso {
    std::string texto;
    std::string mensaje;
  };
  // The s suffix keeps the literal's full length: built from a plain char pointer, the string
  // would stop at its first NUL and test another text.
  const Caso casos[] = {
      // JSONTestSuite's n_multidigit_number_then_00
      {"123\0"s,
       "parse error at line 1, column 4: syntax error while parsing value - invalid literal; last "
       "read: '123<U+0000>'; expected end of input"},
      {"{\"theme_variant\":\"dark\"}\0garbage"s,
       "parse error at line 1, column 25: syntax error while parsing value - invalid literal; "
       "last read: '\"dark\"}<U+0000>'; expected end of input"},
      {"[\0]"s,
       "parse error at line 1, column 2: syntax error while parsing value - invalid literal; last "
       "read: '[<U+0000>'"},
      {"[1,\0 2]"s,
       "parse error at line 1, column 4: syntax error while parsing value - invalid literal; last "
       "read: '1,<U+0000>'"},
      {"{\n  \"a\": 1\n}\n\0"s,
       "parse error at line 4, column 1: syntax error while parsing value - invalid literal; last "
       "read: '1<U+000A>}<U+000A><U+0000>'; expected end of input"},
      {"\0"s,
       "parse error at line 1, column 1: syntax error while parsing value - invalid literal; last "
       "read: '<U+0000>'"},
      {"[\"a\0a\"]"s,
       "parse error at line 1, column 4: syntax error while parsing value - invalid string: "
       "control character U+0000 (NUL) must be escaped to \\u0000; last read: '\"a<U+0000>'"},
      // Other control bytes before it keep their own names.
      {"[\"\x01\0\"]"s,
       "parse error at line 1, column 3: syntax error while parsing value - invalid string: "
       "control character U+0001 (SOH) must be escaped to \\u0001; last read: '\"<U+0001>'"},
      // An error before the NUL is that error.
      {"[1 x\0"s,
       "parse error at line 1, column 4: syntax error while parsing array - invalid literal; last "
       "read: '1 x'; expected ']'"},
  };
  for (const Caso& c : casos) {
    auto n = parse_nodo(c.texto);
    ASSERT_FALSE(n) << c.texto;
    EXPECT_EQ(n.error().kind, JsonErrorKind::Syntax);
    EXPECT_EQ(n.error().message, c.mensaje) << c.texto;
  }
}

TEST(ArbolTest, GivesTheSuitesVerdicts) {
  prueba::contra_la_suite([](const std::string& texto) { return bool(parse_nodo(texto)); });
}

}  // namespace
}  // namespace platform::lectura_json
