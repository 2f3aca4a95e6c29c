/*
 * Holds what the highlighting techniques share: splitting text into lines, tidying and cutting
 * spans, naming languages and kinds, and keeping one syntax tree per language on each thread.
 * iterate_lines decides how many span lists a text has; fill_gaps then completes a line's sparse
 * spans, and spans_de_fila cuts them to a visual row. The cache keeps trees and stamps in two
 * arrays indexed by language, and a stamp exists only beside a tree. apply_pending_edits changes
 * the tree but not its stamp, so resellar has to follow it before the tree can match the new
 * version.
 */
#include "mirvane/widgets/text_editor_core/highlight.hpp"

#include <tree_sitter/api.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <string>

#include "platform/utf8/utf8.hpp"

namespace mirvane::widgets::text_editor_core::highlight {

namespace {

// Indexed by the enumerator's value, so the order must be that of Language. A new language needs
// its label at the same position and a larger kLanguageCount.
constexpr std::array<std::string_view, kLanguageCount> kLanguageLabels = {
    "Text",       "Rust",     "Python",    "WAT",      "JS",         "TS",    "Go",     "C",
    "C++",        "Java",     "Kotlin",    "Ruby",     "PHP",        "Swift", "Lua",    "Zig",
    "Haskell",    "Shell",    "SQL",       "Rhai",     "JSON",       "RON",   "TOML",   "INI",
    "YAML",       "Markdown", "HTML",      "XML",      "CSS",        "Diff",  "C#",     "Scala",
    "Dart",       "Nim",      "Elixir",    "Erlang",   "Clojure",    "R",     "Perl",   "Julia",
    "OCaml",      "Elisp",    "VimScript", "Asm",      "PowerShell", "Batch", "Make",   "CMake",
    "Dockerfile", "Nix",      "Terraform", "Protobuf", "GraphQL",    "TeX",   "Groovy", "Crystal",
};

// Unchecked: the result indexes arrays of kLanguageCount elements, so bytes from outside must pass
// through language_from_byte first.
std::size_t index_of(Language language) { return static_cast<std::size_t>(language); }

bool is_ascii_punctuation(unsigned char c) {
  const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  // Bytes of multi-byte characters lie above '~' and are refused, as are the space and control
  // characters.
  return c >= '!' && c <= '~' && !alnum;
}

// The first code point of valid UTF-8 text.
char32_t first_char(std::string_view text) {
  std::size_t i = 0;
  return platform::utf8::decode(text, i).value_or(platform::utf8::kReplacement);
}

}  // namespace

Language language_from_byte(std::uint8_t value) {
  // The last valid byte is 55, Crystal; 56 already reads as Text.
  if (value >= kLanguageCount) return Language::Text;
  return static_cast<Language>(value);
}

std::string_view rotulo(Language language) { return kLanguageLabels[index_of(language)]; }

std::string_view rotulo(SpanKind kind) {
  switch (kind) {
    case SpanKind::Keyword:
      return "Keyword";
    case SpanKind::Type:
      return "Type";
    case SpanKind::Function:
      return "Function";
    case SpanKind::String:
      return "String";
    case SpanKind::Constant:
      return "Constant";
    case SpanKind::Comment:
      return "Comment";
    case SpanKind::Operator:
      return "Operator";
    case SpanKind::Punctuation:
      return "Punctuation";
    case SpanKind::Identifier:
      return "Identifier";
    case SpanKind::Plain:
      return "Plain";
  }
  return "Plain";
}

// The result has one line more than the text has LFs: "a\r\nb\n" gives "a", "b" and "".
std::vector<std::string_view> iterate_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) break;
    std::size_t end = lf;
    // The test against start keeps an empty line from reading the character before it, which at
    // offset 0 would be outside the text.
    if (end > start && text[end - 1] == '\r') --end;
    lines.push_back(text.substr(start, end - start));
    start = lf + 1;
  }
  // The rest, empty when the text is empty or ends in LF.
  lines.push_back(text.substr(start));
  return lines;
}

std::vector<std::vector<Span>> plain_lines(std::string_view text) {
  std::vector<std::vector<Span>> out;
  for (const std::string_view line : iterate_lines(text)) {
    // Columns are characters, not bytes. An empty line still gets its one span, [0, 0).
    out.push_back({Span{0, platform::utf8::count(line), SpanKind::Plain}});
  }
  return out;
}

