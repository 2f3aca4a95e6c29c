// Highlighting from a tree-sitter syntax tree (Rust and Python).
#include <time.h>
#include <tree_sitter/api.h>

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "mirvane/widgets/text_editor_core/highlight.hpp"
#include "mirvane/widgets/text_editor_core/lexico_p.hpp"
#include "mirvane/widgets/text_editor_core/sintaxis.hpp"
#include "platform/utf8/utf8.hpp"

extern "C" const TSLanguage* tree_sitter_rust();
extern "C" const TSLanguage* tree_sitter_python();

namespace mirvane::widgets::text_editor_core::highlight {

namespace {

const void* rust_grammar() { return tree_sitter_rust(); }
const void* python_grammar() { return tree_sitter_python(); }

bool una_de(std::string_view s, std::initializer_list<std::string_view> list) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

bool es_comentario(std::string_view parent) {
  return parent.size() >= 7 && parent.ends_with("comment");
}

// This thread's parser for each language, with the grammar it was made for.
struct Analizador {
  Gramatica gramatica = nullptr;
  ParserPtr parser;
};

std::array<Analizador, kLanguageCount>& parser_pool() {
  thread_local std::array<Analizador, kLanguageCount> pool;
  return pool;
}

// A classifier's answers for one grammar, keyed by leaf symbol, parent symbol
// and field. An answer that depends on capitalisation is kept as both.
struct Respuesta {
  std::optional<SpanKind> mayuscula;
  std::optional<SpanKind> minuscula;
};

using Memoria = std::unordered_map<std::uint64_t, Respuesta>;

Memoria& memoria(const TSLanguage* grammar, Clasificador clasificador) {
  struct Clave {
    const TSLanguage* grammar;
    Clasificador clasificador;
    Memoria memoria;
  };
  thread_local std::vector<Clave> memorias;
  for (Clave& c : memorias) {
    if (c.grammar == grammar && c.clasificador == clasificador) return c.memoria;
  }
  memorias.push_back({grammar, clasificador, {}});
  return memorias.back().memoria;
}

// Whether the text may make tree-sitter chain `kMaxAnidamiento` levels: its
// trees count a repetition's depth (an error's included) in 16 bits and
// break past 65,535, which a prefix operator or an opening bracket repeated
// reaches. Every level holds a token, so fewer tokens are safe. Tokens are
// over-counted: a run of letters, digits and "_" is one (a letter after
// digits starts another: "1if" is two), every other character that is not
// ASCII whitespace is one, and so is every line feed: a text of blank lines
// holds no token yet costs a parse per line, and it gains nothing from a
// tree the profile would not give.
bool demasiado_anidado(std::string_view text) {
  enum class En : std::uint8_t { nada, palabra, numero };
  En en = En::nada;
  std::size_t tokens = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_') {
      if (en != En::palabra) ++tokens;
      en = En::palabra;
    } else if (c >= '0' && c <= '9') {
      if (en == En::nada) {
        ++tokens;
        en = En::numero;
      }
    } else {
      en = En::nada;
      const bool blanco = c == ' ' || (c >= 0x09 && c <= 0x0D);
      if (c == '\n' || (!blanco && platform::utf8::is_boundary(text, i))) ++tokens;
    }
    if (tokens >= kMaxAnidamiento) return true;
  }
  return false;
}

// The lines of `iterate_lines`, one at a time, walked forward: nothing is
// kept per line, where a text of line feeds alone has a million of them.
class Filas {
 public:
  explicit Filas(std::string_view text) : text_(text), lf_(text.find('\n')) {}

  std::size_t fila() const { return row_; }
  std::size_t inicio() const { return start_; }
  bool ultima() const { return lf_ == std::string_view::npos; }
  // Where the next line starts; only before the last.
  std::size_t siguiente() const { return lf_ + 1; }
  // The line's text, without its LF and a CR just before it.
  std::string_view linea() const {
    if (ultima()) return text_.substr(start_);
    std::size_t end = lf_;
    if (end > start_ && text_[end - 1] == '\r') --end;
    return text_.substr(start_, end - start_);
  }
  // On to the next line; only before the last.
  void avanzar() {
    ++row_;
    start_ = lf_ + 1;
    lf_ = text_.find('\n', start_);
  }
  void reiniciar() { *this = Filas(text_); }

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
class Columnas {
 public:
  explicit Columnas(std::string_view text) : text_(text), filas_(text) {}

