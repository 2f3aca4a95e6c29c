/*
 * Supplies the defaults behind the input context: the steady clock and a lazily filled table of
 * SDL cursors. The table exists only when no cursor function was given.
 */
#include "mirvane/runtime/input/context.hpp"

#include <SDL2/SDL_mouse.h>
#include <fmt/core.h>

#include <array>
#include <cstdlib>
#include <string>

#include "mirvane/runtime/input/key_trace.hpp"
#include "mirvane/runtime/input/sdl_cursors.hpp"
#include "platform/aviso/aviso.hpp"
#include "platform/environment/environment.hpp"

namespace mirvane::runtime {

// SDL's system cursors, created on first use and freed with the context.
struct InputContext::Cursors {
  // Indexed by SDL_SystemCursor; null means not created yet or creation failed, so a failed shape
  // is tried again on the next request.
  std::array<SDL_Cursor*, SDL_NUM_SYSTEM_CURSORS> made{};
  ~Cursors() {
    for (SDL_Cursor* c : made)
      if (c != nullptr) SDL_FreeCursor(c);
  }
  void set(view::CursorKind k) {
    const SDL_SystemCursor s = cursors::system_cursor(k);
    const auto i = static_cast<std::size_t>(s);
    if (i >= made.size()) return;
    if (made[i] == nullptr) made[i] = SDL_CreateSystemCursor(s);
    if (made[i] != nullptr) SDL_SetCursor(made[i]);
  }
};

InputContext::InputContext(Clock clock, Cursor cursor)
    : tracing_(keys::trace_enabled()), clock_(std::move(clock)), cursor_(std::move(cursor)) {
  // An empty std::function would throw when now() calls it.
  if (!clock_) clock_ = [] { return std::chrono::steady_clock::now(); };
  if (!cursor_) {
    cursors_ = std::make_unique<Cursors>();
    // The lambda borrows the table, which sits on the heap under cursors_ and so keeps its address
    // for the life of this non-copyable object.
    cursor_ = [c = cursors_.get()](view::CursorKind k) { c->set(k); };
  }
}

// Defined here because destroying the unique_ptr needs the complete Cursors type.
InputContext::~InputContext() = default;

}  // namespace mirvane::runtime
