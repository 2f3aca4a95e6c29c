#include "mirvane/runtime/diag/perf.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

#include "platform/aviso/aviso.hpp"
#include "platform/entorno/entorno.hpp"

namespace mirvane::runtime::perf {

using paint::hints::SugerenciaBoundary;

namespace {

thread_local std::vector<FrameSample> BUF;
thread_local std::optional<Instante> FIN_PREVIO;
thread_local double OTROS = 0.0;
thread_local std::uint64_t CUADROS_HINT = 0;

std::atomic<std::uint64_t> TAM_VIEW{0};
std::atomic<std::uint64_t> CENSO_TOTAL{0};
std::atomic<std::uint64_t> CENSO_RAROS{0};
std::atomic<bool> CENSO_HECHO{false};
std::atomic<std::uint64_t> RETENIDOS{0};
std::atomic<std::uint64_t> OCLUIDOS{0};
std::atomic<std::uint64_t> PREVIO_RETENIDOS{0};
std::atomic<std::uint64_t> PREVIO_OCLUIDOS{0};
std::atomic<bool> PRIMER_PRESENT_HECHO{false};

// Growth since the previous report; the previous value is replaced every time.
std::uint64_t crecimiento(std::atomic<std::uint64_t>& contador,
                          std::atomic<std::uint64_t>& previo) {
  const std::uint64_t actual = contador.load();
  const std::uint64_t antes = previo.exchange(actual);
  return actual >= antes ? actual - antes : 0;
}

template <class T>
Stats stats_de(std::span<const FrameSample> m, T FrameSample::*campo) {
  std::vector<double> v;
  v.reserve(m.size());
  for (const FrameSample& s : m) v.push_back(static_cast<double>(s.*campo));
  return stats(std::move(v));
}

template <class T>
double media_de(std::span<const FrameSample> m, T FrameSample::*campo) {
  return stats_de(m, campo).media;
}

std::size_t contar(std::span<const FrameSample> m, bool FrameSample::*campo) {
  return static_cast<std::size_t>(
      std::count_if(m.begin(), m.end(), [&](const FrameSample& s) { return s.*campo; }));
}

}  // namespace

std::optional<std::uint64_t> interval() {
  static const auto v =
      platform::entorno::period(platform::entorno::variable("MIRVANE_PERF"), kIntervaloDefecto);
  return v;
}

std::optional<std::uint64_t> boundary_hint() {
  static const auto v = platform::entorno::period(
      platform::entorno::variable("MIRVANE_BOUNDARY_HINT"), kPeriodoHintDefecto);
  return v;
}

void set_tam_view(std::uint64_t bytes) noexcept { TAM_VIEW.store(bytes); }

void set_censo(std::uint64_t total, std::uint64_t raros) noexcept {
  CENSO_TOTAL.store(total);
  CENSO_RAROS.store(raros);
}

bool tomar_censo() noexcept { return !CENSO_HECHO.exchange(true); }

void contar_retenido() noexcept { RETENIDOS.fetch_add(1); }
void contar_ocluido() noexcept { OCLUIDOS.fetch_add(1); }

Stats stats(std::vector<double> valores) {
  if (valores.empty()) return {};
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
  const auto i = std::min(n - 1, static_cast<std::size_t>(0.95 * static_cast<double>(n)));
  return {suma / static_cast<double>(n), valores[i]};
}

std::string linea(std::span<const FrameSample> m, const Contexto& ctx) {
  const std::size_t n = m.size();
  if (n == 0) return {};
  std::uint64_t nodos = 0;
  for (const FrameSample& s : m) nodos = std::max(nodos, s.nodos);

  const Stats total = stats_de(m, &FrameSample::total_us);
  const Stats view = stats_de(m, &FrameSample::view_us);
  const Stats mount = stats_de(m, &FrameSample::mount_us);
  const Stats lay = stats_de(m, &FrameSample::layout_us);
  const Stats paint = stats_de(m, &FrameSample::paint_us);
  const Stats raster = stats_de(m, &FrameSample::raster_us);
  const Stats gpu = stats_de(m, &FrameSample::gpu_us);
  const Stats present = stats_de(m, &FrameSample::present_us);
  const Stats entre = stats_de(m, &FrameSample::entre_us);
  const Stats acquire = stats_de(m, &FrameSample::acquire_us);
  const double eventos = media_de(m, &FrameSample::eventos_us);
  const double over_paint = media_de(m, &FrameSample::over_paint_us);
  const double over_tex = media_de(m, &FrameSample::over_tex_us);
  const double over_raster = media_de(m, &FrameSample::over_raster_us);
  const double submit = media_de(m, &FrameSample::submit_us);

  const double pared = entre.media + acquire.media + total.media;
  const double ocio = std::max(entre.media - eventos, 0.0);
  const double fps = pared > 0.0 ? 1e6 / pared : 0.0;

  std::string rare;
  if (ctx.censo_total != 0) {
    rare = fmt::format(
        " rare={}/{}({:.0f}%)", ctx.censo_raros, ctx.censo_total,
        static_cast<double>(ctx.censo_raros) * 100.0 / static_cast<double>(ctx.censo_total));
  }

  std::string boundary;
  const FrameSample& a = m.front();
  const FrameSample& z = m.back();
  if (z.boundary_hits + z.boundary_miss != a.boundary_hits + a.boundary_miss) {
    boundary = fmt::format(" | boundary {} hits / {} miss", z.boundary_hits - a.boundary_hits,
                           z.boundary_miss - a.boundary_miss);
  }

  std::string salteados;
  const std::size_t s = contar(m, &FrameSample::salteado);
  if (s != 0 || ctx.retenidos != 0 || ctx.ocluidos != 0) {
    salteados = fmt::format(" | salteados {}/{} retenidos {} tapados {}", s, n, ctx.retenidos,
                            ctx.ocluidos);
  }

  std::string over;
  if (over_paint + over_tex + over_raster + submit > 0.0) {
    over = fmt::format(
        " | over-paint {:.0f} over-tex {:.0f} over-raster {:.0f} over-cache {}/{} submit {:.0f}",
        over_paint, over_tex, over_raster, contar(m, &FrameSample::over_cache_hit), n, submit);
  }

  std::string alloc;
  if (!ctx.alloc_instalado) {
    alloc =
        " | alloc n/a (sin contador: configurá con -DMIRVANE_PERF_ALLOC=ON, la opción "
        "perf-alloc de mirvane-ui)";
  } else {
    const Stats at = stats_de(m, &FrameSample::alloc_total);
    const double kb = media_de(m, &FrameSample::bytes_total) / 1024.0;
    const double av = media_de(m, &FrameSample::alloc_view);
    const double am = media_de(m, &FrameSample::alloc_mount);
    const double al = media_de(m, &FrameSample::alloc_layout);
    const double ap = media_de(m, &FrameSample::alloc_paint);
    const double bv = media_de(m, &FrameSample::bytes_view) / 1024.0;
    const double bm = media_de(m, &FrameSample::bytes_mount) / 1024.0;
    const double bl = media_de(m, &FrameSample::bytes_layout) / 1024.0;
    const double bp = media_de(m, &FrameSample::bytes_paint) / 1024.0;
    const double resto = std::max(at.media - av - am - al - ap, 0.0);
    const double resto_kb = std::max(kb - bv - bm - bl - bp, 0.0);
    alloc = fmt::format(
        " | alloc {:.0f}/{:.0f} ({:.0f} KB) [view {:.0f}·{:.0f}K mount {:.0f}·{:.0f}K layout "
        "{:.0f}·{:.0f}K paint {:.0f}·{:.0f}K resto {:.0f}·{:.0f}K]",
        at.media, at.p95, kb, av, bv, am, bm, al, bl, ap, bp, resto, resto_kb);
  }

  return fmt::format(
      "[mirvane-perf] n={} nodes={} View={}B{} | total {:.0f}/{:.0f} | view {:.0f}/{:.0f} mount "
      "{:.0f}/{:.0f} layout {:.0f}/{:.0f} paint {:.0f}/{:.0f} raster {:.0f}/{:.0f} gpu "
      "{:.0f}/{:.0f} "
      "present {:.0f}/{:.0f} µs (media/p95) | pared {:.0f} = entre {:.0f}/{:.0f} (eventos {:.0f} + "
      "ocio {:.0f}) + acquire {:.0f}/{:.0f} + total {:.0f} ⇒ {:.1f} fps | layout-reuso {}/{} "
      "mount-reciclo {}/{} layout-reciclo {}/{}{}{}{}{}",
      n, nodos, ctx.tam_view, rare, total.media, total.p95, view.media, view.p95, mount.media,
      mount.p95, lay.media, lay.p95, paint.media, paint.p95, raster.media, raster.p95, gpu.media,
      gpu.p95, present.media, present.p95, pared, entre.media, entre.p95, eventos, ocio,
      acquire.media, acquire.p95, total.media, fps, contar(m, &FrameSample::layout_reuso), n,
      contar(m, &FrameSample::mount_reciclo), n, contar(m, &FrameSample::layout_reciclo), n,
      salteados, boundary, over, alloc);
}

void report(std::span<const FrameSample> muestras) {
  if (muestras.empty()) return;
  Contexto ctx;
  ctx.tam_view = TAM_VIEW.load();
  ctx.censo_total = CENSO_TOTAL.load();
  ctx.censo_raros = CENSO_RAROS.load();
  ctx.retenidos = crecimiento(RETENIDOS, PREVIO_RETENIDOS);
  ctx.ocluidos = crecimiento(OCLUIDOS, PREVIO_OCLUIDOS);
  ctx.alloc_instalado = alloc::instalado();
  platform::aviso::write("{}", linea(muestras, ctx));
}

void submit(const FrameSample& muestra) { submit_con(interval(), muestra); }

void submit_con(std::optional<std::uint64_t> n, const FrameSample& muestra) {
  if (!n) return;
  BUF.push_back(muestra);
  if (BUF.size() >= *n) {
    // Reported from a moved-out list, so the period stays usable and keeps
    // its storage for the next one.
    std::vector<FrameSample> llenos = std::move(BUF);
    report(llenos);
    llenos.clear();
    BUF = std::move(llenos);
  }
}

std::string consejo(std::span<const SugerenciaBoundary> s) {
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
  reportar_boundaries_con(boundary_hint(), s);
}

void reportar_boundaries_con(std::optional<std::uint64_t> p,
                             std::span<const SugerenciaBoundary> s) {
  if (!p) return;
  const std::uint64_t cuenta = CUADROS_HINT + 1;
  if (cuenta < *p) {
    CUADROS_HINT = cuenta;
    return;
  }
  CUADROS_HINT = 0;
  if (s.empty()) return;
  const std::string texto = consejo(s);
  std::fwrite(texto.data(), 1, texto.size(), stdout);
  std::fflush(stdout);
}

void sellar_fin(Instante ahora) noexcept { FIN_PREVIO = ahora; }

double hueco(Instante ahora) noexcept {
  if (!FIN_PREVIO) return 0.0;
  return std::max(a_us(ahora - *FIN_PREVIO), 0.0);
}

void sumar_otros(double us) noexcept { OTROS += us; }

double tomar_otros() noexcept { return std::exchange(OTROS, 0.0); }

std::string hito(std::string_view etiqueta, std::chrono::system_clock::time_point cuando) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(cuando.time_since_epoch());
  const std::uint64_t epoch_ms = ms.count() > 0 ? static_cast<std::uint64_t>(ms.count()) : 0;
  return fmt::format("[mirvane-timing] {} epoch_ms={}", etiqueta, epoch_ms);
}

void timing_hito(std::string_view etiqueta) {
  if (!platform::entorno::variable("MIRVANE_TIMING")) return;
  platform::aviso::write("{}", hito(etiqueta, std::chrono::system_clock::now()));
}

void timing_primer_present() {
  if (PRIMER_PRESENT_HECHO.exchange(true)) return;
  timing_hito("primer-present");
}

}  // namespace mirvane::runtime::perf
