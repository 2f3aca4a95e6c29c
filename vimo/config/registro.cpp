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
  std::shared_ptr<const Sink> sink;
};

Ranura& ranura() {
  static Ranura r;
  return r;
}

}  // namespace

Sink instalar_sink(Sink sink) {
  auto nuevo = sink ? std::make_shared<const Sink>(std::move(sink)) : nullptr;
  Ranura& r = ranura();
  std::lock_guard<std::mutex> lock(r.m);
  std::shared_ptr<const Sink> viejo = std::exchange(r.sink, std::move(nuevo));
  return viejo ? *viejo : Sink{};
}

void emitir(const Evento& evento) {
  std::shared_ptr<const Sink> s;
  {
    Ranura& r = ranura();
    std::lock_guard<std::mutex> lock(r.m);
    s = r.sink;
  }
  // Called outside the lock so that a sink may log or swap sinks itself.
  if (s) (*s)(evento);
}

bool hay_sink() {
  Ranura& r = ranura();
  std::lock_guard<std::mutex> lock(r.m);
  return r.sink != nullptr;
}

}  // namespace vimo::config::registro

namespace vimo::config::detail {

void avisar_archivo(const char* mensaje, const std::filesystem::path& ruta, std::string error) {
  if (!registro::hay_sink()) return;
  registro::emitir(
      registro::Evento{registro::Nivel::Warn,
                       "vimo_config",
                       mensaje,
                       {{"path", debug_text(ruta.native())}, {"error", std::move(error)}}});
}

void avisar_error(const char* mensaje, std::string error) {
  if (!registro::hay_sink()) return;
  registro::emitir(registro::Evento{
      registro::Nivel::Warn, "vimo_config", mensaje, {{"error", std::move(error)}}});
}

}  // namespace vimo::config::detail
