// Environment overrides of the GPU layer. Each decision is a pure function of
// the variable's raw value (nullopt = absent) so it can be tested without
// touching the process environment; the readers without arguments fetch the
// variable afresh and write the decision's notice.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mirvane/gpu/types.hpp"

namespace mirvane::gpu {

// Each reads its value with platform::environment::normalized: absent or not
// UTF-8 is unset; white space at either end and ASCII case do not count.

// A decision and the notice (full line, prefix included) it asks to write.
template <class T>
struct Decision {
  T value;
  std::optional<std::string> notice;
};

Decision<PowerPreference> decide_power(std::optional<std::string_view> raw);
// nullopt = no override (PRIMARY for the first instance). A recognised value
// also carries a notice.
Decision<std::optional<Backends>> decide_backend(std::optional<std::string_view> raw);
// Automatic when unset or unrecognised: memory usage on a CPU device.
Decision<MemoryHint> decide_memory(std::optional<std::string_view> raw, DeviceType kind);
// Period of the device-loss simulation; nullopt = no simulation.
std::optional<std::uint64_t> simulation_period(std::optional<std::string_view> raw);
// Requested present mode; nullopt for unset or unrecognised (never a notice).
std::optional<PresentMode> requested_present_mode(std::optional<std::string_view> raw);

// Whether MIRVANE_GPU_VALIDATION asks for the validation layer: set to
// anything but "0", "no" or "off". It costs every frame, so the program a user
// runs leaves it off; the tests turn it on.
bool validation_requested(std::optional<std::string_view> raw);

// Readers of MIRVANE_WGPU_POWER, MIRVANE_WGPU_BACKEND and MIRVANE_WGPU_MEM.
PowerPreference power_preference_override();
std::optional<Backends> backend_override();
MemoryHint resolver_memory_hint(DeviceType kind);

}  // namespace mirvane::gpu
