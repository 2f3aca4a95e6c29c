/*
 * Checks the lexers against fixed expectations: the sizes and flags of the profiles, the small
 * text helpers, exact spans at chosen columns, and properties that random or oversized texts must
 * keep. Results become one vector of spans per line, in which one helper finds the kind covering a
 * column and another the span starting there. Columns are zero-based, count characters and are
 * half-open, so a span of 2 to 5 covers 2, 3 and 4. The property for random texts is that the
 * spans of a line follow each other without a gap up to its end.
 */
#include "mirvane/widgets/text_editor_core/syntax/sintaxis.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/utf8/utf8.hpp"

namespace {
// Its own names: compiled beside other test files, whose helpers share
// names with these.
namespace syntax_cases {

namespace h = mirvane::widgets::text_editor_core::highlight;
namespace s = mirvane::widgets::text_editor_core::sintaxis;
using h::Language;
using h::Span;
using h::SpanKind;
using Lines = std::vector<std::vector<Span>>;

// A column no span covers gives Plain, so that result alone does not prove a span is there.
// `lines.at` throws for a line that does not exist, which fails the test instead of reading
// outside the vector.
SpanKind at(const Lines& lines, std::size_t line, std::size_t col) {
  for (const Span& sp : lines.at(line)) {
    if (sp.start <= col && col < sp.end) return sp.kind;
  }
  return SpanKind::Plain;
}

// The span that starts at a column, or a zero-length Plain one.
Span from(const Lines& lines, std::size_t line, std::size_t col) {
  // Only an exact start counts: with a span from 1 to 3, asking for column 2 returns `{2, 2,
  // Plain}`, which differs from any wanted span that has a length.
  for (const Span& sp : lines.at(line)) {
    if (sp.start == col) return sp;
  }
  return {col, col, SpanKind::Plain};
}

// The counts pin the word lists: adding or dropping a word, or moving a profile in
// `s::profiles()`, needs the matching row changed here. A word swapped for another goes unseen.
TEST(Sintaxis, ProfileCountsAndFlags) {
  struct Row {
    const s::PerfilLexico* p;
    std::size_t kw, ty, co;
    bool triples, insensible, uppercase, preprocessor, in_block;
  };
  const std::vector<Row> rows = {
      {&s::JS, 47, 17, 6, false, false, true, false, true},
      {&s::GO, 25, 21, 4, false, false, false, false, true},
      {&s::C, 43, 20, 4, false, false, false, true, true},
      {&s::JAVA, 52, 23, 5, false, false, true, false, true},
      {&s::RUBY, 34, 8, 4, false, false, true, false, false},
      {&s::PHP, 54, 10, 7, false, false, true, false, true},
      {&s::SWIFT, 45, 11, 3, false, false, true, false, true},
      {&s::LUA, 19, 7, 4, false, false, false, false, true},
      {&s::ZIG, 33, 21, 4, false, false, true, false, false},
      {&s::HASKELL, 22, 10, 4, false, false, true, false, true},
      {&s::SHELL, 26, 24, 2, false, false, false, false, false},
      {&s::SQL, 64, 22, 3, false, true, false, false, true},
      {&s::RHAI, 21, 8, 3, false, false, false, false, true},
      {&s::CSHARP, 69, 18, 4, false, false, true, false, true},
      {&s::SCALA, 43, 20, 6, true, false, true, false, true},
      {&s::DART, 60, 15, 3, true, false, true, false, true},
      {&s::NIM, 65, 21, 4, true, false, true, false, true},
      {&s::ELIXIR, 37, 10, 3, true, false, true, false, false},
      {&s::ERLANG, 27, 10, 5, false, false, true, false, false},
      {&s::CLOJURE, 44, 0, 3, false, false, false, false, false},
      {&s::ERRE, 14, 9, 8, false, false, false, false, false},
      {&s::PERL, 40, 4, 6, false, false, false, false, false},
      {&s::JULIA, 33, 20, 6, true, false, true, false, true},
      {&s::OCAML, 46, 10, 5, false, false, true, false, true},
      {&s::ELISP, 32, 0, 2, false, false, false, false, false},
      {&s::VIMSCRIPT, 46, 7, 3, false, false, false, false, false},
      {&s::ASM, 55, 36, 0, false, false, false, false, true},
      {&s::POWERSHELL, 32, 13, 6, false, true, false, false, true},
      {&s::BATCH, 27, 0, 3, false, true, false, false, false},
      {&s::MAKE, 30, 0, 0, false, false, false, false, false},
      {&s::CMAKE, 35, 8, 7, false, true, false, false, false},
      {&s::DOCKERFILE, 19, 0, 0, false, true, false, false, false},
      {&s::NIX, 14, 0, 3, false, false, false, false, true},
      {&s::HCL, 19, 9, 3, false, false, false, false, true},
      {&s::PROTO, 20, 15, 2, false, false, true, false, true},
      {&s::GRAPHQL, 16, 5, 3, true, false, true, false, false},
      {&s::TEX, 29, 0, 0, false, false, false, false, false},
      {&s::GROOVY, 45, 15, 4, true, false, true, false, true},
      {&s::CRYSTAL, 51, 19, 3, false, false, true, false, false},
      {&s::RUST, 38, 29, 6, false, false, true, false, true},
      {&s::PYTHON, 33, 10, 5, true, false, false, false, false},
      {&s::JSON, 0, 0, 3, false, false, false, false, true},
      {&s::RON, 0, 0, 4, false, false, true, false, true},
  };
  // Stops the test when the sizes differ, as the loop below uses one index for both lists.
  ASSERT_EQ(rows.size(), s::profiles().size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    // Addresses are compared, so the list has to point at the very objects named in the rows, in
    // the same order.
    EXPECT_EQ(r.p, s::profiles()[i]) << i;
    EXPECT_EQ(r.p->palabras_clave.size(), r.kw) << i;
    EXPECT_EQ(r.p->tipos.size(), r.ty) << i;
    EXPECT_EQ(r.p->constantes.size(), r.co) << i;
    EXPECT_EQ(r.p->comillas_triples, r.triples) << i;
    EXPECT_EQ(r.p->insensible, r.insensible) << i;
    EXPECT_EQ(r.p->mayuscula_es_tipo, r.uppercase) << i;
    EXPECT_EQ(r.p->preprocesador, r.preprocessor) << i;
    EXPECT_EQ(r.p->comentario_bloque.has_value(), r.in_block) << i;
  }
  // A few entries are read for their contents, which the counts cannot tell. The space at the end
  // of `rem ` is part of the marker, so `remark` does not match it.
  EXPECT_EQ(s::LUA.comentario_bloque->first, "--[[");
  EXPECT_EQ(s::BATCH.comentario_linea[0], "rem ");
  EXPECT_EQ(s::SQL.comillas[0], U'\'');
  EXPECT_EQ(s::TEX.sigilos[0], U'\\');
}

TEST(Sintaxis, Helpers) {
  EXPECT_TRUE(s::clasificar("SELECT", s::SQL.palabras_clave, true));
  EXPECT_FALSE(s::clasificar("SELECT", s::SQL.palabras_clave, false));
  EXPECT_FALSE(s::clasificar("sel", s::SQL.palabras_clave, true));
  // The search starts at the given column but the result counts from the start of the text: from
  // 1, the `abc` at 0 is passed over and the one at 3 found.
  EXPECT_EQ(s::buscar(U"abcabc", 1, "abc"), 3U);
  EXPECT_EQ(s::buscar(U"abc", 1, "abc"), std::nullopt);
  // An empty needle gives no result, where `find` of the standard strings would return the start
  // position.
  EXPECT_EQ(s::buscar(U"abc", 0, ""), std::nullopt);
  EXPECT_EQ(s::buscar(U"abc", 9, "c"), std::nullopt);
  // é takes two bytes in the needle but is one character in the text, and the answer is a
  // character index.
  EXPECT_EQ(s::buscar(U"aéb", 0, "éb"), 1U);
  EXPECT_TRUE(s::inicio_ident(U'$', s::JS));
  EXPECT_FALSE(s::inicio_ident(U'1', s::JS));
  EXPECT_TRUE(s::cuerpo_ident(U'?', s::RUBY));
  EXPECT_TRUE(s::inicio_ident(U'é', s::C));
}

struct Case {
  Language language;
  std::string text;
  std::size_t line, col;
  Span want;  // the span starting at col
};

// Many rows share a text and look at different columns of it. Others differ by one detail that
// changes the answer: `f  (x)` is a call and `f` with a tab before the bracket is not; in Batch
// `rem x` is a comment while `REM x` begins with a keyword.
TEST(Sintaxis, Cases) {
  using K = SpanKind;
  const std::vector<Case> cases = {
      // Profile tokenizer.
      {Language::C, "#include <x>", 0, 0, {0, 8, K::Keyword}},
      {Language::C, "x #y", 0, 2, {2, 3, K::Operator}},
      {Language::Sql, "SELECT null", 0, 0, {0, 6, K::Keyword}},
      {Language::Sql, "SELECT null", 0, 7, {7, 11, K::Keyword}},
      {Language::Python, "x", 0, 0, {0, 1, K::Identifier}},
      {Language::Scala, "a \"\"\"b\nc\nd\"\"\" e", 0, 2, {2, 6, K::String}},
      {Language::Scala, "a \"\"\"b\nc\nd\"\"\" e", 1, 0, {0, 1, K::String}},
      {Language::Scala, "a \"\"\"b\nc\nd\"\"\" e", 2, 0, {0, 4, K::String}},
      {Language::Scala, "a \"\"\"b\nc\nd\"\"\" e", 2, 5, {5, 6, K::Identifier}},
      {Language::Js, "/* a\nb\nc */ x", 1, 0, {0, 1, K::Comment}},
      {Language::Js, "/* a\nb\nc */ x", 2, 0, {0, 4, K::Comment}},
      {Language::Js, "/* a\nb\nc */ x", 2, 5, {5, 6, K::Identifier}},
      {Language::Lua, "--[[ x", 0, 0, {0, 6, K::Comment}},
      {Language::Lua, "--[[ x\n]] y", 1, 3, {3, 4, K::Identifier}},
      {Language::Lua, "-- x\ny", 1, 0, {0, 1, K::Identifier}},
      {Language::Nim, "#[ x\n]# y", 1, 3, {3, 4, K::Identifier}},
      {Language::Julia, "#= x\n=# y", 1, 3, {3, 4, K::Identifier}},
      {Language::Go, "x.5", 0, 0, {0, 1, K::Identifier}},
      {Language::Go, "x.5", 0, 1, {1, 2, K::Operator}},
      {Language::Go, "x.5", 0, 2, {2, 3, K::Constant}},
      {Language::Go, ".5", 0, 0, {0, 2, K::Constant}},
      {Language::Go, "1..2", 0, 0, {0, 1, K::Constant}},
      {Language::Go, "1..2", 0, 1, {1, 2, K::Operator}},
      {Language::Go, "1..2", 0, 2, {2, 4, K::Constant}},
      {Language::Go, "0x1F 1e10", 0, 0, {0, 4, K::Constant}},
      {Language::Go, "0x1F 1e10", 0, 5, {5, 9, K::Constant}},
      {Language::Go, "1e-5", 0, 2, {2, 3, K::Operator}},
      {Language::Go, "f  (x)", 0, 0, {0, 1, K::Function}},
      {Language::Go, "f\t(x)", 0, 0, {0, 1, K::Identifier}},
      {Language::Batch, "rem x", 0, 0, {0, 5, K::Comment}},
      {Language::Batch, "REM x", 0, 0, {0, 3, K::Keyword}},
      {Language::Go, "\"a\\\"b\" x", 0, 0, {0, 6, K::String}},
      {Language::Go, "\"a\\", 0, 0, {0, 3, K::String}},
      {Language::Java, "@Override x", 0, 0, {0, 9, K::Function}},
      {Language::Java, "Foo x", 0, 0, {0, 3, K::Type}},
      {Language::Go, "Foo x", 0, 0, {0, 3, K::Identifier}},
      {Language::Shell, "$HOME", 0, 0, {0, 5, K::Identifier}},
      {Language::Ruby, "é x", 0, 2, {2, 3, K::Identifier}},
      // Data formats.
      {Language::Json, "{\"k\": \"v\"}", 0, 1, {1, 4, K::Function}},
      {Language::Json, "{\"k\": \"v\"}", 0, 6, {6, 9, K::String}},
      {Language::Json, "\"k\"   : 1", 0, 0, {0, 3, K::Function}},
      {Language::Json, "\"k\"\t: 1", 0, 0, {0, 3, K::String}},
      {Language::Json, "\"k\"\n: 1", 0, 0, {0, 3, K::String}},
      {Language::Json, "[-1, true]", 0, 1, {1, 2, K::Operator}},
      {Language::Ron, "(name: Some(1), x: None)", 0, 1, {1, 5, K::Function}},
      {Language::Ron, "(name: Some(1), x: None)", 0, 7, {7, 11, K::Constant}},
      {Language::Ron, "Point: 1", 0, 0, {0, 5, K::Type}},
      {Language::Toml, "  key = 1", 0, 0, {0, 6, K::Function}},
      {Language::Toml, "[table] # c", 0, 0, {0, 7, K::Type}},
      {Language::Toml, "[table] # c", 0, 8, {8, 11, K::Comment}},
      {Language::Toml, "t = 1979-05-27T07:32:00Z", 0, 4, {4, 24, K::Constant}},
      {Language::Toml, "n = -3", 0, 3, {3, 5, K::Plain}},
      {Language::Toml, "n = -3", 0, 5, {5, 6, K::Constant}},
      {Language::Ini, "  ; c", 0, 2, {2, 5, K::Comment}},
      {Language::Ini, "a = b ; c", 0, 4, {4, 5, K::Identifier}},
      {Language::Ini, "a = b ; c", 0, 5, {5, 8, K::Plain}},
      {Language::Yaml, "- key: word", 0, 0, {0, 1, K::Punctuation}},
      {Language::Yaml, "- key: word", 0, 2, {2, 5, K::Function}},
      {Language::Yaml, "- key: word", 0, 5, {5, 6, K::Operator}},
      {Language::Yaml, "- key: word", 0, 7, {7, 11, K::Plain}},
      {Language::Yaml, "k: a#b", 0, 3, {3, 4, K::Plain}},
      {Language::Yaml, "k: yes", 0, 3, {3, 6, K::Constant}},
      {Language::Yaml, "k: Yes", 0, 3, {3, 6, K::Plain}},
      {Language::Yaml, "k: &anchor", 0, 3, {3, 10, K::Type}},
      {Language::Yaml, "--- x", 0, 0, {0, 5, K::Punctuation}},
      {Language::Yaml, "- - x", 0, 2, {2, 3, K::Punctuation}},
      // Markup, style, diff, WAT.
      {Language::Wat, "(func $add (param $a i32) i32.add nop -1 ; x", 0, 0, {0, 1, K::Punctuation}},
      {Language::Wat, "(func $add (param $a i32) i32.add nop -1 ; x", 0, 1, {1, 5, K::Keyword}},
      {Language::Wat, "(func $add (param $a i32) i32.add nop -1 ; x", 0, 6, {6, 10, K::Identifier}},
      {Language::Wat, "(func $add (param $a i32) i32.add nop -1 ; x", 0, 21, {21, 24, K::Type}},
      {Language::Wat, "(func $add (param $a i32) i32.add nop -1 ; x", 0, 26, {26, 33, K::Function}},
      {Language::Wat,
       "(func $add (param $a i32) i32.add nop -1 ; x",
       0,
       34,
       {34, 37, K::Identifier}},
      {Language::Wat, "(func $add (param $a i32) i32.add nop -1 ; x", 0, 38, {38, 40, K::Constant}},
      {Language::Wat, "(func $add (param $a i32) i32.add nop -1 ; x", 0, 41, {41, 42, K::Operator}},
      {Language::Wat, "nop ;; c", 0, 4, {4, 8, K::Comment}},
      {Language::Diff, "--- a/x", 0, 0, {0, 7, K::Keyword}},
      {Language::Diff, "-gone", 0, 0, {0, 5, K::Constant}},
      {Language::Diff, "", 0, 0, {0, 0, K::Plain}},
      {Language::Markdown, "```rust\nlet x\n```\ny", 0, 0, {0, 7, K::Comment}},
      {Language::Markdown, "```rust\nlet x\n```\ny", 1, 0, {0, 5, K::String}},
      {Language::Markdown, "```rust\nlet x\n```\ny", 3, 0, {0, 1, K::Plain}},
      {Language::Markdown, "- - -", 0, 0, {0, 5, K::Punctuation}},
      {Language::Markdown, "- item", 0, 0, {0, 1, K::Punctuation}},
      {Language::Markdown, "12. item", 0, 0, {0, 3, K::Punctuation}},
      {Language::Markdown, "a **b** c", 0, 2, {2, 7, K::Type}},
      {Language::Markdown, "[t](u) x", 0, 0, {0, 3, K::Function}},
      {Language::Markdown, "[t](u) x", 0, 3, {3, 6, K::String}},
      {Language::Html, "<a href=\"x\">", 0, 0, {0, 1, K::Punctuation}},
      {Language::Html, "<a href=\"x\">", 0, 1, {1, 2, K::Keyword}},
      {Language::Html, "<a href=\"x\">", 0, 3, {3, 7, K::Function}},
      {Language::Html, "<a href=\"x\">", 0, 7, {7, 8, K::Operator}},
      {Language::Html, "<a href=\"x\">", 0, 8, {8, 11, K::String}},
      {Language::Html, "<a href=\"x\">", 0, 11, {11, 12, K::Punctuation}},
      {Language::Html, "</a>", 0, 0, {0, 2, K::Punctuation}},
      {Language::Html, "<a\nhref=1>", 1, 0, {0, 4, K::Function}},
      {Language::Html, "x &amp; y", 0, 2, {2, 7, K::Constant}},
      {Language::Html, "x & y and more text", 0, 0, {0, 19, K::Plain}},
      {Language::Html, "<!-- a\nb --> c", 1, 0, {0, 5, K::Comment}},
      {Language::Css, "a { color: red; }", 0, 0, {0, 1, K::Type}},
      {Language::Css, "a { color: red; }", 0, 4, {4, 9, K::Function}},
      {Language::Css, "a { color: red; }", 0, 11, {11, 14, K::Identifier}},
      {Language::Css, "a { color: #fff; }", 0, 11, {11, 15, K::Constant}},
      {Language::Css, "#id { }", 0, 0, {0, 3, K::Type}},
      {Language::Css, "p { width: 10px; }", 0, 11, {11, 15, K::Constant}},
      {Language::Css, "/* a\nb */ p", 1, 0, {0, 4, K::Comment}},
  };
  for (const Case& c : cases) {
    // The Python row goes straight to the profile tokenizer, so it tests `s::PYTHON` whatever the
    // Highlighter does for that language.
    const Lines l = (c.language == Language::Python ? s::tokenizar(c.text, s::PYTHON)
                                                    : h::Highlighter{c.language}.highlight(c.text))
                        .to_vectors();
    // The message adds the kind that covers the column, which helps when the token started earlier
    // than expected and `from` found nothing.
    EXPECT_EQ(from(l, c.line, c.col), c.want)
        << h::rotulo(c.language) << " " << c.text << " @" << c.line << ":" << c.col << " kind "
        << h::rotulo(at(l, c.line, c.col));
  }
}

// One entry per line, each covering its line exactly, sorted, no overlap.
void expect_covering(const Lines& lines, std::string_view text, Language language) {
  // The assertions here are fatal, which GoogleTest allows only in functions that return void. A
  // failure leaves this function but not the test that called it, so the caller goes on with its
  // next text.
  const auto raw = h::iterate_lines(text);
  ASSERT_EQ(lines.size(), raw.size()) << h::rotulo(language);
  for (std::size_t r = 0; r < raw.size(); ++r) {
    // Spans count characters, so a line holding only `é` has to end at 1 though it has two bytes.
    const std::size_t n = platform::utf8::count(raw[r]);
    std::size_t at_col = 0;
    ASSERT_FALSE(lines[r].empty()) << h::rotulo(language) << " line " << r;
    for (const Span& sp : lines[r]) {
      ASSERT_EQ(sp.start, at_col) << h::rotulo(language) << " line " << r;
      // A zero-length span is accepted only on an empty line, as 0 to 0; elsewhere each span has
      // to move forward.
      ASSERT_TRUE(sp.end > sp.start || (n == 0 && sp.end == 0)) << h::rotulo(language);
      at_col = sp.end;
    }
    ASSERT_EQ(at_col, n) << h::rotulo(language) << " line " << r;
  }
}

TEST(Sintaxis, EveryLanguageCoversEveryLine) {
  std::mt19937 rng(56);
  // Openers, closers, quotes and escapes of many languages in a short alphabet, so random texts
  // often leave something half open; é, € and 😀 take two, three and four bytes.
  const std::string alphabet = "abcXYZ019_ \t\n\r\"'`#/*-+=:;,.()[]{}<>!?@$%&|\\~^é€😀\v\f";
  // The last text passes its length because it holds a NUL, where a string built from the bare
  // literal would end after `a`.
  std::vector<std::string> texts = {
      "",
      "\n",
      "fn main() {\n    let x = \"a\"; // c\n}\n",
      "def f(x):\n    \"\"\"doc\n    \"\"\"\n    return x\r\n",
      "<a href='x'>&amp;</a>\n<!-- c\n-->",
      "key: [1, 2]\n- x\n---\n[t]\nk = \"v\"\n",
      "# H\n```\ncode\n```\n| a | b |\n",
      std::string("a\0b", 3),
  };
  for (int i = 0; i < 40; ++i) {
    // Decoded first so that each draw takes a whole character; drawing bytes would split the
    // longer ones and give invalid UTF-8.
    std::u32string chars = platform::utf8::decode_all(alphabet);
    std::u32string t;
    const std::size_t len = rng() % 80;
    for (std::size_t k = 0; k < len; ++k) t.push_back(chars[rng() % chars.size()]);
    texts.push_back(platform::utf8::encode(t));
  }
  // Walks the languages by their byte values, so one added within the count is covered with no
  // change here.
  for (std::size_t l = 0; l < h::kLanguageCount; ++l) {
    const Language language = h::language_from_byte(static_cast<std::uint8_t>(l));
    for (const std::string& t : texts) {
      expect_covering(h::Highlighter{language}.highlight(t).to_vectors(), t, language);
    }
  }
}

TEST(Sintaxis, LargeUnterminatedConstructs) {
  // The comment starts at column 0, before the bound of coloured columns, so it keeps its kind to
  // the end and stays one span of 2,000,002 columns.
  const std::string comment = "/*" + std::string(2'000'000, 'x');
  EXPECT_EQ(h::Highlighter{Language::C}.highlight(comment).spans_of(0),
            (std::vector<Span>{{0, comment.size(), SpanKind::Comment}}));
  // Each `[` might open a link that is never closed. Searching to the end of the line from each
  // one would take about 200,000 × 200,000 / 2 steps, or 20 thousand million.
  std::string brackets(200'000, '[');
  expect_covering(h::Highlighter{Language::Markdown}.highlight(brackets).to_vectors(), brackets,
                  Language::Markdown);
  std::string stars(200'000, '*');
  // With the `a` in front the line is no longer a rule made of stars only, so the stars have to be
  // read as marks inside text.
  stars[0] = 'a';
  expect_covering(h::Highlighter{Language::Markdown}.highlight(stars).to_vectors(), stars,
                  Language::Markdown);
}

// A hostile line (a million operators, or tokens far past what anyone
// reads) holds a few spans, and what it leaves open still reaches the next.
TEST(Sintaxis, LongLinesHoldFewSpans) {
  // Each `-` is a token of one column; those before the bound join into one Operator span and the
  // rest into one Plain span, so a million tokens leave two spans.
  const std::string minus(1'000'000, '-');
  EXPECT_EQ(s::tokenizar(minus, s::RUST).spans_of(0),
            (std::vector<Span>{{0, s::kHighlightedColumns, SpanKind::Operator},
                               {s::kHighlightedColumns, minus.size(), SpanKind::Plain}}));
  // The short line shows what joins: `-` and `>` become one span from 1 to 3, while the brackets
  // stay apart because `b` lies between them.
  EXPECT_EQ(s::tokenizar("a->(b)", s::RUST).spans_of(0),
            (std::vector<Span>{{0, 1, SpanKind::Identifier},
                               {1, 3, SpanKind::Operator},
                               {3, 4, SpanKind::Punctuation},
                               {4, 5, SpanKind::Identifier},
                               {5, 6, SpanKind::Punctuation}}));

  // Each `fn x ` makes four spans, two words and two spaces, so without the bound this line would
  // hold four spans for every five columns.
  std::string words;
  while (words.size() < 3 * s::kHighlightedColumns) words += "fn x ";
  const std::string text = words + "/* open\nstill */ fn";
  const Lines lines = s::tokenizar(text, s::RUST).to_vectors();
  ASSERT_EQ(lines.size(), 2u);
  // At worst there is one span for each column before the bound, and one Plain span for all that
  // follows.
  EXPECT_LE(lines[0].size(), s::kHighlightedColumns + 1);
  EXPECT_EQ(at(lines, 0, 0), SpanKind::Keyword);
  EXPECT_EQ(at(lines, 0, 2 * s::kHighlightedColumns), SpanKind::Plain);
  EXPECT_EQ(lines[0].back().end, platform::utf8::count(text.substr(0, text.find('\n'))));
  EXPECT_EQ(at(lines, 1, 0), SpanKind::Comment);
  EXPECT_EQ(from(lines, 1, 9).kind, SpanKind::Keyword);
}

}  // namespace syntax_cases
}  // namespace
