/*
 * Records what a window sends to assistive clients and plays the client's part towards it. One
 * mutex guards all the state: the active flag, the handlers, the main window's updates in order,
 * the latest tree per secondary window, and the focus changes and keys. Activation opens the gate
 * that both update calls check first; while it is shut, no tree is built. Callbacks in either
 * direction run with the mutex released, and the readers return copies.
 */
#include "platform/accesibilidad/accesibilidad.hpp"

namespace platform::accesibilidad {

void AdaptadorGrabador::conectar(Manejadores m) {
  std::lock_guard l(m_);
  h_ = std::move(m);
}

bool AdaptadorGrabador::actualizar_si_activo(const std::function<Actualizacion()>& construir) {
  {
    std::lock_guard l(m_);
    if (!activo_) return false;
  }
  // Built between two locks: the mutex is not recursive, so a `construir` that called back into
  // this adapter under the lock could deadlock.
  Actualizacion a = construir();
  std::lock_guard l(m_);
  actualizaciones_.push_back(std::move(a));
  return true;
}

bool AdaptadorGrabador::actualizar_secundaria_si_activo(
    std::uint64_t clave, const std::function<Actualizacion()>& construir) {
  {
    std::lock_guard l(m_);
    if (!activo_) return false;
  }
  Actualizacion a = construir();
  std::lock_guard l(m_);
  // Replaces the key's earlier tree, whereas the main window's updates pile up.
  secundarias_[clave] = std::move(a);
  return true;
}

void AdaptadorGrabador::secundaria_cerrada(std::uint64_t clave) {
  std::lock_guard l(m_);
  secundarias_.erase(clave);
}

std::map<std::uint64_t, Actualizacion> AdaptadorGrabador::secundarias() const {
  std::lock_guard l(m_);
  return secundarias_;
}

// Handlers run without the lock held, as a bridge thread would call them.
void AdaptadorGrabador::activar() {
  std::function<void()> f;
  {
    std::lock_guard l(m_);
    // Set before the handler runs, so a tree it sends at once already passes the check in
    // `actualizar_si_activo`.
    activo_ = true;
    f = h_.activacion;
  }
  if (f) f();
}

void AdaptadorGrabador::desactivar() {
  std::function<void()> f;
  {
    std::lock_guard l(m_);
    activo_ = false;
    f = h_.desactivacion;
  }
  if (f) f();
}

void AdaptadorGrabador::pedir_accion(Peticion p) {
  std::function<void(const Peticion&)> f;
  {
    std::lock_guard l(m_);
    f = h_.accion;
  }
  if (f) f(p);
}

bool AdaptadorGrabador::activo() const {
  std::lock_guard l(m_);
  return activo_;
}

std::vector<Actualizacion> AdaptadorGrabador::actualizaciones() const {
  std::lock_guard l(m_);
  return actualizaciones_;
}

std::optional<Actualizacion> AdaptadorGrabador::ultima() const {
  std::lock_guard l(m_);
  if (actualizaciones_.empty()) return std::nullopt;
  return actualizaciones_.back();
}

void AdaptadorGrabador::ventana_activa(std::uint64_t clave, bool activa) {
  std::lock_guard l(m_);
  activaciones_.emplace_back(clave, activa);
}

bool AdaptadorGrabador::tecla_consumida(const EventoTecla& t) {
  std::lock_guard l(m_);
  // The key is recorded whether or not it is consumed.
  teclas_.push_back(t);
  return consumir_;
}

std::vector<std::pair<std::uint64_t, bool>> AdaptadorGrabador::activaciones() const {
  std::lock_guard l(m_);
  return activaciones_;
}

std::vector<EventoTecla> AdaptadorGrabador::teclas() const {
  std::lock_guard l(m_);
  return teclas_;
}

void AdaptadorGrabador::consumir(bool si) {
  std::lock_guard l(m_);
  consumir_ = si;
}

}  // namespace platform::accesibilidad
