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

using Instant = std::chrono::steady_clock::time_point;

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

inline constexpr std::uint64_t kDefaultInterval = 60;
inline constexpr std::uint64_t kDefaultHintPeriod = 120;

// The switches, read once per process (platform::environment::period).
std::optional<std::uint64_t> interval();
std::optional<std::uint64_t> boundary_hint();

// Process-wide figures the line reports.
void set_tam_view(std::uint64_t bytes) noexcept;
void set_censo(std::uint64_t total, std::uint64_t rare) noexcept;
// True for the one frame of the process that takes the view census.
bool take_census() noexcept;
// Frames redrawn from the retained scene; acquires that found the window occluded.
void count_retained() noexcept;
void count_occluded() noexcept;

// Appends the sample to the thread's period and reports when it is full;
// nothing when the statistics are off. `submit_con` takes the interval.
void submit(const FrameSample& sample);
void submit_with(std::optional<std::uint64_t> n, const FrameSample& sample);
// Writes the statistics line for a non-empty list; nothing for an empty one.
void report(std::span<const FrameSample> samples);

// The advice for this frame's suggestions, every P-th frame; stdout.
void reportar_boundaries(std::span<const paint::hints::SugerenciaBoundary> s);
void reportar_boundaries_with(std::optional<std::uint64_t> p,
                              std::span<const paint::hints::SugerenciaBoundary> s);

// The end of the last presented frame, and the time since it (0 without one).
void sellar_fin(Instant ahora = std::chrono::steady_clock::now()) noexcept;
double hueco(Instant ahora = std::chrono::steady_clock::now()) noexcept;
// Time handling other events, accumulated by CronometroOtros; taking resets it.
void add_others(double us) noexcept;
double tomar_otros() noexcept;

// "[mirvane-timing] {etiqueta} epoch_ms={}" when MIRVANE_TIMING is set (read at
// every call). `timing_primer_present` writes "primer-present" once per process.
void timing_hito(std::string_view etiqueta);
void timing_primer_present();

// Microseconds, as (seconds + nanoseconds ÷ 10⁹) × 10⁶.
template <class Duration>
double to_us(Duration d) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
  return (static_cast<double>(ns / 1'000'000'000) + static_cast<double>(ns % 1'000'000'000) / 1e9) *
         1e6;
}

// ---- Pure pieces of the report, for tests and tools.

// Mean, and the value at min(n - 1, ⌊0.95 n⌋) of the sorted values; NaN sorts
// after every number.
struct Stats {
  double mean = 0;
  double p95 = 0;
};
Stats stats(std::vector<double> valores);

// What the line reads besides the samples.
struct Contexto {
  std::uint64_t view_size = 0;
  std::uint64_t census_total = 0;
  std::uint64_t census_rare = 0;
  std::uint64_t retenidos = 0;  // growth since the previous report
  std::uint64_t occluded = 0;
  bool alloc_installed = false;
};
std::string linea(std::span<const FrameSample> samples, const Contexto& ctx);

// The advice lines (each ending in "\n"); empty for no suggestions.
std::string boundary_advice(std::span<const paint::hints::SugerenciaBoundary> s);

// Milestone text for a wall-clock instant.
std::string milestone_line(std::string_view label, std::chrono::system_clock::time_point when);

// ---- Recording.

// Adds the time spent handling one event to the thread's accumulator.
template <class R>
class BasicCronometroOtros {
 public:
  static BasicCronometroOtros start() {
    return interval() ? BasicCronometroOtros(R::now()) : BasicCronometroOtros();
  }
  BasicCronometroOtros() = default;
  BasicCronometroOtros(BasicCronometroOtros&& o) noexcept : start_(std::exchange(o.start_, {})) {}
  BasicCronometroOtros& operator=(BasicCronometroOtros&&) = delete;
  ~BasicCronometroOtros() {
    if (start_) add_others(to_us(R::now() - *start_));
  }

 private:
  explicit BasicCronometroOtros(Instant t) : start_(t) {}
  std::optional<Instant> start_;
};
using CronometroOtros = BasicCronometroOtros<std::chrono::steady_clock>;

enum class Phase { view, mount, layout, paint, raster, gpu, present };

