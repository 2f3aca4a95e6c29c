// The dispatcher: each language's highlighting technique, and the lexer of
// the WebAssembly text format.
#include <string>

#include "mirvane/widgets/text_editor_core/syntax/highlight.hpp"
#include "mirvane/widgets/text_editor_core/syntax/lexer_p.hpp"
#include "mirvane/widgets/text_editor_core/syntax/sintaxis.hpp"
#include "platform/utf8/utf8.hpp"

namespace mirvane::widgets::text_editor_core::highlight {

namespace {

// Decides where a WAT word stops. Quotes, parentheses, commas and semicolons are not in the set,
// so in `$x)` the name ends before the parenthesis, while `=` and `.` are, which keeps `offset=4`
// and `i32.add` whole.
bool is_wasm_text_ident(char32_t c) {
  return detail::is_ascii_letter(c) || detail::is_ascii_digit(c) ||
         (c < 0x80 &&
          std::u32string_view(U"!#$%&'*+-./:<=>?@\\^_`|~").find(c) != std::u32string_view::npos);
}

// Whether the word (its characters, or its bytes when all are ASCII) is one
// of these.
template <class C>
bool one_of(std::basic_string_view<C> w, std::initializer_list<std::string_view> list) {
  for (const std::string_view x : list) {
    // Sizes are compared first because `matches_at` looks only at the characters of `x`: without
    // that, `br_if` would pass for `br`.
    if (x.size() == w.size() && detail::matches_at(w, 0, x)) return true;
  }
  return false;
}

LineSpans wat(std::string_view text) {
  // Spans follow one another with no gaps: each turn starts at `i`, pushes up to `e` and moves
  // there. The order of the branches matters, as the first that fits decides the kind.
  return detail::por_lineas(text, [](auto line, detail::LineSink& spans) {
    using Char = typename decltype(line)::value_type;
    const std::size_t n = line.size();
    const auto at = [&](std::size_t k) { return detail::code_point(line[k]); };
    std::size_t i = 0;
    while (i < n) {
      const char32_t c = at(i);
      // These defaults serve any character no branch claims: it becomes a one-character Operator.
      // As `e` is already past `i`, the loop moves on even then.
      std::size_t e = i + 1;
      SpanKind kind = SpanKind::Operator;
      if (detail::is_space(c)) {
        while (e < n && detail::is_space(at(e))) ++e;
        kind = SpanKind::Plain;
      } else if (c == '"') {
        e = detail::string_end(line, i, '"');
        // `string_end` gets the position of the opening quote, so parentheses and semicolons
        // within the string are not looked at.
        kind = SpanKind::String;
      } else if (c == '$') {
        while (e < n && is_wasm_text_ident(at(e))) ++e;
        // The `$` is tested before letters, so `$func` is an Identifier and not the keyword
        // `func`.
        kind = SpanKind::Identifier;
      } else if (c == '(' || c == ')') {
        kind = SpanKind::Punctuation;
      } else if (detail::is_ascii_digit(c) ||
                 (c == '-' && i + 1 < n && detail::is_ascii_digit(at(i + 1)))) {
        // For a negative number `e` already stands on the digit after the sign. `-0x1F` is thus
        // one Constant of five characters; a `-` with no digit after it falls through to Operator.
        while (e < n && (detail::is_ascii_digit(at(e)) || at(e) == '.' || at(e) == 'x' ||
                         (at(e) >= 'a' && at(e) <= 'f') || (at(e) >= 'A' && at(e) <= 'F'))) {
          ++e;
        }
        kind = SpanKind::Constant;
      } else if (c == ';' && i + 1 < n && at(i + 1) == ';') {
        // The comment takes the rest of the line, so there is nothing left to scan. A single `;`
        // does not come here.
        spans.push_back({i, n, SpanKind::Comment});
        return;
      } else if (detail::is_ascii_letter(c) || c == '_') {
        while (e < n && is_wasm_text_ident(at(e))) ++e;
        // The word is cut whole before it is classified, and the tests run from the most exact to
        // the loosest.
        const auto w = line.substr(i, e - i);
        if (one_of(w, {"module", "func",     "param",  "result", "local",        "export", "import",
                       "memory", "data",     "table",  "elem",   "type",         "global", "start",
                       "block",  "loop",     "if",     "then",   "else",         "end",    "br",
                       "br_if",  "br_table", "return", "call",   "call_indirect"})) {
          kind = SpanKind::Keyword;
        } else if (one_of(w,
                          {"i32", "i64", "f32", "f64", "v128", "funcref", "externref", "anyref"})) {
          // Only the bare name is a type: `i32` matches, but `i32.add` is one word and goes on to
          // the dot test.
          kind = SpanKind::Type;
        } else if (w.find(static_cast<Char>('.')) != decltype(w)::npos) {
          // A dot marks an instruction such as `local.get`, although `local` alone is a Keyword.
          kind = SpanKind::Function;
        } else {
          kind = SpanKind::Identifier;
        }
      }
      spans.push_back({i, e, kind});
      i = e;
    }
  });
}

LineSpans profile(std::string_view text, const sintaxis::PerfilLexico& p) {
  return sintaxis::tokenizar(text, p);
}

}  // namespace

LineSpans Highlighter::highlight(std::string_view text) const {
  // The lexers below get valid UTF-8 only. Otherwise the text is repaired and the call repeated,
  // and the spans then count the characters of the repaired text. `repaired` may die on return
  // because `LineSpans` holds packed lengths and kinds, not views of the text.
  if (!platform::utf8::is_valid(text)) {
    const std::string repaired = platform::utf8::repair(text);
    return highlight(repaired);
  }
  namespace s = sintaxis;
  // There is no `default`, so compilers that check switches over enums can warn of a language
  // without a case.
  switch (language) {
    case Language::Text:
      return plain_lines(text);
    case Language::Rust:
      // Rust and Python are the two languages sent to tree-sitter, each with its own function for
      // the kinds. `tree_cache` has one slot per language in each thread.
      return highlight_treesitter(language, text, rust_kind);
    case Language::Python:
      return highlight_treesitter(language, text, python_kind);
    case Language::Wat:
      return wat(text);
    case Language::Js:
    case Language::Ts:
      // Both languages share this profile, so a change to it for one shows in the other. The same
      // holds for the other paired cases.
      return profile(text, s::JS);
    case Language::Go:
      return profile(text, s::GO);
    case Language::C:
    case Language::Cpp:
      return profile(text, s::C);
    case Language::Java:
    case Language::Kotlin:
      return profile(text, s::JAVA);
    case Language::Ruby:
      return profile(text, s::RUBY);
    case Language::Php:
      return profile(text, s::PHP);
    case Language::Swift:
      return profile(text, s::SWIFT);
    case Language::Lua:
      return profile(text, s::LUA);
    case Language::Zig:
      return profile(text, s::ZIG);
    case Language::Haskell:
      return profile(text, s::HASKELL);
    case Language::Shell:
      return profile(text, s::SHELL);
    case Language::Sql:
      return profile(text, s::SQL);
    case Language::Rhai:
      return profile(text, s::RHAI);
    case Language::Json:
      // Not `profile` with the JSON table: that would leave keys coloured as plain strings, since
      // `s::json` marks them in a second step.
      return s::json(text);
    case Language::Ron:
      return s::ron(text);
    case Language::Toml:
      // The flag decides whether a line starting with `;` is a comment: not here, but it is for
      // INI just below.
      return s::toml(text, false);
    case Language::Ini:
      return s::toml(text, true);
    case Language::Yaml:
      return s::yaml(text);
    case Language::Markdown:
      return s::markdown(text);
    case Language::Html:
    case Language::Xml:
      return s::marcado(text);
    case Language::Css:
      return s::css(text);
    case Language::Diff:
      return s::diff(text);
    case Language::CSharp:
      return profile(text, s::CSHARP);
    case Language::Scala:
      return profile(text, s::SCALA);
    case Language::Dart:
      return profile(text, s::DART);
    case Language::Nim:
      return profile(text, s::NIM);
    case Language::Elixir:
      return profile(text, s::ELIXIR);
    case Language::Erlang:
      return profile(text, s::ERLANG);
    case Language::Clojure:
      return profile(text, s::CLOJURE);
    case Language::R:
      return profile(text, s::ERRE);
    case Language::Perl:
      return profile(text, s::PERL);
    case Language::Julia:
      return profile(text, s::JULIA);
    case Language::OCaml:
      return profile(text, s::OCAML);
    case Language::Elisp:
      return profile(text, s::ELISP);
    case Language::VimScript:
      return profile(text, s::VIMSCRIPT);
    case Language::Asm:
      return profile(text, s::ASM);
    case Language::PowerShell:
      return profile(text, s::POWERSHELL);
    case Language::Batch:
      return profile(text, s::BATCH);
    case Language::Make:
      return profile(text, s::MAKE);
    case Language::CMake:
      return profile(text, s::CMAKE);
    case Language::Dockerfile:
      return profile(text, s::DOCKERFILE);
    case Language::Nix:
      return profile(text, s::NIX);
    case Language::Terraform:
      return profile(text, s::HCL);
    case Language::Protobuf:
      return profile(text, s::PROTO);
    case Language::GraphQL:
      return profile(text, s::GRAPHQL);
    case Language::TeX:
      return profile(text, s::TEX);
    case Language::Groovy:
      return profile(text, s::GROOVY);
    case Language::Crystal:
      return profile(text, s::CRYSTAL);
  }
  // Reached when `language` holds a value that matches no case: the text then comes out
  // uncoloured, one Plain span per line.
  return plain_lines(text);
}

}  // namespace mirvane::widgets::text_editor_core::highlight
