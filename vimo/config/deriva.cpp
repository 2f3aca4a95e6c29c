// Theme drift steps, the gradient's rotation and the power state.
#include "vimo/config/deriva.hpp"

#include <atomic>
#include <cmath>
#include <limits>
#include <system_error>

#include "vimo/config/archivo_p.hpp"
#include "vimo/config/cache_corta_p.hpp"
#include "vimo/config/reloj_p.hpp"
#include "vimo/config/texto_p.hpp"

namespace vimo::config {
namespace fs = std::filesystem;

namespace {

// No real step can equal this mark: clock steps end at 719 and gradient steps stay near 100000.
constexpr std::uint32_t kSinPaso = 4294967295u;
constexpr std::uint32_t kBaseGradiente = 100000;

// The last step `deriva_paso_nuevo` saw, named by design.
std::atomic<std::uint32_t> g_ultimo_paso{kSinPaso};

// The amplitudes add up to about 35.73, which bounds the sum for every finite t.
double sumar_ondas(double t) {
  struct Onda {
    double periodo, amplitud, fase;
  };
  constexpr Onda kOndas[] = {
      {1091.0, 17.865819812991607, 0.0},
      {1699.0, 10.918000996828203, 2.0},
      {2609.0, 6.9478188161634025, 4.0},
  };
  double s = 0.0;
  for (const Onda& o : kOndas) {
    // Only the fraction of a turn reaches the sine, which keeps its argument small for a large t.
    const double x = t / o.periodo;
    const double frac = x - std::trunc(x);  // negative t gives negative fractions
    s += o.amplitud * std::sin(frac * 6.283185307179586 + o.fase);
  }
  return s;
}

// Doubling, rounding and halving gives steps of 0.5: 35.73 becomes 71.46, then 71, then 35.5.
float redondear_medio(float s) { return std::round(s + s) * 0.5f; }

// 2 × g to the nearest integer, saturating, NaN as 0.
std::int32_t doble_entero(float g) {
  const double d = std::round(2.0 * static_cast<double>(g));
  // Has to come before the cast: NaN fails both range comparisons below, and converting it to an
  // integer is undefined.
  if (std::isnan(d)) return 0;
  if (d >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  if (d <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(d);
}

// A file that cannot be read gives an empty string, which matches none of the values
// en_corriente_en looks for.
std::string leer_recortado(const fs::path& p) {
  auto r = detail::leer_archivo(p);
  return r ? std::string(detail::recortar(*r)) : std::string();
}

}  // namespace

Fuentes fuentes_del_sistema() {
  return Fuentes{[] { return std::chrono::system_clock::now(); }, [] { return en_corriente(); },
                 [] { return reloj::reloj_de_grabacion(); }};
}

// Zero hours count as one. Multiplying before dividing keeps the resolution: horas 1 and secs 5400
// give 1800 × 720 / 3600 = 360. The product fits 64 bits even for the largest horas.
std::uint32_t paso_de_deriva(std::uint64_t secs, std::uint32_t horas) {
  const std::uint64_t p = std::uint64_t{std::max<std::uint32_t>(horas, 1)} * 3600u;
  return static_cast<std::uint32_t>(((secs % p) * 720u) / p);
}

bool sigue_al_gradiente(const VimoConfig& cfg) {
  return detail::recortar(cfg.accent) == "gradient" &&
         cfg.palette.find("accent") == cfg.palette.end();
}

float giro_del_gradiente(double t) { return redondear_medio(static_cast<float>(sumar_ondas(t))); }

std::optional<std::uint32_t> paso_de_deriva_con(const VimoConfig& cfg, const Fuentes& f) {
  if (!cfg.theme_drift) return std::nullopt;
  if (!f.en_corriente()) return std::nullopt;
  const auto ahora = f.pared();
  if (sigue_al_gradiente(cfg)) {
    const double t = reloj::gradiente_en(f.reloj(), cfg, reloj::detail_reloj::segundos_de(ahora));
    const std::int32_t d = doble_entero(giro_del_gradiente(t));
    // The sum is signed and 64 bits wide, so a negative rotation counts down from the base: -35.5
    // degrees gives d = -71 and step 99929.
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(kBaseGradiente) + d);
  }
  const auto desde_epoca = ahora.time_since_epoch();
  // Tested before the conversion to seconds, which truncates towards zero and would turn half a
  // second before the epoch into 0.
  if (desde_epoca.count() < 0) return std::nullopt;
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(desde_epoca).count();
  return paso_de_deriva(static_cast<std::uint64_t>(secs), cfg.theme_drift_hours);
}

std::optional<std::uint32_t> paso_de_deriva_ahora(const VimoConfig& cfg) {
  return paso_de_deriva_con(cfg, fuentes_del_sistema());
}

bool deriva_paso_nuevo(const VimoConfig& cfg) {
  const auto s = paso_de_deriva_ahora(cfg);
  if (!s) return false;
  // The exchange is atomic, so when several threads bring the same new step only one gets true. An
  // inactive call has returned before this and leaves the stored step alone, so the first active
  // call after a pause compares with the step from before it.
  const std::uint32_t viejo = g_ultimo_paso.exchange(*s);
  return viejo != kSinPaso && viejo != *s;
}

float giro_del_gradiente_con(const VimoConfig& cfg) {
  return giro_del_gradiente(reloj::tiempo_del_gradiente(cfg));
}

float giro_continuo_con(const VimoConfig& cfg) {
  return static_cast<float>(sumar_ondas(reloj::tiempo_del_gradiente(cfg)));
}

float giro_del_gradiente_ahora() { return giro_del_gradiente_con(VimoConfig::load()); }

bool en_corriente_en(const fs::path& raiz) {
  std::error_code ec;
  fs::directory_iterator it(raiz, ec);
  if (ec) return true;
  bool bateria = false;
  bool red = false;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path entrada = it->path();
    const std::string tipo = leer_recortado(entrada / "type");
    if (tipo == "Mains") {
      if (leer_recortado(entrada / "online") == "1") red = true;
    } else if (tipo == "Battery") {
      bateria = true;
    }
  }
  // Without a battery the answer is true whatever the supplies report; with one, a single online
  // Mains entry is enough. Other types set neither flag.
  return !bateria || red;
}

bool en_corriente_ahora() { return en_corriente_en(kDirFuentesAlimentacion); }

bool en_corriente() {
  // The process's one power cache, named by design.
  static detail::CacheCorta<bool> cache(std::chrono::seconds(10),
                                        [] { return std::chrono::steady_clock::now(); });
  // The scan runs outside the cache's lock, so no caller waits for another's file reads.
  return cache.leer_fuera([] { return en_corriente_ahora(); });
}

}  // namespace vimo::config
