#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mirvane/widgets/text_editor_core/syntax/highlight.hpp"
#include "mirvane/widgets/text_editor_core/syntax/sintaxis.hpp"

namespace {

namespace h = mirvane::widgets::text_editor_core::highlight;
using h::Language;
using h::Span;
using h::SpanKind;
using Lines = std::vector<std::vector<Span>>;

Lines rust(std::string_view text) {
  return h::Highlighter{Language::Rust}.highlight(text).to_vectors();
}
Lines python(std::string_view text) {
  return h::Highlighter{Language::Python}.highlight(text).to_vectors();
}

// The kind covering a column of a line.
SpanKind at(const Lines& lines, std::size_t line, std::size_t col) {
  for (const Span& s : lines.at(line)) {
    if (s.start <= col && col < s.end) return s.kind;
  }
  return SpanKind::Plain;
}

TEST(TreeSitter, ParsersExistOnlyForRustAndPython) {
  EXPECT_NE(h::make_ts_parser(Language::Rust), nullptr);
  EXPECT_NE(h::make_ts_parser(Language::Python), nullptr);
  EXPECT_EQ(h::make_ts_parser(Language::Js), nullptr);
  EXPECT_EQ(h::make_ts_parser(Language::Text), nullptr);
}

TEST(TreeSitter, EmptyText) {
  EXPECT_EQ(rust(""), (Lines{{Span{0, 0, SpanKind::Plain}}}));
  EXPECT_EQ(python(""), (Lines{{Span{0, 0, SpanKind::Plain}}}));
}

TEST(TreeSitter, RustFunction) {
  EXPECT_EQ(rust("fn main() {}"), (Lines{{
                                      {0, 2, SpanKind::Keyword},
                                      {2, 3, SpanKind::Plain},
                                      {3, 7, SpanKind::Function},
                                      {7, 8, SpanKind::Punctuation},
                                      {8, 9, SpanKind::Punctuation},
                                      {9, 10, SpanKind::Plain},
                                      {10, 11, SpanKind::Punctuation},
                                      {11, 12, SpanKind::Punctuation},
                                  }}));
}

TEST(TreeSitter, FieldNamesSurviveAnExtraBeforeThem) {
  // The comment comes between the keyword and the name it precedes.
  const Lines l = rust("fn /* c */ main() {}");
  EXPECT_EQ(at(l, 0, 3), SpanKind::Comment);
  EXPECT_EQ(at(l, 0, 11), SpanKind::Function);
}

TEST(TreeSitter, Cases) {
  struct Case {
    Language language;
    std::string text;
    std::size_t line, col;
    SpanKind kind;
  };
  const std::vector<Case> cases = {
      {Language::Rust, "let x = Some(1);", 0, 8, SpanKind::Function},
      {Language::Rust, "let x = Ok;", 0, 8, SpanKind::Type},
      {Language::Rust, "let x = MAX;", 0, 8, SpanKind::Type},
      {Language::Rust, "let x = 1;", 0, 8, SpanKind::Constant},
      {Language::Rust, "let s = \"ab\";", 0, 8, SpanKind::String},
      {Language::Rust, "let s = \"ab\";", 0, 11, SpanKind::String},
      {Language::Rust, "foo(1);", 0, 0, SpanKind::Function},
      {Language::Rust, "fn f<'a>() {}", 0, 6, SpanKind::Type},
      {Language::Rust, "let é = x;", 0, 8, SpanKind::Identifier},
      {Language::Rust, "let é = x;", 0, 4, SpanKind::Identifier},
      {Language::Rust, "/* é */ fn", 0, 8, SpanKind::Keyword},
      {Language::Python, "def f(x):\n    return x", 0, 4, SpanKind::Function},
      {Language::Python, "def f(x):\n    return x", 1, 4, SpanKind::Keyword},
      {Language::Python, "class Foo: pass", 0, 6, SpanKind::Type},
      {Language::Python, "print(1)", 0, 0, SpanKind::Function},
      {Language::Python, "x = None", 0, 4, SpanKind::Constant},
      {Language::Python, "# hi", 0, 2, SpanKind::Comment},
      {Language::Python, "@dec\ndef f(): pass", 0, 1, SpanKind::Function},
      {Language::Python, "s = 'ab'", 0, 5, SpanKind::String},
      {Language::Python, "f(key=1)", 0, 2, SpanKind::Identifier},
  };
  for (const Case& c : cases) {
    const Lines l = h::Highlighter{c.language}.highlight(c.text).to_vectors();
    EXPECT_EQ(at(l, c.line, c.col), c.kind) << c.text << " @" << c.line << ":" << c.col;
  }
}

TEST(TreeSitter, BlockCommentOverThreeLines) {
  const Lines l = rust("x /* one\ntwo\nthree */ y");
  ASSERT_EQ(l.size(), 3U);
  EXPECT_EQ(l[0].back(), (Span{2, 8, SpanKind::Comment}));
  EXPECT_EQ(l[1], (std::vector<Span>{{0, 3, SpanKind::Comment}}));
  EXPECT_EQ(l[2].front(), (Span{0, 8, SpanKind::Comment}));
}

TEST(TreeSitter, ColumnsAtCrLfAndOtherBreaks) {
  // The comment's leaf ends at the CR that the line leaves out.
  const Lines crlf = rust("// x\r\nfn");
  EXPECT_EQ(crlf[0], (std::vector<Span>{{0, 4, SpanKind::Comment}}));
  EXPECT_EQ(crlf[1].front(), (Span{0, 2, SpanKind::Keyword}));
  // A lone CR, or a form feed, stays inside the line: rows count LF only.
  const Lines cr = rust("let a\r= 1;\nfn");
  EXPECT_EQ(at(cr, 1, 0), SpanKind::Keyword);
  for (const Span& s : cr[0]) EXPECT_LE(s.end, 10U);
}

Lines rust_profile(std::string_view text) {
  return mirvane::widgets::text_editor_core::sintaxis::tokenizar(
             text, mirvane::widgets::text_editor_core::sintaxis::RUST)
      .to_vectors();
}
Lines python_profile(std::string_view text) {
  return mirvane::widgets::text_editor_core::sintaxis::tokenizar(
             text, mirvane::widgets::text_editor_core::sintaxis::PYTHON)
      .to_vectors();
}

TEST(TreeSitter, DeepNestingIsNotParsed) {
  const std::string opens(70000, '(');
  EXPECT_EQ(rust(opens), rust_profile(opens));
  EXPECT_EQ(python(opens), python_profile(opens));
  std::string lines;
  for (int i = 0; i < 33000; ++i) lines += "fn f() {\n";
  EXPECT_EQ(rust(lines), rust_profile(lines));
  EXPECT_EQ(h::tree_cache().get(Language::Rust), nullptr);
  // Blank lines hold no token, but a million of them cost a parse far over
  // any frame: line feeds count towards the bound.
  const std::string blank_lines = "fn f() {}" + std::string(40000, '\n') + "fn g() {}";
  EXPECT_EQ(rust(blank_lines), rust_profile(blank_lines));
  EXPECT_EQ(h::tree_cache().get(Language::Rust), nullptr);
  // Below the bound the tree is parsed (and kept). Small, so that the parse
  // stays within its budget on a loaded machine under the sanitizers.
  std::string closed;
  for (int i = 0; i < 200; ++i) closed += "fn f() { g(); }\n";
  rust(closed);
  EXPECT_NE(h::tree_cache().get(Language::Rust), nullptr);
}

// Prefix operators chained past 65,535 broke tree-sitter's tree: deleting it
// freed memory twice. They are not parsed, whatever the operator.
TEST(TreeSitter, LongChainsOfPrefixOperatorsAreNotParsed) {
  struct Case {
    Language language;
    std::string piece;
  };
  const std::vector<Case> cases = {
      {Language::Rust, "-"},   {Language::Rust, "*"},       {Language::Rust, "!"},
      {Language::Rust, "&"},   {Language::Rust, "return "}, {Language::Rust, "|x|"},
      {Language::Python, "-"}, {Language::Python, "*"},     {Language::Python, "not "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.piece);
    std::string text;
    for (int i = 0; i < 65535; ++i) text += c.piece;
    const Lines l = h::Highlighter{c.language}.highlight(text).to_vectors();
    EXPECT_EQ(l, c.language == Language::Rust ? rust_profile(text) : python_profile(text));
    EXPECT_EQ(h::tree_cache().get(c.language), nullptr);
    h::invalidate_tree_cache(c.language);
  }
}

// Error recovery takes seconds on these, short as they are: the parse gives
// up and the profile's tokens stand in.
TEST(TreeSitter, AParseOverItsBudgetGivesTheProfilesTokens) {
  std::string tags;
  while (tags.size() < 30000) tags += "<a>";
  EXPECT_EQ(python(tags), python_profile(tags));
  EXPECT_EQ(h::tree_cache().get(Language::Python), nullptr);
  // The parser starts afresh afterwards.
  EXPECT_EQ(at(python("def f(): pass"), 0, 0), SpanKind::Keyword);
  EXPECT_NE(h::tree_cache().get(Language::Python), nullptr);
}

TEST(TreeSitter, InvalidUtf8AndNul) {
  const std::string bad = "let \xff\xfe = \"\xc3\";\nfn";
  const Lines l = rust(bad);
  ASSERT_EQ(l.size(), 2U);
  EXPECT_EQ(at(l, 1, 0), SpanKind::Keyword);
  const std::string nul("fn\0x() {}", 9);
  const Lines n = rust(nul);
  EXPECT_EQ(n[0].back().end, 9U);
}

TEST(TreeSitter, MissingOrIncompatibleGrammarGivesPlainLines) {
  h::GrammarTable none{};
  const std::string text = "fn main() {}";
  EXPECT_EQ(h::make_ts_parser(Language::Rust, none), nullptr);
  EXPECT_EQ(
      h::Highlighter::highlight_treesitter(Language::Rust, text, h::rust_kind, std::nullopt, none),
      h::plain_lines(text));
  // A grammar of a version the runtime does not read: only its leading
  // version word is looked at before it is refused.
  h::GrammarTable wrong{};
  wrong[static_cast<std::size_t>(Language::Rust)] = []() -> const void* {
    alignas(16) static const std::uint32_t fake[64] = {99};
    return fake;
  };
  EXPECT_EQ(h::make_ts_parser(Language::Rust, wrong), nullptr);
  EXPECT_EQ(
      h::Highlighter::highlight_treesitter(Language::Rust, text, h::rust_kind, std::nullopt, wrong),
      h::plain_lines(text));
  // The built-in grammar comes back afterwards.
  EXPECT_NE(rust(text), h::plain_lines(text).to_vectors());
}

TEST(TreeSitter, LongSingleLine) {
  std::string line;
  while (line.size() < 200000) line += "let x = foo(1, \"é\"); ";
  const Lines l = rust(line);
  ASSERT_EQ(l.size(), 1U);
  EXPECT_EQ(l[0].back().end, h::plain_lines(line).spans_of(0).front().end);
}

}  // namespace
