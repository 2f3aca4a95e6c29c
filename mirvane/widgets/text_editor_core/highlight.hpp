// What the editor state and every highlighting technique share: languages,
// coloured spans, the editor's highlight cache, the line helpers, the cut of
// a line's spans to one visual row, and the per-thread cache of syntax trees
// with the two operations that keep it in step with edits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

// tree-sitter's tree and parser, kept opaque so that its header stays out of ours.
struct TSTree;
struct TSParser;

namespace mirvane::widgets::text_editor_core::highlight {

// Stored in one byte; the values are part of stored state and never change.
enum class Language : std::uint8_t {
  Text,
  Rust,
  Python,
  Wat,
  Js,
  Ts,
  Go,
  C,
  Cpp,
  Java,
  Kotlin,
  Ruby,
  Php,
  Swift,
  Lua,
  Zig,
  Haskell,
  Shell,
  Sql,
  Rhai,
  Json,
  Ron,
  Toml,
  Ini,
  Yaml,
  Markdown,
  Html,
  Xml,
  Css,
  Diff,
  CSharp,
  Scala,
  Dart,
  Nim,
  Elixir,
  Erlang,
  Clojure,
  R,
  Perl,
  Julia,
  OCaml,
  Elisp,
  VimScript,
  Asm,
  PowerShell,
  Batch,
  Make,
  CMake,
  Dockerfile,
  Nix,
  Terraform,
  Protobuf,
  GraphQL,
  TeX,
  Groovy,
  Crystal,
};

inline constexpr std::size_t kLanguageCount = 56;

// The language stored as this byte; a byte past the last language reads as
// `Text`, so stored state from elsewhere cannot name a missing language.
Language language_from_byte(std::uint8_t value);

// "Text", "Rust", "WAT", "C++", "C#", …
std::string_view rotulo(Language language);

// The colour role of a span; stored in one byte.
enum class SpanKind : std::uint8_t {
  Keyword,
  Type,
  Function,
  String,
  Constant,
  Comment,
  Operator,
  Punctuation,
  Identifier,
  Plain,
};

// "Keyword", "Type", … "Plain".
std::string_view rotulo(SpanKind kind);

// One coloured run of one line, half-open, in character columns. Twelve
// bytes: a large text holds one per token, and the first highlight of it
// pays for every fresh page they fill.
struct Span {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  SpanKind kind = SpanKind::Plain;

  constexpr Span() = default;
  // Columns past 2^32 - 1 (a line of over four billion characters) saturate.
  constexpr Span(std::size_t start_column, std::size_t end_column, SpanKind k)
      : start(columna(start_column)), end(columna(end_column)), kind(k) {}

  static constexpr std::uint32_t columna(std::size_t c) {
    return c > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(c);
  }

  friend bool operator==(const Span&, const Span&) = default;
};

// An editor's last highlight: one list of spans per line of `iterate_lines`.
struct HighlightCache {
  std::vector<std::vector<Span>> spans;
  std::uint64_t version = 0;  // the editor's version they were computed for
  Language language = Language::Text;
};

// A point in tree-sitter's terms: row (line feeds before it) and byte column.
struct Point {
  std::uint32_t row = 0;
  std::uint32_t column = 0;

  friend bool operator==(const Point&, const Point&) = default;
};

// One syntax-tree edit, in bytes; the same six fields as tree-sitter's.
struct InputEdit {
  std::uint32_t start_byte = 0;
  std::uint32_t old_end_byte = 0;
  std::uint32_t new_end_byte = 0;
  Point start_point;
  Point old_end_point;
  Point new_end_point;

  friend bool operator==(const InputEdit&, const InputEdit&) = default;
};

// Lines split at LF only (tree-sitter's rows, unlike the buffer's lines); a
// CR just before the LF is left out. An empty text or one ending in LF has
// an empty last line. The views point into the text.
std::vector<std::string_view> iterate_lines(std::string_view text);

// One `Plain` span over each line of `iterate_lines`.
std::vector<std::vector<Span>> plain_lines(std::string_view text);

// The spans (sorted by start, possibly overlapping) made to cover columns
// [0, char_count) with `Plain` in the gaps. Of two overlapping spans the
// earlier keeps the overlap; nothing reaches past char_count.
std::vector<Span> fill_gaps(std::span<const Span> spans, std::size_t char_count);

// The kind of a punctuation token: `Punctuation` for brackets, separators,
// "::", "->" and "=>", `Operator` for any other run of ASCII punctuation,
// nothing for empty text or text holding anything else.
std::optional<SpanKind> simbolo(std::string_view token);

// Whether the text starts with A..Z or an uppercase letter from U+00C0 on.
bool empieza_en_mayuscula(std::string_view text);

// A line's spans cut to the visual row [inicio, fin) (fin absent: to the end
// of the line) and shifted so that the row starts at column 0.
std::vector<Span> spans_de_fila(std::span<const Span> spans, std::size_t inicio,
                                std::optional<std::size_t> fin);

// Deletes a tree-sitter tree.
struct DeleteTree {
  void operator()(TSTree* tree) const;
};
using TreePtr = std::unique_ptr<TSTree, DeleteTree>;

// Whose text a cached tree was built from: an editor state (by an id unique
// to it, never its address) and that state's version the tree matches. A tree
// is reused only by the same state at the same version.
struct Sello {
  std::uint64_t propietario = 0;
  std::uint64_t version = 0;

