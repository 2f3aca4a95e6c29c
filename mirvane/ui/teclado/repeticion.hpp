// The keyboard road's state for the main window: current modifiers, the
// runtime's own key repeat, and the key trace.
//
// The runtime repeats the arrows, Backspace, Delete and any key that types
// text while Ctrl, Alt and Meta are up: first 600 ms after the press, then
// every 40 ms, each time on the loop pass after the one that found it due (so
// a release already queued is seen first). The first repeat the platform
// delivers turns the own repeat off for the rest of the run.
//
// A release stops the repeat when it is the same physical key (scancode):
// matching the logical key would miss "Shift down, a ("A"), Shift up, a up
// ("a")" and repeat forever. Focus loss and suspension stop it too.
//
// Everything takes the instant from the caller, so tests run on a fake clock.
#pragma once

#include <chrono>
#include <optional>

#include "mirvane/input/key.hpp"
#include "mirvane/ui/teclado/tecla.hpp"

namespace mirvane::ui::teclado {

using Reloj = std::chrono::steady_clock;
using Instante = Reloj::time_point;

inline constexpr std::chrono::milliseconds kPrimeraRepeticion{600};
inline constexpr std::chrono::milliseconds kIntervaloRepeticion{40};

// Whether a press of this key arms the own repeat.
bool repite(const input::PlatformKeyEvent& t, const input::Modifiers& mods);

class RepeticionPropia {
 public:
  // The bookkeeping of one platform key event.
  void al_evento(const input::PlatformKeyEvent& t, const input::Modifiers& mods, Instante ahora);
  // Drops the pending repeat (focus lost, suspended).
  void cancelar() noexcept;

  struct Paso {
    bool sondear = false;                            // poll once instead of waiting
    std::optional<input::PlatformKeyEvent> disparo;  // the key to repeat now
  };
  // One about-to-wait pass: fires at most one repeat.
  Paso disparar(Instante ahora);

  // The pending deadline while the own repeat is on.
  std::optional<Instante> plazo() const noexcept;
  bool apagada() const noexcept { return plataforma_vista_; }

 private:
  std::optional<Instante> plazo_;
  std::optional<input::PlatformKeyEvent> tecla_;
  bool lista_ = false;
  bool plataforma_vista_ = false;
};

class Teclado {
 public:
  explicit Teclado(bool traza);

  // Trace, repeat bookkeeping and the framework's event for one platform key
  // event. The runtime then applies Tab focus and copy to presses
  // (`es_tab`, `pide_copia`) and offers what is left to the application.
  input::KeyEvent al_evento(const input::PlatformKeyEvent& t, Instante ahora);

  // The modifier step, for the mask of any platform event.
  void al_modificadores(std::uint16_t mod_sdl) noexcept;

  struct Disparo {
    bool sondear = false;
    std::optional<input::KeyEvent> evento;  // to offer to the application, as is
  };
  // The about-to-wait pass. An own repeat is built with the current modifiers,
  // Pressed and repeat set; Tab focus and copy do not apply to it.
  Disparo disparar(Instante ahora);

  // A new main window: modifiers all up.
  void reanudar() noexcept;
  // Focus lost or suspended: the own repeat stops.
  void cancelar_repeticion() noexcept { repeticion_.cancelar(); }

  const input::Modifiers& modificadores() const noexcept { return mods_; }
  std::optional<Instante> plazo() const noexcept { return repeticion_.plazo(); }
  bool repeticion_apagada() const noexcept { return repeticion_.apagada(); }

 private:
  input::Modifiers mods_;
  RepeticionPropia repeticion_;
  bool traza_;
};

}  // namespace mirvane::ui::teclado
