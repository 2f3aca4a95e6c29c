#include "mirvane/widgets/text_editor_core/syntax/sintaxis.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <type_traits>

#include "mirvane/widgets/text_editor_core/syntax/lexer_p.hpp"
#include "platform/utf8/utf8.hpp"

namespace mirvane::widgets::text_editor_core {

namespace detail {

void decode_line(std::string_view line, std::u32string& out) {
  out.clear();
  out.reserve(line.size());
  for (std::size_t i = 0; i < line.size();) {
    // ASCII, most of a line of source, without a call.
    if (const auto b = static_cast<unsigned char>(line[i]); b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    out.push_back(platform::utf8::decode(line, i).value_or(platform::utf8::kReplacement));
  }
}

}  // namespace detail

namespace sintaxis {

namespace {

using detail::is_ascii_digit;
using detail::is_space;

bool contains(std::span<const char32_t> set, char32_t c) {
  return std::find(set.begin(), set.end(), c) != set.end();
}

// ASCII words are looked up as bytes; others are encoded first.
std::string_view as_utf8(std::u32string_view word, std::string& buf) {
  buf.clear();
  for (const char32_t c : word) {
    if (c < 0x80) {
      buf.push_back(static_cast<char>(c));
    } else {
      buf += platform::utf8::encode(std::u32string_view(&c, 1));
    }
  }
  return buf;
}

bool is_upper(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && u_isupper(static_cast<UChar32>(c)));
}

enum class LineState { None, Comment, Triple };

}  // namespace

bool inicio_ident(char32_t c, const PerfilLexico& profile) {
  return detail::is_alpha(c) || c == '_' || contains(profile.sigilos, c);
}

bool cuerpo_ident(char32_t c, const PerfilLexico& profile) {
  return detail::is_alnum(c) || c == '_' || contains(profile.extra_ident, c) ||
         contains(profile.sigilos, c);
}

bool clasificar(std::string_view word, std::span<const std::string_view> list, bool insensible) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  for (const std::string_view entry : list) {
    if (entry.size() != word.size()) continue;
    if (entry == word) return true;
    if (insensible && std::equal(entry.begin(), entry.end(), word.begin(),
                                 [&](char a, char b) { return lower(a) == lower(b); })) {
      return true;
    }
  }
  return false;
}

std::optional<std::size_t> buscar(std::u32string_view line, std::size_t from,
                                  std::string_view pattern) {
  const std::u32string p = platform::utf8::decode_all(pattern);
  if (p.empty() || p.size() > line.size() || from > line.size() - p.size()) return std::nullopt;
  const std::size_t at = line.find(p, from);
  if (at == std::u32string_view::npos) return std::nullopt;
  return at;
}

namespace {

// What a profile makes of each ASCII character, asked of the profile's own
// tests once per text and then looked up: the tokenizer asks several of
// them of nearly every character. Other characters are asked directly.
class CharClasses {
 public:
  enum : std::uint8_t {
    kStart = 1,        // inicio_ident
    kBody = 2,         // cuerpo_ident
    kQuote = 4,        // opens a string
    kAnnotation = 8,   // before an identifier: an annotation
    kLineMarker = 16,  // the first character of a line comment's marker
  };

  explicit CharClasses(const PerfilLexico& p) : p_(p) {
    for (char32_t c = 0; c < kTableSize; ++c) {
      std::uint8_t b = 0;
      if (inicio_ident(c, p)) b |= kStart;
      if (cuerpo_ident(c, p)) b |= kBody;
      if (contains(p.comillas, c)) b |= kQuote;
      if (contains(p.anotaciones, c)) b |= kAnnotation;
      bits_[c] = b;
    }
    // A marker is matched a character against each of its bytes: one
    // starting with a byte past ASCII may start at a character below U+0100.
    for (const std::string_view m : p.comentario_linea) {
      if (m.empty()) continue;
      const auto first = static_cast<unsigned char>(m.front());
      if (first < kTableSize) {
        bits_[first] |= kLineMarker;
      } else {
        wide_marker_ = true;
      }
    }
  }

