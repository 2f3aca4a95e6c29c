// The event loop over SDL2 on X11.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "mirvane/runtime/windowing.hpp"
#include "platform/result/result.hpp"

namespace mirvane::runtime::keys {
class EmparejadorX;
}  // namespace mirvane::runtime::keys

namespace mirvane::runtime::windowing {

namespace detail {
class SenalesDeFin;
}  // namespace detail

class BucleSdl final : public BucleActivo {
 public:
  // Initialises SDL's video on the X11 driver only. Fails (with the reason)
  // off the main thread, on a second creation in the process, without an
  // X display, or when the driver cannot make Vulkan windows.
  //
  // From then on SIGTERM, SIGHUP and SIGINT end the loop as closing the
  // window would, but after the handler's `forced_exit`; so does a lost
  // display connection, after which the process exits with 3.
  static platform::Result<std::unique_ptr<BucleSdl>, std::string> crear();
  ~BucleSdl() override;
  BucleSdl(const BucleSdl&) = delete;
  BucleSdl& operator=(const BucleSdl&) = delete;

  // Wakes the loop from any thread; the handler's `despertar` follows.
  std::function<void()> despertador() const;

  // Runs until `salir`; an error when the platform failed.
  platform::Result<void, std::string> run(Manejador& manejador);

  // Delivers suspended and then resumed at the next pass (tests).
  void inyectar_suspension() { suspender_ = true; }

  void salir() override { salir_ = true; }
  platform::Result<std::shared_ptr<VentanaUi>, std::string> crear_ventana(const std::string& titulo,
                                                                          double ancho,
                                                                          double alto) override;

  void pedir_redibujo(std::uint32_t id) { redibujos_.insert(id); }

 private:
  BucleSdl() = default;
  void procesar(Manejador& m, const void* evento);

  std::uint32_t tipo_despertar_ = 0;
  std::uint32_t tipo_senal_ = 0;  // a signal asked the process to end
  std::unique_ptr<detail::SenalesDeFin> senales_;
  // Pairs each key event with its raw X event and typed text.
  std::unique_ptr<keys::EmparejadorX> teclas_;
  std::set<std::uint32_t> redibujos_;
  bool salir_ = false;
  bool suspender_ = false;
};

}  // namespace mirvane::runtime::windowing
