#include "mirvane/widgets/text_editor_core/syntax/highlight.hpp"

#include <tree_sitter/api.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <string>

#include "mirvane/widgets/text_editor_core/syntax/lexer_p.hpp"
#include "platform/utf8/utf8.hpp"

namespace mirvane::widgets::text_editor_core::highlight {

namespace {

constexpr std::array<std::string_view, kLanguageCount> kLanguageLabels = {
    "Text",       "Rust",     "Python",    "WAT",      "JS",         "TS",    "Go",     "C",
    "C++",        "Java",     "Kotlin",    "Ruby",     "PHP",        "Swift", "Lua",    "Zig",
    "Haskell",    "Shell",    "SQL",       "Rhai",     "JSON",       "RON",   "TOML",   "INI",
    "YAML",       "Markdown", "HTML",      "XML",      "CSS",        "Diff",  "C#",     "Scala",
    "Dart",       "Nim",      "Elixir",    "Erlang",   "Clojure",    "R",     "Perl",   "Julia",
    "OCaml",      "Elisp",    "VimScript", "Asm",      "PowerShell", "Batch", "Make",   "CMake",
    "Dockerfile", "Nix",      "Terraform", "Protobuf", "GraphQL",    "TeX",   "Groovy", "Crystal",
};

std::size_t index_of(Language language) { return static_cast<std::size_t>(language); }

bool is_ascii_punctuation(unsigned char c) {
  const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return c >= '!' && c <= '~' && !alnum;
}

// The first code point of valid UTF-8 text.
char32_t first_char(std::string_view text) {
  std::size_t i = 0;
  return platform::utf8::decode(text, i).value_or(platform::utf8::kReplacement);
}

}  // namespace

Language language_from_byte(std::uint8_t value) {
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

std::vector<std::string_view> iterate_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  lines.reserve(detail::line_count(text));
  detail::for_each_line(text, [&](std::string_view line) { lines.push_back(line); });
  return lines;
}

// --- The packed store ---
//
// A span is a byte, its kind in the high four bits and its length in the low
// four; a length of 15 or more writes 15 there and the length less 15 after
// it, seven bits a byte, low bits first, the high bit set on every byte but
// the last. Each span starts where the one before it ended, so only lengths
// are stored.
//
// A line's length is written the same way, seven bits a byte, as twice the
// bytes of its spans. An empty line's one span (plain, no columns) is not
// stored: a run of empty lines within one block is one odd byte, 2k + 1 for
// k + 1 lines. A million empty lines thus take 16 KB of lengths and 256 KB
// of block starts, not the five megabytes a span byte and a four-byte offset
// per line would.

namespace {

static_assert(static_cast<unsigned>(SpanKind::Plain) < 16, "a kind is four bits");

constexpr unsigned kLongLength = 15;

// Reads the span at `at` (before `end`); returns the byte past it.
const std::uint8_t* decode_span(const std::uint8_t* at, const std::uint8_t* end,
                                std::size_t& length, SpanKind& kind) {
  const std::uint8_t head = *at++;
  kind = static_cast<SpanKind>(head >> 4);
  length = head & 0x0F;
  if (length == kLongLength) {
    std::size_t more = 0;
    for (unsigned shift = 0; at != end; shift += 7) {
      const std::uint8_t b = *at++;
      if (shift < 64) more |= static_cast<std::size_t>(b & 0x7F) << shift;
      if ((b & 0x80) == 0) break;
    }
    length += more;
  }
  return at;
}

void encode_span(std::vector<std::uint8_t>& out, std::uint32_t length, SpanKind kind) {
  const auto k = static_cast<std::uint8_t>(static_cast<unsigned>(kind) << 4);
  if (length < kLongLength) {
    out.push_back(static_cast<std::uint8_t>(k | length));
    return;
  }
  out.push_back(static_cast<std::uint8_t>(k | kLongLength));
  std::uint32_t more = length - kLongLength;
  while (more >= 0x80) {
    out.push_back(static_cast<std::uint8_t>((more & 0x7F) | 0x80));
    more >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(more));
}

std::size_t add_saturating(std::size_t a, std::size_t b) {
  return b > SIZE_MAX - a ? SIZE_MAX : a + b;
}

// The one span of an empty line: plain, no columns.
constexpr std::uint8_t kEmptyLine = static_cast<unsigned>(SpanKind::Plain) << 4;
constexpr std::array<std::uint8_t, 1> kEmptyLineStore = {kEmptyLine};

void encode_length(std::vector<std::uint8_t>& out, std::size_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<std::uint8_t>((value & 0x7F) | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(value));
}

const std::uint8_t* decode_length(const std::uint8_t* at, std::size_t& value) {
  value = 0;
  for (unsigned shift = 0;; shift += 7) {
    const std::uint8_t b = *at++;
    value |= static_cast<std::size_t>(b & 0x7F) << shift;
    if ((b & 0x80) == 0) return at;
  }
}

}  // namespace

SpanView::iterator::iterator(const SpanView& view, const std::uint8_t* at)
    : at_(at), next_(at), end_(view.end_), cut_(view.cut_), from_(view.from_), to_(view.to_) {
  settle();
}

void SpanView::iterator::settle() {
  while (at_ != end_) {
    SpanKind kind = SpanKind::Plain;
    next_ = decode_span(at_, end_, length_, kind);
    const std::size_t stop = add_saturating(column_, length_);
    if (!cut_) {
      span_ = Span{column_, stop, kind};
      return;
    }
    // Spans follow one another: once one starts past the cut, all do.
    if (column_ >= to_) {
      at_ = end_;
      return;
    }
    const std::size_t a = std::max(column_, from_);
    const std::size_t b = std::min(stop, to_);
    if (a < b) {
      span_ = Span{a - from_, b - from_, kind};
      return;
    }
    column_ = stop;
    at_ = next_;
  }
}

void SpanView::iterator::step() {
  column_ = add_saturating(column_, length_);
  at_ = next_;
  settle();
}

std::size_t SpanView::size() const {
  std::size_t n = 0;
  for (auto it = begin(); it != end(); ++it) ++n;
  return n;
}

Span SpanView::back() const {
  Span last;
  for (const Span s : *this) last = s;
  return last;
}

SpanView SpanView::cut(std::size_t start, std::optional<std::size_t> end) const {
  SpanView v = *this;
  v.cut_ = true;
  v.from_ = add_saturating(from_, start);
  if (end) v.to_ = std::min(to_, add_saturating(from_, *end));
  return v;
}

bool operator==(const SpanView& a, const SpanView& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

bool operator==(const SpanView& a, std::span<const Span> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

SpanView LineSpans::spans_of(std::size_t row) const {
  if (row >= line_count()) return {};
  // From the first line of the row's block, past the lengths of the lines
  // before it.
  const Block& block = store_->blocks[row / kBlockLines];
  const std::uint8_t* length = store_->lengths.data() + block.lengths;
  std::size_t at = block.bytes;
  for (std::size_t before = row % kBlockLines;;) {
    if ((*length & 1) != 0) {
      const std::size_t run = (*length >> 1) + 1u;
      if (before < run) return SpanView(kEmptyLineStore.data(), kEmptyLineStore.data() + 1);
      before -= run;
      ++length;
      continue;
    }
    std::size_t n = 0;
    length = decode_length(length, n);
    n /= 2;
    if (before == 0) {
      const std::uint8_t* base = store_->bytes.data() + at;
      return SpanView(base, base + n);
    }
    at += n;
    --before;
  }
}

std::vector<std::vector<Span>> LineSpans::to_vectors() const {
  std::vector<std::vector<Span>> out;
  out.reserve(line_count());
  for (std::size_t r = 0; r < line_count(); ++r) out.push_back(spans_of(r).to_vector());
  return out;
}

LineSpans LineSpans::from_vectors(std::span<const std::vector<Span>> lines) {
  Builder out;
  for (const std::vector<Span>& line : lines) out.add_line(line);
  return std::move(out).finish();
}

bool operator==(const LineSpans& a, const LineSpans& b) {
  if (a.store_ == b.store_) return true;
  // The packing is canonical: the same spans are the same bytes.
  if (a.line_count() != b.line_count()) return false;
  if (a.empty()) return true;
  return a.store_->lengths == b.store_->lengths && a.store_->bytes == b.store_->bytes;
}

void LineSpans::Builder::reserve(std::size_t lines, std::size_t text_bytes) {
  store_.bytes.reserve(add_saturating(text_bytes, lines));
  // A length takes a byte, and every further byte stands for over sixty
  // bytes of spans, so of text.
  store_.lengths.reserve(add_saturating(lines, text_bytes / 16));
  store_.blocks.reserve(lines / kBlockLines + 1);
}

void LineSpans::Builder::push(std::size_t length, SpanKind kind) {
  // Past 4 GiB the offsets would wrap: what comes after has no spans. A
  // span takes at most six bytes.
  if (store_.bytes.size() > UINT32_MAX - 6) return;
  encode_span(store_.bytes, Span::column(length), kind);
}

void LineSpans::Builder::end_line() {
  if (store_.lines % kBlockLines == 0) {
    store_.blocks.push_back({open_, store_.lengths.size()});
    run_ = SIZE_MAX;
  }
  const std::size_t n = store_.bytes.size() - open_;
  if (n == 1 && store_.bytes.back() == kEmptyLine) {
    store_.bytes.pop_back();
    // A run never leaves its block, so it counts at most 64 lines and its
    // byte stays below 128.
    if (run_ != SIZE_MAX) {
      store_.lengths[run_] = static_cast<std::uint8_t>(store_.lengths[run_] + 2);
    } else {
      run_ = store_.lengths.size();
      store_.lengths.push_back(1);
    }
  } else {
    encode_length(store_.lengths, 2 * n);
    run_ = SIZE_MAX;
  }
  ++store_.lines;
  open_ = store_.bytes.size();
}

void LineSpans::Builder::add_line(std::span<const Span> spans) {
  std::uint32_t at = 0;
  for (const Span& s : spans) {
    const std::uint32_t end = std::max(s.end, at);
    push(end - at, s.kind);
    at = end;
  }
  end_line();
}

LineSpans LineSpans::Builder::finish() && {
  // Spans of a line never closed belong to no line.
  store_.bytes.resize(open_);
  return LineSpans(std::make_shared<const Store>(std::move(store_)));
}

LineSpans plain_lines(std::string_view text) {
  LineSpans::Builder out;
  out.reserve(detail::line_count(text), text.size());
  detail::for_each_line(text, [&](std::string_view line) {
    const Span whole{0, platform::utf8::count(line), SpanKind::Plain};
    out.add_line(std::span(&whole, 1));
  });
  return std::move(out).finish();
}

void fill_gaps(std::span<const Span> spans, std::size_t char_count, std::vector<Span>& out) {
  out.clear();
  detail::GapFill fill(char_count);
  const auto emit = [&](std::size_t start, std::size_t end, SpanKind kind) {
    out.push_back({start, end, kind});
  };
  for (const Span& s : spans) fill.push(s, emit);
  fill.finish(emit);
}

std::optional<SpanKind> simbolo(std::string_view token) {
  if (token.empty()) return std::nullopt;
  for (const char c : token) {
    if (!is_ascii_punctuation(static_cast<unsigned char>(c))) return std::nullopt;
  }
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
  return c >= 0xC0 && u_isupper(static_cast<UChar32>(c));
}

SpanView spans_de_fila(SpanView spans, std::size_t inicio, std::optional<std::size_t> fin) {
  return spans.cut(inicio, fin);
}

void DeleteTree::operator()(TSTree* tree) const { ts_tree_delete(tree); }

TSTree* TreeCache::get(Language language) const { return trees_[index_of(language)].get(); }

void TreeCache::put(Language language, TreePtr tree) {
  trees_[index_of(language)] = std::move(tree);
  stamps_[index_of(language)].reset();
}

void TreeCache::put(Language language, TreePtr tree, TreeStamp stamp) {
  const bool any = tree != nullptr;
  put(language, std::move(tree));
  if (any) stamps_[index_of(language)] = stamp;
}

std::optional<TreeStamp> TreeCache::stamp(Language language) const {
  return stamps_[index_of(language)];
}

void TreeCache::restamp(Language language, TreeStamp stamp) {
  if (trees_[index_of(language)] != nullptr) stamps_[index_of(language)] = stamp;
}

TreePtr TreeCache::take(Language language) {
  stamps_[index_of(language)].reset();
  return std::move(trees_[index_of(language)]);
}

TreeCache& tree_cache() {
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
    ts_tree_edit(tree, &ts);
  }
}

void invalidate_tree_cache(Language language) { tree_cache().put(language, nullptr); }

}  // namespace mirvane::widgets::text_editor_core::highlight
