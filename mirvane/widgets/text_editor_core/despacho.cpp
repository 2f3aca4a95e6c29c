// The dispatcher: each language's highlighting technique, and the lexer of
// the WebAssembly text format.
#include <string>

#include "mirvane/widgets/text_editor_core/highlight.hpp"
#include "mirvane/widgets/text_editor_core/lexico_p.hpp"
#include "mirvane/widgets/text_editor_core/sintaxis.hpp"
#include "platform/utf8/utf8.hpp"

namespace mirvane::widgets::text_editor_core::highlight {

namespace {

// Turns text into coloured spans line by line, with the technique picked by the language stored in
// the Highlighter. highlight first makes the text valid UTF-8, then sends Rust and Python to
// tree-sitter, WAT to the hand-written scanner wat, and the other languages to a tokenizer driven
// by a profile table, a scanner of their own or plain lines. wat walks a line once from left to
// right and keeps nothing of its own from one line to the next. Its words run until a character
// ident_wat refuses, such as a blank, quote, parenthesis, comma or semicolon.
bool ident_wat(char32_t c) {
  return detail::es_letra_ascii(c) || detail::es_digito_ascii(c) ||
         (c < 0x80 &&
          std::u32string_view(U"!#$%&'*+-./:<=>?@\\^_`|~").find(c) != std::u32string_view::npos);
}

// Whether the word (its characters, or its bytes when all are ASCII) is one
// of these.
template <class C>
bool una_de(std::basic_string_view<C> w, std::initializer_list<std::string_view> list) {
  for (const std::string_view x : list) {
    // Lengths must be equal as well, so "br" is not accepted as the beginning of "br_if".
    if (x.size() == w.size() && detail::en(w, 0, x)) return true;
  }
  return false;
}

LineSpans wat(std::string_view text) {
  return detail::por_lineas(text, [](auto line, detail::LineSink& spans) {
    using Char = typename decltype(line)::value_type;
    const std::size_t n = line.size();
    // The line's elements may be bytes or whole code points; at gives both as char32_t, so that
    // the tests below are written once.
    const auto at = [&](std::size_t k) { return detail::code_point(line[k]); };
    std::size_t i = 0;
    while (i < n) {
      const char32_t c = at(i);
      // A token takes at least the character at i. One that no branch below claims, such as a
      // comma or a lone semicolon, stays a one-column Operator.
      std::size_t e = i + 1;
      SpanKind kind = SpanKind::Operator;
      if (detail::es_blanco(c)) {
        while (e < n && detail::es_blanco(at(e))) ++e;
        kind = SpanKind::Plain;
      } else if (c == '"') {
        e = detail::fin_cadena(line, i, '"');
        kind = SpanKind::String;
      } else if (c == '$') {
        while (e < n && ident_wat(at(e))) ++e;
        kind = SpanKind::Identifier;
      } else if (c == '(' || c == ')') {
        kind = SpanKind::Punctuation;
      } else if (detail::es_digito_ascii(c) ||
                 (c == '-' && i + 1 < n && detail::es_digito_ascii(at(i + 1)))) {
        // Hex digits, the x of the prefix and the dot are accepted in any order, without checking
        // the number's form: "0xFF" at column 0 moves e from 1 to 4 and gives [0, 4).
        while (e < n && (detail::es_digito_ascii(at(e)) || at(e) == '.' || at(e) == 'x' ||
                         (at(e) >= 'a' && at(e) <= 'f') || (at(e) >= 'A' && at(e) <= 'F'))) {
          ++e;
        }
        kind = SpanKind::Constant;
      } else if (c == ';' && i + 1 < n && at(i + 1) == ';') {
        // The comment takes the rest of the line, so the scan stops here; the return leaves only
        // this line's call of the lambda.
        spans.push_back({i, n, SpanKind::Comment});
        return;
      } else if (detail::es_letra_ascii(c) || c == '_') {
        while (e < n && ident_wat(at(e))) ++e;
        // The dot is a word character, so a dotted instruction is compared whole: "local.get"
        // differs from "local", misses both lists and becomes a Function through its dot.
        const auto w = line.substr(i, e - i);
        if (una_de(w, {"module", "func",     "param",  "result", "local",        "export", "import",
                       "memory", "data",     "table",  "elem",   "type",         "global", "start",
                       "block",  "loop",     "if",     "then",   "else",         "end",    "br",
                       "br_if",  "br_table", "return", "call",   "call_indirect"})) {
          kind = SpanKind::Keyword;
        } else if (una_de(w,
                          {"i32", "i64", "f32", "f64", "v128", "funcref", "externref", "anyref"})) {
          kind = SpanKind::Type;
        } else if (w.find(static_cast<Char>('.')) != decltype(w)::npos) {
          kind = SpanKind::Function;
        } else {
          kind = SpanKind::Identifier;
        }
      }
      // Each token starts where the one before ended, which leaves no gaps to fill: "(i32.const
      // 5)" gives Punctuation [0, 1), Function [1, 10), Plain [10, 11), Constant [11, 12) and
      // Punctuation [12, 13).
      spans.push_back({i, e, kind});
      i = e;
    }
  });
}

LineSpans perfil(std::string_view text, const sintaxis::PerfilLexico& p) {
  return sintaxis::tokenizar(text, p);
}

}  // namespace

// Ill-formed text is repaired and highlighted through a second call, which relies on repair
// returning valid UTF-8 to end. The local copy may die on return because spans hold column
// numbers, not views; those columns count the characters of the repaired text.
LineSpans Highlighter::highlight(std::string_view text) const {
  if (!platform::utf8::is_valid(text)) {
    const std::string repaired = platform::utf8::repair(text);
    return highlight(repaired);
  }
  namespace s = sintaxis;
  // There is no default case: a value without a case here leaves the switch and gets plain lines
  // at the end.
  switch (language) {
    case Language::Text:
      return plain_lines(text);
    case Language::Rust:
      // No stamp is passed on this path, so the cached tree is not reused even when it came from
      // the same text.
      return highlight_treesitter(language, text, rust_kind);
    case Language::Python:
      return highlight_treesitter(language, text, python_kind);
    case Language::Wat:
      return wat(text);
    // Languages listed together share one profile, so a change to that table recolours both of
    // them.
    case Language::Js:
    case Language::Ts:
      return perfil(text, s::JS);
    case Language::Go:
      return perfil(text, s::GO);
    case Language::C:
    case Language::Cpp:
      return perfil(text, s::C);
    case Language::Java:
    case Language::Kotlin:
      return perfil(text, s::JAVA);
    case Language::Ruby:
      return perfil(text, s::RUBY);
    case Language::Php:
      return perfil(text, s::PHP);
    case Language::Swift:
      return perfil(text, s::SWIFT);
    case Language::Lua:
      return perfil(text, s::LUA);
    case Language::Zig:
      return perfil(text, s::ZIG);
    case Language::Haskell:
      return perfil(text, s::HASKELL);
    case Language::Shell:
      return perfil(text, s::SHELL);
    case Language::Sql:
      return perfil(text, s::SQL);
    case Language::Rhai:
      return perfil(text, s::RHAI);
    case Language::Json:
      return s::json(text);
    case Language::Ron:
      return s::ron(text);
    case Language::Toml:
      // TOML and INI go through the same scanner; the flag is true for INI.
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
      return perfil(text, s::CSHARP);
    case Language::Scala:
      return perfil(text, s::SCALA);
    case Language::Dart:
      return perfil(text, s::DART);
    case Language::Nim:
      return perfil(text, s::NIM);
    case Language::Elixir:
      return perfil(text, s::ELIXIR);
    case Language::Erlang:
      return perfil(text, s::ERLANG);
    case Language::Clojure:
      return perfil(text, s::CLOJURE);
    case Language::R:
      return perfil(text, s::ERRE);
    case Language::Perl:
      return perfil(text, s::PERL);
    case Language::Julia:
      return perfil(text, s::JULIA);
    case Language::OCaml:
      return perfil(text, s::OCAML);
    case Language::Elisp:
      return perfil(text, s::ELISP);
    case Language::VimScript:
      return perfil(text, s::VIMSCRIPT);
    case Language::Asm:
      return perfil(text, s::ASM);
    case Language::PowerShell:
      return perfil(text, s::POWERSHELL);
    case Language::Batch:
      return perfil(text, s::BATCH);
    case Language::Make:
      return perfil(text, s::MAKE);
    case Language::CMake:
      return perfil(text, s::CMAKE);
    case Language::Dockerfile:
      return perfil(text, s::DOCKERFILE);
    case Language::Nix:
      return perfil(text, s::NIX);
    case Language::Terraform:
      return perfil(text, s::HCL);
    case Language::Protobuf:
      return perfil(text, s::PROTO);
    case Language::GraphQL:
      return perfil(text, s::GRAPHQL);
    case Language::TeX:
      return perfil(text, s::TEX);
    case Language::Groovy:
      return perfil(text, s::GROOVY);
    case Language::Crystal:
      return perfil(text, s::CRYSTAL);
  }
  return plain_lines(text);
}

}  // namespace mirvane::widgets::text_editor_core::highlight
