/*
 * Checks the highlighting core from single values up to whole texts: the numbers behind languages
 * and span kinds, the splitting into lines, the helpers that fill, cut and classify, and the
 * packed store of spans. Most tests walk a table and print the failing entry. The larger ones
 * write the expected spans in a short notation that spans_in expands, then compare them with what
 * the highlighter or the packed store returns. The syntax tree cache is shared by the tests of one
 * process, so the test that highlights clears each language it used.
 */
#include "mirvane/widgets/text_editor_core/syntax/highlight.hpp"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace h = mirvane::widgets::text_editor_core::highlight;
using h::Language;
using h::Span;
using h::SpanKind;

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// The numbers are pinned as well as the labels: a language inserted before Crystal would shift its
// value from 55 and fail here, as would a wider underlying type.
TEST(Highlight, LanguageValuesAndLabels) {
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
  for (std::size_t i = 0; i < h::kLanguageCount; ++i) {
    labels.insert(h::rotulo(h::language_from_byte(static_cast<std::uint8_t>(i))));
  }
  // The set drops repeats, so the sizes agree only when no two languages share a label.
  EXPECT_EQ(labels.size(), h::kLanguageCount);
  // A byte past the last language reads as plain text.
  for (const int bad : {56, 57, 200, 255}) {
    // 56 is the first value after Crystal and 255 the largest a byte holds, so both ends of the
    // unused range are tried.
    EXPECT_EQ(h::language_from_byte(static_cast<std::uint8_t>(bad)), Language::Text) << bad;
  }
}

// spans_in turns a letter's position into a SpanKind by a cast, so the order checked here is also
// what the expected spans of the later tests rest on.
TEST(Highlight, SpanKindValuesAndLabels) {
  EXPECT_EQ(sizeof(SpanKind), 1U);
  EXPECT_EQ(static_cast<int>(SpanKind::Keyword), 0);
  EXPECT_EQ(static_cast<int>(SpanKind::Punctuation), 7);
  EXPECT_EQ(static_cast<int>(SpanKind::Plain), 9);
  EXPECT_EQ(h::rotulo(SpanKind::Function), "Function");
  EXPECT_EQ(h::rotulo(SpanKind::Plain), "Plain");
}

// A text with n line feeds gives n + 1 lines, so the empty text is one empty line and a final line
// feed leaves an empty line after it.
TEST(Highlight, IterateLines) {
  // The literal with the three-byte separator is split before "c", since a hex escape takes every
  // hex digit that follows and would swallow the letter.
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
  // Columns count characters and not bytes: the second line is three bytes long but its span ends
  // at 2. The empty last line still gets one span, of zero width.
  EXPECT_EQ(h::plain_lines("ab\n\xc3\xa9t\n").to_vectors(),
            (std::vector<std::vector<Span>>{
                {{0, 2, SpanKind::Plain}}, {{0, 2, SpanKind::Plain}}, {{0, 0, SpanKind::Plain}}}));
}

// The result must cover columns 0 to count without overlap, and spans are taken in the order
// given. An earlier span wins: a later one loses the columns already covered and disappears if
// nothing remains. In the unsorted case the Type at 3 to 4 comes first, so the String at 0 to 2 is
// dropped and those columns become plain. The inverted span leaves two plain pieces, 0 to 3 and 3
// to 4, which are not merged. A count of 0 gives no span at all, unlike plain_lines.
TEST(Highlight, FillGaps) {
  struct Case {
    const char* name;
    std::vector<Span> in;
    std::size_t count;
    std::vector<Span> out;
  };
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
    // The output starts with a stale span, so a version that appended to it would fail every case.
    std::vector<Span> got = {{7, 8, SpanKind::Type}};  // cleared first
    h::fill_gaps(c.in, c.count, got);
    EXPECT_EQ(got, c.out) << c.name;
    // These bounds are checked apart from the expected list: no span may be empty or reach past
    // the count.
    for (const Span& s : got) {
      EXPECT_LT(s.start, s.end) << c.name;
      EXPECT_LE(s.end, c.count) << c.name;
    }
  }
}

