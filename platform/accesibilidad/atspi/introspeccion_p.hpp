// The introspection data of the objects the bridge serves.
#pragma once

#include <string>

namespace platform::accesibilidad::atspi::detail {

// The application object's, or a node's (with Action when it has actions,
// Text when it serves text).
std::string introspeccion(bool aplicacion, bool acciones, bool texto = false,
                          bool editable = false);
// The (always empty) bulk copy's.
std::string introspeccion_cache();

}  // namespace platform::accesibilidad::atspi::detail
