// One key press through the road: keysym to key, text rules, repeat
// bookkeeping; and named keys from their codes alone.
#include <SDL2/SDL_keycode.h>
#include <X11/keysym.h>
#include <benchmark/benchmark.h>

#include <array>
#include <string>

#include "mirvane/input/keyboard.hpp"
#include "mirvane/runtime/input/platform_keys.hpp"

namespace {

using namespace mirvane::runtime::keys;
namespace input = mirvane::input;

// The Keyboard lives across iterations, so its modifier and repeat state carry over from one event
// to the next; building the event is part of the measured time.
void BM_LetterPress(benchmark::State& st) {
  input::Keyboard kb;
  input::Instant t{};
  for (auto _ : st) {
    input::PlatformKeyEvent p;
    p.key = tecla_de_winit(XK_s);
    p.code = {kXKeysym, XK_s, 39};
    p.text = input::event_text(p.key, std::string("s"), kb.modifiers(), input::KeyState::Pressed);
    p.scancode = 22;
    // A made-up clock gives on_event times that strictly increase, 1 ms per iteration, without
    // adding the cost of reading a real clock.
    t += std::chrono::milliseconds(1);
    benchmark::DoNotOptimize(kb.on_event(p, t));
  }
}
BENCHMARK(BM_LetterPress);

// The index cycles 0, 1, 2, 3, 0, so the figure averages four keys instead of timing one lookup.
void BM_NamedKeyFromKeysym(benchmark::State& st) {
  constexpr std::array<std::uint32_t, 4> kCodes = {XK_Left, XK_Return, XK_F5, XK_Super_L};
  std::size_t i = 0;
  for (auto _ : st) {
    benchmark::DoNotOptimize(tecla_de_winit(kCodes[i++ % kCodes.size()]));
  }
}
BENCHMARK(BM_NamedKeyFromKeysym);

// The same cycle over SDL keycodes, which are signed here, unlike the keysyms above.
void BM_NamedKeyFromSdlKeycode(benchmark::State& st) {
  constexpr std::array<std::int32_t, 4> kCodes = {SDLK_LEFT, SDLK_RETURN, SDLK_F5, SDLK_LGUI};
  std::size_t i = 0;
  for (auto _ : st) {
    benchmark::DoNotOptimize(key_of_sdl_keycode(kCodes[i++ % kCodes.size()], false));
  }
}
BENCHMARK(BM_NamedKeyFromSdlKeycode);

}  // namespace
