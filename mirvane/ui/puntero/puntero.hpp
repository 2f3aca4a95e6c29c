// The timed decisions of pointer presses in the main window, over the
// caller's clock: double taps, the deferred left and right clicks, the
// pending long press, and what pointer movement cancels. `M` is what a click
// delivers (a message); `G` what a long press resolves to (a message or a
// node callback with its press-time arguments). The runtime does the hit
// tests and dispatching around these steps.
#pragma once

#include <chrono>
#include <cmath>
#include <optional>
#include <utility>

#include "mirvane/layout/computed_layout.hpp"
#include "mirvane/view/types.hpp"

namespace mirvane::ui::puntero {

using Reloj = std::chrono::steady_clock;
using Instante = Reloj::time_point;

inline constexpr std::chrono::milliseconds kDobleToque{400};
inline constexpr double kDobleToquePx = 16.0;
inline constexpr std::chrono::milliseconds kDiferidoExclusivo{400};
inline constexpr std::chrono::milliseconds kPulsacionLarga{500};
inline constexpr double kCancelaLarga = 8.0;
inline constexpr double kCancelaClick = 6.0;

// A position that can hit something: both coordinates finite. Non-finite
// pointer positions hit nothing.
inline bool posicion_valida(double x, double y) noexcept {
  return std::isfinite(x) && std::isfinite(y);
}

struct UltimoToque {
  Instante t;
  double x = 0;
  double y = 0;
};

// True when a last tap exists, at most 400 ms ago and at most 16 px away.
bool double_tap_qualifies(const std::optional<UltimoToque>& last, Instante ahora, double x,
                          double y) noexcept;

// Node-local coordinates of a point, 0, 0 without a rect.
std::pair<float, float> local(const std::optional<layout::Rect>& rect, float x, float y) noexcept;

// The scale a pinch hands to `on_scale`: Start and End 1; Change delta + 1,
// or 1 when that is not a finite positive number (never 0 or inf).
enum class FasePlataforma : std::uint8_t { Started, Moved, Ended, Cancelled };
std::pair<view::GesturePhase, float> pinch(FasePlataforma fase, double delta) noexcept;
// Rotation in radians: 0 for Start and End, degrees to radians for Change
// when finite, else 0.
std::pair<view::GesturePhase, float> rotacion(FasePlataforma fase, double grados) noexcept;

template <class M, class G>
class Gestos {
 public:
  struct ClickDiferido {
    M msg;
    std::optional<Instante> plazo;
    double x = 0, y = 0;
    bool armado = false;  // the button was released; fires at the deadline
  };
  struct LargaPendiente {
    G gesto;
    Instante plazo;
    double x = 0, y = 0;
  };

  // Step 6 of a left press on a double-tap target.
  struct DobleToque {
    bool dispara = false;                 // evaluate the double-tap gesture now
    bool suprime_click = false;           // no single click for this press
    std::optional<Instante> plazo_click;  // the single click waits for a second tap
  };
  DobleToque doble_toque(Instante ahora, double x, double y, bool exclusivo) {
    if (!double_tap_qualifies(ultimo_, ahora, x, y)) {
      ultimo_ = UltimoToque{ahora, x, y};
      return {false, false, exclusivo ? std::optional(ahora + kDiferidoExclusivo) : std::nullopt};
    }
    ultimo_.reset();
    if (exclusivo) izquierdo_.reset();
    return {true, exclusivo, std::nullopt};
  }

  // Step 7: replaces any earlier long press.
  void armar_larga(G g, Instante ahora, double x, double y) {
    larga_ = LargaPendiente{std::move(g), ahora + kPulsacionLarga, x, y};
  }
  // The click of this press, released later; replaces any earlier one.
  void diferir_click(M m, std::optional<Instante> plazo, double x, double y) {
    izquierdo_ = ClickDiferido{std::move(m), plazo, x, y, false};
  }
  void diferir_derecho(M m, double x, double y) {
    derecho_ = std::pair{std::move(m), std::pair{x, y}};
  }

  // Pointer moved: beyond 8 px the long press goes, beyond 6 px the clicks.
  void al_mover(double x, double y) {
    if (larga_ && lejos(larga_->x, larga_->y, x, y, kCancelaLarga)) larga_.reset();
    if (izquierdo_ && lejos(izquierdo_->x, izquierdo_->y, x, y, kCancelaClick)) izquierdo_.reset();
    if (derecho_ && lejos(derecho_->second.first, derecho_->second.second, x, y, kCancelaClick))
      derecho_.reset();
  }

  // Left release: the long press goes; the click fires now, or later when
  // its deadline has not passed.
  std::optional<M> al_soltar_izquierdo(Instante ahora) {
    larga_.reset();
    auto c = std::exchange(izquierdo_, std::nullopt);
    if (!c) return std::nullopt;
    if (c->plazo && ahora < *c->plazo) {
      c->armado = true;
      izquierdo_ = std::move(c);
      return std::nullopt;
    }
    return std::move(c->msg);
  }
  std::optional<M> al_soltar_derecho() {
    auto d = std::exchange(derecho_, std::nullopt);
    if (!d) return std::nullopt;
    return std::move(d->first);
  }

  // The about-to-wait pass: the long press, then the deferred click.
  struct Disparo {
    std::optional<G> larga;
    std::optional<M> click;
  };
  Disparo disparar(Instante ahora) {
    Disparo d;
    if (larga_ && ahora >= larga_->plazo)
      d.larga = std::move(std::exchange(larga_, std::nullopt)->gesto);
    if (izquierdo_ && izquierdo_->armado && izquierdo_->plazo && ahora >= *izquierdo_->plazo)
      d.click = std::move(std::exchange(izquierdo_, std::nullopt)->msg);
    return d;
  }
  // The earliest deadline the loop must wake for.
  std::optional<Instante> plazo() const {
    std::optional<Instante> p;
    if (larga_) p = larga_->plazo;
    if (izquierdo_ && izquierdo_->armado && izquierdo_->plazo && (!p || *izquierdo_->plazo < *p))
      p = izquierdo_->plazo;
    return p;
  }

  const std::optional<ClickDiferido>& click_izquierdo() const { return izquierdo_; }
  const std::optional<LargaPendiente>& larga() const { return larga_; }
  const std::optional<UltimoToque>& ultimo_toque() const { return ultimo_; }

 private:
  static bool lejos(double ax, double ay, double bx, double by, double limite) {
    return std::hypot(bx - ax, by - ay) > limite;
  }
  std::optional<ClickDiferido> izquierdo_;
  std::optional<std::pair<M, std::pair<double, double>>> derecho_;
  std::optional<LargaPendiente> larga_;
  std::optional<UltimoToque> ultimo_;
};

}  // namespace mirvane::ui::puntero