// The token is judged as a whole: "(" is punctuation, yet "((" is an operator because the pair is
// not itself a listed delimiter. One letter, digit, space or non-ASCII character is enough for no
// kind.
TEST(Highlight, Simbolo) {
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

// Only the first character counts, so "_A" is false, and it has to be decoded from UTF-8, since
// the accented and Greek capitals take two bytes.
TEST(Highlight, EmpiezaEnMayuscula) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"Abc", true},        {"abc", false}, {"", false}, {"\xc3\x89t", true},  // É
      {"\xc3\xa9t", false},                                                    // é
      {"\xce\x94", true},                                                      // Δ
      {"_A", false},        {"1", false},
  };
  for (const auto& [text, upper] : cases) EXPECT_EQ(h::empieza_en_mayuscula(text), upper) << text;
}

TEST(Highlight, SpansDeFila) {
  const auto lines = h::LineSpans::from_vectors(std::vector<std::vector<Span>>{
      {{0, 3, SpanKind::Keyword}, {3, 4, SpanKind::Plain}, {4, 10, SpanKind::Identifier}}});
  const h::SpanView line = lines.spans_of(0);
  // The kept columns are shifted so that the cut starts at 0. From 2 to 6, the keyword keeps
  // column 2 and becomes 0 to 1, the plain column 3 becomes 1 to 2, and the identifier keeps 4 and
  // 5 and becomes 2 to 4.
  EXPECT_EQ(h::spans_de_fila(line, 2, 6),
            (std::vector<Span>{
                {0, 1, SpanKind::Keyword}, {1, 2, SpanKind::Plain}, {2, 4, SpanKind::Identifier}}));
  // Without an end the cut runs to the end of the line, so 4 to 10 becomes 0 to 6.
  EXPECT_EQ(h::spans_de_fila(line, 4, std::nullopt),
            (std::vector<Span>{{0, 6, SpanKind::Identifier}}));
  // The largest 32-bit column lies far past the line and must give nothing, which arithmetic that
  // wrapped around would not.
  EXPECT_EQ(h::spans_de_fila(line, 4294967295U, std::nullopt), std::vector<Span>{});
  EXPECT_EQ(h::spans_de_fila(line, 3, 3), std::vector<Span>{});
}

// A line's spans as kinds and lengths, each span starting where the one
// before ended: "K2 _1 (I1 O1)x3" is a two-column keyword, a plain column,
// then an identifier and an operator three times. K T F S C M(comment) O P
// I _(plain) are the kinds in their order.
std::vector<Span> spans_in(const std::string& notation) {
  // An empty notation gives no span, while "_0" gives one plain span of zero width; the tests
  // below depend on the difference.
  std::vector<Span> out;
  std::size_t at = 0;
  const auto one = [&](const std::string& token) {
    // The letter's index is the value of the kind, K being 0 and _ being 9, so a change in the
    // order of SpanKind must be made in this string too.
    const auto kind = static_cast<SpanKind>(std::string("KTFSCMOPI_").find(token[0]));
    // A letter without a number makes stoul throw, so a mistyped notation fails the test instead
    // of passing as a zero length.
    const std::size_t length = std::stoul(token.substr(1));
    out.push_back({at, at + length, kind});
    at += length;
  };
  std::istringstream in(notation);
  std::string token;
  std::vector<std::string> group;
  bool in_group = false;
  while (in >> token) {
    // Tokens are split at spaces, so a group opens with a parenthesis glued to its first token and
    // closes with ")x" and the count glued to its last.
    if (token[0] == '(') {
      in_group = true;
      token.erase(0, 1);
    }
    if (!in_group) {
      one(token);
      continue;
    }
    const std::size_t close = token.find(")x");
    // When ")x" is absent, close is npos and substr keeps the whole token; otherwise the closing
    // part is cut off.
    group.push_back(token.substr(0, close));
    if (close == std::string::npos) continue;
    // Each copy goes on from the column the previous one reached, so "(I1 O1)x2" gives 0 to 1, 1
    // to 2, 2 to 3 and 3 to 4.
    for (std::size_t n = std::stoul(token.substr(close + 2)); n > 0; --n) {
      for (const std::string& g : group) one(g);
    }
    // Groups do not nest: the first ")x" ends the group, and the list is emptied for the next one.
    group.clear();
    in_group = false;
  }
  return out;
}

