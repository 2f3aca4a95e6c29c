#include "mirvane/runtime/sdl_loop.hpp"

#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>
#include <X11/Xlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "mirvane/gpu/host_surface.hpp"
#include "mirvane/runtime/input/platform_keys.hpp"
#include "mirvane/runtime/input/sdl_wheel.hpp"
#include "mirvane/runtime/input/x11_keys.hpp"
#include "mirvane/runtime/signals_p.hpp"
#include "platform/aviso/aviso.hpp"

namespace mirvane::runtime::windowing {

std::uint32_t wait_ms(Instant now, Instant when) {
  if (when <= now) return 0;
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(when - now).count();
  const auto ms = (ns + 999'999) / 1'000'000;
  return ms > 0x7fff'ffff ? 0x7fff'ffffu : static_cast<std::uint32_t>(ms);
}

namespace {

std::atomic<bool> CREATED{false};

// The handler of the running loop, taken by whichever comes first of a
// signal and a lost display, so that `forced_exit` runs at most once. Xlib's
// handler below has no way to reach the loop but this.
std::atomic<LoopHandler*> SERVING{nullptr};

bool on_main_thread() { return syscall(SYS_gettid) == getpid(); }

// Xlib ends the process when the server connection breaks; the loop can
// only report it on the way out, after the handler's last chance to keep
// the application's work. Off the loop's thread the model is not ours to
// touch.
int connection_lost(Display*) {
  if (on_main_thread()) {
    if (LoopHandler* m = SERVING.exchange(nullptr)) m->forced_exit();
  }
  platform::aviso::write("mirvane-ui · el event loop terminó con error: {}",
                         "se perdió la conexión con el servidor X");
  std::fflush(stderr);
  std::_Exit(3);
}

class SdlWindow final : public UiWindow {
 public:
  SdlWindow(std::shared_ptr<SDL_Window> w, SdlLoop& loop)
      : sdl_(std::move(w)), hal_(gpu::sdl_window(sdl_)), loop_(loop) {}
  std::uint32_t id() const override { return SDL_GetWindowID(sdl_.get()); }
  void request_redraw() override { loop_.request_redraw(id()); }
  void show() override { SDL_ShowWindow(sdl_.get()); }
  void set_minimized(bool on) override {
    if (on)
      SDL_MinimizeWindow(sdl_.get());
    else
      SDL_RestoreWindow(sdl_.get());
  }
  void set_fullscreen(bool on) override {
    SDL_SetWindowFullscreen(sdl_.get(), on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  }
  void activate() override {
    const std::uint32_t f = SDL_GetWindowFlags(sdl_.get());
    if ((f & SDL_WINDOW_SHOWN) && !(f & SDL_WINDOW_MINIMIZED) && !(f & SDL_WINDOW_INPUT_FOCUS))
      SDL_RaiseWindow(sdl_.get());
  }
  std::pair<std::uint32_t, std::uint32_t> physical_size() const override {
    return hal_->physical_size();
  }
  std::shared_ptr<gpu::Window> gpu_window() const override { return hal_; }
  std::optional<std::pair<std::int32_t, std::int32_t>> position() const override {
    int x = 0, y = 0;
    SDL_GetWindowPosition(sdl_.get(), &x, &y);
    return std::pair{x, y};
  }

 private:
  std::shared_ptr<SDL_Window> sdl_;
  std::shared_ptr<gpu::Window> hal_;
  SdlLoop& loop_;
};

MouseButton mouse_button(std::uint8_t b) {
  switch (b) {
    case SDL_BUTTON_LEFT:
      return MouseButton::Left;
    case SDL_BUTTON_RIGHT:
      return MouseButton::Right;
    case SDL_BUTTON_MIDDLE:
      return MouseButton::Middle;
    case SDL_BUTTON_X1:
      return MouseButton::Back;
    case SDL_BUTTON_X2:
      return MouseButton::Forward;
    default:
      return MouseButton::Other;
  }
}

}  // namespace

platform::Result<std::unique_ptr<SdlLoop>, std::string> SdlLoop::create() {
  if (!on_main_thread())
    return platform::Err(std::string("el event loop solo se crea en el hilo principal"));
  if (CREATED.exchange(true)) return platform::Err(std::string("ya se creó un event loop"));
  // X11 only: SDL's offscreen fallback has no Vulkan and would turn a
  // missing display into a failure much later.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  // The loop watches the signals that end the process itself (see `crear`'s
  // contract): SDL's own handlers would end the loop with no word to the
  // application, and know nothing of SIGHUP.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return platform::Err(std::string(SDL_GetError()));
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || std::string_view(driver) != "x11") {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return platform::Err(std::string("el driver de video no es x11"));
  }
  // A process that draws with the CPU alone never loads Vulkan for its
  // windows (the loader would load every driver it lists).
  if (!gpu::cpu_only() && SDL_Vulkan_LoadLibrary(nullptr) != 0) {
    std::string e = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return platform::Err("el driver no puede crear ventanas Vulkan: " + e);
  }
  XSetIOErrorHandler(connection_lost);
  std::unique_ptr<SdlLoop> b(new SdlLoop());
  keys::XKeyMatcher::enable();
  b->keys_ = std::make_unique<keys::XKeyMatcher>();
  b->wake_type_ = SDL_RegisterEvents(2);
  if (b->wake_type_ == static_cast<std::uint32_t>(-1))
    return platform::Err(std::string("SDL_RegisterEvents: ") + SDL_GetError());
  b->signal_type_ = b->wake_type_ + 1;
  // Pushing an event is safe from any thread; the loop takes it on its own.
  PLATFORM_TRY(auto end_signals, detail::EndSignals::create([type = b->signal_type_](int sig) {
                 SDL_Event e{};
                 e.type = type;
                 e.user.code = sig;
                 SDL_PushEvent(&e);
               }));
  b->signals_ = std::move(end_signals);
  return b;
}

// No SDL_Quit: it unloads the X extension libraries SDL opened, whose
// allocations at exit would show as leaks of an unknown module.
SdlLoop::~SdlLoop() = default;

std::function<void()> SdlLoop::waker() const {
  const std::uint32_t type = wake_type_;
  return [type] {
    SDL_Event e{};
    e.type = type;
    SDL_PushEvent(&e);
  };
}

platform::Result<std::shared_ptr<UiWindow>, std::string> SdlLoop::create_window(
    const std::string& title, double width, double height) {
  const auto side = [](double v) {
    return std::isfinite(v) && v >= 1.0 ? static_cast<int>(std::lround(std::min(v, 16384.0))) : 1;
  };
  // Without SDL's Vulkan flag when the CPU draws alone: a surface made
  // later goes through Xlib itself (gpu::Window::create_surface).
  const Uint32 vulkan = gpu::cpu_only() ? 0 : SDL_WINDOW_VULKAN;
  SDL_Window* w = SDL_CreateWindow(
      title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, side(width), side(height),
      vulkan | SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (w == nullptr) return platform::Err(std::string(SDL_GetError()));
  std::shared_ptr<SDL_Window> sdl(w, [](SDL_Window* p) { SDL_DestroyWindow(p); });
  return std::shared_ptr<UiWindow>(std::make_shared<SdlWindow>(std::move(sdl), *this));
}

void SdlLoop::process(LoopHandler& m, const void* raw) {
  const SDL_Event& e = *static_cast<const SDL_Event*>(raw);
  if (e.type == wake_type_) {
    m.wake(*this);
    return;
  }
  if (e.type == signal_type_) {
    if (SERVING.exchange(nullptr) == &m) m.forced_exit();
    exit();
    return;
  }
  const auto a = [&](std::uint32_t id, WindowEvent ev) {
    m.window_event(*this, id, std::move(ev));
  };
  switch (e.type) {
    case SDL_WINDOWEVENT: {
      const std::uint32_t id = e.window.windowID;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
          int w = 0, h = 0;
          if (SDL_Window* win = SDL_GetWindowFromID(id)) SDL_Vulkan_GetDrawableSize(win, &w, &h);
          a(id, ev::Resized{static_cast<std::uint32_t>(std::max(w, 0)),
                            static_cast<std::uint32_t>(std::max(h, 0))});
          break;
        }
        // Occluded frames request nothing, so uncovering must.
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
          request_redraw(id);
          break;
        case SDL_WINDOWEVENT_MOVED:
          a(id, ev::Moved{e.window.data1, e.window.data2});
          break;
        case SDL_WINDOWEVENT_CLOSE:
          a(id, ev::CloseRequested{});
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          a(id, ev::Focused{true});
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          a(id, ev::Focused{false});
          break;
        case SDL_WINDOWEVENT_ENTER:
          a(id, ev::CursorEntered{});
          break;
        case SDL_WINDOWEVENT_LEAVE:
          a(id, ev::CursorLeft{});
          break;
        default:
          break;
      }
      break;
    }
    case SDL_SYSWMEVENT:
      keys_->on_syswm(e);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      // Before the next poll: the pairing takes the key's typed text off the queue.
      a(e.key.windowID, keys_->from_sdl(e.key));
      break;
    case SDL_TEXTINPUT: {
      // A text input that reaches here had no key press to pair with (see
      // runtime/input/x11_keys.hpp): SDL sends a letter composed with a dead
      // key, or one on a key it has no scancode for, this way only. The
      // keyboard road types by key events alone, so it gets the key that
      // types it.
      const std::uint16_t mod = static_cast<std::uint16_t>(SDL_GetModState());
      if (auto t = input::keys_of_text(e.text.text, keys::modifiers_from_sdl(mod))) {
        a(e.text.windowID, std::move(t->first));
        a(e.text.windowID, std::move(t->second));
      }
      break;
    }
    case SDL_MOUSEMOTION:
      a(e.motion.windowID, ev::CursorMoved{1.0 * e.motion.x, 1.0 * e.motion.y});
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      a(e.button.windowID,
        ev::MouseInput{mouse_button(e.button.button), e.type == SDL_MOUSEBUTTONDOWN});
      break;
    case SDL_MOUSEWHEEL: {
      const input::PlatformDelta d = wheel::from_sdl(e.wheel);
      if (const auto* l = std::get_if<input::Lines>(&d))
        a(e.wheel.windowID,
          ev::MouseWheel{static_cast<float>(l->x), static_cast<float>(l->y), false});
      break;
    }
    case SDL_DROPFILE:
      if (e.drop.file != nullptr) {
        std::filesystem::path p(e.drop.file);
        SDL_free(e.drop.file);
        a(e.drop.windowID, ev::DroppedFile{std::move(p)});
      }
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      const TouchPhase f = e.type == SDL_FINGERDOWN ? TouchPhase::Started
                           : e.type == SDL_FINGERUP ? TouchPhase::Ended
                                                    : TouchPhase::Moved;
      // Finger positions are normalised to the window.
      double x = e.tfinger.x, y = e.tfinger.y;
      if (SDL_Window* win = SDL_GetWindowFromID(e.tfinger.windowID)) {
        int w = 0, h = 0;
        SDL_Vulkan_GetDrawableSize(win, &w, &h);
        x *= w;
        y *= h;
      }
      a(e.tfinger.windowID, ev::Touch{static_cast<std::uint64_t>(e.tfinger.fingerId), f, x, y});
      break;
    }
    // Neither a signal nor the last window closing raises it here.
    case SDL_QUIT:
      exit();
      break;
    default:
      break;
  }
}