  bool starts(char32_t c) const {
    return c < kTableSize ? (bits_[c] & kStart) != 0 : inicio_ident(c, p_);
  }
  bool continues(char32_t c) const {
    return c < kTableSize ? (bits_[c] & kBody) != 0 : cuerpo_ident(c, p_);
  }
  bool quote(char32_t c) const {
    return c < kTableSize ? (bits_[c] & kQuote) != 0 : contains(p_.comillas, c);
  }
  bool annotation(char32_t c) const {
    return c < kTableSize ? (bits_[c] & kAnnotation) != 0 : contains(p_.anotaciones, c);
  }
  // False only where no line comment's marker can start.
  bool may_mark(char32_t c) const {
    return c < kTableSize ? (bits_[c] & kLineMarker) != 0 : wide_marker_;
  }

 private:
  static constexpr char32_t kTableSize = 128;
  const PerfilLexico& p_;
  std::array<std::uint8_t, kTableSize> bits_{};
  bool wide_marker_ = false;  // some marker starts past ASCII
};

// The profile's three word lists as one hash table from word to kind: a
// word is looked up once instead of against every entry of its length. The
// keywords go in first, then the types, then the constants, and a word
// already in keeps its kind, as the lists are tried in that order. With
// `insensible` the words are hashed and compared without ASCII case.
class WordTable {
 public:
  explicit WordTable(const PerfilLexico& p) : ignore_case_(p.insensible) {
    const std::size_t total = p.palabras_clave.size() + p.tipos.size() + p.constantes.size();
    std::size_t size = 16;
    while (size < 2 * total) size *= 2;
    slots_.resize(size);
    mask_ = size - 1;
    add(p.palabras_clave, SpanKind::Keyword);
    add(p.tipos, SpanKind::Type);
    add(p.constantes, SpanKind::Constant);
  }

  std::optional<SpanKind> buscar(std::string_view word) const {
    // Most words are of a length no entry has (63 and over share a bit).
    if (((lengths_ >> std::min<std::size_t>(word.size(), 63)) & 1) == 0) return std::nullopt;
    for (std::size_t i = hash(word) & mask_;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (!s.used) return std::nullopt;
      if (equal(s.word, word)) return s.kind;
    }
  }

 private:
  struct Slot {
    std::string_view word;
    SpanKind kind = SpanKind::Plain;
    bool used = false;
  };

  static char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

  std::size_t hash(std::string_view w) const {
    std::uint64_t h = 14695981039346656037ull;
    for (const char c : w) {
      h ^= static_cast<unsigned char>(ignore_case_ ? lower(c) : c);
      h *= 1099511628211ull;
    }
    return static_cast<std::size_t>(h ^ (h >> 29));
  }

  bool equal(std::string_view a, std::string_view b) const {
    if (a.size() != b.size()) return false;
    if (!ignore_case_) return a == b;
    return std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y) { return lower(x) == lower(y); });
  }

  void add(std::span<const std::string_view> list, SpanKind kind) {
    for (const std::string_view w : list) {
      lengths_ |= std::uint64_t{1} << std::min<std::size_t>(w.size(), 63);
      for (std::size_t i = hash(w) & mask_;; i = (i + 1) & mask_) {
        Slot& s = slots_[i];
        if (!s.used) {
          s = Slot{w, kind, true};
          break;
        }
        if (equal(s.word, w)) break;
      }
    }
  }

  bool ignore_case_;
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::uint64_t lengths_ = 0;
};

// A profile's tables. Those of the built-in profiles are made once, all
// together, the first time any text is tokenized, and never change; a text
// highlights in a few microseconds, and is often one short line. Any other
// profile's are made for each text.
struct ProfileTables {
  explicit ProfileTables(const PerfilLexico& p) : classes(p), words(p) {}
  CharClasses classes;
  WordTable words;
};

const ProfileTables* builtin_tables(const PerfilLexico& p) {
  static const std::vector<ProfileTables> all = [] {
    std::vector<ProfileTables> t;
    t.reserve(profiles().size());
    for (const PerfilLexico* q : profiles()) t.emplace_back(*q);
    return t;
  }();
  const std::span<const PerfilLexico* const> builtin = profiles();
  for (std::size_t i = 0; i < builtin.size(); ++i) {
    if (builtin[i] == &p) return &all[i];
  }
  return nullptr;
}

