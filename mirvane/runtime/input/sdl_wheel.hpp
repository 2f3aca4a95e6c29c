// Wheel input of the main window from SDL, and the seeding of the process's
// wheel-direction policy from the shared configuration.
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "mirvane/input/wheel.hpp"
#include "mirvane/input/wheel_delta.hpp"
#include "vimo/config/vigilante.hpp"
#include "vimo/config/vimo_config.hpp"

struct SDL_MouseWheelEvent;

namespace mirvane::runtime::wheel {

// SDL's wheel event as a line delta (X11 gives whole lines), un-flipped when
// SDL reports the direction flipped.
input::PlatformDelta from_sdl(const SDL_MouseWheelEvent& ev);

// Whether the desktop session applies the wheel direction itself: some
// ":"-separated part of XDG_CURRENT_DESKTOP, trimmed, is "orvandi" in any ASCII
// case. `valor` is the variable's value (null when unset; ill-formed UTF-8
// counts as unset).
bool la_sesion_ya_aplica_la_rueda(const char* valor) noexcept;
bool la_sesion_ya_aplica_la_rueda() noexcept;

// What seeding needs from the process, injected in tests.
struct Dependencies {
  std::function<const char*(const char*)> env;  // getenv
  std::function<vimo::config::VimoConfig()> load;
  std::function<platform::Result<vimo::config::ConfigWatcher, vimo::config::ConfigError>(
      vimo::config::ConfigWatcher::Callback)>
      watch;
};

// Seeding without the once-only guard: sets the policy and returns the
// watcher to keep (none when the session applies the direction itself or the
// watcher could not start).
std::optional<vimo::config::ConfigWatcher> seed_with(const Dependencies& deps);

// `sembrar_politica_rueda()` seeds the process's policy once (later calls
// return at once) and keeps the watcher for the rest of the process;
// `SembrarPoliticaRueda::de_config` is the (mouse, touchpad) pair a
// configuration asks for.
struct SembrarPoliticaRueda {
  void operator()() const;
  static std::pair<bool, bool> de_config(const vimo::config::VimoConfig& cfg);
};
inline constexpr SembrarPoliticaRueda sembrar_politica_rueda{};

}  // namespace mirvane::runtime::wheel