  friend bool operator==(const Sello&, const Sello&) = default;
};

// The last tree parsed for each language on one thread; it owns its trees
// and deletes them with itself, when the thread ends.
class TreeCache {
 public:
  TreeCache() = default;
  TreeCache(const TreeCache&) = delete;
  TreeCache& operator=(const TreeCache&) = delete;

  // The cached tree, still owned by the cache; null when there is none.
  TSTree* get(Language language) const;
  // Takes the tree, dropping the one it replaces; the tree has no stamp.
  void put(Language language, TreePtr tree);
  // Takes the tree with the stamp of the text it was built from.
  void put(Language language, TreePtr tree, Sello sello);
  // The stamp of the cached tree; none for a tree without one or no tree.
  std::optional<Sello> sello(Language language) const;
  // Restamps the cached tree (after its edits were applied); no tree: nothing.
  void resellar(Language language, Sello sello);
  // Hands the tree over, leaving none.
  TreePtr take(Language language);

 private:
  std::array<TreePtr, kLanguageCount> trees_;
  std::array<std::optional<Sello>, kLanguageCount> sellos_;
};

// This thread's cache, created empty on first use. Every editor that
// highlights a language on this thread shares its one tree.
TreeCache& tree_cache();

// Applies the edits, in order, to the language's cached tree; with no tree
// they are dropped (the next parse starts afresh anyway).
void apply_pending_edits(Language language, std::span<const InputEdit> edits);

// Drops the language's cached tree, if any.
void invalidate_tree_cache(Language language);

// --- Recognising a language ---

// From a file name (directories are stripped); anything unrecognised: `Text`.
Language from_file_name(std::string_view name);
// From a language tag as a code cell or a fenced block states it ("rs",
// "python", "gradle.kts"); anything unrecognised: `Text`.
Language from_cell_language(std::string_view tag);

// --- Highlighting with tree-sitter ---

// Turns a leaf into a span kind: the leaf's node kind, its parent's kind, the
// field the parent holds it under (if any) and its source text. Nothing: no
// span. Classifiers may look at the text only for its capitalisation (the
// highlighter caches their answers per node kind, parent kind and field).
using Clasificador = std::optional<SpanKind> (*)(std::string_view kind, std::string_view parent,
                                                 std::optional<std::string_view> field,
                                                 std::string_view text);

std::optional<SpanKind> rust_kind(std::string_view kind, std::string_view parent,
                                  std::optional<std::string_view> field, std::string_view text);
std::optional<SpanKind> python_kind(std::string_view kind, std::string_view parent,
                                    std::optional<std::string_view> field, std::string_view text);

// tree-sitter's grammar entry point for a language (`tree_sitter_rust`, …).
using Gramatica = const void* (*)();
// The grammar of each language; none for the languages tree-sitter does not
// highlight. The built-in table holds Rust and Python.
using TablaGramaticas = std::array<Gramatica, kLanguageCount>;
const TablaGramaticas& gramaticas();

// Owns a tree-sitter parser.
struct DeleteParser {
  void operator()(TSParser* parser) const;
};
using ParserPtr = std::unique_ptr<TSParser, DeleteParser>;

// A new parser set to the language's grammar; none when the table has no
// grammar for it or the runtime refuses it (an incompatible version).
ParserPtr make_ts_parser(Language language, const TablaGramaticas& tabla = gramaticas());

// Texts of this many tokens are not parsed: tree-sitter's trees break past
// 65,535 levels of one construct, and this bound stays well below that.
inline constexpr std::size_t kMaxAnidamiento = 32768;

// How much of this thread's CPU time one parse may take before the
// profile's tokens stand in. CPU time, not wall time, so that a loaded
// machine does not change what a text highlights as; a parse starved past
// `kEsperaAnalisisUs` of wall time stops all the same.
inline constexpr std::uint64_t kPresupuestoAnalisisUs = 30'000;
inline constexpr std::uint64_t kEsperaAnalisisUs = 500'000;

// --- The dispatcher ---

struct Highlighter {
  Language language = Language::Text;

  // One list of spans per line of `iterate_lines` of the text. Text that is
  // not UTF-8 is highlighted as the buffer would repair it.
  std::vector<std::vector<Span>> highlight(std::string_view text) const;

  // Parses the text with this thread's parser for the language, reusing the
  // cached tree only when `sello` is given and equals the tree's stamp (the
  // caller has applied its edits to it), and caches the new tree under that
  // stamp. Without a grammar: plain lines. Past 4 GiB, at
  // `kMaxAnidamiento` tokens or when the parse takes longer than
  // `kPresupuestoAnalisisUs`: the language's lexical profile (plain lines for
  // a language without one).
  static std::vector<std::vector<Span>> highlight_treesitter(
      Language language, std::string_view text, Clasificador clasificador,
      std::optional<Sello> sello = std::nullopt, const TablaGramaticas& tabla = gramaticas());
};

}  // namespace mirvane::widgets::text_editor_core::highlight
