// A position in the editor's text: line and column, both counted in
// characters from 0.
#pragma once

#include <cstddef>

namespace mirvane::widgets::text_editor_core::cursor {

struct Pos {
  std::size_t line = 0;
  std::size_t col = 0;

  friend bool operator==(const Pos&, const Pos&) = default;
};

}  // namespace mirvane::widgets::text_editor_core::cursor
