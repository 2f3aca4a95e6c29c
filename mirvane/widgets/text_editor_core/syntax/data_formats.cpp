// Lexers of the data formats: JSON, RON, TOML (and INI), YAML.
#include <algorithm>

#include "mirvane/widgets/text_editor_core/syntax/lexer_p.hpp"
#include "mirvane/widgets/text_editor_core/syntax/sintaxis.hpp"

namespace mirvane::widgets::text_editor_core::sintaxis {

namespace {

using detail::is_ascii_digit;
using detail::is_space;
using detail::starts_word;

// Tokenizes with the profile, then turns each span of kind `de` that is
// followed, after spaces, by ":" into a `Function`.
LineSpans with_keys(std::string_view text, const PerfilLexico& profile, SpanKind de) {
  // Works on spans the profile has already cut, so it changes only their kind and leaves their
  // bounds alone. In `{"a" : "b"}` the span of `"a"` ends at 4, the blank there is skipped, the
  // colon at 5 makes it a Function, and `"b"`, followed by `}`, stays a String.
  const auto mark_keys = [de](detail::LineText chars, std::span<Span> spans) {
    for (Span& s : spans) {
      if (s.kind != de) continue;
      // `end` is exclusive, so this is already the character after the span.
      std::size_t k = s.end;
      while (k < chars.size() && chars[k] == ' ') ++k;
      // The size test comes first because a span may end the line, and then there is no character
      // to read. A colon on the next line does not count.
      if (k < chars.size() && chars[k] == ':') s.kind = SpanKind::Function;
    }
  };
  return detail::tokenize_adjusting(text, profile, mark_keys);
}

template <class C>
std::size_t first_non_blank(std::basic_string_view<C> line) {
  // A blank or empty line gives `line.size()`, which callers must test before they index the line
  // with the result.
  std::size_t i = 0;
  while (i < line.size() && is_space(detail::code_point(line[i]))) ++i;
  return i;
}

// `valor_toml` into `out` (a list or a line's sink), span by span: a value
// of a million items is never held as a list of twelve-byte spans. The line
// is its characters, or its bytes when they are all ASCII.
template <class C, class Out>
void valor_toml(std::basic_string_view<C> line, std::size_t i, Out& out) {
  const std::size_t n = line.size();
  const auto at = [&](std::size_t k) { return detail::code_point(line[k]); };
  while (i < n) {
    const char32_t c = at(i);
    if (c == '"' || c == '\'') {
      // The opening quote is passed on, so a `'` within a double-quoted string does not close it.
      // Strings are taken before the `#` test below, which keeps a `#` inside one from starting a
      // comment.
      const std::size_t e = detail::string_end(line, i, c);
      out.push_back({i, e, SpanKind::String});
      i = e;
    } else if (c == '#') {
      out.push_back({i, n, SpanKind::Comment});
      break;
    } else if (is_ascii_digit(c)) {
      std::size_t e = i + 1;
      // Letters, signs, dots and colons are taken too, so `0xFF`, `1e+5` and
      // `1979-05-27T07:32:00Z` are each one Constant.
      while (e < n && (is_ascii_digit(at(e)) || detail::is_ascii_letter(at(e)) || at(e) == '+' ||
                       at(e) == '-' || at(e) == '.' || at(e) == ':')) {
        ++e;
      }
      out.push_back({i, e, SpanKind::Constant});
      i = e;
    } else if (starts_word(c)) {
      std::size_t e = i + 1;
      while (e < n && (detail::is_alnum(at(e)) || at(e) == '_' || at(e) == '-')) ++e;
      // The length test makes the whole word count: `trueish` begins with `true` but is seven
      // long, so it stays an Identifier.
      const bool is_bool = (e - i == 4 && detail::matches_at(line, i, "true")) ||
                           (e - i == 5 && detail::matches_at(line, i, "false"));
      out.push_back({i, e, is_bool ? SpanKind::Constant : SpanKind::Identifier});
      i = e;
    } else if (c == '[' || c == ']' || c == '{' || c == '}' || c == ',') {
      out.push_back({i, i + 1, SpanKind::Punctuation});
      ++i;
    } else {
      // Blanks, a leading sign and other characters get no span here; the step forward keeps the
      // loop from stalling.
      ++i;
    }
  }
}

}  // namespace

// Only strings before a colon are recoloured, so keys differ from string values.
LineSpans json(std::string_view text) { return with_keys(text, JSON, SpanKind::String); }

// Field names are bare words here, hence Identifier: a quoted map key keeps its String kind.
LineSpans ron(std::string_view text) { return with_keys(text, RON, SpanKind::Identifier); }

// Collects in a list what the template above writes to any sink. Span positions count from the
// start of `line`, not from `i`.
std::vector<Span> valor_toml(std::u32string_view line, std::size_t i) {
  std::vector<Span> out;
  valor_toml(line, i, out);
  return out;
}

LineSpans toml(std::string_view text, bool ini) {
  // `line` arrives as characters or as bytes, so the body is generic: searches cast to `Char`, and
  // comparisons go through `code_point`.
  return detail::por_lineas(text, [&](auto line, detail::LineSink& spans) {
    using Char = typename decltype(line)::value_type;
    const std::size_t i = first_non_blank(line);
    if (i == line.size()) return;
    const char32_t c = detail::code_point(line[i]);
    // A `;` opens a comment only in INI and only as the first non-blank character; further along,
    // `valor_toml` passes over it.
    if (c == '#' || (ini && c == ';')) {
      spans.push_back({i, line.size(), SpanKind::Comment});
      return;
    }
    const auto append = [&](std::size_t from) { valor_toml(line, from, spans); };
    if (c == '[') {
      // The first `]` closes the header: in `[[a]]` it is at 3, so the Type span is 0 to 4 and the
      // last bracket is left to `append` as Punctuation. With no `]` the whole rest is Type and
      // `append` finds nothing to do.
      const std::size_t k = line.find(static_cast<Char>(']'), i);
      const std::size_t e = k == std::u32string_view::npos ? line.size() : k + 1;
      spans.push_back({i, e, SpanKind::Type});
      append(e);
      return;
    }
    const std::size_t j = line.find(static_cast<Char>('='));
    if (j == std::u32string_view::npos) {
      // A line with no `=`, such as an item of an array spread over lines, is lexed as a value
      // from its start.
      append(0);
      return;
    }
    // The key's span takes in the blanks around it: for `  a = 1` it is 0 to 4, the operator is 4
    // to 5 and the value is lexed from 5.
    spans.push_back({0, j, SpanKind::Function});
    spans.push_back({j, j + 1, SpanKind::Operator});
    append(j + 1);
  });
}

LineSpans yaml(std::string_view text) {
  return detail::por_lineas(text, [&](auto line, detail::LineSink& spans) {
    const std::size_t n = line.size();
    const auto at = [&](std::size_t k) { return detail::code_point(line[k]); };
    std::size_t i = first_non_blank(line);
    if (i == n) return;
    if (at(i) == '#') {
      spans.push_back({i, n, SpanKind::Comment});
      return;
    }
    // A dash is a list marker only before a space or at the line's end, so `-5` and `---` are left
    // alone. The loop handles nested lists: `- - a` gives two markers.
    while (i < n && at(i) == '-' && (i + 1 == n || at(i + 1) == ' ')) {
      spans.push_back({i, i + 1, SpanKind::Punctuation});
      ++i;
      while (i < n && at(i) == ' ') ++i;
      if (i == n) return;
    }
    if (detail::matches_at(line, i, "---") || detail::matches_at(line, i, "...")) {
      spans.push_back({i, n, SpanKind::Punctuation});
      return;
    }
    for (std::size_t k = i; k < n; ++k) {
      if (at(k) == ':' && (k + 1 == n || at(k + 1) == ' ' || at(k + 1) == '\t')) {
        spans.push_back({i, k, SpanKind::Function});
        spans.push_back({k, k + 1, SpanKind::Operator});
        // The value loop below starts after the colon; when no key was found, `i` still stands at
        // the first character of the content.
        i = k + 1;
        break;
      }
    }
    while (i < n) {
      const char32_t c = at(i);
      if (c == '"' || c == '\'') {
        const std::size_t e = detail::string_end(line, i, c);
        spans.push_back({i, e, SpanKind::String});
        i = e;
      } else if (c == '#') {
        // A `#` stuck to the text before it, as in `a#b`, is no comment. The test for 0 keeps `i -
        // 1` from wrapping.
        if (i == 0 || is_space(at(i - 1))) {
          spans.push_back({i, n, SpanKind::Comment});
          return;
        }
        ++i;
      } else if (c == '&' || c == '*') {
        std::size_t e = i + 1;
        while (e < n && (detail::is_alnum(at(e)) || at(e) == '_' || at(e) == '-')) ++e;
        // The marker and its name form one span, so `&base` and `*base` look alike.
        spans.push_back({i, e, SpanKind::Type});
        i = e;
      } else if (is_ascii_digit(c)) {
        std::size_t e = i + 1;
        while (e < n && (is_ascii_digit(at(e)) || detail::is_ascii_letter(at(e)) || at(e) == '-' ||
                         at(e) == '.' || at(e) == ':')) {
          ++e;
        }
        spans.push_back({i, e, SpanKind::Constant});
        i = e;
      } else if (starts_word(c)) {
        std::size_t e = i + 1;
        // Dashes and dots belong to the word, so `no-op` is compared whole and is not taken for
        // the constant `no`.
        while (e < n && (detail::is_alnum(at(e)) || at(e) == '-' || at(e) == '.' || at(e) == '_')) {
          ++e;
        }
        const auto es = [&](std::string_view word) {
          return e - i == word.size() && detail::matches_at(line, i, word);
        };
        const bool constant = es("no") || es("on") || es("yes") || es("off") || es("true") ||
                              es("null") || es("false");
        spans.push_back({i, e, constant ? SpanKind::Constant : SpanKind::Plain});
        i = e;
      } else {
        // Nothing is pushed for blanks, brackets and other characters.
        ++i;
      }
    }
  });
}

}  // namespace mirvane::widgets::text_editor_core::sintaxis
