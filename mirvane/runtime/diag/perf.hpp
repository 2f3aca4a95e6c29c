// Frame statistics and start-up timing, each silent unless switched on:
//   MIRVANE_PERF=N           a "[mirvane-perf] " line on stderr every N frames (default 60)
//   MIRVANE_BOUNDARY_HINT=P  "[mirvane] " repaint-boundary advice on stdout every P frames (120)
//   MIRVANE_TIMING           "[mirvane-timing] " start-up milestones on stderr (any value)
//
// The redraw records each full frame with a `GrabadorCuadro`:
//
//   auto g = perf::GrabadorCuadro::empezar();   // before the acquire
//   ... acquire ok ...  g.acquire_hecho(sizeof(View<Msg>));
//   ... view ...        g.fin(perf::Fase::view);
//   ... mount ...       g.fin(perf::Fase::mount);   (layout, paint, raster, gpu, present alike)
//   if (auto* m = g.muestra()) { m->nodos = ...; ... }
//   g.entregar();                               // after present
//
// With the statistics off the recorder reads no clock and records nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mirvane/paint/hints.hpp"
#include "mirvane/runtime/diag/alloc.hpp"

namespace mirvane::runtime::perf {

using Instante = std::chrono::steady_clock::time_point;

// One frame; durations in microseconds.
struct FrameSample {
  double view_us = 0;  // t0 to the start of mounting
  double mount_us = 0;
  double layout_us = 0;  // layout and memo splicing
  double paint_us = 0;   // end of layout to end of the main paint
  double raster_us = 0;  // fingerprint and rendering of the main scene
  double gpu_us = 0;     // end of rendering to end of submission
  double over_paint_us = 0;
  double over_tex_us = 0;
  double over_raster_us = 0;
  double submit_us = 0;
  double present_us = 0;  // end of submission to end of present
  double acquire_us = 0;
  double entre_us = 0;    // end of the previous frame to the start of this one
  double eventos_us = 0;  // other events handled since the previous frame
  double total_us = 0;    // t0 to end of present
  std::uint64_t nodos = 0;
  std::uint64_t boundary_hits = 0;  // cumulative, from the repaint cache
  std::uint64_t boundary_miss = 0;
  std::uint64_t alloc_total = 0;
  std::uint64_t alloc_view = 0;
  std::uint64_t alloc_mount = 0;
  std::uint64_t alloc_layout = 0;
  std::uint64_t alloc_paint = 0;
  std::uint64_t bytes_total = 0;
  std::uint64_t bytes_view = 0;
  std::uint64_t bytes_mount = 0;
  std::uint64_t bytes_layout = 0;
  std::uint64_t bytes_paint = 0;
  bool over_cache_hit = false;
  bool salteado = false;
  bool layout_reuso = false;
  bool mount_reciclo = false;
  bool layout_reciclo = false;
};

inline constexpr std::uint64_t kIntervaloDefecto = 60;
inline constexpr std::uint64_t kPeriodoHintDefecto = 120;

// The switches, read once per process (platform::entorno::period).
std::optional<std::uint64_t> interval();
std::optional<std::uint64_t> boundary_hint();

// Process-wide figures the line reports.
void set_tam_view(std::uint64_t bytes) noexcept;
void set_censo(std::uint64_t total, std::uint64_t raros) noexcept;
// True for the one frame of the process that takes the view census.
bool tomar_censo() noexcept;
// Frames redrawn from the retained scene; acquires that found the window occluded.
void contar_retenido() noexcept;
void contar_ocluido() noexcept;

// Appends the sample to the thread's period and reports when it is full;
// nothing when the statistics are off. `submit_con` takes the interval.
void submit(const FrameSample& muestra);
void submit_con(std::optional<std::uint64_t> n, const FrameSample& muestra);
// Writes the statistics line for a non-empty list; nothing for an empty one.
void report(std::span<const FrameSample> muestras);

// The advice for this frame's suggestions, every P-th frame; stdout.
void reportar_boundaries(std::span<const paint::hints::SugerenciaBoundary> s);
void reportar_boundaries_con(std::optional<std::uint64_t> p,
                             std::span<const paint::hints::SugerenciaBoundary> s);

// The end of the last presented frame, and the time since it (0 without one).
void sellar_fin(Instante ahora = std::chrono::steady_clock::now()) noexcept;
double hueco(Instante ahora = std::chrono::steady_clock::now()) noexcept;
// Time handling other events, accumulated by CronometroOtros; taking resets it.
void sumar_otros(double us) noexcept;
double tomar_otros() noexcept;

// "[mirvane-timing] {etiqueta} epoch_ms={}" when MIRVANE_TIMING is set (read at
// every call). `timing_primer_present` writes "primer-present" once per process.
void timing_hito(std::string_view etiqueta);
void timing_primer_present();

// Microseconds, as (seconds + nanoseconds ÷ 10⁹) × 10⁶.
template <class Duracion>
double a_us(Duracion d) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
  return (static_cast<double>(ns / 1'000'000'000) + static_cast<double>(ns % 1'000'000'000) / 1e9) *
         1e6;
}

// ---- Pure pieces of the report, for tests and tools.

// Mean, and the value at min(n - 1, ⌊0.95 n⌋) of the sorted values; NaN sorts
// after every number.
struct Stats {
  double media = 0;
  double p95 = 0;
};
Stats stats(std::vector<double> valores);

