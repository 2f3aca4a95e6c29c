/*
 * Gathers frame samples per thread and, once a period is full, writes them as one line of means
 * and 95th percentiles. submit takes the period from the environment, submit_with fills the
 * buffer, report adds the process-wide figures in a Contexto, and linea formats only what it is
 * given. Retained and occluded counts appear as growth since the previous report, so each report
 * moves the baseline of the next. Boundary advice runs on a period of its own, and small helpers
 * keep the gap between frames, an accumulated time and the milestone lines.
 */
#include "mirvane/runtime/diag/perf.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

#include "platform/aviso/aviso.hpp"
#include "platform/environment/environment.hpp"

namespace mirvane::runtime::perf {

using paint::hints::SugerenciaBoundary;

namespace {

// Each thread fills its own buffer and counts its own period, but the atomics below, report
// baselines included, are shared. A report from one thread therefore uses up growth that another
// thread would otherwise have shown.
thread_local std::vector<FrameSample> BUF;
thread_local std::optional<Instant> FIN_PREVIO;
thread_local double OTROS = 0.0;
thread_local std::uint64_t CUADROS_HINT = 0;

std::atomic<std::uint64_t> TAM_VIEW{0};
std::atomic<std::uint64_t> CENSUS_TOTAL{0};
std::atomic<std::uint64_t> CENSUS_RARE{0};
std::atomic<bool> CENSO_HECHO{false};
std::atomic<std::uint64_t> RETENIDOS{0};
std::atomic<std::uint64_t> OCLUIDOS{0};
std::atomic<std::uint64_t> PREVIOUS_RETAINED{0};
std::atomic<std::uint64_t> PREVIOUS_OCCLUDED{0};
std::atomic<bool> FIRST_PRESENT_DONE{false};

// Growth since the previous report; the previous value is replaced every time.
std::uint64_t growth(std::atomic<std::uint64_t>& counter, std::atomic<std::uint64_t>& previo) {
  const std::uint64_t actual = counter.load();
  const std::uint64_t before = previo.exchange(actual);
  // With 5 stored and 12 read, the result is 7. If another thread stores a newer total between the
  // load and the exchange, the difference would be negative, and zero is returned instead of a
  // wrapped unsigned value.
  return actual >= before ? actual - before : 0;
}

// The member pointer lets one helper serve fields of different numeric types, each converted to
// double.
template <class T>
Stats stats_of(std::span<const FrameSample> m, T FrameSample::*campo) {
  std::vector<double> v;
  v.reserve(m.size());
  for (const FrameSample& s : m) v.push_back(static_cast<double>(s.*campo));
  return stats(std::move(v));
}

template <class T>
double mean_of(std::span<const FrameSample> m, T FrameSample::*campo) {
  return stats_of(m, campo).mean;
}

std::size_t tally(std::span<const FrameSample> m, bool FrameSample::*campo) {
  return static_cast<std::size_t>(
      std::count_if(m.begin(), m.end(), [&](const FrameSample& s) { return s.*campo; }));
}

}  // namespace

// An empty result means recording is off. The variable is read once, on the first call, and the
// answer holds for the whole process.
std::optional<std::uint64_t> interval() {
  static const auto v = platform::environment::period(
      platform::environment::variable("MIRVANE_PERF"), kDefaultInterval);
  return v;
}

std::optional<std::uint64_t> boundary_hint() {
  static const auto v = platform::environment::period(
      platform::environment::variable("MIRVANE_BOUNDARY_HINT"), kDefaultHintPeriod);
  return v;
}

void set_tam_view(std::uint64_t bytes) noexcept { TAM_VIEW.store(bytes); }

void set_censo(std::uint64_t total, std::uint64_t rare) noexcept {
  CENSUS_TOTAL.store(total);
  CENSUS_RARE.store(rare);
}

// exchange returns the old flag, so exactly one call in the process gets true, even when threads
// race.
bool take_census() noexcept { return !CENSO_HECHO.exchange(true); }

void count_retained() noexcept { RETENIDOS.fetch_add(1); }
void count_occluded() noexcept { OCLUIDOS.fetch_add(1); }

Stats stats(std::vector<double> valores) {
  if (valores.empty()) return {};
  // Negative zero is the neutral start for a sum: samples that are all -0.0 keep their sign, which
  // a start of 0.0 would lose.
  double suma = -0.0;
  for (const double v : valores) suma += v;
  const auto n = valores.size();
  // NaN after every number, and equal to another NaN: a strict weak order, so
  // the sort stays defined whatever the samples hold.
  std::stable_sort(valores.begin(), valores.end(), [](double a, double b) {
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
  });
  // The index is rounded down: 10 samples give 9.5 and so index 9, the largest value, and a single
  // sample gives index 0.
  const auto i = std::min(n - 1, static_cast<std::size_t>(0.95 * static_cast<double>(n)));
  return {suma / static_cast<double>(n), valores[i]};
}

std::string linea(std::span<const FrameSample> m, const Contexto& ctx) {
  const std::size_t n = m.size();
  if (n == 0) return {};
  std::uint64_t nodos = 0;
  // The node count shown is the largest in the period, not a mean.
  for (const FrameSample& s : m) nodos = std::max(nodos, s.nodos);

  const Stats total = stats_of(m, &FrameSample::total_us);
  const Stats view = stats_of(m, &FrameSample::view_us);
  const Stats mount = stats_of(m, &FrameSample::mount_us);
  const Stats lay = stats_of(m, &FrameSample::layout_us);
  const Stats paint = stats_of(m, &FrameSample::paint_us);
  const Stats raster = stats_of(m, &FrameSample::raster_us);
  const Stats gpu = stats_of(m, &FrameSample::gpu_us);
  const Stats present = stats_of(m, &FrameSample::present_us);
  const Stats entre = stats_of(m, &FrameSample::entre_us);
  const Stats acquire = stats_of(m, &FrameSample::acquire_us);
  const double events = mean_of(m, &FrameSample::eventos_us);
  const double over_paint = mean_of(m, &FrameSample::over_paint_us);
  const double over_tex = mean_of(m, &FrameSample::over_tex_us);
  const double over_raster = mean_of(m, &FrameSample::over_raster_us);
  const double submit = mean_of(m, &FrameSample::submit_us);

  // Gap, acquire and total are added as separate parts of a frame's wall time. Means of 10000,
  // 1000 and 5000 µs make 16000 µs, or 62.5 fps.
  const double wall = entre.mean + acquire.mean + total.mean;
  // Idle time is the part of the gap not spent on events, held at zero if the events took longer.
  const double idle = std::max(entre.mean - events, 0.0);
  const double fps = wall > 0.0 ? 1e6 / wall : 0.0;

  std::string rare;
  // Without a census the part is left out, which also avoids dividing by zero. A census of 3 rare
  // out of 12 prints 3/12(25%).
  if (ctx.census_total != 0) {
    rare = fmt::format(
        " rare={}/{}({:.0f}%)", ctx.census_rare, ctx.census_total,
        static_cast<double>(ctx.census_rare) * 100.0 / static_cast<double>(ctx.census_total));
  }

  std::string boundary;
  const FrameSample& a = m.front();
  const FrameSample& z = m.back();
  // The boundary counters are read as running totals, so the period's share is the last sample
  // minus the first. Going from 100 hits and 5 misses to 130 and 9 prints 30 hits and 4 misses; a
  // single sample prints nothing.
  if (z.boundary_hits + z.boundary_miss != a.boundary_hits + a.boundary_miss) {
    boundary = fmt::format(" | boundary {} hits / {} miss", z.boundary_hits - a.boundary_hits,
                           z.boundary_miss - a.boundary_miss);
  }

  std::string skipped;
  const std::size_t s = tally(m, &FrameSample::salteado);
  if (s != 0 || ctx.retenidos != 0 || ctx.occluded != 0) {
    skipped = fmt::format(" | salteados {}/{} retenidos {} tapados {}", s, n, ctx.retenidos,
                          ctx.occluded);
  }

  std::string over;
  if (over_paint + over_tex + over_raster + submit > 0.0) {
    over = fmt::format(
        " | over-paint {:.0f} over-tex {:.0f} over-raster {:.0f} over-cache {}/{} submit {:.0f}",
        over_paint, over_tex, over_raster, tally(m, &FrameSample::over_cache_hit), n, submit);
  }

  std::string alloc;
  if (!ctx.alloc_installed) {
    alloc =
        " | alloc n/a (sin contador: configurá con -DMIRVANE_PERF_ALLOC=ON, la opción "
        "perf-alloc de mirvane-ui)";
  } else {
    const Stats at = stats_of(m, &FrameSample::alloc_total);
    const double kb = mean_of(m, &FrameSample::bytes_total) / 1024.0;
    const double av = mean_of(m, &FrameSample::alloc_view);
    const double am = mean_of(m, &FrameSample::alloc_mount);
    const double al = mean_of(m, &FrameSample::alloc_layout);
    const double ap = mean_of(m, &FrameSample::alloc_paint);
    const double bv = mean_of(m, &FrameSample::bytes_view) / 1024.0;
    const double bm = mean_of(m, &FrameSample::bytes_mount) / 1024.0;
    const double bl = mean_of(m, &FrameSample::bytes_layout) / 1024.0;
    const double bp = mean_of(m, &FrameSample::bytes_paint) / 1024.0;
    // What the four named phases leave of the frame total: 120 allocations with 40, 30, 20 and 10
    // in the phases leave 20. The floor keeps a negative remainder out of the line.
    const double resto = std::max(at.mean - av - am - al - ap, 0.0);
    const double rest_kb = std::max(kb - bv - bm - bl - bp, 0.0);
    alloc = fmt::format(
        " | alloc {:.0f}/{:.0f} ({:.0f} KB) [view {:.0f}·{:.0f}K mount {:.0f}·{:.0f}K layout "
        "{:.0f}·{:.0f}K paint {:.0f}·{:.0f}K resto {:.0f}·{:.0f}K]",
        at.mean, at.p95, kb, av, bv, am, bm, al, bl, ap, bp, resto, rest_kb);
  }

  // The optional parts carry their own leading separators, so an empty one leaves no gap in the
  // line.
  return fmt::format(
      "[mirvane-perf] n={} nodes={} View={}B{} | total {:.0f}/{:.0f} | view {:.0f}/{:.0f} mount "
      "{:.0f}/{:.0f} layout {:.0f}/{:.0f} paint {:.0f}/{:.0f} raster {:.0f}/{:.0f} gpu "
      "{:.0f}/{:.0f} "
      "present {:.0f}/{:.0f} µs (media/p95) | pared {:.0f} = entre {:.0f}/{:.0f} (eventos {:.0f} + "
      "ocio {:.0f}) + acquire {:.0f}/{:.0f} + total {:.0f} ⇒ {:.1f} fps | layout-reuso {}/{} "
      "mount-reciclo {}/{} layout-reciclo {}/{}{}{}{}{}",
      n, nodos, ctx.view_size, rare, total.mean, total.p95, view.mean, view.p95, mount.mean,
      mount.p95, lay.mean, lay.p95, paint.mean, paint.p95, raster.mean, raster.p95, gpu.mean,
      gpu.p95, present.mean, present.p95, wall, entre.mean, entre.p95, events, idle, acquire.mean,
      acquire.p95, total.mean, fps, tally(m, &FrameSample::layout_reuso), n,
      tally(m, &FrameSample::mount_reciclo), n, tally(m, &FrameSample::layout_reciclo), n, skipped,
      boundary, over, alloc);
}

void report(std::span<const FrameSample> samples) {
  // Returning before growth is called leaves the baselines alone, so an empty report loses no
  // counts.
  if (samples.empty()) return;
  Contexto ctx;
  ctx.view_size = TAM_VIEW.load();
  ctx.census_total = CENSUS_TOTAL.load();
  ctx.census_rare = CENSUS_RARE.load();
  ctx.retenidos = growth(RETENIDOS, PREVIOUS_RETAINED);
  ctx.occluded = growth(OCLUIDOS, PREVIOUS_OCCLUDED);
  ctx.alloc_installed = alloc::installed();
  platform::aviso::write("{}", linea(samples, ctx));
}

void submit(const FrameSample& sample) { submit_with(interval(), sample); }

void submit_with(std::optional<std::uint64_t> n, const FrameSample& sample) {
  if (!n) return;
  BUF.push_back(sample);
  // At least, not exactly: a call with a shorter period than the one before still reports a buffer
  // that is already past it.
  if (BUF.size() >= *n) {
    // Reported from a moved-out list, so the period stays usable and keeps
    // its storage for the next one.
    std::vector<FrameSample> full = std::move(BUF);
    report(full);
    full.clear();
    BUF = std::move(full);
  }
}

std::string boundary_advice(std::span<const SugerenciaBoundary> s) {
  if (s.empty()) return {};
  std::size_t nodos = 0;
  for (const SugerenciaBoundary& x : s) nodos += x.nodos;
  std::string out = fmt::format(
      "[mirvane] {} subárbol(es) quieto(s), {} nodos que se repintan de gusto — poneles "
      ".repaint_boundary(clave):\n",
      s.size(), nodos);
  for (const SugerenciaBoundary& x : s) {
    out += paint::hints::describir(x);
    out += '\n';
  }
  return out;
}

void reportar_boundaries(std::span<const SugerenciaBoundary> s) {
  reportar_boundaries_with(boundary_hint(), s);
}

void reportar_boundaries_with(std::optional<std::uint64_t> p,
                              std::span<const SugerenciaBoundary> s) {
  if (!p) return;
  // Every call counts, with or without suggestions. With a period of 3, two calls return early and
  // the third may print.
  const std::uint64_t cuenta = CUADROS_HINT + 1;
  if (cuenta < *p) {
    CUADROS_HINT = cuenta;
    return;
  }
  // Reset before the empty check, so a period that ends with nothing to advise still starts a full
  // new one.
  CUADROS_HINT = 0;
  if (s.empty()) return;
  const std::string texto = boundary_advice(s);
  // Written by length as a single block, then flushed so that it shows at once even when stdout is
  // buffered.
  std::fwrite(texto.data(), 1, texto.size(), stdout);
  std::fflush(stdout);
}

void sellar_fin(Instant ahora) noexcept { FIN_PREVIO = ahora; }

// Measures from the last sellar_fin on the same thread and leaves that mark in place. Before the
// first mark the gap is 0, and a time earlier than the mark also gives 0.
double hueco(Instant ahora) noexcept {
  if (!FIN_PREVIO) return 0.0;
  return std::max(to_us(ahora - *FIN_PREVIO), 0.0);
}

void add_others(double us) noexcept { OTROS += us; }

// Taking the sum also clears it, so time added on this thread is handed out once.
double tomar_otros() noexcept { return std::exchange(OTROS, 0.0); }

std::string milestone_line(std::string_view label, std::chrono::system_clock::time_point when) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch());
  // A clock set before 1970 gives a negative count, which becomes 0 instead of a huge unsigned
  // number.
  const std::uint64_t epoch_ms = ms.count() > 0 ? static_cast<std::uint64_t>(ms.count()) : 0;
  return fmt::format("[mirvane-timing] {} epoch_ms={}", label, epoch_ms);
}

void timing_hito(std::string_view etiqueta) {
  // Looked up on every call, unlike the cached periods above, and only the presence of a result is
  // tested, not its text.
  if (!platform::environment::variable("MIRVANE_TIMING")) return;
  platform::aviso::write("{}", milestone_line(etiqueta, std::chrono::system_clock::now()));
}

void timing_primer_present() {
  // The first caller in the process sets the flag and goes on; later ones stop here. The flag is
  // used up even when MIRVANE_TIMING is not set.
  if (FIRST_PRESENT_DONE.exchange(true)) return;
  timing_hito("primer-present");
}

}  // namespace mirvane::runtime::perf