platform::Result<void, std::string> SdlLoop::run(LoopHandler& m) {
  SERVING.store(&m);
  m.resumed(*this);
  ControlFlow flow = Wait{};
  while (!exit_requested_) {
    if (suspend_requested_) {
      suspend_requested_ = false;
      m.suspended();
      m.resumed(*this);
    }
    SDL_Event e;
    int got = 0;
    if (!redraws_.empty() || std::holds_alternative<Poll>(flow)) {
      got = SDL_PollEvent(&e);
    } else if (const auto* until = std::get_if<WaitUntil>(&flow)) {
      const std::uint32_t ms = wait_ms(std::chrono::steady_clock::now(), until->when);
      got = ms == 0 ? SDL_PollEvent(&e) : SDL_WaitEventTimeout(&e, static_cast<int>(ms));
    } else {
      got = SDL_WaitEvent(&e);
      if (got == 0) {
        SERVING.store(nullptr);
        return platform::Err("SDL_WaitEvent: " + std::string(SDL_GetError()));
      }
    }
    if (got != 0) {
      process(m, &e);
      // A bounded batch per pass, so redraws and timers are never starved.
      for (int i = 0; i < 4096 && !exit_requested_ && SDL_PollEvent(&e) != 0; ++i) process(m, &e);
    }
    if (exit_requested_) break;
    for (const std::uint32_t id : std::exchange(redraws_, {})) {
      m.window_event(*this, id, ev::RedrawRequested{});
      if (exit_requested_) break;
    }
    if (exit_requested_) break;
    flow = m.about_to_wait(*this);
  }
  SERVING.store(nullptr);
  m.loop_exiting();
  return {};
}

}  // namespace mirvane::runtime::windowing
