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

// tree-sitter's tree, kept opaque so that its header stays out of ours.
struct TSTree;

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

// One coloured run of one line, half-open, in character columns.
struct Span {
  std::size_t start = 0;
  std::size_t end = 0;
  SpanKind kind = SpanKind::Plain;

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

// The last tree parsed for each language on one thread; it owns its trees
// and deletes them with itself, when the thread ends.
class TreeCache {
 public:
  TreeCache() = default;
  TreeCache(const TreeCache&) = delete;
  TreeCache& operator=(const TreeCache&) = delete;

  // The cached tree, still owned by the cache; null when there is none.
  TSTree* get(Language language) const;
  // Takes the tree, dropping the one it replaces.
  void put(Language language, TreePtr tree);
  // Hands the tree over, leaving none.
  TreePtr take(Language language);

 private:
  std::array<TreePtr, kLanguageCount> trees_;
};

// This thread's cache, created empty on first use. Every editor that
// highlights a language on this thread shares its one tree.
TreeCache& tree_cache();

// Applies the edits, in order, to the language's cached tree; with no tree
// they are dropped (the next parse starts afresh anyway).
void apply_pending_edits(Language language, std::span<const InputEdit> edits);

// Drops the language's cached tree, if any.
void invalidate_tree_cache(Language language);

}  // namespace mirvane::widgets::text_editor_core::highlight
