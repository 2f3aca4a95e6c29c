// Highlighting from a tree-sitter syntax tree (Rust and Python).
#include <tree_sitter/api.h>

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "mirvane/widgets/text_editor_core/syntax/highlight.hpp"
#include "mirvane/widgets/text_editor_core/syntax/lexer_p.hpp"
#include "mirvane/widgets/text_editor_core/syntax/parse_work_p.hpp"
#include "mirvane/widgets/text_editor_core/syntax/sintaxis.hpp"
#include "platform/utf8/utf8.hpp"

extern "C" const TSLanguage* tree_sitter_rust();
extern "C" const TSLanguage* tree_sitter_python();

namespace mirvane::widgets::text_editor_core::highlight {

namespace {

const void* rust_grammar() { return tree_sitter_rust(); }
const void* python_grammar() { return tree_sitter_python(); }

bool one_of(std::string_view s, std::initializer_list<std::string_view> list) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

bool is_comment(std::string_view parent) {
  return parent.size() >= 7 && parent.ends_with("comment");
}

// This thread's parser for each language, with the grammar it was made for.
struct PooledParser {
  Grammar grammar_entry = nullptr;
  ParserPtr parser;
};

std::array<PooledParser, kLanguageCount>& parser_pool() {
  thread_local std::array<PooledParser, kLanguageCount> pool;
  return pool;
}

// A classifier's answers for one grammar, keyed by leaf symbol, parent symbol
// and field. An answer that depends on capitalisation is kept as both.
struct Answer {
  std::optional<SpanKind> uppercase;
  std::optional<SpanKind> lowercase;
};

using AnswerMemo = std::unordered_map<std::uint64_t, Answer>;

AnswerMemo& answer_memo(const TSLanguage* grammar, Classifier classifier) {
  struct MemoKey {
    const TSLanguage* grammar;
    Classifier classifier;
    AnswerMemo answer_memo;
  };
  thread_local std::vector<MemoKey> memos;
  for (MemoKey& c : memos) {
    if (c.grammar == grammar && c.classifier == classifier) return c.answer_memo;
  }
  memos.push_back({grammar, classifier, {}});
  return memos.back().answer_memo;
}

// Whether the text may make tree-sitter chain `kMaxNesting` levels: its
// trees count a repetition's depth (an error's included) in 16 bits and
// break past 65,535, which a prefix operator or an opening bracket repeated
// reaches. Every level holds a token, so fewer tokens are safe. Tokens are
// over-counted: a run of letters, digits and "_" is one (a letter after
// digits starts another: "1if" is two), every other character that is not
// ASCII whitespace is one, and so is every line feed: a text of blank lines
// holds no token yet costs a parse per line, and it gains nothing from a
// tree the profile would not give.
bool too_deeply_nested(std::string_view text) {
  enum class Inside : std::uint8_t { nothing, word, number };
  Inside inside = Inside::nothing;
  std::size_t tokens = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_') {
      if (inside != Inside::word) ++tokens;
      inside = Inside::word;
    } else if (c >= '0' && c <= '9') {
      if (inside == Inside::nothing) {
        ++tokens;
        inside = Inside::number;
      }
    } else {
      inside = Inside::nothing;
      const bool space = c == ' ' || (c >= 0x09 && c <= 0x0D);
      if (c == '\n' || (!space && platform::utf8::is_boundary(text, i))) ++tokens;
    }
    if (tokens >= kMaxNesting) return true;
  }
  return false;
}

// The lines of `iterate_lines`, one at a time, walked forward: nothing is
// kept per line, where a text of line feeds alone has a million of them.
class LineWalk {
 public:
  explicit LineWalk(std::string_view text) : text_(text), lf_(text.find('\n')) {}

  std::size_t row() const { return row_; }
  std::size_t start() const { return start_; }
  bool last() const { return lf_ == std::string_view::npos; }
  // Where the next line starts; only before the last.
  std::size_t next_start() const { return lf_ + 1; }
  // The line's text, without its LF and a CR just before it.
  std::string_view line() const {
    if (last()) return text_.substr(start_);
    std::size_t end = lf_;
    if (end > start_ && text_[end - 1] == '\r') --end;
    return text_.substr(start_, end - start_);
  }
  // On to the next line; only before the last.
  void advance() {
    ++row_;
    start_ = lf_ + 1;
    lf_ = text_.find('\n', start_);
  }
  void restart() { *this = LineWalk(text_); }