  std::pair<std::size_t, std::size_t> en(std::size_t byte) {
    byte = std::min(byte, text_.size());
    if (byte < byte_) {
      filas_.reiniciar();
      byte_ = 0;
      col_ = 0;
    }
    while (!filas_.ultima() && byte >= filas_.siguiente()) {
      filas_.avanzar();
      byte_ = filas_.inicio();
      col_ = 0;
    }
    const std::size_t fin = std::min(byte, filas_.inicio() + filas_.linea().size());
    if (fin > byte_) {
      col_ += platform::utf8::count(text_.substr(byte_, fin - byte_));
      byte_ = fin;
    }
    return {filas_.fila(), col_};
  }

 private:
  std::string_view text_;
  Filas filas_;
  std::size_t byte_ = 0;  // a character boundary of the line at or before the last byte asked
  std::size_t col_ = 0;   // characters of the line before byte_
};

LineSpans recorrer(TSTree* tree, std::string_view text, Clasificador clasificador) {
  const std::size_t line_count = detail::line_count(text);
  LineSpans::Builder out;
  out.reserve(line_count, text.size());
  // The leaves' spans of the row `fila` is on; the rows before it are
  // stored. The leaves come in the text's order, so rows are finished in
  // order.
  Filas fila(text);
  std::vector<Span> spans;
  const auto terminar_hasta = [&](std::size_t row) {
    while (fila.fila() < row) {
      const auto by_start = [](const Span& a, const Span& b) { return a.start < b.start; };
      if (!std::is_sorted(spans.begin(), spans.end(), by_start)) {
        std::stable_sort(spans.begin(), spans.end(), by_start);
      }
      detail::LineSink sink(out, platform::utf8::count(fila.linea()));
      for (const Span& s : spans) sink.push_back(s);
      sink.finish();
      spans.clear();
      if (fila.ultima()) break;
      fila.avanzar();
    }
  };
  const TSLanguage* grammar = ts_tree_language(tree);
  Memoria& memo = memoria(grammar, clasificador);
  Columnas desde(text);
  Columnas hasta(text);

  const TSNode root = ts_tree_root_node(tree);
  TSTreeCursor cursor = ts_tree_cursor_new(root);
  // The symbols of the nodes above the cursor; the root's parent is none.
  std::vector<TSSymbol> padres;
  const auto nombre = [&](TSSymbol s) -> std::string_view {
    const char* n = ts_language_symbol_name(grammar, s);
    return n == nullptr ? std::string_view() : std::string_view(n);
  };
  while (true) {
    const TSNode node = ts_tree_cursor_current_node(&cursor);
    if (ts_node_child_count(node) > 0 && ts_tree_cursor_goto_first_child(&cursor)) {
      padres.push_back(ts_node_symbol(node));
      continue;
    }
    // A leaf. The cursor's field is right even after an extra node, unlike
    // asking the parent for its child's field.
    const TSSymbol sym = ts_node_symbol(node);
    const TSSymbol parent = padres.empty() ? std::numeric_limits<TSSymbol>::max() : padres.back();
    const TSFieldId field = ts_tree_cursor_current_field_id(&cursor);
    const std::uint64_t clave = (std::uint64_t{sym} << 32) | (std::uint64_t{parent} << 16) | field;
    auto it = memo.find(clave);
    if (it == memo.end()) {
      const std::string_view parent_name = padres.empty() ? std::string_view() : nombre(parent);
      std::optional<std::string_view> field_name;
      if (field != 0) {
        if (const char* f = ts_language_field_name_for_id(grammar, field)) field_name = f;
      }
      it = memo.emplace(clave, Respuesta{clasificador(nombre(sym), parent_name, field_name, "A"),
                                         clasificador(nombre(sym), parent_name, field_name, "a")})
               .first;
    }
    const std::size_t start = ts_node_start_byte(node);
    const std::size_t end = ts_node_end_byte(node);
    std::optional<SpanKind> kind = it->second.minuscula;
    if (it->second.mayuscula != it->second.minuscula) {
      const bool ok = start <= end && end <= text.size() &&
                      platform::utf8::is_boundary(text, start) &&
                      platform::utf8::is_boundary(text, end);
      const std::string_view leaf = ok ? text.substr(start, end - start) : std::string_view();
      kind = empieza_en_mayuscula(leaf) ? it->second.mayuscula : it->second.minuscula;
    }
    if (kind && start <= end) {
      const auto [r0, c0] = desde.en(start);
      const auto [r1, c1] = hasta.en(end);
      // A row already stored cannot take more (no leaf starts before the
      // one before it ended).
      for (std::size_t r = std::max(r0, fila.fila()); r <= r1; ++r) {
        terminar_hasta(r);
        const std::size_t a = r == r0 ? c0 : 0;
        const std::size_t b = r == r1 ? c1 : platform::utf8::count(fila.linea());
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
      padres.pop_back();
    }
    if (!more) break;
  }
  ts_tree_cursor_delete(&cursor);
  terminar_hasta(line_count);
  return std::move(out).finish();
}

// What stands in for a tree: the language's lexical profile, or plain lines.
LineSpans por_perfil(Language language, std::string_view text) {
  if (language == Language::Rust) return sintaxis::tokenizar(text, sintaxis::RUST);
  if (language == Language::Python) return sintaxis::tokenizar(text, sintaxis::PYTHON);
  return plain_lines(text);
}

}  // namespace

const TablaGramaticas& gramaticas() {
  static const TablaGramaticas tabla = [] {
    TablaGramaticas t{};
    t[static_cast<std::size_t>(Language::Rust)] = rust_grammar;
    t[static_cast<std::size_t>(Language::Python)] = python_grammar;
    return t;
  }();
  return tabla;
}

void DeleteParser::operator()(TSParser* parser) const { ts_parser_delete(parser); }

ParserPtr make_ts_parser(Language language, const TablaGramaticas& tabla) {
  const Gramatica g = tabla[static_cast<std::size_t>(language)];
  if (g == nullptr) return nullptr;
  const auto* grammar = static_cast<const TSLanguage*>(g());
  if (grammar == nullptr) return nullptr;
  ParserPtr parser(ts_parser_new());
  if (!ts_parser_set_language(parser.get(), grammar)) return nullptr;
  return parser;
}

namespace {

std::uint64_t micros_of(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<std::uint64_t>(t.tv_sec) * 1'000'000u +
         static_cast<std::uint64_t>(t.tv_nsec) / 1'000u;
}

// tree-sitter times out on wall time; the parse runs in short slices, each
// resuming where the last stopped, until it ends or has used its CPU budget.
TreePtr parse_within_budget(TSParser* parser, const TSTree* old, std::string_view text) {
  constexpr std::uint64_t kSliceUs = 5'000;
  const std::uint64_t cpu0 = micros_of(CLOCK_THREAD_CPUTIME_ID);
  const std::uint64_t wall0 = micros_of(CLOCK_MONOTONIC);
  ts_parser_set_timeout_micros(parser, kSliceUs);
  for (;;) {
    TreePtr tree(ts_parser_parse_string_encoding(
        parser, old, text.data(), static_cast<std::uint32_t>(text.size()), TSInputEncodingUTF8));
    if (tree) return tree;
    if (micros_of(CLOCK_THREAD_CPUTIME_ID) - cpu0 >= kPresupuestoAnalisisUs ||
        micros_of(CLOCK_MONOTONIC) - wall0 >= kEsperaAnalisisUs) {
      return nullptr;
    }
  }
}

}  // namespace

LineSpans Highlighter::highlight_treesitter(Language language, std::string_view text,
                                            Clasificador clasificador, std::optional<Sello> sello,
                                            const TablaGramaticas& tabla) {
  // tree-sitter's offsets are 32-bit, and long chains break its trees.
  if (text.size() >= std::numeric_limits<std::uint32_t>::max() || demasiado_anidado(text)) {
    invalidate_tree_cache(language);
    return por_perfil(language, text);
  }
  Analizador& a = parser_pool()[static_cast<std::size_t>(language)];
  const Gramatica g = tabla[static_cast<std::size_t>(language)];
  if (!a.parser || a.gramatica != g) {
    a.gramatica = g;
    a.parser = make_ts_parser(language, tabla);
    // A parser without a grammar never gives a tree.
    if (!a.parser) a.parser.reset(ts_parser_new());
    invalidate_tree_cache(language);
  }
  if (ts_parser_language(a.parser.get()) == nullptr) return plain_lines(text);
  TreeCache& cache = tree_cache();
  const TSTree* old = sello && cache.sello(language) == sello ? cache.get(language) : nullptr;
  // Error recovery is super-linear on some texts: past the budget the
  // profile's tokens stand in.
  TreePtr tree = parse_within_budget(a.parser.get(), old, text);
  if (!tree) {
    // A stopped parse would otherwise resume with the next text.
    ts_parser_reset(a.parser.get());
    invalidate_tree_cache(language);
    return por_perfil(language, text);
  }
  auto spans = recorrer(tree.get(), text, clasificador);
  if (sello) {
    cache.put(language, std::move(tree), *sello);
  } else {
    cache.put(language, std::move(tree));
  }
  return spans;
}

std::optional<SpanKind> rust_kind(std::string_view kind, std::string_view parent,
                                  std::optional<std::string_view> field, std::string_view text) {
  if (una_de(parent,
             {"char_literal", "string_literal", "raw_string_literal", "byte_string_literal"})) {
    return SpanKind::String;
  }
  if (es_comentario(parent)) return SpanKind::Comment;
  if (una_de(kind,
             {"fn",     "if",     "as",     "in",     "let",     "mut",      "for",
              "use",    "mod",    "pub",    "ref",    "dyn",     "gen",      "box",
              "try",    "else",   "loop",   "impl",   "enum",    "type",     "move",
              "self",   "Self",   "const",  "match",  "while",   "break",    "trait",
              "where",  "crate",  "super",  "async",  "await",   "union",    "static",
              "return", "struct", "unsafe", "extern", "default", "continue", "macro_rules!"})) {
    return SpanKind::Keyword;
  }
  if (una_de(kind, {"true", "false", "float_literal", "integer_literal", "boolean_literal"})) {
    return SpanKind::Constant;
  }
  if (una_de(kind, {"primitive_type", "type_identifier"})) return SpanKind::Type;
  if (una_de(kind, {"char_literal", "string_literal", "string_content", "escape_sequence",
                    "raw_string_literal", "byte_string_literal"})) {
    return SpanKind::String;
  }
  if (una_de(kind, {"doc_comment", "line_comment", "block_comment"})) return SpanKind::Comment;
  if (una_de(kind, {"field_identifier", "shorthand_field_identifier"})) return SpanKind::Identifier;
  if (kind == "identifier") {
    if (parent == "lifetime") return SpanKind::Type;
    if (una_de(parent, {"attribute", "macro_invocation", "macro_definition"})) {
      return SpanKind::Function;
    }
    if (field == "name" && una_de(parent, {"function_item", "function_signature_item"})) {
      return SpanKind::Function;
    }
    if (field == "function" && una_de(parent, {"call_expression", "generic_function"})) {
      return SpanKind::Function;
    }
    return empieza_en_mayuscula(text) ? SpanKind::Type : SpanKind::Identifier;
  }
  return simbolo(kind);
}

std::optional<SpanKind> python_kind(std::string_view kind, std::string_view parent,
                                    std::optional<std::string_view> field, std::string_view text) {
  if (una_de(parent, {"concatenated_string", "string"})) return SpanKind::String;
  if (es_comentario(parent)) return SpanKind::Comment;
  if (una_de(kind,
             {"if",     "as",     "in",      "is",       "or",      "def",    "for",    "not",
              "and",    "try",    "del",     "elif",     "else",    "from",   "with",   "pass",
              "True",   "None",   "case",    "class",    "while",   "raise",  "yield",  "break",
              "False",  "async",  "await",   "match",    "return",  "import", "except", "global",
              "lambda", "assert", "finally", "continue", "nonlocal"})) {
    return SpanKind::Keyword;
  }
  if (una_de(kind, {"true", "none", "float", "false", "integer"})) return SpanKind::Constant;
  if (una_de(kind, {"string", "string_start", "string_content", "string_end", "escape_sequence"})) {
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
