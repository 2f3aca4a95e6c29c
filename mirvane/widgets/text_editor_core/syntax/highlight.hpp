// What the editor state and every highlighting technique share: languages,
// coloured spans, the editor's highlight cache, the line helpers, the cut of
// a line's spans to one visual row, and the per-thread cache of syntax trees
// with the two operations that keep it in step with edits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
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
      : start(column(start_column)), end(column(end_column)), kind(k) {}

  static constexpr std::uint32_t column(std::size_t c) {
    return c > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(c);
  }

  friend bool operator==(const Span&, const Span&) = default;
};

// One line's spans, read from a `LineSpans` as they are decoded: a forward
// range of `Span` values that borrows the store and never copies it. A cut
// (`cut`) is a view too, of the columns it keeps.
class SpanView {
 public:
  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using iterator_concept = std::forward_iterator_tag;
    using value_type = Span;
    using difference_type = std::ptrdiff_t;
    using reference = Span;
    using pointer = void;

    iterator() = default;
    Span operator*() const { return span_; }
    iterator& operator++() {
      step();
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      step();
      return before;
    }
    friend bool operator==(const iterator& a, const iterator& b) { return a.at_ == b.at_; }

   private:
    friend class SpanView;
    iterator(const SpanView& view, const std::uint8_t* at);
    // Decodes the span at at_ into span_, skipping what the cut leaves empty.
    void settle();
    void step();

    const std::uint8_t* at_ = nullptr;
    const std::uint8_t* next_ = nullptr;  // past the span at at_
    const std::uint8_t* end_ = nullptr;
    std::size_t column_ = 0;  // where the span at at_ starts in the line
    std::size_t length_ = 0;  // its length
    bool cut_ = false;
    std::size_t from_ = 0;
    std::size_t to_ = SIZE_MAX;
    Span span_;
  };
  using const_iterator = iterator;
  using value_type = Span;

  SpanView() = default;  // no spans

  iterator begin() const { return iterator(*this, begin_); }
  iterator end() const { return iterator(*this, end_); }
  bool empty() const { return begin() == end(); }
  // Counted by decoding them all.
  std::size_t size() const;
  // The first and last span; the view must not be empty (`back` decodes all).
  Span front() const { return *begin(); }
  Span back() const;

  // The spans cut to the columns [start, end) (end absent: to the line's
  // end) and shifted so that `start` is column 0; a span the cut leaves
  // empty is dropped. A cut of a cut cuts the columns it shows.
  SpanView cut(std::size_t start, std::optional<std::size_t> end) const;

  std::vector<Span> to_vector() const { return {begin(), end()}; }
  // The first byte of the store it reads (a view lends, never copies); the
  // one span of every empty line is one byte all stores share.
  const std::uint8_t* data() const { return begin_; }

  friend bool operator==(const SpanView& a, const SpanView& b);
  friend bool operator==(const SpanView& a, std::span<const Span> b);

 private:
  friend class LineSpans;
  SpanView(const std::uint8_t* begin, const std::uint8_t* end) : begin_(begin), end_(end) {}

  const std::uint8_t* begin_ = nullptr;
  const std::uint8_t* end_ = nullptr;
  bool cut_ = false;
  std::size_t from_ = 0;  // with cut_: the line's columns [from_, to_) show, from_ as 0
  std::size_t to_ = SIZE_MAX;
};

// The spans of every line of a text, one line per line of `iterate_lines`.
// Each line's spans cover it from column 0, every one starting where the one
// before ended. They are packed into one store, a byte for a span shorter
// than 15 columns, and each line's place in it takes about a byte (its
// length), with where every 64th line starts. An empty line (one plain span
// of no columns) stores no span, and a run of them takes one byte. Every
// byte the first highlight writes is a fresh page the system must fault in:
// a million empty lines write a quarter of a megabyte. Copies share the
// store, which never changes once built; the store holds at most 4 GiB, and
// lines past that have no spans.
class LineSpans {
 public:
  class Builder;

