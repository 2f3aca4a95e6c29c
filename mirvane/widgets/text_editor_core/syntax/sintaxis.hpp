// Highlighting by lexers: the generic tokenizer driven by a language's
// lexical profile, and the hand-written lexers of the data formats (JSON,
// RON, TOML, INI, YAML) and of Markdown, HTML and XML, CSS and diffs. Each
// takes the whole text and gives the spans of each line of
// `highlight::iterate_lines`, in character columns.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "mirvane/widgets/text_editor_core/syntax/highlight.hpp"

namespace mirvane::widgets::text_editor_core::sintaxis {

using highlight::Span;
using highlight::SpanKind;
using LineSpans = highlight::LineSpans;

// What the tokenizer needs to know of a language family.
struct PerfilLexico {
  std::optional<std::pair<std::string_view, std::string_view>> comentario_bloque;
  std::span<const std::string_view> palabras_clave;    // `Keyword`
  std::span<const std::string_view> tipos;             // `Type`
  std::span<const std::string_view> constantes;        // `Constant`
  std::span<const std::string_view> comentario_linea;  // tried in order
  std::span<const char32_t> comillas;     // a string ends at the character it began with
  std::span<const char32_t> extra_ident;  // inside identifiers, besides letters, digits, "_"
  std::span<const char32_t> sigilos;      // may start an identifier and appear in it
  std::span<const char32_t> anotaciones;  // directly before an identifier: an annotation
  bool comillas_triples = false;          // a delimiter written three times spans lines
  bool insensible = false;                // the word lists ignore ASCII case
  bool mayuscula_es_tipo = false;         // an unlisted capitalised word is a `Type`
  bool preprocesador = false;             // "#" opening a line's code starts a directive
};

extern const PerfilLexico JS, GO, C, JAVA, RUBY, PHP, SWIFT, LUA, ZIG, HASKELL, SHELL, SQL, RHAI,
    CSHARP, SCALA, DART, NIM, ELIXIR, ERLANG, CLOJURE, ERRE, PERL, JULIA, OCAML, ELISP, VIMSCRIPT,
    ASM, POWERSHELL, BATCH, MAKE, CMAKE, DOCKERFILE, NIX, HCL, PROTO, GRAPHQL, TEX, GROOVY, CRYSTAL,
    RUST, PYTHON, JSON, RON;

// Every profile, for whoever needs to look at them all.
std::span<const PerfilLexico* const> profiles();

// Columns of a line the tokens colour; past them the line is plain.
inline constexpr std::size_t kHighlightedColumns = 20'000;

// The spans of each line; adjacent operators (and adjacent brackets) are one
// span.
LineSpans tokenizar(std::string_view text, const PerfilLexico& profile);

// Whether the word is in the list; with `insensible`, ASCII case is ignored.
bool clasificar(std::string_view word, std::span<const std::string_view> list, bool insensible);
// The first column at or after `from` where the pattern's characters occur.
std::optional<std::size_t> buscar(std::u32string_view line, std::size_t from,
                                  std::string_view pattern);
bool inicio_ident(char32_t c, const PerfilLexico& profile);
bool cuerpo_ident(char32_t c, const PerfilLexico& profile);

LineSpans json(std::string_view text);
LineSpans ron(std::string_view text);
LineSpans toml(std::string_view text, bool ini);
// The spans of a TOML value from column `from` to the end of the line.
std::vector<Span> valor_toml(std::u32string_view line, std::size_t from);
LineSpans yaml(std::string_view text);
LineSpans markdown(std::string_view text);
LineSpans marcado(std::string_view text);
LineSpans css(std::string_view text);
LineSpans diff(std::string_view text);

}  // namespace mirvane::widgets::text_editor_core::sintaxis
