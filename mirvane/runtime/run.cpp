#include "mirvane/runtime/run.hpp"

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <typeinfo>

#include "mirvane/runtime/signals_p.hpp"
#include "platform/aviso/aviso.hpp"
#include "platform/fatal/fatal.hpp"

namespace mirvane::runtime::detail {

namespace {

platform::fatal::Hook PREVIOUS = nullptr;

void hook(std::string_view report) noexcept {
  if (PREVIOUS != nullptr) PREVIOUS(report);
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(101);
}

// An exception nobody caught, or std::terminate: the report names what it
// can, then the fatal path ends the process.
[[noreturn]] void on_terminate() noexcept {
  std::string message = "terminate llamado";
  if (std::exception_ptr e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      message = std::string("excepción no atrapada: ") + ex.what();
    } catch (...) {
      message = "excepción no atrapada de tipo desconocido";
    }
  }
  platform::fatal::error(message);
}

}  // namespace

void install_fatal_hook() {
  platform::fatal::Hook prior = platform::fatal::install(hook);
  // Installing twice must not chain the hook onto itself.
  if (prior != hook) PREVIOUS = prior;
  std::set_terminate(on_terminate);
}

void exit_without_loop(const std::string& error) {
  platform::aviso::write(
      "mirvane-ui · no pude crear el event loop ({}): no hay compositor/display accesible. Salgo "
      "sin panichear.",
      error);
  std::fflush(stderr);
  std::exit(3);
}

void exit_after_loop_error(const std::string& error) {
  platform::aviso::write("mirvane-ui · el event loop terminó con error: {}", error);
  std::fflush(stderr);
  std::exit(3);
}

void notify_init(double ms) {
  const double t = vigia::umbral_ms();
  if (t > 0.0 && ms >= t) vigia::notify_init(ms);
}

struct QuitSignalsEndProcess::Saved {
  static constexpr int kSignals[3] = {SIGTERM, SIGHUP, SIGINT};
  struct sigaction previous[3] = {};
};

QuitSignalsEndProcess::QuitSignalsEndProcess() : saved_(std::make_unique<Saved>()) {
  struct sigaction def {};
  def.sa_handler = SIG_DFL;
  sigemptyset(&def.sa_mask);
  for (int i = 0; i < 3; ++i) sigaction(Saved::kSignals[i], &def, &saved_->previous[i]);
  // One that came while the window and the device were made is still on its
  // way to the loop, which runs only after init: it takes effect now.
  if (const int s = windowing::detail::last_signal(); s != 0) ::raise(s);
}

QuitSignalsEndProcess::~QuitSignalsEndProcess() {
  for (int i = 0; i < 3; ++i) sigaction(Saved::kSignals[i], &saved_->previous[i], nullptr);
}

}  // namespace mirvane::runtime::detail
