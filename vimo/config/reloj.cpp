// The recording clock's state file, its reads and the time functions built on it.
#include "vimo/config/reloj.hpp"

#include <time.h>

#include <array>
#include <chrono>
#include <cstring>
#include <nlohmann/json.hpp>

#include "vimo/config/archivo_p.hpp"
#include "vimo/config/cache_corta_p.hpp"
#include "vimo/config/dirs.hpp"
#include "vimo/config/reglas_p.hpp"
#include "vimo/config/reloj_p.hpp"
#include "vimo/config/texto_p.hpp"

namespace vimo::config::detail {

// The three required keys are what arranque uses to resume from a stake: it finds it by n, then
// takes over its hora and gradiente. The other keys may be absent and then keep the value from
// missing().
template <>
struct Registro<reloj::Estaca> {
  using E = reloj::Estaca;
  static constexpr std::string_view name = "Estaca";
  static constexpr auto fields =
      std::make_tuple(required_field("n", &E::n), required_field("hora", &E::hora),
                      required_field("gradiente", &E::gradiente), field("desde", &E::desde),
                      field("creada", &E::creada), field("archivo", &E::archivo));
  static E missing() { return {}; }
};

template <>
struct Registro<reloj::RelojDeGrabacion> {
  using R = reloj::RelojDeGrabacion;
  // No key is required here, so an empty JSON object reads as the default record. The order of
  // this tuple is the key order in the file, because escribir_reloj writes into an ordered_json.
  static constexpr std::string_view name = "RelojDeGrabacion";
  static constexpr auto fields = std::make_tuple(
      field("grabando", &R::grabando), field("real_inicio", &R::real_inicio),
      field("hora_inicio", &R::hora_inicio), field("gradiente_inicio", &R::gradiente_inicio),
      field("velocidad", &R::velocidad), field("arco", &R::arco),
      field("hora_pedida", &R::hora_pedida), field("hora_fin", &R::hora_fin),
      field("gradiente_fin", &R::gradiente_fin), field("estacas", &R::estacas),
      field("desde", &R::desde), field("toma_desde", &R::toma_desde));
  static R missing() { return {}; }
};

}  // namespace vimo::config::detail

namespace vimo::config::reloj {
namespace fs = std::filesystem;

std::optional<std::uint32_t> RelojDeGrabacion::partida() const {
  // desde can name a stake that is not in the list, so it is looked up first. With stakes 0 and 1,
  // desde 7 and toma_desde 1, the result is 1. toma_desde itself is returned unchecked and may be
  // empty.
  if (desde && estaca(*desde)) return desde;
  return toma_desde;
}

// The pointer refers into estacas, so it dies with the record or when the list is changed. It is
// null when no stake has the number, so callers must test it.
const Estaca* RelojDeGrabacion::estaca(std::uint32_t numero) const {
  for (const Estaca& e : estacas) {
    if (e.n == numero) return &e;
  }
  return nullptr;
}

std::uint32_t RelojDeGrabacion::proxima() const {
  if (estacas.empty()) return 0;
  std::uint32_t mayor = 0;
  // The greatest number counts, not the size, so a gap is not filled: stakes 0 and 3 give 4, where
  // the size would give 2. Removing the last stake does free its number again.
  for (const Estaca& e : estacas) mayor = std::max(mayor, e.n);
  // Wraps at the top of the range, as unsigned arithmetic does; no list gets there.
  return mayor + 1u;
}

std::optional<fs::path> ruta_del_reloj(const std::optional<fs::path>& home) {
  if (home) return *home / ".local/state" / "vimo" / kArchivoReloj;
  // Linux always has a state directory, so the local data directory is never needed.
  if (auto dir = dir_estado()) return *dir / kArchivoReloj;
  return std::nullopt;
}

std::string escribir_reloj(const RelojDeGrabacion& r) {
  try {
    const auto arbol = detail::escribir_valor<nlohmann::ordered_json>(r);
    // Text that is not UTF-8 is written with U+FFFD rather than failing the write.
    return arbol.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  } catch (...) {
    // Empty text stands for failure: guardar_en then skips the write and the previous file stays
    // in place.
    return {};
  }
}

std::optional<RelojDeGrabacion> leer_reloj(std::string_view texto) {
  auto nodo = detail::parse_node(texto);
  if (!nodo) return std::nullopt;
  auto r = detail::leer_registro<RelojDeGrabacion>(detail::NodeView(*nodo));
  if (!r) return std::nullopt;
  return std::move(*r);
}

namespace detail_reloj {

// A missing path or file is reliable, so modificar can create the first state. Any other read
// error, or text that does not parse as a state, gives fiable = false, and modificar then leaves
// the file alone.
Lectura leer_estado(const std::optional<fs::path>& ruta) {
  if (!ruta) return {RelojDeGrabacion{}, true};
  auto bytes = detail::leer_archivo(*ruta);
  if (!bytes) return {RelojDeGrabacion{}, bytes.error().no_encontrado()};
  auto r = leer_reloj(*bytes);
  if (!r) return {RelojDeGrabacion{}, false};
  return {std::move(*r), true};
}

CacheReloj& cache_del_proceso() {
  // The process's one cache of the recording state, named by design.
  static CacheReloj cache(std::chrono::milliseconds(500),
                          [] { return std::chrono::steady_clock::now(); });
  return cache;
}

double segundos_de(std::chrono::system_clock::time_point t) {
  const auto d = t.time_since_epoch();
  if (d.count() < 0) return 0.0;
  // Whole seconds and the remainder are converted separately: 1.5 s becomes 1 + 500000000 / 1e9.
  // The cast truncates toward zero, which leaves a remainder from 0 up to 1 s because negative
  // times have already returned.
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(d);
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d - s);
  return static_cast<double>(s.count()) + static_cast<double>(ns.count()) / 1e9;
}

}  // namespace detail_reloj

