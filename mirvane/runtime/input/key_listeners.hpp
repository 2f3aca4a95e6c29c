// A key of the main window as the desktop's key listeners (screen readers)
// take it. Apart from platform_keys.hpp: X11's headers, which that one's
// users include, define names the accessibility records use.
#pragma once

#include <cstdint>

#include "mirvane/input/platform_key.hpp"
#include "platform/accessibility/accessibility.hpp"

namespace mirvane::runtime::keys {

// In X11's terms, as toolkits hand a key over: the keysym, the hardware
// code, the X modifier mask, and as its string the visible character the
// key types (with Control held, its key's character), else the keysym's
// name ("Left", "Return", "space").
platform::accessibility::DeviceKey for_key_listeners(const input::PlatformKeyEvent& k,
                                                     std::uint32_t time_ms);

}  // namespace mirvane::runtime::keys
