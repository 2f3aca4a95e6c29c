// Lexers of Markdown, HTML and XML, CSS and unified diffs.
#include <array>

#include "mirvane/widgets/text_editor_core/syntax/lexer_p.hpp"
#include "mirvane/widgets/text_editor_core/syntax/sintaxis.hpp"
#include "platform/utf8/utf8.hpp"

namespace mirvane::widgets::text_editor_core::sintaxis {

namespace {

using detail::is_ascii_digit;
using detail::is_space;

// Markdown, HTML and XML, and CSS are read line by line through detail::por_lineas, while flags
// captured by reference carry an open fence, comment, tag or block into the next line, so the
// lines have to be visited from the first to the last. Within a line a column only moves forward,
// and each construct found pushes a half-open span [start, end); columns that match nothing get
// none. The diff lexer keeps no state: it looks at how a line starts and gives the whole line one
// kind.
constexpr std::size_t npos = std::u32string_view::npos;

bool is_hex(char32_t c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The inline part of a Markdown line from column i. A search that failed
// from some column fails from every later one, so each is remembered: a
// line of "[" stays linear. The line is its characters, or its bytes when
// they are all ASCII.
template <class C>
void inline_spans(std::basic_string_view<C> line, std::size_t i, detail::LineSink& spans) {
  const std::size_t n = line.size();
  const auto at = [&](std::size_t k) { return detail::code_point(line[k]); };
  // Per marker "*", "**", "_", "__" and "]": the column from which it is known absent.
  std::array<std::size_t, 5> absent_from;
  // npos here means that no search for that marker has failed yet, so the first one always reaches
  // line.find.
  absent_from.fill(npos);
  const auto find_from = [&](std::size_t slot, std::basic_string_view<C> what, std::size_t from) {
    // In "[[[" the search from column 1 fails and records 1; the next "[" asks from column 2,
    // which is past 1, and is answered without scanning.
    if (absent_from[slot] != npos && from >= absent_from[slot]) return npos;
    const std::size_t k = line.find(what, from);
    if (k == npos) absent_from[slot] = from;
    return k;
  };
  while (i < n) {
    const char32_t c = at(i);
    if (c == '*' || c == '_') {
      const bool doubled = i + 1 < n && at(i + 1) == c;
      const std::basic_string<C> marker(doubled ? 2 : 1, static_cast<C>(c));
      // The slots are 0 for "*", 1 for "**", 2 for "_" and 3 for "__"; 4 is left for "]". A
      // doubled marker needs a slot of its own, since "**" may be absent where "*" is still to
      // come.
      const std::size_t slot = (c == '*' ? 0U : 2U) + (doubled ? 1U : 0U);
      const std::size_t k = find_from(slot, marker, i + marker.size());
      // For "**a**" the search starts at column 2, finds 3, and the span is 0 to 5, markers
      // included. The text between them is not searched for further spans.
      if (k != npos) {
        spans.push_back({i, k + marker.size(), SpanKind::Type});
        i = k + marker.size();
      } else {
        // Only one column is skipped, so the second character of an unmatched pair gets its own
        // chance: in "**a*" column 0 fails as "**" and column 1 then matches as "*", giving 1 to
        // 4.
        ++i;
      }
    } else if (c == '[') {
      static constexpr C kClose = ']';
      const std::size_t k = find_from(4, std::basic_string_view<C>(&kClose, 1), i + 1);
      if (k == npos) {
        ++i;
        continue;
      }
      spans.push_back({i, k + 1, SpanKind::Function});
      i = k + 1;
      // The target counts only when "(" follows "]" at once: "[a](b)" gives 0 to 3 and then 3 to
      // 6. Without a ")" the target takes the rest of the line, which ends the loop, so this
      // search needs no slot.
      if (i < n && at(i) == '(') {
        const std::size_t close = line.find(static_cast<C>(')'), i);
        const std::size_t e = close == npos ? n : close + 1;
        spans.push_back({i, e, SpanKind::String});
        i = e;
      }
    } else if (c == '`') {
      const std::size_t k = line.find(static_cast<C>('`'), i + 1);
      // An unclosed backtick takes the rest of the line and returns, so a failed search for it
      // cannot be repeated.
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

bool is_tag_name_char(char32_t c) {
  return detail::is_alnum(c) || c == '-' || c == ':' || c == '_';
}

}  // namespace

LineSpans markdown(std::string_view text) {
  bool in_fence = false;
  return detail::por_lineas(text, [&](auto line, detail::LineSink& spans) {
    const std::size_t n = line.size();
    const auto at = [&](std::size_t k) { return detail::code_point(line[k]); };
    std::size_t f = 0;
    while (f < n && is_space(at(f))) ++f;
    // The fence test comes before the in_fence test, otherwise the closing line would be taken as
    // content and the block would not end. Leading spaces are allowed, and f + 2 < n keeps the
    // three reads inside the line.
    if (f + 2 < n && (at(f) == '`' || at(f) == '~') && at(f + 1) == at(f) && at(f + 2) == at(f)) {
      spans.push_back({0, n, SpanKind::Comment});
      in_fence = !in_fence;
      return;
    }
    if (in_fence) {
      spans.push_back({0, n, SpanKind::String});
      return;
    }
    // A line that is empty or all spaces stops here, because at(f) below needs a character.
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
    // A rule is one character repeated, with spaces allowed between, and at least three columns
    // long. It is tested before the list bullet so that "- - -" is a rule and not an item.
    bool rule = n - f >= 3;
    for (std::size_t k = f + 1; rule && k < n; ++k) rule = at(k) == c || is_space(at(k));
    if (rule && (c == '*' || c == '-' || c == '=' || c == '_')) {
      spans.push_back({0, n, SpanKind::Punctuation});
      return;
    }
    std::size_t from = f;
    if (c == '*' || c == '+' || c == '-') {
      // The space after the bullet tells "* item" from "*emphasis*". Once the bullet is taken,
      // from moves past it, so that inline_spans does not use it as an opening marker.
      if (f + 1 < n && at(f + 1) == ' ') {
        spans.push_back({f, f + 1, SpanKind::Punctuation});
        from = f + 1;
      }
    } else if (is_ascii_digit(c)) {
      std::size_t k = f;
      while (k < n && is_ascii_digit(at(k))) ++k;
      // For "12. x" k stops at 2, the span is 0 to 3 and the inline part starts at 3. Digits
      // without "." or ")" are left to inline_spans from f.
      if (k < n && (at(k) == '.' || at(k) == ')')) {
        spans.push_back({f, k + 1, SpanKind::Punctuation});
        from = k + 1;
      }
    }
    inline_spans(line, from, spans);
  });
}

// Works as three states, comment, tag and text, tested in that order. Both flags outlive the line,
// so attributes written on the lines after "<a" are still read as part of the tag.
LineSpans marcado(std::string_view text) {
  bool in_comment = false;
  bool in_tag = false;
  return detail::por_lineas(text, [&](auto line, detail::LineSink& spans) {
    const std::size_t n = line.size();
    const auto at = [&](std::size_t k) { return detail::code_point(line[k]); };
    std::size_t j = 0;
    while (j < n) {
      const char32_t c = at(j);
      if (in_comment) {
        const std::size_t g = detail::find_ascii(line, "-->", j);
        if (g == npos) {
          spans.push_back({j, n, SpanKind::Comment});
          return;
        }
        spans.push_back({j, g + 3, SpanKind::Comment});
        in_comment = false;
        j = g + 3;
      } else if (in_tag) {
        if (c == '"' || c == '\'') {
          const std::size_t e = detail::string_end(line, j, c);
          spans.push_back({j, e, SpanKind::String});
          j = e;
        } else if (c == '/' || c == '=') {
          spans.push_back({j, j + 1, SpanKind::Operator});
          ++j;
        } else if (c == '>') {
          spans.push_back({j, j + 1, SpanKind::Punctuation});
          in_tag = false;
          ++j;
        } else if (detail::is_ascii_letter(c) || c == '_' || (c >= 0xAA && detail::is_alpha(c))) {
          std::size_t e = j + 1;
          while (e < n && is_tag_name_char(at(e))) ++e;
          spans.push_back({j, e, SpanKind::Function});
          j = e;
        } else {
          ++j;
        }
      } else if (c == '&') {
        std::size_t k = j + 1;
        while (k < n && k <= j + 11 && at(k) != ';') ++k;
        // The ";" may be at most 11 columns after the "&". "&amp;" stops at k = 4 and gives 0 to
        // 5; a lone "&" is stepped over without a span.
        if (k < n && k <= j + 11) {
          spans.push_back({j, k + 1, SpanKind::Constant});
          j = k + 1;
        } else {
          ++j;
        }
      } else if (c == '<' && detail::matches_at(line, j + 1, "!--")) {
        // j is not advanced: the next turn enters the comment branch at the same column, so the
        // "<!--" falls inside the comment's span. This branch must precede the plain "<" one,
        // which would take "<!" as the start of a tag.
        in_comment = true;
      } else if (c == '<') {
        std::size_t e = j + 1;
        // "</p>" gives "</" as punctuation and "p" as keyword; the ">" is left to the tag state.
        if (e < n && (at(e) == '!' || at(e) == '/' || at(e) == '?')) ++e;
        spans.push_back({j, e, SpanKind::Punctuation});
        std::size_t k = e;
        while (k < n && is_tag_name_char(at(k))) ++k;
        if (k > e) spans.push_back({e, k, SpanKind::Keyword});
        in_tag = true;
        j = k;
      } else {
        ++j;
      }
    }
  });
}

// in_block decides how a word is read: outside braces it is part of a selector, inside it is a
// property or a value.
LineSpans css(std::string_view text) {
  bool in_comment = false;
  bool in_block = false;
  return detail::por_lineas(text, [&](auto line, detail::LineSink& spans) {
    const std::size_t n = line.size();
    const auto at = [&](std::size_t k) { return detail::code_point(line[k]); };
    std::size_t h = 0;
    const auto is_name_char = [](char32_t c) {
      return detail::is_alnum(c) || c == '#' || c == '$' || c == '-' || c == '.' || c == '_';
    };
    while (h < n) {
      const char32_t c = at(h);
      if (in_comment) {
        const std::size_t m = detail::find_ascii(line, "*/", h);
        if (m == npos) {
          spans.push_back({h, n, SpanKind::Comment});
          return;
        }
        spans.push_back({h, m + 2, SpanKind::Comment});
        in_comment = false;
        h = m + 2;
      } else if (c == '/' && h + 1 < n && at(h + 1) == '*') {
        in_comment = true;
      } else if (c == '"' || c == '\'') {
        const std::size_t e = detail::string_end(line, h, c);
        spans.push_back({h, e, SpanKind::String});
        h = e;
      } else if (c == '#' && in_block && h + 1 < n && is_hex(at(h + 1))) {
        std::size_t e = h + 1;
        while (e < n && is_hex(at(e))) ++e;
        spans.push_back({h, e, SpanKind::Constant});
        h = e;
      } else if (detail::starts_word(c) || c == '#' || c == '$' || c == '-' || c == '.') {
        std::size_t e = h + 1;
        while (e < n && is_name_char(at(e))) ++e;
        SpanKind kind = SpanKind::Type;
        if (in_block) {
          // A colon after the word, with or without spaces between, marks a property: in "color:
          // red" the word "color" becomes Function and "red" Identifier.
          std::size_t k = e;
          while (k < n && at(k) == ' ') ++k;
          kind = k < n && at(k) == ':' ? SpanKind::Function : SpanKind::Identifier;
        }
        spans.push_back({h, e, kind});
        h = e;
      } else if (c == '/' && h + 1 < n && at(h + 1) == '/') {
        spans.push_back({h, n, SpanKind::Comment});
        return;
      } else if (c == '@') {
        std::size_t e = h + 1;
        while (e < n && (detail::is_alnum(at(e)) || at(e) == '-')) ++e;
        spans.push_back({h, e, SpanKind::Keyword});
        h = e;
      } else if (c == '{' || c == '}') {
        spans.push_back({h, h + 1, SpanKind::Punctuation});
        in_block = c == '{';
        ++h;
      } else if (is_ascii_digit(c)) {
        std::size_t e = h + 1;
        // The unit stays with the number, so "1.5rem" and "50%" are each one constant.
        while (e < n && (is_ascii_digit(at(e)) || detail::is_ascii_letter(at(e)) || at(e) == '%' ||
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

LineSpans diff(std::string_view text) {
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
    // The end is a count of characters, not bytes. An empty line gets a span of 0 to 0, so that
    // there is one entry for each line.
    const Span whole{0, platform::utf8::count(line), kind};
    out.add_line(std::span(&whole, 1));
  });
  return std::move(out).finish();
}

}  // namespace mirvane::widgets::text_editor_core::sintaxis
