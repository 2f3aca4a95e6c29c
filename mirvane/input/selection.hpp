// The text selection's parts that need no layout: the selected text of a
// byte range, and the process-wide slot of the last published selection.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace mirvane::input {

// The text between two byte offsets (anchor and focus, in either order): none
// when either lies past the end or inside a character; possibly empty.
std::optional<std::string> text_of_range(std::string_view text, std::size_t anchor,
                                         std::size_t focus);

// Whether a selected text is copied: present and not empty.
inline bool is_copied(const std::optional<std::string>& t) { return t && !t->empty(); }

// `SELECCION`: replaces the published selection. Any thread.
void publicar_seleccion(std::optional<std::string> text);
// A copy of the published selection. Any thread.
std::optional<std::string> texto_seleccionado();

}  // namespace mirvane::input
