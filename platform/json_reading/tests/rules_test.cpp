// The shared reading rules on a small record of the test's own, read with positions.
#include "platform/json_reading/rules.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

namespace platform::json_reading {
namespace {

// The default weight is not zero, so a test can tell a field left at its default from one set to
// zero.
struct Point {
  std::string name;
  std::int64_t x = 0;
  std::map<std::string, std::string> tags;
  std::uint8_t weight = 7;
  friend bool operator==(const Point&, const Point&) = default;
};

struct PointTable {
  static constexpr std::string_view name = "Punto";
  // The tuple's order is also that of the positional form: element 0 fills name, element 1 x,
  // element 2 tags and element 3 weight.
  static constexpr auto fields =
      std::make_tuple(required_field("nombre", &Point::name), required_field("x", &Point::x),
                      field("tags", &Point::tags), field("peso", &Point::weight));
  static Point missing() { return {}; }
};

// Reads one value into a field of type T. It hands itself on as *this, so values nested in a map
// come back through the same choice; a type outside kIsCommon is taken to be a map.
struct Read {
  template <class V, class T>
  Status operator()(V v, T& out) const {
    if constexpr (kIsCommon<T>) {
      return read_common(v, out, *this);
    } else {
      return read_map(v, out, *this);
    }
  }
};

// The view points into n and text, which both outlive read_record here, and the Point returned
// owns its strings. Giving the view the text is what puts positions on field errors; Located::Yes
// does so for the depth error.
Result<Point, JsonError> read(const std::string& text) {
  PLATFORM_TRY(auto n, parse_node(text, Located::Yes));
  return read_record<PointTable, Point>(NodeView(n, text), Read{});
}

TEST(ReglasTest, ReadsObjectsAndThePositionalForm) {
  // The smallest int64 is written as a difference because 9223372036854775808 does not fit the
  // signed type before the minus is applied.
  const Point expected{"p", -9223372036854775807 - 1, {{"k", "2"}}, 7};
  // Fields come in any order, the last "k" wins inside the map, the unknown "otro" is skipped even
  // when repeated, and the absent weight stays 7.
  EXPECT_EQ(*read(R"({"x": -9223372036854775808, "tags": {"k": "1", "k": "2"}, "nombre": "p",
                     "otro": 1, "otro": [[]]})"),
            expected);
  EXPECT_EQ(*read(R"(["p", -9223372036854775808, {"k": "2"}])"), expected);
  EXPECT_EQ(read(R"(["q", 9223372036854775807, {}, 255])")->x, 9223372036854775807);
}

TEST(ReglasTest, ErrorsNameTheirPlace) {
  struct Case {
    std::string text;
    std::string message;
  };
  // Columns follow the node's offset. The repeated `nombre` is reported at column 29, the closing
  // quote of "b"; a number is reported one byte past its end, so 256 in columns 33 to 35 gives 36;
  // a missing field points at the opening brace.
  const Case cases[] = {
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
  for (const Case& c : cases) {
    auto r = read(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().message, c.message) << c.text;
  }
}

TEST(ReglasTest, ValueTreeErrorsStayBare) {
  // JsonView keeps only a pointer, so the parsed temporary must live until read_record returns,
  // which the single full expression ensures.
  auto r = read_record<PointTable, Point>(JsonView(nlohmann::json::parse(R"({"x": 1})")), Read{});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "missing field `nombre`");
}

}  // namespace
}  // namespace platform::json_reading
