// Foldable regions from indentation alone, knowing nothing of the language:
// a line heads a region when the lines after it are more indented. Folds,
// fold toggling and sticky header lines are built on these.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mirvane::widgets::text_editor_core::plegado {

// A region from its header line `inicio` to its last line `fin` > `inicio`.
struct Plegable {
  std::size_t inicio = 0;
  std::size_t fin = 0;

  friend bool operator==(const Plegable&, const Plegable&) = default;
};

// A line's text (with its break) by index; nothing past the last line.
using LineSource = std::function<std::optional<std::string>(std::size_t)>;

// Columns of leading indentation: a space counts 1, a tab advances to the
// next multiple of 4 whatever the editor's indent width. Nothing for a blank
// line: one that is empty, only spaces and tabs, or reaches LF or CR first.
std::optional<std::size_t> sangria(std::string_view line);

// Every region of the text, sorted by `inicio`. A region runs from its
// header to the last non-blank line before the next line indented no deeper
// than the header; blank lines after its last indented line stay outside.
std::vector<Plegable> plegables(std::span<const std::string> lines);

// The first region of the list headed by the line.
std::optional<Plegable> plegable_en(std::span<const Plegable> regions, std::size_t line);

// The region headed by the line, read from the source; equal to the one
// `plegables` gives there.
std::optional<Plegable> plegable_desde(std::size_t line, const LineSource& source);

// Whether the next non-blank line after the line is more indented.
bool hay_plegable_en(std::size_t line, const LineSource& source);

// The header lines enclosing the line, outermost first, looking at most
// `max` lines down (for the line's own indentation) and `max` lines up. A
// header of width 0 ends the walk.
std::vector<std::size_t> cadena_de_bloques(std::size_t line, std::size_t max,
                                           const LineSource& source);

}  // namespace mirvane::widgets::text_editor_core::plegado
