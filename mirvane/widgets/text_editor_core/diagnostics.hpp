// A diagnostic attached to the editor's text. The editor only stores them
// for its host; nothing in the editor reads them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace mirvane::widgets::text_editor_core::diagnostics {

enum class Severity : std::uint8_t { Error, Warning, Info, Hint };

struct Diagnostic {
  std::string message;
  std::optional<std::string> note;  // a second text, e.g. a suggested fix
  std::size_t line = 0;
  std::size_t col_start = 0;  // characters, half-open
  std::size_t col_end = 0;
  Severity severity = Severity::Error;

  friend bool operator==(const Diagnostic&, const Diagnostic&) = default;
};

}  // namespace mirvane::widgets::text_editor_core::diagnostics
