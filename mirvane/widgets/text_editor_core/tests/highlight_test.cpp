/*
 * Pins the numeric values and labels of languages and span kinds, then runs the line splitter, gap
 * filler, token classifiers and row clipper through tables of inputs and exact results. The spans
 * are written by hand and are half-open ranges counted in characters, not bytes. The last test
 * reads a tree cache reached through a function rather than built by the test, so it holds as long
 * as nothing has stored a Rust or Python tree before it runs.
 */
#include "mirvane/widgets/text_editor_core/highlight.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

namespace h = mirvane::widgets::text_editor_core::highlight;
using h::Language;
using h::Span;
using h::SpanKind;

TEST(Highlight, LanguageValuesAndLabels) {
  // The left numbers go through language_from_byte as raw bytes, so moving an enumerator fails
  // here even though the code still compiles. The gaps between numbers are covered by the label
  // loop further down.
  const std::vector<std::pair<int, std::string_view>> cases = {
      {0, "Text"},     {1, "Rust"},   {2, "Python"},     {3, "WAT"},         {4, "JS"},
      {8, "C++"},      {12, "PHP"},   {20, "JSON"},      {25, "Markdown"},   {30, "C#"},
      {37, "R"},       {40, "OCaml"}, {42, "VimScript"}, {44, "PowerShell"}, {48, "Dockerfile"},
      {52, "GraphQL"}, {53, "TeX"},   {55, "Crystal"},
  };
  for (const auto& [value, label] : cases) {
    EXPECT_EQ(h::rotulo(h::language_from_byte(static_cast<std::uint8_t>(value))), label) << value;
  }
  EXPECT_EQ(static_cast<int>(Language::Crystal), 55);
  EXPECT_EQ(static_cast<int>(Language::CSharp), 30);
  EXPECT_EQ(sizeof(Language), 1U);
  // Every label is distinct and non-empty.
  std::set<std::string_view> labels;
  // A set drops repeated labels, so its size reaches kLanguageCount only when no two languages
  // share one.
  for (std::size_t i = 0; i < h::kLanguageCount; ++i) {
    labels.insert(h::rotulo(h::language_from_byte(static_cast<std::uint8_t>(i))));
  }
  EXPECT_EQ(labels.size(), h::kLanguageCount);
  // A byte past the last language reads as plain text.
  for (const int bad : {56, 57, 200, 255}) {
    // 56 is the first value after Crystal at 55, and 255 is the largest a byte can hold, so both
    // ends of the unused range are tried.
    EXPECT_EQ(h::language_from_byte(static_cast<std::uint8_t>(bad)), Language::Text) << bad;
  }
}

TEST(Highlight, SpanKindValuesAndLabels) {
  EXPECT_EQ(sizeof(SpanKind), 1U);
  EXPECT_EQ(static_cast<int>(SpanKind::Keyword), 0);
  EXPECT_EQ(static_cast<int>(SpanKind::Punctuation), 7);
  EXPECT_EQ(static_cast<int>(SpanKind::Plain), 9);
  EXPECT_EQ(h::rotulo(SpanKind::Function), "Function");
  EXPECT_EQ(h::rotulo(SpanKind::Plain), "Plain");
}

TEST(Highlight, IterateLines) {
  // The line count is the number of LFs plus one. "a\r\nb\n" holds two LFs and gives three lines,
  // the last one empty, and an empty text still gives one empty line.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"a\r\nb\n", {"a", "b", ""}},
      {"", {""}},
      {"x", {"x"}},
      {"a\rb", {"a\rb"}},        // a lone CR stays
      {"a\r\r\n", {"a\r", ""}},  // only the CR just before the LF goes
      {"a\vb\xe2\x80\xa8"
       "c",
       {"a\vb\xe2\x80\xa8"
        "c"}},  // breaks only at LF
      {"\n\n", {"", "", ""}},
  };
  for (const auto& [text, lines] : cases) {
    const auto got = h::iterate_lines(text);
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.end()), lines) << text;
  }
}

TEST(Highlight, PlainLines) {
  // The second line is three bytes long but its span ends at 2, because é takes two bytes and
  // counts as one character. The empty line after the last LF gets the empty span {0, 0}, not an
  // empty list.
  EXPECT_EQ(h::plain_lines("ab\n\xc3\xa9t\n"),
            (std::vector<std::vector<Span>>{
                {{0, 2, SpanKind::Plain}}, {{0, 2, SpanKind::Plain}}, {{0, 0, SpanKind::Plain}}}));
}

