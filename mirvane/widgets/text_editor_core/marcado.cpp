// Lexers of Markdown, HTML and XML, CSS and unified diffs.
#include <array>

#include "mirvane/widgets/text_editor_core/lexico_p.hpp"
#include "mirvane/widgets/text_editor_core/sintaxis.hpp"
#include "platform/utf8/utf8.hpp"

namespace mirvane::widgets::text_editor_core::sintaxis {

namespace {

using detail::es_blanco;
using detail::es_digito_ascii;

// npos is size_type(-1) for either character type, so this one constant serves views of bytes and
// of code points.
constexpr std::size_t npos = std::u32string_view::npos;

bool es_hex(char32_t c) {
  return es_digito_ascii(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The inline part of a Markdown line from column i. A search that failed
// from some column fails from every later one, so each is remembered: a
// line of "[" stays linear. The line is its characters, or its bytes when
// they are all ASCII.
template <class C>
void en_linea(std::basic_string_view<C> line, std::size_t i, detail::LineSink& spans) {
  const std::size_t n = line.size();
  const auto at = [&](std::size_t k) { return detail::code_point(line[k]); };
  // Per marker "*", "**", "_", "__" and "]": the column from which it is known absent.
  std::array<std::size_t, 5> ausente;
  // Here npos means that no search has failed yet.
  ausente.fill(npos);
  const auto buscar_desde = [&](std::size_t slot, std::basic_string_view<C> what,
                                std::size_t from) {
    // For a given slot the start column only grows, because i never moves back. In "[[[" the
    // search from 1 fails and stores 1; the next one, from 2, returns without scanning.
    if (ausente[slot] != npos && from >= ausente[slot]) return npos;
    const std::size_t k = line.find(what, from);
    if (k == npos) ausente[slot] = from;
    return k;
  };
  while (i < n) {
    const char32_t c = at(i);
    if (c == '*' || c == '_') {
      const bool doble = i + 1 < n && at(i + 1) == c;
      const std::basic_string<C> marker(doble ? 2 : 1, static_cast<C>(c));
      // Gives "*" 0, "**" 1, "_" 2 and "__" 3. Single and double markers need separate slots,
      // since a line with no "**" left can still hold a "*".
      const std::size_t slot = (c == '*' ? 0U : 2U) + (doble ? 1U : 0U);
      const std::size_t k = buscar_desde(slot, marker, i + marker.size());
      if (k != npos) {
        // The span takes in both markers: "**ab**" at column 0 finds its close at 4 and yields 0
        // to 6. Scanning resumes after it, so markers nested inside get no spans of their own.
        spans.push_back({i, k + marker.size(), SpanKind::Type});
        i = k + marker.size();
      } else {
        // Moves one column even after a double marker, so that its second character gets a try of
        // its own.
        ++i;
      }
    } else if (c == '[') {
      static constexpr C kCierre = ']';
      const std::size_t k = buscar_desde(4, std::basic_string_view<C>(&kCierre, 1), i + 1);
      if (k == npos) {
        ++i;
        continue;
      }
      spans.push_back({i, k + 1, SpanKind::Function});
      i = k + 1;
      if (i < n && at(i) == '(') {
        // This search needs no slot: without a ')' the span runs to the line's end and the loop
        // stops, so it can fail only once per line. The same holds for the backtick below.
        const std::size_t close = line.find(static_cast<C>(')'), i);
        const std::size_t e = close == npos ? n : close + 1;
        spans.push_back({i, e, SpanKind::String});
        i = e;
      }
    } else if (c == '`') {
      const std::size_t k = line.find(static_cast<C>('`'), i + 1);
      if (k == npos) {
        spans.push_back({i, n, SpanKind::String});
        return;
      }
      spans.push_back({i, k + 1, SpanKind::String});
      i = k + 1;
    } else if (c == '|') {
      spans.push_back({i, i + 1, SpanKind::Punctuation});
      ++i;
    } else {
      ++i;
    }
  }
}

// Digits keep "h1" whole, and ':' keeps a prefixed name such as "svg:rect" in one span. Attribute
// names inside a tag follow the same rule.
bool nombre_de_etiqueta(char32_t c) {
  return detail::es_alnum(c) || c == '-' || c == ':' || c == '_';
}

}  // namespace

// Whole-line forms are tried first and return at once; only what is left reaches en_linea, past
// any list marker. The fence flag lives outside the lambda so that it lasts from one line to the
// next.
Lineas markdown(std::string_view text) {
  bool cerco = false;
  return detail::por_lineas(text, [&](auto line, detail::LineSink& spans) {
    const std::size_t n = line.size();
    const auto at = [&](std::size_t k) { return detail::code_point(line[k]); };
    std::size_t f = 0;
    while (f < n && es_blanco(at(f))) ++f;
    // Tested before the fence state, or a closing fence would be coloured as content and the block
    // would never end.
    if (f + 2 < n && (at(f) == '`' || at(f) == '~') && at(f + 1) == at(f) && at(f + 2) == at(f)) {
      spans.push_back({0, n, SpanKind::Comment});
      cerco = !cerco;
      return;
    }
    if (cerco) {
      spans.push_back({0, n, SpanKind::String});
      return;
    }
    // The line is blank, and at(f) below needs f < n.
    if (f == n) return;
    const char32_t c = at(f);
    if (c == '>') {
      spans.push_back({0, n, SpanKind::Comment});
      return;
    }
    if (c == '#') {
      spans.push_back({0, n, SpanKind::Keyword});
      return;
    }
    bool regla = n - f >= 3;
    // Blanks may stand between the marks, so "- - -" is a rule; testing this before the list
    // marker keeps it from being read as a bullet.
    for (std::size_t k = f + 1; regla && k < n; ++k) regla = at(k) == c || es_blanco(at(k));
    if (regla && (c == '*' || c == '-' || c == '=' || c == '_')) {
      spans.push_back({0, n, SpanKind::Punctuation});
      return;
    }
    std::size_t desde = f;
    if (c == '*' || c == '+' || c == '-') {
      // Without the space a '*' is left for en_linea, so "*a*" stays emphasis. With it, scanning
      // starts past the marker, which could otherwise pair with a later '*'.
      if (f + 1 < n && at(f + 1) == ' ') {
        spans.push_back({f, f + 1, SpanKind::Punctuation});
        desde = f + 1;
      }
    } else if (es_digito_ascii(c)) {
      std::size_t k = f;
      while (k < n && es_digito_ascii(at(k))) ++k;
      // "12. x" gives a marker from 0 to 3 and inline scanning from 3; "12 x" has no marker and is
      // scanned from f.
      if (k < n && (at(k) == '.' || at(k) == ')')) {
        spans.push_back({f, k + 1, SpanKind::Punctuation});
        desde = k + 1;
      }
    }
    en_linea(line, desde, spans);
  });
}

// The state decides how a character is read: inside a comment, inside a tag, or in text. Both
// flags outlive the lambda call, so a comment or a tag can run over several lines.
Lineas marcado(std::string_view text) {
  bool comentario = false;
  bool etiqueta = false;
  return detail::por_lineas(text, [&](auto line, detail::LineSink& spans) {
    const std::size_t n = line.size();
    const auto at = [&](std::size_t k) { return detail::code_point(line[k]); };
    std::size_t j = 0;
    while (j < n) {
      const char32_t c = at(j);
      if (comentario) {
        const std::size_t g = detail::find_ascii(line, "-->", j);
        if (g == npos) {
          spans.push_back({j, n, SpanKind::Comment});
          return;
        }
        spans.push_back({j, g + 3, SpanKind::Comment});
        comentario = false;
        j = g + 3;
      } else if (etiqueta) {
        if (c == '"' || c == '\'') {
          // Skipping the whole string keeps a '>' inside it from ending the tag. An unclosed
          // string stops at the line's end, and the next line goes on as tag content.
          const std::size_t e = detail::fin_cadena(line, j, c);
          spans.push_back({j, e, SpanKind::String});
          j = e;
        } else if (c == '/' || c == '=') {
          spans.push_back({j, j + 1, SpanKind::Operator});
          ++j;
        } else if (c == '>') {
          spans.push_back({j, j + 1, SpanKind::Punctuation});
          etiqueta = false;
          ++j;
        } else if (detail::es_letra_ascii(c) || c == '_' || (c >= 0xAA && detail::es_alfa(c))) {
          std::size_t e = j + 1;
          while (e < n && nombre_de_etiqueta(at(e))) ++e;
          spans.push_back({j, e, SpanKind::Function});
          j = e;
        } else {
          ++j;
        }
      } else if (c == '&') {
        std::size_t k = j + 1;
        while (k < n && k <= j + 11 && at(k) != ';') ++k;
        // The ';' may stand at most 11 columns after the '&', which leaves room for 10 characters
        // between them. "&amp;" at 0 stops at k = 4 and gives 0 to 5.
        if (k < n && k <= j + 11) {
          spans.push_back({j, k + 1, SpanKind::Constant});
          j = k + 1;
        } else {
          ++j;
        }
      } else if (c == '<' && detail::en(line, j + 1, "!--")) {
        // j stays put, so the next pass takes the comment branch and its span includes the "<!--".
        // The test must precede the plain '<', which would open a tag instead.
        comentario = true;
      } else if (c == '<') {
        std::size_t e = j + 1;
        // "</p>" gives punctuation from 0 to 2 and a name from 2 to 3; the tag branch then handles
        // the '>'.
        if (e < n && (at(e) == '!' || at(e) == '/' || at(e) == '?')) ++e;
        spans.push_back({j, e, SpanKind::Punctuation});
        std::size_t k = e;
        while (k < n && nombre_de_etiqueta(at(k))) ++k;
        if (k > e) spans.push_back({e, k, SpanKind::Keyword});
        etiqueta = true;
        j = k;
      } else {
        ++j;
      }
    }
  });
}

// bloque tells selectors from declarations: the same word is Type outside braces and Function or
// Identifier inside. It and comentario last across lines, while strings and "//" comments end with
// their line.
Lineas css(std::string_view text) {
  bool comentario = false;
  bool bloque = false;
  return detail::por_lineas(text, [&](auto line, detail::LineSink& spans) {
    const std::size_t n = line.size();
    const auto at = [&](std::size_t k) { return detail::code_point(line[k]); };
    std::size_t h = 0;
    const auto nombre = [](char32_t c) {
      return detail::es_alnum(c) || c == '#' || c == '$' || c == '-' || c == '.' || c == '_';
    };
    while (h < n) {
      const char32_t c = at(h);
      if (comentario) {
        const std::size_t m = detail::find_ascii(line, "*/", h);
        if (m == npos) {
          spans.push_back({h, n, SpanKind::Comment});
          return;
        }
        spans.push_back({h, m + 2, SpanKind::Comment});
        comentario = false;
        h = m + 2;
      } else if (c == '/' && h + 1 < n && at(h + 1) == '*') {
        comentario = true;
      } else if (c == '"' || c == '\'') {
        const std::size_t e = detail::fin_cadena(line, h, c);
        spans.push_back({h, e, SpanKind::String});
        h = e;
      } else if (c == '#' && bloque && h + 1 < n && es_hex(at(h + 1))) {
        // Hex digits count as a colour only inside a block; outside one, "#fade" goes to the next
        // branch as a selector.
        std::size_t e = h + 1;
        while (e < n && es_hex(at(e))) ++e;
        spans.push_back({h, e, SpanKind::Constant});
        h = e;
      } else if (detail::inicia_palabra(c) || c == '#' || c == '$' || c == '-' || c == '.') {
        std::size_t e = h + 1;
        while (e < n && nombre(at(e))) ++e;
        SpanKind kind = SpanKind::Type;
        if (bloque) {
          std::size_t k = e;
          while (k < n && at(k) == ' ') ++k;
          // A ':' after the word, with spaces allowed between, marks a property: in "color : red"
          // the first word is Function and "red" is Identifier.
          kind = k < n && at(k) == ':' ? SpanKind::Function : SpanKind::Identifier;
        }
        spans.push_back({h, e, kind});
        h = e;
      } else if (c == '/' && h + 1 < n && at(h + 1) == '/') {
        spans.push_back({h, n, SpanKind::Comment});
        return;
      } else if (c == '@') {
        std::size_t e = h + 1;
        while (e < n && (detail::es_alnum(at(e)) || at(e) == '-')) ++e;
        spans.push_back({h, e, SpanKind::Keyword});
        h = e;
      } else if (c == '{' || c == '}') {
        spans.push_back({h, h + 1, SpanKind::Punctuation});
        // A flag, not a depth: any '}' goes back to selector mode, even with an outer brace still
        // open.
        bloque = c == '{';
        ++h;
      } else if (es_digito_ascii(c)) {
        std::size_t e = h + 1;
        // Units and decimals stay in one span, as in "1.5em" or "50%".
        while (e < n && (es_digito_ascii(at(e)) || detail::es_letra_ascii(at(e)) || at(e) == '%' ||
                         at(e) == '.')) {
          ++e;
        }
        spans.push_back({h, e, SpanKind::Constant});
        h = e;
      } else if (c == ':' || c == ';' || c == ',') {
        spans.push_back({h, h + 1, SpanKind::Punctuation});
        ++h;
      } else {
        ++h;
      }
    }
  });
}

// Each line gets one kind from its prefix alone, with no state between lines. The three-character
// headers are tested before the single '+' and '-', which would otherwise claim them.
Lineas diff(std::string_view text) {
  highlight::LineSpans::Builder out;
  out.reserve(detail::line_count(text), text.size());
  detail::for_each_line(text, [&](std::string_view line) {
    SpanKind kind = SpanKind::Plain;
    if (line.empty()) {
      kind = SpanKind::Plain;
    } else if (line.starts_with("+++") || line.starts_with("---")) {
      kind = SpanKind::Keyword;
    } else if (line.starts_with("@@")) {
      kind = SpanKind::Function;
    } else if (line.starts_with("+")) {
      kind = SpanKind::String;
    } else if (line.starts_with("-")) {
      kind = SpanKind::Constant;
    } else if (line.starts_with("diff ") || line.starts_with("index ")) {
      kind = SpanKind::Type;
    }
    // The width is in characters, like the columns of the other lexers, though the prefix tests
    // can work on bytes because the markers are ASCII.
    const Span whole{0, platform::utf8::count(line), kind};
    out.add_line(std::span(&whole, 1));
  });
  return std::move(out).finish();
}

}  // namespace mirvane::widgets::text_editor_core::sintaxis
