// How a frame ends: the vsync-mode switch and the pre-present notification,
// both read once per process (MIRVANE_VSYNC_FRAMES, MIRVANE_FRAME_CALLBACK;
// on unless exactly "0", "no" or "off", see platform::environment::enabled).
#pragma once

#include <cstdint>

#include "mirvane/gpu/window.hpp"

namespace mirvane::runtime::pacing {

bool modo_vsync_activo();

// Call right before every present. X11 has no pre-present hook, so when the
// switch is on this only counts the notification; when off it does nothing.
void notificar_present(const gpu::Window& window);

// Notifications made in this process.
std::uint64_t notified_presents() noexcept;

}  // namespace mirvane::runtime::pacing
