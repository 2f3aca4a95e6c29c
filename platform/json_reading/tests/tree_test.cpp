/*
 * Parses small texts with parse_node and checks the resulting Node tree, the verdict and the
 * wording of errors. Many expected messages are nlohmann's own, after the reader has dropped the
 * tag, escaped stray bytes and put a NUL back in place of its substitute, so a change of wording
 * in the library fails here just as one in the reader does. Offsets are checked through position,
 * which turns a count of bytes read into a line and column. The last test sends the whole JSON
 * suite through the same entry point.
 */
#include "platform/json_reading/tree.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/json_reading/tests/json_suite.hpp"
#include "platform/utf8/utf8.hpp"

namespace platform::json_reading {
namespace {

TEST(ArbolTest, KeepsRepeatedMembersInDocumentOrder) {
  auto n = parse_node(R"({"a": 1, "b": [true, null], "a": "x"})");
  ASSERT_TRUE(n);
  // A value tree would hold one "a"; here both stay, so a record reader can still refuse the
  // repeat.
  ASSERT_EQ(n->members.size(), 3u);
  EXPECT_EQ(n->members[0].key, "a");
  EXPECT_EQ(n->members[2].key, "a");
  EXPECT_EQ(n->members[2].value.s, "x");
  EXPECT_EQ(n->members[1].value.elements.size(), 2u);
}

TEST(ArbolTest, NodesRememberWhereTheyEnd) {
  const std::string text = "{\n  \"a\": 12,\n  \"b\": \"xy\"\n}";
  auto n = parse_node(text);
  ASSERT_TRUE(n);
  // The byte after the number (the parser reads one beyond it) and the closing quote.
  EXPECT_EQ(position(text, n->members[0].value.offset), " at line 2 column 10");
  EXPECT_EQ(position(text, n->members[1].value.offset), " at line 3 column 11");
  // With no byte read the column is 1, not 0; a count beyond the text is cut to its size, which
  // lands on the closing brace.
  EXPECT_EQ(position(text, 0), " at line 1 column 1");
  EXPECT_EQ(position(text, 10'000), " at line 4 column 1");
}

TEST(ArbolTest, RefusesBadText) {
  struct Case {
    std::string text;
    std::string message;
  };
  // The byte-order mark is refused before the library runs, hence the shorter message. In the last
  // case the text has 5 bytes and the error stands at column 6, since meeting the end counts as
  // one more read.
  const Case cases[] = {
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"{} x",
       "parse error at line 1, column 4: syntax error while parsing value - invalid literal; last "
       "read: '{} x'; expected end of input"},
      {"[1, 2",
       "parse error at line 1, column 6: syntax error while parsing array - unexpected "
       "end of input; expected ']'"},
  };
  for (const Case& c : cases) {
    auto n = parse_node(c.text);
    ASSERT_FALSE(n) << c.text;
    EXPECT_EQ(n.error().message, c.message) << c.text;
  }
  auto utf8 = parse_node("[\"a\xFF\"]");
  ASSERT_FALSE(utf8);
  // Just a fragment is compared, which leaves the rest of the library's message open.
  EXPECT_NE(utf8.error().message.find("ill-formed UTF-8"), std::string::npos);
}

// The library quotes the bytes it last read as they are; the message shows a
// stray byte as \xNN and is UTF-8 itself, wherever the byte stands.
TEST(ArbolTest, AMessageIsUtf8WhateverTheTextHeld) {
  struct Case {
    std::string text;
    std::string message;
  };
  // In the second case the error is at column 6, the closing quote, because that is where the
  // third byte of the sequence was due; the two bytes before it are escaped one by one.
  const Case cases[] = {
      {"\"\xFF",
       "parse error at line 1, column 2: syntax error while parsing value - invalid string: "
       "ill-formed UTF-8 byte; last read: '\"\\xFF'"},
      {"[\"a\xE2\x82\"]",
       "parse error at line 1, column 6: syntax error while parsing value - invalid string: "
       "ill-formed UTF-8 byte; last read: '\"a\\xE2\\x82\"'"},
      {"\xC3",
       "parse error at line 1, column 1: syntax error while parsing value - invalid literal; last "
       "read: '\\xC3'"},
  };
  for (const Case& c : cases) {
    // Located adds a suffix just to the reader's own depth error, so both settings must give the
    // same start for these library errors.
    for (const Located l : {Located::No, Located::Yes}) {
      auto n = parse_node(c.text, l);
      ASSERT_FALSE(n) << c.text;
      EXPECT_TRUE(platform::utf8::is_valid(n.error().message)) << n.error().message;
      // The comparison covers the length of the expected text; anything after it is not checked.
      EXPECT_EQ(n.error().message.substr(0, c.message.size()), c.message);
    }
  }
}

TEST(ArbolTest, BoundsNestingWithoutRecursing) {
  // The object takes one level and 126 arrays fill the limit of 127, so the 127th bracket is
  // refused. It is byte 6 + 127 = 133, the column expected below. Parsing stops there, and the
  // missing closing brackets never matter.
  const std::string profundo = "{\"x\": " + std::string(100'000, '[') + "}";
  auto sin = parse_node(profundo);
  ASSERT_FALSE(sin);
  EXPECT_EQ(sin.error().message, "recursion limit exceeded");
  auto con = parse_node(profundo, Located::Yes);
  ASSERT_FALSE(con);
  EXPECT_EQ(con.error().message, "recursion limit exceeded at line 1 column 133");
  // Closed nesting of 126 arrays stays under the limit and must still be accepted.
  EXPECT_TRUE(parse_node(std::string(126, '[') + std::string(126, ']')));
}

// The library's lexer takes a NUL for the end of the input; here it is a stray byte
// like any other, wherever it stands, and the error says where.
TEST(ArbolTest, RefusesANulAnywhereWithItsPosition) {
  using namespace std::string_literals;
  struct Case {
    std::string text;
    std::string message;
  };
  // The s suffix keeps each literal's full length; a plain literal would end at its first NUL and
  // the bytes after it would be lost.
  const Case cases[] = {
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
  // The NUL is named again just when the library stopped right on the first one: in "123\0" it has
  // index 3 and the error comes after 4 bytes. With \x01 ahead of it the NUL has index 3 but the
  // error comes after 3 bytes, so U+0001 stands.
  for (const Case& c : cases) {
    auto n = parse_node(c.text);
    ASSERT_FALSE(n) << c.text;
    EXPECT_EQ(n.error().kind, JsonErrorKind::Syntax);
    EXPECT_EQ(n.error().message, c.message) << c.text;
  }
}

TEST(ArbolTest, GivesTheSuitesVerdicts) {
  // Only the verdict is passed on. Texts nested deeper than kMaxDepth count as refused, which the
  // suite's 'i' cases allow.
  test_suite::against_the_suite([](const std::string& text) { return bool(parse_node(text)); });
}

}  // namespace
}  // namespace platform::json_reading
