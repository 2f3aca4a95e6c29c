/*
 * Cuts selected text out of a string by byte offsets and keeps one published selection for the
 * whole process, which readers copy under the slot's mutex.
 */
#include "mirvane/input/selection.hpp"

#include <mutex>
#include <utility>

#include "platform/utf8/utf8.hpp"

namespace mirvane::input {

namespace {

struct Slot {
  std::mutex m;
  std::optional<std::string> text;
};

Slot& SELECCION() {
  // C++ builds a local static once, even when several threads make the first call together.
  static Slot s;
  return s;
}

}  // namespace

std::optional<std::string> text_of_range(std::string_view text, std::size_t anchor,
                                         std::size_t focus) {
  const std::size_t a = anchor < focus ? anchor : focus;
  const std::size_t b = anchor < focus ? focus : anchor;
  // b is the larger offset, so its bound covers a too. In "aéb", offset 2 falls inside the é and
  // gives none.
  if (b > text.size() || !platform::utf8::is_boundary(text, a) ||
      !platform::utf8::is_boundary(text, b))
    return std::nullopt;
  return std::string(text.substr(a, b - a));
}

void publicar_seleccion(std::optional<std::string> text) {
  Slot& s = SELECCION();
  std::optional<std::string> old;
  {
    const std::lock_guard<std::mutex> l(s.m);
    old = std::exchange(s.text, std::move(text));
  }
  // The old text is freed outside the lock.
}

std::optional<std::string> texto_seleccionado() {
  Slot& s = SELECCION();
  const std::lock_guard<std::mutex> l(s.m);
  return s.text;
}

}  // namespace mirvane::input
