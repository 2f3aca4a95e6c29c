#include "mirvane/runtime/input/context.hpp"

#include <SDL2/SDL_mouse.h>
#include <fmt/core.h>

#include <array>
#include <cstdlib>
#include <string>

#include "mirvane/runtime/input/key_trace.hpp"
#include "mirvane/runtime/input/sdl_cursors.hpp"
#include "platform/aviso/aviso.hpp"
#include "platform/entorno/entorno.hpp"

namespace mirvane::runtime {

// SDL's system cursors, created on first use and freed with the context.
struct ContextoEntrada::Cursores {
  std::array<SDL_Cursor*, SDL_NUM_SYSTEM_CURSORS> hechos{};
  ~Cursores() {
    for (SDL_Cursor* c : hechos)
      if (c != nullptr) SDL_FreeCursor(c);
  }
  void fijar(view::CursorKind k) {
    const SDL_SystemCursor s = cursors::cursor_sistema(k);
    const auto i = static_cast<std::size_t>(s);
    if (i >= hechos.size()) return;
    if (hechos[i] == nullptr) hechos[i] = SDL_CreateSystemCursor(s);
    if (hechos[i] != nullptr) SDL_SetCursor(hechos[i]);
  }
};

ContextoEntrada::ContextoEntrada(Reloj reloj, Cursor cursor)
    : traza_(keys::traza_activada()), reloj_(std::move(reloj)), cursor_(std::move(cursor)) {
  if (!reloj_) reloj_ = [] { return std::chrono::steady_clock::now(); };
  if (!cursor_) {
    cursores_ = std::make_unique<Cursores>();
    cursor_ = [c = cursores_.get()](view::CursorKind k) { c->fijar(k); };
  }
}

ContextoEntrada::~ContextoEntrada() = default;

}  // namespace mirvane::runtime
