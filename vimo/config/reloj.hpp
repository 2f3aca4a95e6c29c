// The recording clock: a time base of its own for the accent gradient and the
// recording's displayed clock while a recording runs, kept in the state file
// "reloj-de-grabacion.json" that every program of the environment shares.
//
//   double t = vimo::config::reloj::tiempo_del_gradiente(cfg);    // gradient time now
//   reloj::empezar_grabacion_en(std::nullopt, std::nullopt, cfg); // start a recording
//
// Times are f64 seconds since the Unix epoch. Nothing here reports an error: an
// unreadable state reads as the default record (no recording in progress).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vimo/config/vimo_config.hpp"

namespace vimo::config::reloj {

inline constexpr const char* kArchivoReloj = "reloj-de-grabacion.json";

// A stake driven at the end of a take (or at the start of a recording).
struct Estaca {
  std::uint32_t n = 0;                 // unique within the list
  double hora = 0.0;                   // clock time at the stake
  double gradiente = 0.0;              // gradient time at the stake
  std::optional<std::uint32_t> desde;  // stake at which the take ending here began
  double creada = 0.0;                 // real time at which it was made
  std::string archivo;                 // the take's file name; empty for a start stake

  friend bool operator==(const Estaca&, const Estaca&) = default;
};

// The whole state. Field order is the file's key order.
struct RelojDeGrabacion {
  bool grabando = false;
  double real_inicio = 0.0;
  double hora_inicio = 0.0;
  double gradiente_inicio = 0.0;
  double velocidad = 0.0;   // gradient seconds per real second while recording
  std::uint32_t arco = 0;   // 0: the settings' span applies
  std::string hora_pedida;  // trimmed `recording_fake_time` at the start
  double hora_fin = 0.0;
  double gradiente_fin = 0.0;
  std::vector<Estaca> estacas;              // creation order
  std::optional<std::uint32_t> desde;       // chosen start of the next recording
  std::optional<std::uint32_t> toma_desde;  // where the current take began

  friend bool operator==(const RelojDeGrabacion&, const RelojDeGrabacion&) = default;

  // The stake the next recording would start from: `desde` when it names a stake,
  // else `toma_desde`.
  std::optional<std::uint32_t> partida() const;
  // The first stake with that number.
  const Estaca* estaca(std::uint32_t n) const;
  // 1 + the greatest number in the list; 0 for an empty list.
  std::uint32_t proxima() const;
};

// --- The file --------------------------------------------------------------------------

// home/.local/state/vimo/reloj-de-grabacion.json; without a home, the per-user state
// directory of "vimo". Nothing when no per-user directory is known.
std::optional<std::filesystem::path> ruta_del_reloj(
    const std::optional<std::filesystem::path>& home);

// The file's text: pretty-printed, keys in declared order, no final newline.
std::string escribir_reloj(const RelojDeGrabacion& r);
// Parses the file's text; nothing when it is not a valid state.
std::optional<RelojDeGrabacion> leer_reloj(std::string_view texto);

// Uncached read; the default record on any trouble, silently.
RelojDeGrabacion reloj_de_grabacion_en(const std::optional<std::filesystem::path>& home);
// Cached read of the default place: at most one file read per 500 ms per process.
RelojDeGrabacion reloj_de_grabacion();

// --- Time ------------------------------------------------------------------------------

// The wall clock as f64 seconds; 0.0 before the epoch.
double reloj_real();
// min(accent_gradient_speed, 1000) / 100.
double velocidad_del_escritorio(const VimoConfig& cfg);
// Gradient time at real time `t` for the given state.
double gradiente_en(const RelojDeGrabacion& r, const VimoConfig& cfg, double t);
// Gradient time now (cached state).
double tiempo_del_gradiente(const VimoConfig& cfg);
// The recording's clock now (cached state): real time outside a recording.
double reloj_ahora();
// The recording's span while it runs with one of its own, else accent_gradient_span.
std::uint32_t arco_del_gradiente(const VimoConfig& cfg);

// "%Y-%m-%d %H:%M:%S", "%Y-%m-%d %H:%M" or "%Y-%m-%d" as local time: whole seconds
// since the epoch. A repeated local time gives its earlier instant; a skipped one,
// blanks or anything else give nothing.
std::optional<double> leer_hora_falsa(std::string_view texto);

// --- Recordings and stakes (pure transitions) -----------------------------------------

RelojDeGrabacion arranque(const RelojDeGrabacion& prev, const VimoConfig& cfg, double ahora);
RelojDeGrabacion cierre(const RelojDeGrabacion& prev, double ahora);
RelojDeGrabacion clavar(const RelojDeGrabacion& prev, double ahora, std::string_view archivo);
// The record without those stakes, and the file names of the removed takes.
std::pair<RelojDeGrabacion, std::vector<std::string>> quitar_estacas(
    const RelojDeGrabacion& r, const std::vector<std::uint32_t>& numeros);

// --- Recordings and stakes (on the file) ---------------------------------------------

// Who should own the state's directories. Accepted for the environment's other
// programs; it changes nothing here.
struct Dueno {
  std::uint32_t uid = 0;
  std::uint32_t gid = 0;
};

// Writes the state file (replaced through a temporary file). Failures are ignored.
void guardar(const RelojDeGrabacion& r, const std::optional<std::filesystem::path>& home,
             const std::optional<Dueno>& dueno);

// Read, transition with the real time, write back. Each holds an advisory lock on the
// state for its read-modify-write, and leaves a state file that exists but does not
// read as a state untouched.
void empezar_grabacion_en(const std::optional<std::filesystem::path>& home,
                          const std::optional<Dueno>& dueno, const VimoConfig& cfg);
void terminar_grabacion_en(const std::optional<std::filesystem::path>& home,
                           const std::optional<Dueno>& dueno);
void clavar_estaca_en(const std::optional<std::filesystem::path>& home,
                      const std::optional<Dueno>& dueno, std::string_view archivo);

// The same on the default place (no home), and on a given home.
void elegir_estaca(std::optional<std::uint32_t> n);
void borrar_estacas();
// Returns the removed takes' file names for the caller to delete: bare names only
// (no separator, not "." or ".."); other names read from the file are dropped.
std::vector<std::string> borrar_tomas(const std::vector<std::uint32_t>& numeros);
void elegir_estaca_en(const std::optional<std::filesystem::path>& home,
                      std::optional<std::uint32_t> n);
void borrar_estacas_en(const std::optional<std::filesystem::path>& home);
std::vector<std::string> borrar_tomas_en(const std::optional<std::filesystem::path>& home,
                                         const std::vector<std::uint32_t>& numeros);

}  // namespace vimo::config::reloj
