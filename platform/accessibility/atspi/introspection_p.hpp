// The introspection data of the objects the bridge serves.
#pragma once

#include <string>

namespace platform::accessibility::atspi::detail {

// The application object's, or a node's (with Action when it has actions,
// Text when it serves text, Value when it stands at a number).
std::string introspection(bool application, bool actions, bool text = false, bool editable = false,
                          bool value = false);
// The (always empty) bulk copy's.
std::string introspection_cache();

}  // namespace platform::accessibility::atspi::detail
