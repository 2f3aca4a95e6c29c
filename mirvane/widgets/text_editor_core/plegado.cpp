/*
 * Measures the leading indentation of lines and derives from it the foldable regions and the
 * headers that enclose a line. The scans rest on sangria, whose empty result marks a blank line to
 * be skipped. plegables takes a whole list of lines in one pass with a stack, while
 * plegable_desde, hay_plegable_en and cadena_de_bloques pull lines one at a time from a LineSource
 * and stop once the answer is known.
 */
#include "mirvane/widgets/text_editor_core/plegado.hpp"

#include <algorithm>
#include <limits>
#include <utility>

namespace mirvane::widgets::text_editor_core::plegado {

std::optional<std::size_t> sangria(std::string_view line) {
  std::size_t width = 0;
  for (const char c : line) {
    switch (c) {
      case '\t':
        // Integer division drops to the tab stop at or before width: 3 gives 0 + 4 = 4, and 4
        // gives 4 + 4 = 8.
        width = width / 4 * 4 + 4;
        break;
      case ' ':
        width += 1;
        break;
      case '\n':
      case '\r':
        return std::nullopt;
      default:
        return width;
    }
  }
  return std::nullopt;
}

std::vector<Plegable> plegables(std::span<const std::string> lines) {
  struct Open {
    std::size_t line;
    std::size_t width;
  };
  std::vector<Open> stack;
  std::vector<Plegable> out;
  std::size_t last = 0;
  auto close = [&](const Open& o) {
    if (o.line < last) out.push_back({o.line, last});
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto w = sangria(lines[i]);
    if (!w) continue;
    while (!stack.empty() && stack.back().width >= *w) {
      close(stack.back());
      stack.pop_back();
    }
    stack.push_back({i, *w});
    last = i;
  }
  while (!stack.empty()) {
    close(stack.back());
    stack.pop_back();
  }
  // Regions are added as they close, an inner one before the one around it, so they are not yet in
  // header order.
  std::stable_sort(out.begin(), out.end(),
                   [](const Plegable& a, const Plegable& b) { return a.inicio < b.inicio; });
  return out;
}

std::optional<Plegable> plegable_en(std::span<const Plegable> regions, std::size_t line) {
  const auto it = std::find_if(regions.begin(), regions.end(),
                               [&](const Plegable& p) { return p.inicio == line; });
  if (it == regions.end()) return std::nullopt;
  return *it;
}

std::optional<Plegable> plegable_desde(std::size_t line, const LineSource& source) {
  const auto head = source(line);
  if (!head) return std::nullopt;
  const auto w0 = sangria(*head);
  if (!w0) return std::nullopt;
  std::optional<std::size_t> end;
  for (std::size_t i = line; i < std::numeric_limits<std::size_t>::max();) {
    ++i;
    const auto text = source(i);
    if (!text) break;
    const auto w = sangria(*text);
    if (!w) continue;
    if (*w <= *w0) break;
    end = i;
  }
  if (!end) return std::nullopt;
  return Plegable{line, *end};
}

bool hay_plegable_en(std::size_t line, const LineSource& source) {
  const auto head = source(line);
  if (!head) return false;
  const auto w0 = sangria(*head);
  if (!w0) return false;
  for (std::size_t i = line; i < std::numeric_limits<std::size_t>::max();) {
    ++i;
    const auto text = source(i);
    if (!text) return false;
    if (const auto w = sangria(*text)) return *w > *w0;
  }
  return false;
}

std::vector<std::size_t> cadena_de_bloques(std::size_t line, std::size_t max,
                                           const LineSource& source) {
  // 1. The reference width: the first non-blank line in [line, line + max).
  const std::size_t window_end = max > std::numeric_limits<std::size_t>::max() - line
                                     ? std::numeric_limits<std::size_t>::max()
                                     : line + max;
  std::optional<std::size_t> reference;
  for (std::size_t i = line; i < window_end; ++i) {
    const auto text = source(i);
    if (!text) return {};
    if ((reference = sangria(*text))) break;
  }
  if (!reference) return {};

  // 2. Upward over at most `max` lines: each shallower non-blank line is a
  // header and becomes the new reference.
  std::vector<std::size_t> headers;
  const std::size_t lowest = line > max ? line - max : 0;
  for (std::size_t i = line; i > lowest && *reference > 0;) {
    --i;
    const auto text = source(i);
    // A line the source cannot give is passed over, not taken as the end of the walk.
    if (!text) continue;
    const auto w = sangria(*text);
    if (!w || *w >= *reference) continue;
    headers.push_back(i);
    reference = w;
  }

  // 3. Outermost first.
  std::reverse(headers.begin(), headers.end());
  return headers;
}

}  // namespace mirvane::widgets::text_editor_core::plegado
