// The text selection's parts that need no layout: the selected text of a
// byte range, and the process-wide slot of the last published selection.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace mirvane::ui::seleccion {

// The text between two byte offsets (anchor and focus, in either order): none
// when either lies past the end or inside a character; possibly empty.
std::optional<std::string> texto_de_rango(std::string_view texto, std::size_t ancla,
                                          std::size_t foco);

// Whether a selected text is copied: present and not empty.
inline bool se_copia(const std::optional<std::string>& t) { return t && !t->empty(); }

// `SELECCION`: replaces the published selection. Any thread.
void publicar_seleccion(std::optional<std::string> texto);
// A copy of the published selection. Any thread.
std::optional<std::string> texto_seleccionado();

}  // namespace mirvane::ui::seleccion
