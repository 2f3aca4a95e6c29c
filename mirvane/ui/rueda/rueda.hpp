// Wheel input of the main window: platform deltas in lines, the Ctrl zoom
// factor, the wheel left pending until a frame exists, and the seeding of the
// process's wheel-direction policy from the shared configuration.
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "mirvane/input/wheel.hpp"
#include "vimo/config/vimo_config.hpp"
#include "vimo/config/watcher.hpp"

struct SDL_MouseWheelEvent;

namespace mirvane::ui::rueda {

// What the platform reports: whole lines from a mouse wheel, pixels from a
// precise device. Lines count up and right as positive.
struct Lineas {
  double x = 0;
  double y = 0;
};
struct Pixeles {
  double x = 0;
  double y = 0;
};
using DeltaPlataforma = std::variant<Lineas, Pixeles>;

inline constexpr float kPixelesPorLinea = 20.0f;
inline constexpr float kZoomPorLinea = 1.1f;

// Lines with the vertical axis pointing down and the source's direction
// policy applied; none when a component is not finite.
std::optional<input::WheelDelta> convertir(const DeltaPlataforma& d,
                                           const input::PoliticaRueda& politica);

// SDL's wheel event as a line delta (X11 gives whole lines), un-flipped when
// SDL reports the direction flipped.
DeltaPlataforma de_sdl(const SDL_MouseWheelEvent& ev);

// The scale handed to `on_scale` for a Ctrl wheel turn: 1.1^-dy, or 1 when
// that is not a finite positive number, so the callback never sees 0 or inf.
float factor_zoom(float dy) noexcept;

// Wheel movement that arrived while no render cache existed; the redraw takes
// it after the next frame.
class RuedaPendiente {
 public:
  void sumar(float dx, float dy) noexcept;
  // Takes and clears the sum; none when nothing is pending or it overflowed.
  std::optional<std::pair<float, float>> tomar() noexcept;
  bool pendiente() const noexcept { return suma_.has_value(); }

 private:
  std::optional<std::pair<float, float>> suma_;
};

// Whether the desktop session applies the wheel direction itself: some
// ":"-separated part of XDG_CURRENT_DESKTOP, trimmed, is "orvandi" in any ASCII
// case. `valor` is the variable's value (null when unset; ill-formed UTF-8
// counts as unset).
bool la_sesion_ya_aplica_la_rueda(const char* valor) noexcept;
bool la_sesion_ya_aplica_la_rueda() noexcept;

// What seeding needs from the process, injected in tests.
struct Dependencias {
  std::function<const char*(const char*)> entorno;  // getenv
  std::function<vimo::config::VimoConfig()> cargar;
  std::function<platform::Result<vimo::config::ConfigWatcher, vimo::config::ConfigError>(
      vimo::config::ConfigWatcher::Callback)>
      lanzar;
};

// Seeding without the once-only guard: sets the policy and returns the
// watcher to keep (none when the session applies the direction itself or the
// watcher could not start).
std::optional<vimo::config::ConfigWatcher> sembrar_con(const Dependencias& deps);

// `sembrar_politica_rueda()` seeds the process's policy once (later calls
// return at once) and keeps the watcher for the rest of the process;
// `SembrarPoliticaRueda::de_config` is the (mouse, touchpad) pair a
// configuration asks for.
struct SembrarPoliticaRueda {
  void operator()() const;
  static std::pair<bool, bool> de_config(const vimo::config::VimoConfig& cfg);
};
inline constexpr SembrarPoliticaRueda sembrar_politica_rueda{};

}  // namespace mirvane::ui::rueda
