// A parse stops at a count of its own work, never at a time: the same text
// with the same old tree does the same work, and a budget just under it
// stops the parse while one at it lets it finish.
#include <gtest/gtest.h>

#include <string>

#include "mirvane/widgets/text_editor_core/syntax/highlight.hpp"
#include "mirvane/widgets/text_editor_core/syntax/parse_work_p.hpp"

namespace {

namespace h = mirvane::widgets::text_editor_core::highlight;
namespace ted = mirvane::widgets::text_editor_core::detail;
using h::Language;

std::string repeated_to(std::string_view piece, std::size_t bytes) {
  std::string out;
  while (out.size() < bytes) out += piece;
  return out;
}

TEST(ParseWork, TheSameTextDoesTheSameWorkAndTheBudgetDecides) {
  // tree-sitter looks at the cancellation every hundred parse operations:
  // blank lines, read by the lexer in a few of them, end before it looks.
  struct Case {
    Language language;
    std::string text;
    bool stops = true;
  };
  const std::vector<Case> cases = {
      {Language::Rust, repeated_to("fn f(a: u32) -> u32 { let b = a * 2; b + 1 }\n", 4000)},
      {Language::Python, repeated_to("def f(a, b):\n    return a + b * 2  # c\n", 4000)},
      {Language::Python, repeated_to("<a>", 1500)},
      {Language::Rust, repeated_to("a:a:a:a:a:a:a:a:a:a:\n", 1500)},
      {Language::Rust, std::string(3000, '\n'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text.substr(0, 12)));
    h::ParserPtr parser = h::make_ts_parser(c.language);
    ASSERT_NE(parser, nullptr);
    std::uint64_t first = 0, second = 0;
    h::TreePtr a(ted::parse_within_work(parser.get(), nullptr, c.text, ~0ull, &first));
    h::TreePtr b(ted::parse_within_work(parser.get(), nullptr, c.text, ~0ull, &second));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_GT(first, 0u);
    // Just under what it takes: stopped; at it, finished.
    h::TreePtr stopped(ted::parse_within_work(parser.get(), nullptr, c.text, first / 2));
    EXPECT_EQ(stopped == nullptr, c.stops);
    std::uint64_t again = 0;
    h::TreePtr whole(ted::parse_within_work(parser.get(), nullptr, c.text, first, &again));
    EXPECT_NE(whole, nullptr);
    EXPECT_EQ(again, first);
  }
}

// Error recovery's work grows with the square of these texts while their
// parse steps grow linearly; the count still stops them.
TEST(ParseWork, SuperLinearRecoveryPassesTheBudget) {
  const std::vector<std::pair<Language, std::string>> cases = {
      {Language::Python, repeated_to("<a>", 30000)},
      {Language::Rust, repeated_to(repeated_to("a:", 200) + "\n", 20000)},
  };
  for (const auto& [language, text] : cases) {
    h::ParserPtr parser = h::make_ts_parser(language);
    ASSERT_NE(parser, nullptr);
    std::uint64_t work = 0;
    h::TreePtr t(ted::parse_within_work(parser.get(), nullptr, text, h::kParseBudget, &work));
    EXPECT_EQ(t, nullptr);
    EXPECT_GT(work, h::kParseBudget);
  }
}

}  // namespace