highlight::LineSpans tokenize(std::string_view text, const PerfilLexico& p,
                              const detail::LineAdjust& adjust) {
  LineState state = LineState::None;
  char32_t delim = 0;
  std::string buf;
  const auto close = p.comentario_bloque ? p.comentario_bloque->second : std::string_view();
  const auto open = p.comentario_bloque ? p.comentario_bloque->first : std::string_view();
  const std::size_t close_len = platform::utf8::count(close);
  const std::size_t open_len = platform::utf8::count(open);
  const std::u32string close32 = platform::utf8::decode_all(close);
  const std::u32string open32 = platform::utf8::decode_all(open);

  std::optional<ProfileTables> own;
  const ProfileTables* tables = builtin_tables(p);
  if (tables == nullptr) tables = &own.emplace(p);
  const CharClasses& classes = tables->classes;
  const WordTable& words = tables->words;

  highlight::LineSpans::Builder out;
  out.reserve(detail::line_count(text), text.size());
  std::u32string chars;
  std::vector<Span> spans;
  const auto store = [&](detail::LineText line) {
    if (adjust) adjust(line, spans);
    out.add_line(spans);
  };
  // A line is lexed as its characters, or as its bytes when all are ASCII
  // (most lines of code): a long line is then not copied at four bytes a
  // character. Patterns are given in the same form.
  const auto lex = [&](const auto line) {
    using View = std::remove_const_t<decltype(line)>;
    constexpr bool bytes = std::is_same_v<View, std::string_view>;
    const auto as_form = [](const std::u32string& wide, std::string_view utf8) {
      if constexpr (bytes) {
        return utf8;
      } else {
        return std::u32string_view(wide);
      }
    };
    const auto close_v = as_form(close32, close);
    const auto open_v = as_form(open32, open);
    // The first run of three `q` at or after `from`.
    const auto triple_at = [&](char32_t q, std::size_t from) {
      if constexpr (bytes) {
        if (q >= 0x80) return View::npos;
        return line.find(std::string(3, static_cast<char>(q)), from);
      } else {
        return line.find(std::u32string(3, q), from);
      }
    };
    const std::size_t n = line.size();
    spans.clear();
    // A line has at most a span per character up to the bound: room for
    // them once, not by doubling.
    if (const std::size_t m = std::min(n, kHighlightedColumns + 1); spans.capacity() < m) {
      spans.reserve(m);
    }
    std::size_t u = 0;
    // What the previous line left open: a comment or a triple-quoted string.
    if (state == LineState::Comment) {
      const std::size_t k = line.find(close_v);
      if (k == View::npos) {
        spans.push_back({0, n, SpanKind::Comment});
        store(detail::LineText(line));
        return;
      }
      spans.push_back({0, k + close_len, SpanKind::Comment});
      state = LineState::None;
      u = k + close_len;
    } else if (state == LineState::Triple) {
      const std::size_t k = triple_at(delim, 0);
      if (k == View::npos) {
        spans.push_back({0, n, SpanKind::String});
        store(detail::LineText(line));
        return;
      }
      spans.push_back({0, k + 3, SpanKind::String});
      state = LineState::None;
      u = k + 3;
    }
    bool first_token = true;
    while (u < n) {
      const char32_t c = detail::code_point(line[u]);
      const auto emit = [&](std::size_t end, SpanKind kind) {
        // Past the columns anyone reads, the rest of the line is one plain
        // span (the scan goes on, for what the line leaves open); runs of
        // operators or brackets draw as one span. A hostile line of a
        // million characters then holds a few spans, not a million.
        if (u >= kHighlightedColumns) kind = SpanKind::Plain;
        if (!spans.empty() && spans.back().kind == kind &&
            (u >= kHighlightedColumns || kind == SpanKind::Operator ||
             kind == SpanKind::Punctuation)) {
          spans.back().end = Span::column(end);
        } else {
          spans.push_back({u, end, kind});
        }
        u = end;
      };
      if (is_space(c)) {
        std::size_t e = u + 1;
        while (e < n && is_space(detail::code_point(line[e]))) ++e;
        emit(e, SpanKind::Plain);
        continue;
      }
      if (open_len > 0 && line[u] == open_v[0] && line.compare(u, open_v.size(), open_v) == 0) {
        const std::size_t k = line.find(close_v, u + open_len);
        if (k != View::npos) {
          emit(k + close_len, SpanKind::Comment);
          continue;
        }
        emit(n, SpanKind::Comment);
        state = LineState::Comment;
        break;
      }
      bool line_comment = false;
      for (const std::string_view marker :
           classes.may_mark(c) ? p.comentario_linea : std::span<const std::string_view>()) {
        if (detail::matches_at(line, u, marker)) {
          line_comment = true;
          break;
        }
      }
      if (line_comment) {
        emit(n, SpanKind::Comment);
        break;
      }
      if (classes.quote(c)) {
        if (p.comillas_triples && u + 2 < n && detail::code_point(line[u + 1]) == c &&
            detail::code_point(line[u + 2]) == c) {
          const std::size_t k = triple_at(c, u + 3);
          if (k != View::npos) {
            emit(k + 3, SpanKind::String);
            continue;
          }
          emit(n, SpanKind::String);
          state = LineState::Triple;
          delim = c;
          break;
        }
        emit(detail::string_end(line, u, c), SpanKind::String);
        continue;
      }
      const auto antes_ok = [&] {
        return u == 0 || !(detail::is_alnum(detail::code_point(line[u - 1])) || line[u - 1] == '_');
      };
      if (is_ascii_digit(c) || (c == '.' && u + 1 < n &&
                                is_ascii_digit(detail::code_point(line[u + 1])) && antes_ok())) {
        std::size_t e = u + 1;
        while (e < n) {
          const char32_t d = detail::code_point(line[e]);
          if (is_ascii_digit(d) || detail::is_ascii_letter(d) || d == '_' ||
              (d == '.' && !(e + 1 < n && line[e + 1] == '.'))) {
            ++e;
          } else {
            break;
          }
        }
        emit(e, SpanKind::Constant);
        continue;
      }
      if (classes.annotation(c) && u + 1 < n && classes.starts(detail::code_point(line[u + 1]))) {
        std::size_t e = u + 1;
        while (e < n && classes.continues(detail::code_point(line[e]))) ++e;
        emit(e, SpanKind::Function);
        continue;
      }
      if (p.preprocesador && c == '#' && first_token) {
        std::size_t e = u + 1;
        while (e < n && detail::is_ascii_letter(detail::code_point(line[e]))) ++e;
        emit(e, SpanKind::Keyword);
        first_token = false;
        continue;
      }
      if (classes.starts(c)) {
        std::size_t e = u + 1;
        while (e < n && classes.continues(detail::code_point(line[e]))) ++e;
        std::string_view word;
        if constexpr (bytes) {
          word = line.substr(u, e - u);
        } else {
          word = as_utf8(line.substr(u, e - u), buf);
        }
        SpanKind kind = SpanKind::Identifier;
        if (const auto listed = words.buscar(word)) {
          kind = *listed;
        } else {
          std::size_t k = e;
          while (k < n && line[k] == ' ') ++k;
          if (e < n && k < n && line[k] == '(') {
            kind = SpanKind::Function;
          } else if (p.mayuscula_es_tipo && is_upper(c)) {
            kind = SpanKind::Type;
          }
        }
        emit(e, kind);
        first_token = false;
        continue;
      }
      const bool punct = c == '(' || c == ')' || c == '[' || c == ']' || c == '{' || c == '}' ||
                         c == ',' || c == ';';
      emit(u + 1, punct ? SpanKind::Punctuation : SpanKind::Operator);
      first_token = false;
    }
    // Every step makes a span from where the last one ended, so the spans
    // already cover the line, as the store wants them.
    if (spans.empty()) spans.push_back({0, 0, SpanKind::Plain});
    store(detail::LineText(line));
  };
  detail::for_each_line(text, [&](std::string_view raw) {
    if (detail::is_ascii(raw)) {
      lex(raw);
      return;
    }
    detail::decode_line(raw, chars);
    lex(std::u32string_view(chars));
  });
  return std::move(out).finish();
}

}  // namespace

highlight::LineSpans tokenizar(std::string_view text, const PerfilLexico& p) {
  return tokenize(text, p, nullptr);
}

}  // namespace sintaxis

highlight::LineSpans detail::tokenize_adjusting(std::string_view text,
                                                const sintaxis::PerfilLexico& p,
                                                const LineAdjust& adjust) {
  return sintaxis::tokenize(text, p, adjust);
}

}  // namespace mirvane::widgets::text_editor_core
