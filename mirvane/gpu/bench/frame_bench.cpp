// The frame cycle at the main window's size (1200x800) under an X server:
// acquire, upload of a full-size CPU image into the intermediate target,
// blit and submit, present. Each stage's time is reported as a counter.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "mirvane/gpu/hal.hpp"
#include "mirvane/gpu/surface.hpp"
#include "mirvane/gpu/window.hpp"

using namespace mirvane::gpu;

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void BM_FrameCycle(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("sin DISPLAY");
    return;
  }
  constexpr int kWidth = 1200;
  constexpr int kHeight = 800;
  SDL_Init(SDL_INIT_VIDEO);
  std::shared_ptr<SDL_Window> sdl(SDL_CreateWindow("mirvane-bench", 0, 0, kWidth, kHeight,
                                                   SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN),
                                  [](SDL_Window* w) { SDL_DestroyWindow(w); });
  auto window = sdl_window(sdl);
  auto hal = Hal::new_con_display(window);
  if (!hal) {
    state.SkipWithError(hal.error().texto().c_str());
    return;
  }
  auto s = WinitSurface::create(*hal, window);
  if (!s) {
    state.SkipWithError(s.error().texto().c_str());
    return;
  }
  std::vector<std::uint8_t> image(std::size_t{kWidth} * kHeight * 4);
  double t_acquire = 0, t_upload = 0, t_present = 0;
  std::uint8_t tone = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    auto f = s->acquire();
    const auto t1 = Clock::now();
    if (!f) {
      state.SkipWithError(f.error().texto().c_str());
      break;
    }
    image[0] = ++tone;  // a changing image, as a redraw would give
    hal->queue->write_texture(*f->intermediate_view->texture(), std::as_bytes(std::span(image)),
                              kWidth * 4, kWidth, kHeight);
    const auto t2 = Clock::now();
    s->present(std::move(*f), *hal);  // blit, submit (carrying the upload), present
    const auto t3 = Clock::now();
    t_acquire += ms(t1 - t0);
    t_upload += ms(t2 - t1);
    t_present += ms(t3 - t2);
  }
  hal->device->poll(true);
  const double n = static_cast<double>(state.iterations());
  state.counters["acquire_ms"] = t_acquire / n;
  state.counters["upload_ms"] = t_upload / n;
  state.counters["blit_submit_present_ms"] = t_present / n;
  state.counters["frame_ms"] = (t_acquire + t_upload + t_present) / n;
}
BENCHMARK(BM_FrameCycle)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