TEST(Highlight, FillGaps) {
  struct Case {
    const char* name;
    std::vector<Span> in;
    std::size_t count;
    std::vector<Span> out;
  };
  // Earlier entries win, in the order given and not by start. In "unsorted", {3, 4} comes first,
  // so the gap 0 to 3 is filled as Plain and the later {0, 2} is lost. In "inverted span dropped",
  // the gap before position 3 is still filled, and the two Plain pieces stay separate instead of
  // merging into {0, 4}.
  const std::vector<Case> cases = {
      {"empty", {}, 6, {{0, 6, SpanKind::Plain}}},
      {"one in the middle",
       {{2, 4, SpanKind::Keyword}},
       6,
       {{0, 2, SpanKind::Plain}, {2, 4, SpanKind::Keyword}, {4, 6, SpanKind::Plain}}},
      {"contained span dropped",
       {{0, 5, SpanKind::String}, {2, 3, SpanKind::Operator}},
       5,
       {{0, 5, SpanKind::String}}},
      {"overlap keeps the earlier",
       {{0, 3, SpanKind::Type}, {2, 6, SpanKind::String}},
       6,
       {{0, 3, SpanKind::Type}, {3, 6, SpanKind::String}}},
      {"past the count is cut",
       {{1, 9, SpanKind::Comment}, {10, 12, SpanKind::Type}},
       4,
       {{0, 1, SpanKind::Plain}, {1, 4, SpanKind::Comment}}},
      {"inverted span dropped",
       {{3, 1, SpanKind::Type}},
       4,
       {{0, 3, SpanKind::Plain}, {3, 4, SpanKind::Plain}}},
      {"unsorted",
       {{3, 4, SpanKind::Type}, {0, 2, SpanKind::String}},
       4,
       {{0, 3, SpanKind::Plain}, {3, 4, SpanKind::Type}}},
      {"empty line", {{0, 2, SpanKind::Type}}, 0, {}},
  };
  for (const Case& c : cases) {
    const auto got = h::fill_gaps(c.in, c.count);
    EXPECT_EQ(got, c.out) << c.name;
    // Whatever the input, no output span may be empty or reach past the count. With a count of 0
    // the list is empty, unlike the {0, 0} span plain_lines gives for an empty line.
    for (const Span& s : got) {
      EXPECT_LT(s.start, s.end) << c.name;
      EXPECT_LE(s.end, c.count) << c.name;
    }
  }
}

TEST(Highlight, Simbolo) {
  // The whole token must consist of symbols, so "+a" has no kind. Punctuation is matched as a
  // complete token: "(" is in that group, but "((" is not and falls back to Operator. The last row
  // is a non-ASCII symbol, which gets no kind.
  const std::vector<std::pair<std::string, std::optional<SpanKind>>> cases = {
      {"::", SpanKind::Punctuation},
      {"->", SpanKind::Punctuation},
      {"=>", SpanKind::Punctuation},
      {"(", SpanKind::Punctuation},
      {"#", SpanKind::Punctuation},
      {";", SpanKind::Punctuation},
      {"==", SpanKind::Operator},
      {"+", SpanKind::Operator},
      {"((", SpanKind::Operator},
      {"a", std::nullopt},
      {"", std::nullopt},
      {"+a", std::nullopt},
      {"1", std::nullopt},
      {" ", std::nullopt},
      {"\xc2\xbf", std::nullopt},
  };
  for (const auto& [token, kind] : cases) EXPECT_EQ(h::simbolo(token), kind) << token;
}

TEST(Highlight, EmpiezaEnMayuscula) {
  // The first character has to be decoded before its case is tested: É is C3 89 and é is C3 A9, so
  // the lead byte alone cannot tell them apart. Later characters do not count, hence false for
  // "_A".
  const std::vector<std::pair<std::string, bool>> cases = {
      {"Abc", true},        {"abc", false}, {"", false}, {"\xc3\x89t", true},  // É
      {"\xc3\xa9t", false},                                                    // é
      {"\xce\x94", true},                                                      // Δ
      {"_A", false},        {"1", false},
  };
  for (const auto& [text, upper] : cases) EXPECT_EQ(h::empieza_en_mayuscula(text), upper) << text;
}

TEST(Highlight, SpansDeFila) {
  const std::vector<Span> line = {
      {0, 3, SpanKind::Keyword}, {3, 4, SpanKind::Plain}, {4, 10, SpanKind::Identifier}};
  // Each span is cut to columns 2 to 6 and then shifted left by 2. {4, 10} becomes {4, 6} and ends
  // up as {2, 4}, relative to the start of the row.
  EXPECT_EQ(h::spans_de_fila(line, 2, 6),
            (std::vector<Span>{
                {0, 1, SpanKind::Keyword}, {1, 2, SpanKind::Plain}, {2, 4, SpanKind::Identifier}}));
  // Without an end the row runs to the end of the line, so {4, 10} keeps its full length and
  // becomes {0, 6}.
  EXPECT_EQ(h::spans_de_fila(line, 4, std::nullopt),
            (std::vector<Span>{{0, 6, SpanKind::Identifier}}));
  // A start far beyond the line and a row of zero width both give no spans, rather than empty or
  // wrapped ones.
  EXPECT_EQ(h::spans_de_fila(line, 4294967295U, std::nullopt), std::vector<Span>{});
  EXPECT_EQ(h::spans_de_fila(line, 3, 3), std::vector<Span>{});
}

TEST(Highlight, TreeCacheWithoutTrees) {
  // Nothing cached: both operations do nothing.
  EXPECT_EQ(h::tree_cache().get(Language::Rust), nullptr);
  h::invalidate_tree_cache(Language::Rust);
  h::apply_pending_edits(Language::Rust, {});
  const std::vector<h::InputEdit> edits = {h::InputEdit{0, 0, 1, {}, {}, {0, 1}}};
  // An edit for a language without a tree must not create an entry, so get and take both still
  // return null afterwards.
  h::apply_pending_edits(Language::Python, edits);
  EXPECT_EQ(h::tree_cache().get(Language::Python), nullptr);
  EXPECT_EQ(h::tree_cache().take(Language::Python), nullptr);
}

}  // namespace
