#include "mirvane/runtime/main_input/keyboard.hpp"

#include <chrono>

namespace mirvane::runtime {

std::optional<input::KeyEvent> key_road(InputContext& cx, platform::accessibility::Adapter& adapter,
                                        const windowing::ev::KeyboardInput& k) {
  cx.keyboard.on_modifiers(k.modifiers);
  if (cx.tracing()) keys::write_trace(k, cx.keyboard.modifiers());
  // The key listeners may keep the key: then the window drops it, though a
  // release still ends the key's own repeat.
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(cx.now().time_since_epoch());
  if (adapter.key_consumed(keys::for_key_listeners(k, static_cast<std::uint32_t>(ms.count())))) {
    if (k.state == input::KeyState::Released) (void)cx.keyboard.on_event(k, cx.now());
    return std::nullopt;
  }
  return cx.keyboard.on_event(k, cx.now());
}

}  // namespace mirvane::runtime