std::vector<Span> fill_gaps(std::span<const Span> spans, std::size_t char_count) {
  if (spans.empty()) return {Span{0, char_count, SpanKind::Plain}};
  // Counted first: a long line has as many spans as characters, and twice
  // that reserved is memory the system must first fault in.
  std::size_t n = 0;
  {
    // This pass repeats the conditions of the one below without storing anything; change both
    // together, or the reserved size no longer fits.
    std::size_t at = 0;
    for (const Span& s : spans) {
      const std::size_t start = std::min<std::size_t>(s.start, char_count);
      const std::size_t end = std::min<std::size_t>(s.end, char_count);
      if (at < start) {
        ++n;
        at = start;
      }
      if (at < end) {
        ++n;
        at = end;
      }
    }
    if (at < char_count) ++n;
  }
  std::vector<Span> out;
  out.reserve(n);
  // at is the first column not yet covered and only moves forward. With 10 columns, Keyword [2, 5)
  // and String [4, 7) become Plain [0, 2), Keyword [2, 5), String [5, 7) and Plain [7, 10); a span
  // wholly behind at adds nothing.
  std::size_t at = 0;
  for (const Span& s : spans) {
    // Clamped to the line so that no span ends past it or before its start.
    const std::size_t start = std::min<std::size_t>(s.start, char_count);
    const std::size_t end = std::min<std::size_t>(s.end, char_count);
    if (at < start) {
      out.push_back({at, start, SpanKind::Plain});
      at = start;
    }
    if (at < end) {
      out.push_back({at, end, s.kind});
      at = end;
    }
  }
  if (at < char_count) out.push_back({at, char_count, SpanKind::Plain});
  return out;
}

std::optional<SpanKind> simbolo(std::string_view token) {
  if (token.empty()) return std::nullopt;
  for (const char c : token) {
    if (!is_ascii_punctuation(static_cast<unsigned char>(c))) return std::nullopt;
  }
  // Only single characters are looked up here, so "(" is Punctuation but "((" falls through to
  // Operator.
  if (token.size() == 1 &&
      std::string_view("#(),.:;[]{}").find(token[0]) != std::string_view::npos) {
    return SpanKind::Punctuation;
  }
  if (token == "::" || token == "->" || token == "=>") return SpanKind::Punctuation;
  return SpanKind::Operator;
}

bool empieza_en_mayuscula(std::string_view text) {
  if (text.empty()) return false;
  const char32_t c = first_char(text);
  if (c >= U'A' && c <= U'Z') return true;
  // ASCII was settled above; everything else below U+00C0 counts as not uppercase without asking
  // ICU.
  return c >= 0xC0 && u_isupper(static_cast<UChar32>(c));
}

std::vector<Span> spans_de_fila(std::span<const Span> spans, std::size_t inicio,
                                std::optional<std::size_t> fin) {
  std::vector<Span> out;
  for (const Span& s : spans) {
    const std::size_t start = std::max<std::size_t>(s.start, inicio);
    const std::size_t end = fin ? std::min<std::size_t>(s.end, *fin) : s.end;
    // Must come before the subtraction: for a span ending left of the row, end - inicio would wrap
    // around. For the row [5, 8), a span [3, 9) is cut to [5, 8) and stored as [0, 3).
    if (start >= end) continue;
    out.push_back({start - inicio, end - inicio, s.kind});
  }
  return out;
}

void DeleteTree::operator()(TSTree* tree) const { ts_tree_delete(tree); }

// The pointer is borrowed and dangles once put replaces the tree.
TSTree* TreeCache::get(Language language) const { return trees_[index_of(language)].get(); }

void TreeCache::put(Language language, TreePtr tree) {
  trees_[index_of(language)] = std::move(tree);
  // The old stamp described the tree just deleted; left in place, it could make the new one pass
  // for a match.
  sellos_[index_of(language)].reset();
}

void TreeCache::put(Language language, TreePtr tree, Sello sello) {
  // Read before the move, which leaves tree null. The stamp is set after the inner put, since that
  // call clears it.
  const bool any = tree != nullptr;
  put(language, std::move(tree));
  if (any) sellos_[index_of(language)] = sello;
}

std::optional<Sello> TreeCache::sello(Language language) const {
  return sellos_[index_of(language)];
}

void TreeCache::resellar(Language language, Sello sello) {
  if (trees_[index_of(language)] != nullptr) sellos_[index_of(language)] = sello;
}

TreePtr TreeCache::take(Language language) {
  sellos_[index_of(language)].reset();
  // The explicit move is needed because an array element is not moved on return by itself; it also
  // leaves the slot null.
  return std::move(trees_[index_of(language)]);
}

TreeCache& tree_cache() {
  // One cache per thread means no locking, but the reference must not be passed to another thread.
  thread_local TreeCache cache;
  return cache;
}

void apply_pending_edits(Language language, std::span<const InputEdit> edits) {
  if (edits.empty()) return;
  TSTree* tree = tree_cache().get(language);
  if (tree == nullptr) return;
  for (const InputEdit& e : edits) {
    const TSInputEdit ts{
        e.start_byte,
        e.old_end_byte,
        e.new_end_byte,
        TSPoint{e.start_point.row, e.start_point.column},
        TSPoint{e.old_end_point.row, e.old_end_point.column},
        TSPoint{e.new_end_point.row, e.new_end_point.column},
    };
    // ts_tree_edit only shifts positions and marks what changed; the text still has to be parsed
    // again. Each edit applies to the tree as the earlier ones left it, so their order matters.
    ts_tree_edit(tree, &ts);
  }
}

// Storing null deletes the tree and clears its stamp together.
void invalidate_tree_cache(Language language) { tree_cache().put(language, nullptr); }

}  // namespace mirvane::widgets::text_editor_core::highlight