 private:
  std::string_view text_;
  std::size_t row_ = 0;
  std::size_t start_ = 0;
  std::size_t lf_;
};

// Byte offsets to (line, character column) against the lines of
// `iterate_lines`, clamped to the line (a CR before LF, or an LF, is past the
// line's end). Offsets that only grow are converted in linear time overall;
// one that goes back walks again from the first line.
class ColumnWalk {
 public:
  explicit ColumnWalk(std::string_view text) : text_(text), lines_(text) {}

  std::pair<std::size_t, std::size_t> at(std::size_t byte) {
    byte = std::min(byte, text_.size());
    if (byte < byte_) {
      lines_.restart();
      byte_ = 0;
      col_ = 0;
    }
    while (!lines_.last() && byte >= lines_.next_start()) {
      lines_.advance();
      byte_ = lines_.start();
      col_ = 0;
    }
    const std::size_t end = std::min(byte, lines_.start() + lines_.line().size());
    if (end > byte_) {
      col_ += platform::utf8::count(text_.substr(byte_, end - byte_));
      byte_ = end;
    }
    return {lines_.row(), col_};
  }

 private:
  std::string_view text_;
  LineWalk lines_;
  std::size_t byte_ = 0;  // a character boundary of the line at or before the last byte asked
  std::size_t col_ = 0;   // characters of the line before byte_
};

LineSpans walk_tree(TSTree* tree, std::string_view text, Classifier classifier) {
  const std::size_t line_count = detail::line_count(text);
  LineSpans::Builder out;
  out.reserve(line_count, text.size());
  // The leaves' spans of the row `rows` is at; the rows before it are
  // stored. The leaves come in the text's order, so rows are finished in
  // order.
  LineWalk rows(text);
  std::vector<Span> spans;
  const auto finish_until = [&](std::size_t row) {
    while (rows.row() < row) {
      const auto by_start = [](const Span& a, const Span& b) { return a.start < b.start; };
      if (!std::is_sorted(spans.begin(), spans.end(), by_start)) {
        std::stable_sort(spans.begin(), spans.end(), by_start);
      }
      detail::LineSink sink(out, platform::utf8::count(rows.line()));
      for (const Span& s : spans) sink.push_back(s);
      sink.finish();
      spans.clear();
      if (rows.last()) break;
      rows.advance();
    }
  };
  const TSLanguage* grammar = ts_tree_language(tree);
  AnswerMemo& memo = answer_memo(grammar, classifier);
  ColumnWalk from(text);
  ColumnWalk to(text);

  const TSNode root = ts_tree_root_node(tree);
  TSTreeCursor cursor = ts_tree_cursor_new(root);
  // The symbols of the nodes above the cursor; the root's parent is none.
  std::vector<TSSymbol> parents;
  const auto symbol_name = [&](TSSymbol s) -> std::string_view {
    const char* n = ts_language_symbol_name(grammar, s);
    return n == nullptr ? std::string_view() : std::string_view(n);
  };
  while (true) {
    const TSNode node = ts_tree_cursor_current_node(&cursor);
    if (ts_node_child_count(node) > 0 && ts_tree_cursor_goto_first_child(&cursor)) {
      parents.push_back(ts_node_symbol(node));
      continue;
    }
    // A leaf. The cursor's field is right even after an extra node, unlike
    // asking the parent for its child's field.
    const TSSymbol sym = ts_node_symbol(node);
    const TSSymbol parent = parents.empty() ? std::numeric_limits<TSSymbol>::max() : parents.back();
    const TSFieldId field = ts_tree_cursor_current_field_id(&cursor);
    const std::uint64_t key = (std::uint64_t{sym} << 32) | (std::uint64_t{parent} << 16) | field;
    auto it = memo.find(key);
    if (it == memo.end()) {
      const std::string_view parent_name =
          parents.empty() ? std::string_view() : symbol_name(parent);
      std::optional<std::string_view> field_name;
      if (field != 0) {
        if (const char* f = ts_language_field_name_for_id(grammar, field)) field_name = f;
      }
      it = memo.emplace(key, Answer{classifier(symbol_name(sym), parent_name, field_name, "A"),
                                    classifier(symbol_name(sym), parent_name, field_name, "a")})
               .first;
    }
    const std::size_t start = ts_node_start_byte(node);
    const std::size_t end = ts_node_end_byte(node);
    std::optional<SpanKind> kind = it->second.lowercase;
    if (it->second.uppercase != it->second.lowercase) {
      const bool ok = start <= end && end <= text.size() &&
                      platform::utf8::is_boundary(text, start) &&
                      platform::utf8::is_boundary(text, end);
      const std::string_view leaf = ok ? text.substr(start, end - start) : std::string_view();
      kind = empieza_en_mayuscula(leaf) ? it->second.uppercase : it->second.lowercase;
    }
    if (kind && start <= end) {
      const auto [r0, c0] = from.at(start);
      const auto [r1, c1] = to.at(end);
      // A row already stored cannot take more (no leaf starts before the
      // one before it ended).
      for (std::size_t r = std::max(r0, rows.row()); r <= r1; ++r) {
        finish_until(r);
        const std::size_t a = r == r0 ? c0 : 0;
        const std::size_t b = r == r1 ? c1 : platform::utf8::count(rows.line());
        spans.push_back({a, b, *kind});
      }
    }
    // On to the next node in document order.
    bool more = false;
    while (true) {
      if (ts_tree_cursor_goto_next_sibling(&cursor)) {
        more = true;
        break;
      }
      if (!ts_tree_cursor_goto_parent(&cursor)) break;
      parents.pop_back();
    }
    if (!more) break;
  }
  ts_tree_cursor_delete(&cursor);
  finish_until(line_count);
  return std::move(out).finish();
}