// `group` `times` times, then `tail`.
std::vector<std::string> repeated_lines(const std::vector<std::string>& group, std::size_t times,
                                        const std::vector<std::string>& tail) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < times; ++i) out.insert(out.end(), group.begin(), group.end());
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

// Each technique's spans, line by line, as the per-line lists had them
// before the spans were packed into one store.
TEST(Highlight, PackedLinesHoldEachLinesSpans) {
  struct Case {
    Language language;
    std::string text;
    std::vector<std::string> lines;
  };
  // An empty line inside a construct depends on the language: in the Go block comment it is "M0",
  // in the Python string it has no span. For the cut at 20,000 columns, "x = 1;" is six columns
  // wide, so 3333 copies reach 19,998, the next identifier ends at 19,999, and the other 4,001 of
  // the 24,000 columns are plain.
  const std::vector<Case> cases = {
      {Language::Text, "", {"_0"}},
      {Language::Rust, "", {"_0"}},
      {Language::Text, "a\r\nb\n\n", {"_1", "_1", "_0", "_0"}},
      {Language::Rust,
       "fn a() {}\r\n\r\nlet b = 1; // x",
       {"K2 _1 F1 P1 P1 _1 P1 P1", "_0", "K3 _1 I1 _1 O1 _1 C1 P1 _1 M4"}},
      {Language::Python,
       "def f(x):\r\n    return '\xc3\xa9'\n\n# c",
       {"K3 _1 F1 P1 I1 P1 P1", "_4 K6 _1 S1 S1 S1", "_0", "M3"}},
      // The empty line inside the string has no span at all.
      {Language::Python,
       "s = \"\"\"a\r\n\r\nb\"\"\" + 1\r\n",
       {"I1 _1 O1 _1 S3 S1", "", "S1 S3 _1 O1 _1 C1", "_0"}},
      {Language::Rust,
       "// " + std::string(200, 'x') + "\r\nlet s = \"" + std::string(20000, 'y') + "\";",
       {"M203", "K3 _1 I1 _1 O1 _1 S1 _20000 S1 P1"}},
      {Language::Json, "{\"a\": [1, true]}\r\n\n", {"P1 F3 O1 _1 P1 C1 P1 _1 C4 P2", "_0", "_0"}},
      {Language::Markdown, "# T\n\n*x* `y`", {"K3", "_0", "T3 _1 S3"}},
      {Language::Markdown, "# T\r\n\r\n```\r\ncode\r\n```", {"K3", "_0", "M3", "S4", "M3"}},
      // The lexers read an ASCII line as bytes and any other as
      // characters, to the same spans.
      {Language::Markdown, "*x* `y`\n*\xc3\xa9* `\xc3\xbc`", {"T3 _1 S3", "T3 _1 S3"}},
      {Language::Json, "{\"a\": 1}\n{\"\xc3\xa9\": 1}", {"P1 F3 O1 _1 C1 P1", "P1 F3 O1 _1 C1 P1"}},
      {Language::Toml,
       "k = [1, true]\n\xc3\xa9 = [1, true]",
       {"F2 O1 _1 P1 C1 P1 _1 C4 P1", "F2 O1 _1 P1 C1 P1 _1 C4 P1"}},
      {Language::Yaml,
       "k: [no, 1]\n\xc3\xa9: [no, 1]",
       {"F1 O1 _2 C2 _2 C1 _1", "F1 O1 _2 C2 _2 C1 _1"}},
      {Language::Wat,
       "(module $m) ;; x\n(module $m) ;; \xc3\xa9",
       {"P1 K6 _1 I2 P1 _1 M4", "P1 K6 _1 I2 P1 _1 M4"}},
      {Language::Html,
       "<a>x</a>\r\n<a>\xc3\xa9</a>",
       {"P1 K1 P1 _1 P2 K1 P1", "P1 K1 P1 _1 P2 K1 P1"}},
      {Language::Css,
       "a { b: 1px; }\n\xc3\xa9 { b: 1px; }",
       {"T1 _1 P1 _1 F1 P1 _1 C3 P1 _1 P1", "T1 _1 P1 _1 F1 P1 _1 C3 P1 _1 P1"}},
      {Language::Go, "/* a\n\nb */ x := 1\r\n", {"M4", "M0", "M4 _1 I1 _1 O2 _1 C1", "_0"}},
      {Language::Diff, "+a\r\n-b\n@@ c", {"S2", "C2", "F4"}},
      {Language::Toml, "[t]\r\nk = \"v\" # c\n", {"T3", "F2 O1 _1 S3 _1 M3", "_0"}},
      {Language::Sql,
       "SELECT 1 -- " + std::string(300, 'z') + "\n\n",
       {"K6 _1 C1 _1 M303", "_0", "_0"}},
      // Past 20,000 columns the profile's line is one plain span.
      {Language::Rust, repeated("a:", 20000) + "\nx", {"(I1 O1)x10000 _20000", "I1"}},
      {Language::Js,
       repeated("x = 1;", 4000) + "\r\n",
       {"(I1 _1 O1 _1 C1 P1)x3333 I1 _4001", "_0"}},
      // tree-sitter's spans are not cut.
      {Language::Rust, "let x = " + std::string(20010, '1') + ";", {"K3 _1 I1 _1 O1 _1 C20010 P1"}},
      // Every 64th line keeps where its run of lines starts: empty and
      // other lines across runs, lines of over a hundred spans across runs,
      // and a line with spans after 100,000 empty ones.
      {Language::Text, repeated("ab\n\n", 100), repeated_lines({"_2", "_0"}, 100, {"_0"})},
      {Language::Js, repeated(repeated("x = 1;", 30) + "\n", 70),
       repeated_lines({"(I1 _1 O1 _1 C1 P1)x30"}, 70, {"_0"})},
      {Language::Rust, std::string(100'000, '\n') + "x", repeated_lines({"_0"}, 100'000, {"I1"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(h::rotulo(c.language)) + " " + c.text.substr(0, 40));
    const h::LineSpans got = h::Highlighter{c.language}.highlight(c.text);
    // No tree is left behind for the tests that want none.
    h::invalidate_tree_cache(c.language);
    // This must stop the test on a mismatch, because the loop below compares line by line and
    // would only repeat the same failure.
    ASSERT_EQ(got.line_count(), c.lines.size());
    std::vector<std::vector<Span>> want;
    for (std::size_t r = 0; r < c.lines.size(); ++r) {
      want.push_back(spans_in(c.lines[r]));
      EXPECT_EQ(got.spans_of(r), want.back()) << "line " << r;
    }
    // Asking for the line after the last is allowed and gives an empty view.
    EXPECT_TRUE(got.spans_of(c.lines.size()).empty());
    EXPECT_EQ(got.to_vectors(), want);
    // Packing the expected lists must give an equal store, so equality follows the spans and not
    // the way the store was filled.
    EXPECT_EQ(h::LineSpans::from_vectors(want), got);
  }
}

// Lengths of every size pack and unpack as they were, and a copy shares the
// store.
TEST(Highlight, PackedLinesRoundTrip) {
  // The lengths sit in neighbouring pairs, 14 and 15, then 142 and 143, and go on to 16,398, two
  // million and a span ending at the largest 32-bit column.
  const std::vector<std::vector<Span>> lines = {
      {},
      {{0, 0, SpanKind::Comment}},
      {{0, 14, SpanKind::Keyword}, {14, 29, SpanKind::Plain}, {29, 29 + 142, SpanKind::String}},
      {{0, 143, SpanKind::Type}, {143, 143 + 16'398, SpanKind::Identifier}},
      {{0, 2'000'000, SpanKind::Comment}, {2'000'000, 4294967295U, SpanKind::Punctuation}},
      {{0, 1, SpanKind::Function}, {1, 2, SpanKind::Constant}, {2, 3, SpanKind::Operator}},
  };
  const h::LineSpans packed = h::LineSpans::from_vectors(lines);
  EXPECT_EQ(packed.to_vectors(), lines);
  EXPECT_EQ(packed.spans_of(2).size(), 3U);
  EXPECT_EQ(packed.spans_of(2).back(), (Span{29, 171, SpanKind::String}));
  const h::LineSpans copy = packed;
  EXPECT_EQ(copy.spans_of(3).data(), packed.spans_of(3).data());
  EXPECT_EQ(h::LineSpans{}.line_count(), 0U);
  EXPECT_TRUE(h::LineSpans{}.spans_of(0).empty());
  EXPECT_NE(packed, h::LineSpans::from_vectors(
                        std::vector<std::vector<Span>>(lines.begin(), lines.end() - 1)));
  // A cut of a cut shows the columns of the first cut it keeps.
  const h::SpanView row = packed.spans_of(2).cut(10, 40);
  EXPECT_EQ(row,
            (std::vector<Span>{
                {0, 4, SpanKind::Keyword}, {4, 19, SpanKind::Plain}, {19, 30, SpanKind::String}}));
  EXPECT_EQ(row.cut(2, 6), (std::vector<Span>{{0, 2, SpanKind::Keyword}, {2, 4, SpanKind::Plain}}));
  // The second cut cannot reach past the first: the string ends at column 30 of the row, so five
  // columns remain, although the stored span is much longer.
  EXPECT_EQ(row.cut(25, std::nullopt), (std::vector<Span>{{0, 5, SpanKind::String}}));
}

// Lines of every form, over several runs of 64 lines, pack and unpack as
// they were; a line with no span differs from an empty line's one span.
TEST(Highlight, PackedLinesOfEveryForm) {
  const std::vector<std::vector<Span>> forms = {
      {},
      {{0, 0, SpanKind::Plain}},
      {{0, 0, SpanKind::Comment}},
      {{0, 3, SpanKind::Plain}},
      {{0, 16'398, SpanKind::Identifier}},
      spans_in("(I1 O1)x100"),
  };
  std::vector<std::vector<Span>> lines;
  // Lines 150 to 229 are empty: a run across runs of 64.
  for (std::size_t r = 0; r < 300; ++r) {
    // The index moves on by 2 or 3 from line to line, so neighbouring lines outside the empty
    // stretch differ in form, and the first six lines already use all six forms.
    lines.push_back(r >= 150 && r < 230 ? forms[1] : forms[(r * 7 / 3) % forms.size()]);
  }
  const h::LineSpans packed = h::LineSpans::from_vectors(lines);
  ASSERT_EQ(packed.line_count(), lines.size());
  for (std::size_t r = 0; r < lines.size(); ++r) {
    EXPECT_EQ(packed.spans_of(r), lines[r]) << "line " << r;
  }
  EXPECT_EQ(packed.to_vectors(), lines);
  std::vector<std::vector<Span>> other = lines;
  ASSERT_TRUE(other[134].empty());
  // A single line going from no span to one zero-width span must make the stores differ, and
  // undoing it must make them equal again.
  other[134] = forms[1];
  EXPECT_NE(h::LineSpans::from_vectors(other), packed);
  other[134] = {};
  EXPECT_EQ(h::LineSpans::from_vectors(other), packed);
}

// This relies on no earlier test leaving a Rust or Python tree in the shared cache.
TEST(Highlight, TreeCacheWithoutTrees) {
  // Nothing cached: both operations do nothing.
  EXPECT_EQ(h::tree_cache().get(Language::Rust), nullptr);
  h::invalidate_tree_cache(Language::Rust);
  h::apply_pending_edits(Language::Rust, {});
  // A list with a real edit is tried besides the empty one, since it could reach for the missing
  // tree; it must neither fail nor create an entry.
  const std::vector<h::InputEdit> edits = {h::InputEdit{0, 0, 1, {}, {}, {0, 1}}};
  h::apply_pending_edits(Language::Python, edits);
  EXPECT_EQ(h::tree_cache().get(Language::Python), nullptr);
  EXPECT_EQ(h::tree_cache().take(Language::Python), nullptr);
}

}  // namespace