  LineSpans() = default;  // no lines

  std::size_t line_count() const { return store_ ? store_->lines : 0; }
  bool empty() const { return line_count() == 0; }
  // The spans of line `row`; none past the last line.
  SpanView spans_of(std::size_t row) const;
  // One list per line: a copy, for comparing and printing.
  std::vector<std::vector<Span>> to_vectors() const;
  // The lines of lists that each cover their line as `Builder::add_line`
  // wants them.
  static LineSpans from_vectors(std::span<const std::vector<Span>> lines);

  friend bool operator==(const LineSpans& a, const LineSpans& b);

 private:
  // Where a block of `kBlockLines` lines starts: its first line's spans in
  // `bytes`, its length in `lengths`.
  struct Block {
    std::size_t bytes = 0;
    std::size_t lengths = 0;
  };
  static constexpr std::size_t kBlockLines = 64;
  struct Store {
    std::vector<std::uint8_t> bytes;  // the lines' spans, one line after another
    // Per line, seven bits a byte as a span's long length is, twice the
    // bytes of its spans; a run of k + 1 empty lines (not in `bytes`) in one
    // block is the one byte 2k + 1.
    std::vector<std::uint8_t> lengths;
    std::vector<Block> blocks;  // line r is in blocks[r / kBlockLines]
    std::size_t lines = 0;
  };
  explicit LineSpans(std::shared_ptr<const Store> store) : store_(std::move(store)) {}

  std::shared_ptr<const Store> store_;
};

// Makes a `LineSpans` line by line, span by span.
class LineSpans::Builder {
 public:
  Builder() = default;
  // Room for this many lines of a text of `text_bytes` bytes, taken once: the
  // store never needs more than a byte per byte of text and one per line, and
  // the part the spans do not fill is never touched.
  void reserve(std::size_t lines, std::size_t text_bytes);
  // Appends a span to the open line, starting where the one before it ended
  // (at column 0 for the first); lengths past 2^32 - 1 saturate.
  void push(std::size_t length, SpanKind kind);
  // Closes the open line; the next span opens another.
  void end_line();
  // Appends a line made of these spans, which cover it from column 0, each
  // starting where the one before ended (a span that does not is read as if
  // it did).
  void add_line(std::span<const Span> spans);
  LineSpans finish() &&;

 private:
  Store store_;
  std::size_t open_ = 0;  // where the open line's spans start in the store
  // The byte of the run of empty lines the last line closed belongs to;
  // SIZE_MAX when it was not empty. A run ends where its block does.
  std::size_t run_ = SIZE_MAX;
};

// An editor's last highlight: one list of spans per line of `iterate_lines`.
struct HighlightCache {
  LineSpans spans;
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
LineSpans plain_lines(std::string_view text);

// The spans (sorted by start, possibly overlapping) made to cover columns
// [0, char_count) with `Plain` in the gaps, into `out` (cleared first; its
// room is kept from line to line). Of two overlapping spans the earlier
// keeps the overlap; nothing reaches past char_count.
void fill_gaps(std::span<const Span> spans, std::size_t char_count, std::vector<Span>& out);

// The kind of a punctuation token: `Punctuation` for brackets, separators,
// "::", "->" and "=>", `Operator` for any other run of ASCII punctuation,
// nothing for empty text or text holding anything else.
std::optional<SpanKind> simbolo(std::string_view token);

// Whether the text starts with A..Z or an uppercase letter from U+00C0 on.
bool empieza_en_mayuscula(std::string_view text);

// A line's spans cut to the visual row [inicio, fin) (fin absent: to the end
// of the line) and shifted so that the row starts at column 0.
SpanView spans_de_fila(SpanView spans, std::size_t inicio, std::optional<std::size_t> fin);

// Deletes a tree-sitter tree.
struct DeleteTree {
  void operator()(TSTree* tree) const;
};
using TreePtr = std::unique_ptr<TSTree, DeleteTree>;

// Whose text a cached tree was built from: an editor state (by an id unique
// to it, never its address) and that state's version the tree matches. A tree
// is reused only by the same state at the same version.
struct TreeStamp {
  std::uint64_t owner = 0;
  std::uint64_t version = 0;

