// The dispatcher: each language's highlighting technique.
#include <string>

#include "mirvane/widgets/text_editor_core/highlight.hpp"
#include "mirvane/widgets/text_editor_core/text.hpp"

namespace mirvane::widgets::text_editor_core::highlight {

std::vector<std::vector<Span>> Highlighter::highlight(std::string_view text) const {
  if (!text::is_valid_utf8(text)) {
    const std::string repaired = text::to_valid_utf8(text);
    return highlight(repaired);
  }
  switch (language) {
    case Language::Rust:
      return highlight_treesitter(language, text, rust_kind);
    case Language::Python:
      return highlight_treesitter(language, text, python_kind);
    default:
      return plain_lines(text);
  }
}

}  // namespace mirvane::widgets::text_editor_core::highlight
