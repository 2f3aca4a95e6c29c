/*
 * Keeps the process's single event sink behind a mutex and passes events to it. Installing swaps
 * the shared pointer in the slot; emitting copies that pointer under the lock, so a sink replaced
 * meanwhile stays alive until its call ends. The two warning helpers at the end build their events
 * for that same slot.
 */
#include "vimo/config/registro.hpp"

#include <memory>
#include <mutex>

#include "vimo/config/avisos_p.hpp"
#include "vimo/config/texto_p.hpp"

namespace vimo::config::registro {
namespace {

// The facade's one slot, named by design: the process's sink.
struct Ranura {
  std::mutex m;
  std::shared_ptr<const Sumidero> sumidero;
};

Ranura& ranura() {
  static Ranura r;
  return r;
}

}  // namespace

Sumidero instalar_sumidero(Sumidero sumidero) {
  // An empty function is stored as a null pointer, so the pointer alone tells whether a sink
  // exists.
  auto nuevo = sumidero ? std::make_shared<const Sumidero>(std::move(sumidero)) : nullptr;
  Ranura& r = ranura();
  std::lock_guard<std::mutex> lock(r.m);
  std::shared_ptr<const Sumidero> viejo = std::exchange(r.sumidero, std::move(nuevo));
  return viejo ? *viejo : Sumidero{};
}

void emitir(const Evento& evento) {
  std::shared_ptr<const Sumidero> s;
  {
    Ranura& r = ranura();
    std::lock_guard<std::mutex> lock(r.m);
    s = r.sumidero;
  }
  // Called outside the lock so that a sink may log or swap sinks itself.
  if (s) (*s)(evento);
}

bool hay_sumidero() {
  Ranura& r = ranura();
  std::lock_guard<std::mutex> lock(r.m);
  return r.sumidero != nullptr;
}

}  // namespace vimo::config::registro

namespace vimo::config::detail {

void avisar_archivo(const char* mensaje, const std::filesystem::path& ruta, std::string error) {
  // Saves building the event for nobody; emitir checks again, since the sink may be removed in
  // between.
  if (!registro::hay_sumidero()) return;
  registro::emitir(
      registro::Evento{registro::Nivel::Advertencia,
                       "vimo_config",
                       mensaje,
                       {{"path", debug_text(ruta.native())}, {"error", std::move(error)}}});
}

void avisar_error(const char* mensaje, std::string error) {
  if (!registro::hay_sumidero()) return;
  registro::emitir(registro::Evento{
      registro::Nivel::Advertencia, "vimo_config", mensaje, {{"error", std::move(error)}}});
}

}  // namespace vimo::config::detail