  friend bool operator==(const TreeStamp&, const TreeStamp&) = default;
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
  void put(Language language, TreePtr tree, TreeStamp stamp);
  // The stamp of the cached tree; none for a tree without one or no tree.
  std::optional<TreeStamp> stamp(Language language) const;
  // Restamps the cached tree (after its edits were applied); no tree: nothing.
  void restamp(Language language, TreeStamp stamp);
  // Hands the tree over, leaving none.
  TreePtr take(Language language);

 private:
  std::array<TreePtr, kLanguageCount> trees_;
  std::array<std::optional<TreeStamp>, kLanguageCount> stamps_;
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
using Classifier = std::optional<SpanKind> (*)(std::string_view kind, std::string_view parent,
                                               std::optional<std::string_view> field,
                                               std::string_view text);

std::optional<SpanKind> rust_kind(std::string_view kind, std::string_view parent,
                                  std::optional<std::string_view> field, std::string_view text);
std::optional<SpanKind> python_kind(std::string_view kind, std::string_view parent,
                                    std::optional<std::string_view> field, std::string_view text);

// tree-sitter's grammar entry point for a language (`tree_sitter_rust`, …).
using Grammar = const void* (*)();
// The grammar of each language; none for the languages tree-sitter does not
// highlight. The built-in table holds Rust and Python.
using GrammarTable = std::array<Grammar, kLanguageCount>;
const GrammarTable& grammars();

// Owns a tree-sitter parser.
struct DeleteParser {
  void operator()(TSParser* parser) const;
};
using ParserPtr = std::unique_ptr<TSParser, DeleteParser>;

// A new parser set to the language's grammar; none when the table has no
// grammar for it or the runtime refuses it (an incompatible version).
ParserPtr make_ts_parser(Language language, const GrammarTable& table = grammars());

// Texts of this many tokens (a line feed counts as one) are not parsed:
// tree-sitter's trees break past 65,535 levels of one construct, and this
// bound stays well below that.
inline constexpr std::size_t kMaxNesting = 32768;

// How much work one parse may do before the profile's tokens stand in,
// counted from what the parse does (the memory it asks for and the text it
// reads; parse_work_p.hpp), never from a clock: the same text with the same
// cached tree is coloured the same way on any machine and under any load.
// Error recovery in the Rust grammar is the dearest work a unit counts
// (about 3 ms a million units of the release build on a loaded machine of
// this project's), so the budget keeps it near 30 ms; ordinary code then
// parses up to about 40 KB (Python) to 60 KB (Rust), and the profile
// colours what is longer.
inline constexpr std::uint64_t kParseBudget = 10'000'000;

// --- The dispatcher ---

struct Highlighter {
  Language language = Language::Text;

  // The spans of each line of `iterate_lines` of the text. Text that is not
  // UTF-8 is highlighted as the buffer would repair it.
  LineSpans highlight(std::string_view text) const;

  // Parses the text with this thread's parser for the language, reusing the
  // cached tree only when `stamp` is given and equals the tree's stamp (the
  // caller has applied its edits to it), and caches the new tree under that
  // stamp. Without a grammar: plain lines. Past 4 GiB, at
  // `kMaxNesting` tokens or when the parse does more than
  // `kParseBudget` of work: the language's lexical profile (plain lines for
  // a language without one).
  static LineSpans highlight_treesitter(Language language, std::string_view text,
                                        Classifier classifier,
                                        std::optional<TreeStamp> stamp = std::nullopt,
                                        const GrammarTable& table = grammars());
};

}  // namespace mirvane::widgets::text_editor_core::highlight
