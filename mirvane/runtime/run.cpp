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

platform::fatal::Hook ANTERIOR = nullptr;

void gancho(std::string_view informe) noexcept {
  if (ANTERIOR != nullptr) ANTERIOR(informe);
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(101);
}

// An exception nobody caught, or std::terminate: the report names what it
// can, then the fatal path ends the process.
[[noreturn]] void al_terminar() noexcept {
  std::string texto = "terminate llamado";
  if (std::exception_ptr e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      texto = std::string("excepción no atrapada: ") + ex.what();
    } catch (...) {
      texto = "excepción no atrapada de tipo desconocido";
    }
  }
  platform::fatal::error(texto);
}

}  // namespace

void instalar_gancho_fatal() {
  platform::fatal::Hook previo = platform::fatal::install(gancho);
  // Installing twice must not chain the hook onto itself.
  if (previo != gancho) ANTERIOR = previo;
  std::set_terminate(al_terminar);
}

void salir_sin_loop(const std::string& error) {
  platform::aviso::write(
      "mirvane-ui · no pude crear el event loop ({}): no hay compositor/display accesible. Salgo "
      "sin panichear.",
      error);
  std::fflush(stderr);
  std::exit(3);
}

void salir_loop_con_error(const std::string& error) {
  platform::aviso::write("mirvane-ui · el event loop terminó con error: {}", error);
  std::fflush(stderr);
  std::exit(3);
}

void avisar_init(double ms) {
  const double t = vigia::umbral_ms();
  if (t > 0.0 && ms >= t) vigia::avisar_init(ms);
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
  if (const int s = windowing::detail::ultima_senal(); s != 0) ::raise(s);
}

QuitSignalsEndProcess::~QuitSignalsEndProcess() {
  for (int i = 0; i < 3; ++i) sigaction(Saved::kSignals[i], &saved_->previous[i], nullptr);
}

}  // namespace mirvane::runtime::detail
