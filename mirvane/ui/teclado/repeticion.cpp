/*
 * Runs the keyboard road: each platform key event is traced if asked, feeds the repeat bookkeeping
 * and becomes a framework event. RepeticionPropia holds at most one armed key with its deadline;
 * al_evento arms or drops it, and disparar hands back a copy once it is due. Teclado owns that
 * state and the modifiers, so a modifier change must reach it before the key event it applies to.
 */
#include "mirvane/ui/teclado/repeticion.hpp"

#include "mirvane/ui/teclado/traza.hpp"

namespace mirvane::ui::teclado {

using input::KeyState;
using input::NamedKey;

bool repite(const input::PlatformKeyEvent& t, const input::Modifiers& mods) {
  const input::Key k = input::tecla_de_winit(t.logical);
  if (k.is(NamedKey::ArrowUp) || k.is(NamedKey::ArrowDown) || k.is(NamedKey::ArrowLeft) ||
      k.is(NamedKey::ArrowRight) || k.is(NamedKey::Backspace) || k.is(NamedKey::Delete))
    return true;
  // Shift is not tested, so capitals repeat too.
  return t.text.has_value() && !mods.ctrl && !mods.alt && !mods.meta;
}

void RepeticionPropia::al_evento(const input::PlatformKeyEvent& t, const input::Modifiers& mods,
                                 Instante ahora) {
  if (t.repeat) {
    // The platform repeats keys itself: from now on only its repeats count.
    plataforma_vista_ = true;
    cancelar();
    return;
  }
  if (t.state == KeyState::Pressed) {
    if (plataforma_vista_) return;
    // Any new press replaces or cancels the pending repeat, modifiers included.
    if (repite(t, mods)) {
      tecla_ = t;
      plazo_ = ahora + kPrimeraRepeticion;
      lista_ = false;
    } else {
      cancelar();
    }
    return;
  }
  if (tecla_ && tecla_->scancode == t.scancode) cancelar();
}

void RepeticionPropia::cancelar() noexcept {
  plazo_.reset();
  tecla_.reset();
  lista_ = false;
}

RepeticionPropia::Paso RepeticionPropia::disparar(Instante ahora) {
  if (plataforma_vista_ || !plazo_ || !tecla_ || ahora < *plazo_) return {};
  if (!lista_) {
    // Due, but queued input goes first: fire on the next pass.
    lista_ = true;
    return {.sondear = true, .disparo = std::nullopt};
  }
  // Counted from now, not from the old deadline, so a late pass causes no burst: due at 600 ms and
  // fired at 650, the next is due at 690.
  plazo_ = ahora + kIntervaloRepeticion;
  lista_ = false;
  return {.sondear = false, .disparo = tecla_};
}

std::optional<Instante> RepeticionPropia::plazo() const noexcept {
  if (plataforma_vista_ || !tecla_) return std::nullopt;
  return plazo_;
}

Teclado::Teclado(bool traza) : traza_(traza) {}

input::KeyEvent Teclado::al_evento(const input::PlatformKeyEvent& t, Instante ahora) {
  if (traza_) trazar(t, mods_);
  repeticion_.al_evento(t, mods_, ahora);
  return input::key_event(t, mods_, t.repeat);
}

void Teclado::al_modificadores(std::uint16_t mod_sdl) noexcept {
  if (auto m = paso_de_modificadores(mods_, mod_sdl)) mods_ = *m;
}

Teclado::Disparo Teclado::disparar(Instante ahora) {
  RepeticionPropia::Paso p = repeticion_.disparar(ahora);
  Disparo d{.sondear = p.sondear, .evento = std::nullopt};
  if (p.disparo) {
    p.disparo->state = KeyState::Pressed;
    // The event keeps the text of the original press, but the modifiers are those held now.
    d.evento = input::key_event(*p.disparo, mods_, true);
  }
  return d;
}

void Teclado::reanudar() noexcept {
  mods_ = {};
  // Only the pending key goes; once the platform has repeated a key, plataforma_vista_ stays set.
  repeticion_.cancelar();
}

}  // namespace mirvane::ui::teclado