// What stands in for a tree: the language's lexical profile, or plain lines.
LineSpans by_profile(Language language, std::string_view text) {
  if (language == Language::Rust) return sintaxis::tokenizar(text, sintaxis::RUST);
  if (language == Language::Python) return sintaxis::tokenizar(text, sintaxis::PYTHON);
  return plain_lines(text);
}

}  // namespace

const GrammarTable& grammars() {
  static const GrammarTable table = [] {
    GrammarTable t{};
    t[static_cast<std::size_t>(Language::Rust)] = rust_grammar;
    t[static_cast<std::size_t>(Language::Python)] = python_grammar;
    return t;
  }();
  return table;
}

void DeleteParser::operator()(TSParser* parser) const { ts_parser_delete(parser); }

ParserPtr make_ts_parser(Language language, const GrammarTable& table) {
  const Grammar g = table[static_cast<std::size_t>(language)];
  if (g == nullptr) return nullptr;
  const auto* grammar = static_cast<const TSLanguage*>(g());
  if (grammar == nullptr) return nullptr;
  ParserPtr parser(ts_parser_new());
  if (!ts_parser_set_language(parser.get(), grammar)) return nullptr;
  return parser;
}

LineSpans Highlighter::highlight_treesitter(Language language, std::string_view text,
                                            Classifier classifier, std::optional<TreeStamp> stamp,
                                            const GrammarTable& table) {
  // tree-sitter's offsets are 32-bit, and long chains break its trees.
  if (text.size() >= std::numeric_limits<std::uint32_t>::max() || too_deeply_nested(text)) {
    invalidate_tree_cache(language);
    return by_profile(language, text);
  }
  PooledParser& a = parser_pool()[static_cast<std::size_t>(language)];
  const Grammar g = table[static_cast<std::size_t>(language)];
  if (!a.parser || a.grammar_entry != g) {
    a.grammar_entry = g;
    a.parser = make_ts_parser(language, table);
    // A parser without a grammar never gives a tree.
    if (!a.parser) a.parser.reset(ts_parser_new());
    invalidate_tree_cache(language);
  }
  if (ts_parser_language(a.parser.get()) == nullptr) return plain_lines(text);
  TreeCache& cache = tree_cache();
  const TSTree* old = stamp && cache.stamp(language) == stamp ? cache.get(language) : nullptr;
  // Error recovery is super-linear on some texts: past the budget the
  // profile's tokens stand in.
  TreePtr tree(detail::parse_within_work(a.parser.get(), old, text, kParseBudget));
  if (!tree) {
    invalidate_tree_cache(language);
    return by_profile(language, text);
  }
  auto spans = walk_tree(tree.get(), text, classifier);
  if (stamp) {
    cache.put(language, std::move(tree), *stamp);
  } else {
    cache.put(language, std::move(tree));
  }
  return spans;
}