RelojDeGrabacion reloj_de_grabacion_en(const std::optional<fs::path>& home) {
  // fiable is dropped here, so a damaged file looks the same as no recording. Code that writes
  // back needs leer_estado instead.
  return detail_reloj::leer_estado(ruta_del_reloj(home)).estado;
}

RelojDeGrabacion reloj_de_grabacion() {
  return detail_reloj::cache_del_proceso().leer_dentro(
      [] { return reloj_de_grabacion_en(std::nullopt); });
}

double reloj_real() { return detail_reloj::segundos_de(std::chrono::system_clock::now()); }

double velocidad_del_escritorio(const VimoConfig& cfg) {
  return detail_reloj::velocidad(cfg.accent_gradient_speed);
}

double gradiente_en(const RelojDeGrabacion& r, const VimoConfig& cfg, double t) {
  // With real_inicio 1000, velocidad 2 and gradiente_inicio 50, t = 1010 gives 10 * 2 + 50 = 70.
  // cierre computes gradiente_fin by the same formula, so the two must change together or the
  // gradient jumps when the next take continues from it.
  if (r.grabando) return (t - r.real_inicio) * r.velocidad + r.gradiente_inicio;
  return t * velocidad_del_escritorio(cfg);
}

double tiempo_del_gradiente(const VimoConfig& cfg) {
  const RelojDeGrabacion r = reloj_de_grabacion();
  return gradiente_en(r, cfg, reloj_real());
}

double reloj_ahora() {
  const RelojDeGrabacion r = reloj_de_grabacion();
  const double t = reloj_real();
  // The clock runs at real speed from hora_inicio, and velocidad affects only the gradient. With
  // real_inicio 1000 and hora_inicio 5000, t = 1010 shows 5010.
  return r.grabando ? (t - r.real_inicio) + r.hora_inicio : t;
}

std::uint32_t arco_del_gradiente(const VimoConfig& cfg) {
  const RelojDeGrabacion r = reloj_de_grabacion();
  return r.grabando && r.arco != 0 ? r.arco : cfg.accent_gradient_span;
}

namespace {

// Only the calendar fields are compared. tm_isdst and tm_gmtoff are filled in by the conversion
// and would differ from the request even for a correct instant.
bool mismos_campos(const std::tm& a, const std::tm& b) {
  return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday &&
         a.tm_hour == b.tm_hour && a.tm_min == b.tm_min && a.tm_sec == b.tm_sec;
}

// The instants whose local time shows exactly these fields, earliest first; none for a
// time skipped by a transition (or a date such as 30 February).
std::optional<std::time_t> instante_local(const std::tm& pedido) {
  // timegm normalises its argument, so it gets a copy and pedido stays as asked for the
  // comparisons below. The result reads the local fields as UTC and is off by the zone's offset.
  std::tm utc = pedido;
  const std::time_t ingenuo = ::timegm(&utc);
  // -1 is also a real instant, one second before the epoch, so the return value alone does not
  // prove failure.
  if (ingenuo == static_cast<std::time_t>(-1) && !mismos_campos(utc, pedido)) return std::nullopt;
  // Every offset in force within a day of the moment: a transition lies between them.
  std::array<long, 3> desfases{};
  std::size_t n = 0;
  for (std::time_t cerca : {ingenuo - 86400, ingenuo, ingenuo + 86400}) {
    std::tm l{};
    if (::localtime_r(&cerca, &l) == nullptr) continue;
    desfases[n++] = l.tm_gmtoff;
  }
  std::optional<std::time_t> mejor;
  for (std::size_t k = 0; k < n; ++k) {
    // Each offset gives a candidate that must convert back to the requested fields. Where clocks
    // go from +3600 to +7200 at 02:00, 02:30 yields 03:30 and 01:30, so neither passes. On the way
    // back both pass, and the smaller one is kept.
    const std::time_t t = ingenuo - static_cast<std::time_t>(desfases[k]);
    std::tm l{};
    if (::localtime_r(&t, &l) == nullptr || !mismos_campos(l, pedido)) continue;
    if (!mejor || t < *mejor) mejor = t;
  }
  return mejor;
}

}  // namespace

std::optional<double> leer_hora_falsa(std::string_view texto) {
  // strptime needs a terminated string, which a string_view does not promise, hence the copy.
  const std::string t(detail::recortar(texto));
  if (t.empty()) return std::nullopt;
  for (const char* formato : {"%Y-%m-%d %H:%M:%S", "%Y-%m-%d %H:%M", "%Y-%m-%d"}) {
    // A fresh tm for each format drops whatever a failed attempt wrote, and leaves fields the
    // format lacks at zero: a bare date means midnight.
    std::tm tm{};
    const char* fin = ::strptime(t.c_str(), formato, &tm);
    // The whole text (an embedded NUL stops strptime short of it).
    if (fin == nullptr || fin != t.c_str() + t.size()) continue;
    tm.tm_isdst = -1;
    const auto instante = instante_local(tm);
    // The text matched a format but names no local time, so trying further formats would not help.
    if (!instante) return std::nullopt;
    return static_cast<double>(*instante);
  }
  return std::nullopt;
}

}  // namespace vimo::config::reloj
