// Character tests and scans shared by the line lexers.
#pragma once

#include <unicode/uchar.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "mirvane/widgets/text_editor_core/syntax/highlight.hpp"

namespace mirvane::widgets::text_editor_core::sintaxis {
struct PerfilLexico;
}

namespace mirvane::widgets::text_editor_core::detail {

inline bool is_space(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return u_isUWhiteSpace(static_cast<UChar32>(c));
}

inline bool is_alpha(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return u_isUAlphabetic(static_cast<UChar32>(c));
}

inline bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

inline bool is_alnum(char32_t c) {
  if (c < 0x80) return is_ascii_letter(c) || is_ascii_digit(c);
  return u_isUAlphabetic(static_cast<UChar32>(c)) || u_isdigit(static_cast<UChar32>(c));
}

// A letter for the hand-written lexers: ASCII, or alphabetic from U+00AA.
inline bool starts_word(char32_t c) { return is_ascii_letter(c) || (c >= 0xAA && is_alpha(c)); }

// Decodes valid UTF-8 into `out` (reused between lines).
void decode_line(std::string_view line, std::u32string& out);

// A character of a line held as characters, or as bytes when all are ASCII.
inline char32_t code_point(char32_t c) { return c; }
inline char32_t code_point(char c) { return static_cast<unsigned char>(c); }

// Where a string opened by the quote at `i` ends: past its closing quote, or
// the line's end. A backslash that is not the line's last character skips
// the character after it. The line is its characters, or its bytes when
// they are all ASCII.
template <class C>
std::size_t string_end(std::basic_string_view<C> line, std::size_t i, char32_t quote) {
  std::size_t k = i + 1;
  while (k < line.size()) {
    if (line[k] == '\\' && k + 1 < line.size()) {
      k += 2;
      continue;
    }
    if (code_point(line[k]) == quote) return k + 1;
    ++k;
  }
  return line.size();
}

// Whether the pattern's characters (ASCII) occur at column i.
template <class C>
bool matches_at(std::basic_string_view<C> line, std::size_t i, std::string_view pattern) {
  if (pattern.empty() || i > line.size() || line.size() - i < pattern.size()) return false;
  for (std::size_t k = 0; k < pattern.size(); ++k) {
    if (code_point(line[i + k]) != code_point(pattern[k])) return false;
  }
  return true;
}

// Where the pattern's characters (ASCII) next occur at or after column
// `from`; npos when nowhere.
template <class C>
std::size_t find_ascii(std::basic_string_view<C> line, std::string_view pattern, std::size_t from) {
  if constexpr (std::is_same_v<C, char>) {
    return line.find(pattern, from);
  } else {
    if (from > line.size()) return std::basic_string_view<C>::npos;
    const auto at =
        std::search(line.begin() + static_cast<std::ptrdiff_t>(from), line.end(), pattern.begin(),
                    pattern.end(), [](C a, char b) { return code_point(a) == code_point(b); });
    if (at == line.end() && !pattern.empty()) return std::basic_string_view<C>::npos;
    return static_cast<std::size_t>(at - line.begin());
  }
}

// Whether every byte is ASCII: such a line's bytes are its characters.
inline bool is_ascii(std::string_view line) {
  unsigned char any = 0;
  for (const char c : line) any |= static_cast<unsigned char>(c);
  return any < 0x80;
}

// Calls `f(line)` for each line of `highlight::iterate_lines`, in order,
// without keeping them.
template <class F>
void for_each_line(std::string_view text, F&& f) {
  std::size_t start = 0;
  while (true) {
    const std::size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) break;
    std::size_t end = lf;
    if (end > start && text[end - 1] == '\r') --end;
    f(text.substr(start, end - start));
    start = lf + 1;
  }
  // The rest, empty when the text is empty or ends in LF.
  f(text.substr(start));
}