// What the line reads besides the samples.
struct Contexto {
  std::uint64_t tam_view = 0;
  std::uint64_t censo_total = 0;
  std::uint64_t censo_raros = 0;
  std::uint64_t retenidos = 0;  // growth since the previous report
  std::uint64_t ocluidos = 0;
  bool alloc_instalado = false;
};
std::string linea(std::span<const FrameSample> muestras, const Contexto& ctx);

// The advice lines (each ending in "\n"); empty for no suggestions.
std::string consejo(std::span<const paint::hints::SugerenciaBoundary> s);

// Milestone text for a wall-clock instant.
std::string hito(std::string_view etiqueta, std::chrono::system_clock::time_point cuando);

// ---- Recording.

// Adds the time spent handling one event to the thread's accumulator.
template <class R>
class CronometroOtrosCon {
 public:
  static CronometroOtrosCon iniciar() {
    return interval() ? CronometroOtrosCon(R::now()) : CronometroOtrosCon();
  }
  CronometroOtrosCon() = default;
  CronometroOtrosCon(CronometroOtrosCon&& o) noexcept : inicio_(std::exchange(o.inicio_, {})) {}
  CronometroOtrosCon& operator=(CronometroOtrosCon&&) = delete;
  ~CronometroOtrosCon() {
    if (inicio_) sumar_otros(a_us(R::now() - *inicio_));
  }

 private:
  explicit CronometroOtrosCon(Instante t) : inicio_(t) {}
  std::optional<Instante> inicio_;
};
using CronometroOtros = CronometroOtrosCon<std::chrono::steady_clock>;

enum class Fase { view, mount, layout, paint, raster, gpu, present };

// One full frame's sample, filled phase by phase. Phases run back to back from
// t0: each `fin` closes the phase that began at the previous mark.
template <class R>
class GrabadorCuadroCon {
 public:
  // Before the acquire: reads the switch, and only when it is on the clock.
  static GrabadorCuadroCon empezar() { return GrabadorCuadroCon(interval().has_value()); }

  explicit GrabadorCuadroCon(bool activo) : activo_(activo) {
    if (!activo_) return;
    const Instante t = R::now();
    muestra_.entre_us = hueco(t);
    marca_ = t;
  }

  bool activo() const { return activo_; }

  // After a successful acquire: acquire time, t0 and the allocation baseline.
  void acquire_hecho(std::uint64_t tam_view) {
    if (!activo_) return;
    set_tam_view(tam_view);
    const Instante t = R::now();
    muestra_.acquire_us = a_us(t - marca_);
    t0_ = marca_ = t;
    asig0_ = asig_ = alloc::asignaciones();
    bytes0_ = bytes_ = alloc::bytes();
  }

  void fin(Fase f) {
    if (!activo_) return;
    const Instante t = R::now();
    const double us = a_us(t - marca_);
    marca_ = t;
    const std::uint64_t a = alloc::asignaciones();
    const std::uint64_t b = alloc::bytes();
    const std::uint64_t da = a >= asig_ ? a - asig_ : 0;
    const std::uint64_t db = b >= bytes_ ? b - bytes_ : 0;
    asig_ = a;
    bytes_ = b;
    switch (f) {
      case Fase::view:
        muestra_.view_us = us;
        muestra_.alloc_view = da;
        muestra_.bytes_view = db;
        break;
      case Fase::mount:
        muestra_.mount_us = us;
        muestra_.alloc_mount = da;
        muestra_.bytes_mount = db;
        break;
      case Fase::layout:
        muestra_.layout_us = us;
        muestra_.alloc_layout = da;
        muestra_.bytes_layout = db;
        break;
      case Fase::paint:
        muestra_.paint_us = us;
        muestra_.alloc_paint = da;
        muestra_.bytes_paint = db;
        break;
      case Fase::raster:
        muestra_.raster_us = us;
        break;
      case Fase::gpu:
        muestra_.gpu_us = us;
        break;
      case Fase::present:
        muestra_.present_us = us;
        break;
    }
  }

  // For spans inside a phase (over-layer steps, submit): the instant, none when off.
  std::optional<Instante> ahora() const {
    if (!activo_) return std::nullopt;
    return R::now();
  }
  // Sets `campo` to the time since `desde`; nothing without an instant.
  void tramo(double FrameSample::*campo, std::optional<Instante> desde) {
    if (!activo_ || !desde) return;
    muestra_.*campo = a_us(R::now() - *desde);
  }

  // The sample for counts and flags; null when off.
  FrameSample* muestra() { return activo_ ? &muestra_ : nullptr; }

  // After present: total, whole-frame allocations, other events, end of
  // frame, and the sample goes to `submit`; returns it (none when off).
  std::optional<FrameSample> entregar() {
    if (!activo_) return std::nullopt;
    const Instante t = R::now();
    muestra_.total_us = a_us(t - t0_);
    const std::uint64_t a = alloc::asignaciones();
    const std::uint64_t b = alloc::bytes();
    muestra_.alloc_total = a >= asig0_ ? a - asig0_ : 0;
    muestra_.bytes_total = b >= bytes0_ ? b - bytes0_ : 0;
    muestra_.eventos_us = tomar_otros();
    sellar_fin(t);
    submit(muestra_);
    activo_ = false;
    return muestra_;
  }

 private:
  bool activo_ = false;
  FrameSample muestra_{};
  Instante marca_{};
  Instante t0_{};
  std::uint64_t asig0_ = 0, asig_ = 0, bytes0_ = 0, bytes_ = 0;
};
using GrabadorCuadro = GrabadorCuadroCon<std::chrono::steady_clock>;

}  // namespace mirvane::runtime::perf