std::optional<SpanKind> rust_kind(std::string_view kind, std::string_view parent,
                                  std::optional<std::string_view> field, std::string_view text) {
  if (one_of(parent,
             {"char_literal", "string_literal", "raw_string_literal", "byte_string_literal"})) {
    return SpanKind::String;
  }
  if (is_comment(parent)) return SpanKind::Comment;
  if (one_of(kind,
             {"fn",     "if",     "as",     "in",     "let",     "mut",      "for",
              "use",    "mod",    "pub",    "ref",    "dyn",     "gen",      "box",
              "try",    "else",   "loop",   "impl",   "enum",    "type",     "move",
              "self",   "Self",   "const",  "match",  "while",   "break",    "trait",
              "where",  "crate",  "super",  "async",  "await",   "union",    "static",
              "return", "struct", "unsafe", "extern", "default", "continue", "macro_rules!"})) {
    return SpanKind::Keyword;
  }
  if (one_of(kind, {"true", "false", "float_literal", "integer_literal", "boolean_literal"})) {
    return SpanKind::Constant;
  }
  if (one_of(kind, {"primitive_type", "type_identifier"})) return SpanKind::Type;
  if (one_of(kind, {"char_literal", "string_literal", "string_content", "escape_sequence",
                    "raw_string_literal", "byte_string_literal"})) {
    return SpanKind::String;
  }
  if (one_of(kind, {"doc_comment", "line_comment", "block_comment"})) return SpanKind::Comment;
  if (one_of(kind, {"field_identifier", "shorthand_field_identifier"})) return SpanKind::Identifier;
  if (kind == "identifier") {
    if (parent == "lifetime") return SpanKind::Type;
    if (one_of(parent, {"attribute", "macro_invocation", "macro_definition"})) {
      return SpanKind::Function;
    }
    if (field == "name" && one_of(parent, {"function_item", "function_signature_item"})) {
      return SpanKind::Function;
    }
    if (field == "function" && one_of(parent, {"call_expression", "generic_function"})) {
      return SpanKind::Function;
    }
    return empieza_en_mayuscula(text) ? SpanKind::Type : SpanKind::Identifier;
  }
  return simbolo(kind);
}

std::optional<SpanKind> python_kind(std::string_view kind, std::string_view parent,
                                    std::optional<std::string_view> field, std::string_view text) {
  if (one_of(parent, {"concatenated_string", "string"})) return SpanKind::String;
  if (is_comment(parent)) return SpanKind::Comment;
  if (one_of(kind,
             {"if",     "as",     "in",      "is",       "or",      "def",    "for",    "not",
              "and",    "try",    "del",     "elif",     "else",    "from",   "with",   "pass",
              "True",   "None",   "case",    "class",    "while",   "raise",  "yield",  "break",
              "False",  "async",  "await",   "match",    "return",  "import", "except", "global",
              "lambda", "assert", "finally", "continue", "nonlocal"})) {
    return SpanKind::Keyword;
  }
  if (one_of(kind, {"true", "none", "float", "false", "integer"})) return SpanKind::Constant;
  if (one_of(kind, {"string", "string_start", "string_content", "string_end", "escape_sequence"})) {
    return SpanKind::String;
  }
  if (kind == "comment") return SpanKind::Comment;
  if (kind == "type_conversion") return SpanKind::Type;
  if (kind == "identifier") {
    if (parent == "call" && field == "function") return SpanKind::Function;
    if (parent == "type") return SpanKind::Type;
    if (parent == "decorator") return SpanKind::Function;
    if (parent == "attribute" && field == "attribute") return SpanKind::Identifier;
    if (parent == "class_definition" && field == "name") return SpanKind::Type;
    if (parent == "keyword_argument" && field == "name") return SpanKind::Identifier;
    if (parent == "function_definition" && field == "name") return SpanKind::Function;
    return empieza_en_mayuscula(text) ? SpanKind::Type : SpanKind::Identifier;
  }
  return simbolo(kind);
}

}  // namespace mirvane::widgets::text_editor_core::highlight