// The number of lines of `highlight::iterate_lines`.
inline std::size_t line_count(std::string_view text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

// `highlight::fill_gaps` a span at a time: each span, taken in the order
// given, is clamped to the line and to what came before it, and the gaps
// become `Plain`; `emit(start, end, kind)` gets the covering spans in order.
class GapFill {
 public:
  explicit GapFill(std::size_t char_count) : count_(char_count) {}

  template <class Emit>
  void push(const highlight::Span& s, Emit&& emit) {
    any_ = true;
    // Clamped to the line so that no span ends past it or before its start.
    const std::size_t start = std::min<std::size_t>(s.start, count_);
    const std::size_t end = std::min<std::size_t>(s.end, count_);
    if (at_ < start) {
      emit(at_, start, highlight::SpanKind::Plain);
      at_ = start;
    }
    if (at_ < end) {
      emit(at_, end, s.kind);
      at_ = end;
    }
  }

  // The rest of the line; a line given no span at all is one `Plain` span.
  template <class Emit>
  void finish(Emit&& emit) {
    if (!any_) {
      emit(0, count_, highlight::SpanKind::Plain);
    } else if (at_ < count_) {
      emit(at_, count_, highlight::SpanKind::Plain);
    }
  }

 private:
  std::size_t count_;
  std::size_t at_ = 0;
  bool any_ = false;
};

// Where a line lexer puts its spans, in order: each goes to the store as it
// comes, gap-filled as `highlight::fill_gaps` would, so a line of a million
// tokens is never held as a list of twelve-byte spans.
class LineSink {
 public:
  LineSink(highlight::LineSpans::Builder& out, std::size_t char_count)
      : out_(out), fill_(char_count) {}

  void push_back(const highlight::Span& s) { fill_.push(s, Emit{out_}); }
  // Closes the line.
  void finish() {
    fill_.finish(Emit{out_});
    out_.end_line();
  }

 private:
  struct Emit {
    highlight::LineSpans::Builder& out;
    void operator()(std::size_t start, std::size_t end, highlight::SpanKind kind) const {
      out.push(end - start, kind);
    }
  };
  highlight::LineSpans::Builder& out_;
  GapFill fill_;
};

// Runs a line lexer over every line of the text. `lexer(chars, sink)` gets
// each line's characters and pushes its spans into the sink. A lexer that
// also takes a `std::string_view` gets an ASCII line as its bytes: a long
// line is then not copied at four bytes a character.
template <class F>
highlight::LineSpans por_lineas(std::string_view text, F&& lexer) {
  highlight::LineSpans::Builder out;
  out.reserve(line_count(text), text.size());
  std::u32string chars;
  for_each_line(text, [&](std::string_view line) {
    if constexpr (std::is_invocable_v<F&, std::string_view, LineSink&>) {
      if (is_ascii(line)) {
        LineSink sink(out, line.size());
        lexer(line, sink);
        sink.finish();
        return;
      }
    }
    decode_line(line, chars);
    LineSink sink(out, chars.size());
    lexer(std::u32string_view(chars), sink);
    sink.finish();
  });
  return std::move(out).finish();
}

// A line's characters, held as they are or as its bytes when all are ASCII:
// a long ASCII line is then not copied at four bytes a character.
class LineText {
 public:
  explicit LineText(std::u32string_view chars) : chars_(chars.data()), size_(chars.size()) {}
  explicit LineText(std::string_view ascii) : bytes_(ascii.data()), size_(ascii.size()) {}

  std::size_t size() const { return size_; }
  char32_t operator[](std::size_t i) const {
    return chars_ != nullptr ? chars_[i] : static_cast<unsigned char>(bytes_[i]);
  }

 private:
  const char32_t* chars_ = nullptr;
  const char* bytes_ = nullptr;
  std::size_t size_ = 0;
};

// Changes the kinds of a line's spans (never their columns), given the
// line's characters.
using LineAdjust = std::function<void(LineText, std::span<highlight::Span>)>;

// `sintaxis::tokenizar`, with each line's spans handed to `adjust` (if any)
// before they are stored.
highlight::LineSpans tokenize_adjusting(std::string_view text, const sintaxis::PerfilLexico& p,
                                        const LineAdjust& adjust);

}  // namespace mirvane::widgets::text_editor_core::detail
