// The event loop over SDL2 on X11.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "mirvane/runtime/steps/windowing.hpp"
#include "platform/result/result.hpp"

namespace mirvane::runtime::keys {
class XKeyMatcher;
}  // namespace mirvane::runtime::keys

namespace mirvane::runtime::windowing {

namespace detail {
class EndSignals;
}  // namespace detail

class SdlLoop final : public ActiveLoop {
 public:
  // Initialises SDL's video on the X11 driver only. Fails (with the reason)
  // off the main thread, on a second creation in the process, without an
  // X display, or when the driver cannot make Vulkan windows.
  //
  // From then on SIGTERM, SIGHUP and SIGINT end the loop as closing the
  // window would, but after the handler's `forced_exit`; more of them
  // meanwhile wait for it to end. So does a lost display connection, after
  // which the process exits with 3.
  static platform::Result<std::unique_ptr<SdlLoop>, std::string> create();
  ~SdlLoop() override;
  SdlLoop(const SdlLoop&) = delete;
  SdlLoop& operator=(const SdlLoop&) = delete;

  // Wakes the loop from any thread; the handler's `despertar` follows.
  std::function<void()> waker() const;

  // Runs until `salir`; an error when the platform failed.
  platform::Result<void, std::string> run(LoopHandler& handler);

  // Delivers suspended and then resumed at the next pass (tests).
  void inject_suspension() { suspend_requested_ = true; }

  void exit() override { exit_requested_ = true; }
  platform::Result<std::shared_ptr<UiWindow>, std::string> create_window(const std::string& title,
                                                                         double width,
                                                                         double height) override;

  void request_redraw(std::uint32_t id) { redraws_.insert(id); }

 private:
  SdlLoop() = default;
  void process(LoopHandler& m, const void* event);

  std::uint32_t wake_type_ = 0;
  std::uint32_t signal_type_ = 0;  // a signal asked the process to end
  std::unique_ptr<detail::EndSignals> signals_;
  // Pairs each key event with its raw X event and typed text.
  std::unique_ptr<keys::XKeyMatcher> keys_;
  std::set<std::uint32_t> redraws_;
  bool exit_requested_ = false;
  bool suspend_requested_ = false;
};

}  // namespace mirvane::runtime::windowing