// Where a phase's figures go in the sample: its time, and for the phases up
// to paint its allocations and bytes.
struct PhaseFields {
  double FrameSample::*us;
  std::uint64_t FrameSample::*allocs = nullptr;
  std::uint64_t FrameSample::*bytes = nullptr;
};
constexpr PhaseFields fields_of(Phase f) noexcept {
  using S = FrameSample;
  switch (f) {
    case Phase::view:
      return {&S::view_us, &S::alloc_view, &S::bytes_view};
    case Phase::mount:
      return {&S::mount_us, &S::alloc_mount, &S::bytes_mount};
    case Phase::layout:
      return {&S::layout_us, &S::alloc_layout, &S::bytes_layout};
    case Phase::paint:
      return {&S::paint_us, &S::alloc_paint, &S::bytes_paint};
    case Phase::raster:
      return {&S::raster_us};
    case Phase::gpu:
      return {&S::gpu_us};
    case Phase::present:
      return {&S::present_us};
  }
  return {&S::present_us};  // unreachable for a valid value
}

// One full frame's sample, filled phase by phase. Phases run back to back from
// t0: each `fin` closes the phase that began at the previous mark.
template <class R>
class BasicFrameRecorder {
 public:
  // Before the acquire: reads the switch, and only when it is on the clock.
  static BasicFrameRecorder begin_frame() { return BasicFrameRecorder(interval().has_value()); }

  explicit BasicFrameRecorder(bool active) : active_(active) {
    if (!active_) return;
    const Instant t = R::now();
    sample_.entre_us = hueco(t);
    mark_ = t;
  }

  bool active() const { return active_; }

  // After a successful acquire: acquire time, t0 and the allocation baseline.
  void acquire_done(std::uint64_t view_size) {
    if (!active_) return;
    set_tam_view(view_size);
    const Instant t = R::now();
    sample_.acquire_us = to_us(t - mark_);
    t0_ = mark_ = t;
    allocs0_ = allocs_ = alloc::allocations();
    bytes0_ = bytes_ = alloc::bytes();
  }

  void fin(Phase f) {
    if (!active_) return;
    const Instant t = R::now();
    const double us = to_us(t - mark_);
    mark_ = t;
    const std::uint64_t a = alloc::allocations();
    const std::uint64_t b = alloc::bytes();
    const std::uint64_t delta_allocs = a >= allocs_ ? a - allocs_ : 0;
    const std::uint64_t db = b >= bytes_ ? b - bytes_ : 0;
    allocs_ = a;
    bytes_ = b;
    const PhaseFields c = fields_of(f);
    sample_.*c.us = us;
    if (c.allocs != nullptr) sample_.*c.allocs = delta_allocs;
    if (c.bytes != nullptr) sample_.*c.bytes = db;
  }

  // For spans inside a phase (over-layer steps, submit): the instant, none when off.
  std::optional<Instant> ahora() const {
    if (!active_) return std::nullopt;
    return R::now();
  }
  // Sets `campo` to the time since `desde`; nothing without an instant.
  void span_since(double FrameSample::*campo, std::optional<Instant> desde) {
    if (!active_ || !desde) return;
    sample_.*campo = to_us(R::now() - *desde);
  }

  // The sample for counts and flags; null when off.
  FrameSample* sample() { return active_ ? &sample_ : nullptr; }

  // After present: total, whole-frame allocations, other events, end of
  // frame, and the sample goes to `submit`; returns it (none when off).
  std::optional<FrameSample> finish() {
    if (!active_) return std::nullopt;
    const Instant t = R::now();
    sample_.total_us = to_us(t - t0_);
    const std::uint64_t a = alloc::allocations();
    const std::uint64_t b = alloc::bytes();
    sample_.alloc_total = a >= allocs0_ ? a - allocs0_ : 0;
    sample_.bytes_total = b >= bytes0_ ? b - bytes0_ : 0;
    sample_.eventos_us = tomar_otros();
    sellar_fin(t);
    submit(sample_);
    active_ = false;
    return sample_;
  }

 private:
  bool active_ = false;
  FrameSample sample_{};
  Instant mark_{};
  Instant t0_{};
  std::uint64_t allocs0_ = 0, allocs_ = 0, bytes0_ = 0, bytes_ = 0;
};
using FrameRecorder = BasicFrameRecorder<std::chrono::steady_clock>;

}  // namespace mirvane::runtime::perf
