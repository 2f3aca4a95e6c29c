/*
 * Cuts the selected text out of a string and keeps the last published selection in one
 * mutex-guarded slot. Publishing moves a value in and reading copies it out, so callers never
 * share the stored string.
 */
#include "mirvane/ui/seleccion/seleccion.hpp"

#include <mutex>
#include <utility>

#include "platform/utf8/utf8.hpp"

namespace mirvane::ui::seleccion {

namespace {

struct Slot {
  std::mutex m;
  std::optional<std::string> texto;
};

Slot& SELECCION() {
  static Slot s;
  return s;
}

}  // namespace

std::optional<std::string> texto_de_rango(std::string_view texto, std::size_t ancla,
                                          std::size_t foco) {
  const std::size_t a = ancla < foco ? ancla : foco;
  const std::size_t b = ancla < foco ? foco : ancla;
  // a <= b, so this bound covers both offsets, and it runs before the boundary checks look at
  // them.
  if (b > texto.size() || !platform::utf8::is_boundary(texto, a) ||
      !platform::utf8::is_boundary(texto, b))
    return std::nullopt;
  return std::string(texto.substr(a, b - a));
}

void publicar_seleccion(std::optional<std::string> texto) {
  Slot& s = SELECCION();
  std::optional<std::string> viejo;
  {
    const std::lock_guard<std::mutex> l(s.m);
    viejo = std::exchange(s.texto, std::move(texto));
  }
  // The old text is freed outside the lock.
}

std::optional<std::string> texto_seleccionado() {
  Slot& s = SELECCION();
  const std::lock_guard<std::mutex> l(s.m);
  // The returned copy is made before l unlocks.
  return s.texto;
}

}  // namespace mirvane::ui::seleccion
