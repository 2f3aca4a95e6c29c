/*
 * Keeps the slow-call records of each thread and words the notices. The wrappers in the header do
 * the timing and call an avisar function once a threshold is reached; that function registers the
 * call on the thread's Vigia, which returns a text or nothing, and escribir writes what it got.
 * The first slow view of a thread and a slow init bypass the record and are written directly.
 */
#include "mirvane/runtime/diag/vigia.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "platform/aviso/aviso.hpp"
#include "platform/environment/environment.hpp"

namespace mirvane::runtime::vigia {

namespace {

// One record per thread, so registering needs no lock, and a slow site hit on two threads is
// reported by both.
thread_local Vigia VIGIA;
thread_local bool PRIMER_VIEW = true;

// The floor keeps the division finite for a duration of zero; 25 ms gives 40.
double fps_ceiling(double ms) { return 1000.0 / std::max(ms, 1e-9); }

void escribir(const std::optional<std::string>& aviso) {
  // The finished text goes in as an argument, so braces in a file path are not read as format
  // fields.
  if (aviso) platform::aviso::write("{}", *aviso);
}

}  // namespace

double umbral_ms() {
  static const double v = platform::environment::threshold(
      platform::environment::variable("MIRVANE_UI_SLOW_MS"), kDefaultThreshold);
  return v;
}

double umbral_view_ms() {
  static const double v = platform::environment::threshold(
      platform::environment::variable("MIRVANE_UI_SLOW_VIEW_MS"), kDefaultViewThreshold);
  return v;
}

std::string_view nombre_corto(std::string_view path) noexcept {
  // The runtime's directory is "mirvane/runtime/" in this tree; "mirvane-ui/" is
  // the name it goes by where it is built as a package of its own.
  std::string_view::size_type fin = std::string_view::npos;
  for (const std::string_view marca :
       {std::string_view("mirvane-ui/"), std::string_view("mirvane/runtime/")}) {
    const auto pos = path.rfind(marca);
    if (pos != std::string_view::npos &&
        (fin == std::string_view::npos || pos + marca.size() > fin)) {
      fin = pos + marca.size();
    }
  }
  return fin == std::string_view::npos ? path : path.substr(fin);
}

std::string site(const Location& where) {
  return fmt::format("{}:{}", nombre_corto(where.archivo), where.linea);
}

// The returned pointer stays good while the caller uses it: unordered_map keeps its elements in
// place on a rehash, and nothing here erases. A new record comes back with veces 1 and peor_ms
// still 0, which the caller must fill in.
Peor* Vigia::tally(std::string_view site, double ms, double umbral) {
  // A NaN threshold or duration compares false here too: never slow.
  if (umbral <= 0.0 || !(ms >= umbral)) return nullptr;
  // The transparent hash looks the view up without building a string; one is built when the site
  // is new.
  auto it = sites_.find(site);
  if (it == sites_.end()) it = sites_.emplace(std::string(site), Peor{}).first;
  ++it->second.veces;
  return &it->second;
}

std::optional<std::string> Vigia::registrar(std::string_view site, double ms, double umbral) {
  Peor* p = tally(site, ms, umbral);
  if (p == nullptr) return std::nullopt;
  if (p->veces == 1) {
    p->peor_ms = ms;
    return fmt::format(
        "mirvane: update bloqueó el hilo de UI {:.0f} ms ({}) — el trabajo pesado va a un worker "
        "(ver COMPUTO-FUERA-DEL-HILO-UI.md)",
        ms, site);
  }
  // The count has already gone up, so a silent call still shows in the next "peor de" number.
  if (ms <= p->peor_ms) return std::nullopt;
  p->peor_ms = ms;
  return fmt::format(
      "mirvane: update bloqueó el hilo de UI {:.0f} ms ({}) — peor de {} veces en "
      "este sitio",
      ms, site, p->veces);
}

// Shares the map with registrar, so `what` must differ from any update site; "view()" can't clash
// with a "file:line" name.
std::optional<std::string> Vigia::registrar_vista(std::string_view what, double ms, double umbral) {
  Peor* p = tally(what, ms, umbral);
  if (p == nullptr) return std::nullopt;
  if (p->veces == 1) {
    p->peor_ms = ms;
    return fmt::format(
        "mirvane: {} tardó {:.1f} ms y corre en CADA cuadro — si la ventana repinta en continuo, "
        "eso es un techo de {:.0f} fps; el trabajo pesado se precomputa en `update` o va a un "
        "worker (ver COMPUTO-FUERA-DEL-HILO-UI.md)",
        what, ms, fps_ceiling(ms));
  }
  if (ms <= p->peor_ms) return std::nullopt;
  p->peor_ms = ms;
  return fmt::format("mirvane: {} tardó {:.1f} ms (techo {:.0f} fps) — peor de {} cuadros", what,
                     ms, fps_ceiling(ms), p->veces);
}

std::optional<Peor> Vigia::worst(std::string_view site) const {
  const auto it = sites_.find(site);
  if (it == sites_.end()) return std::nullopt;
  return it->second;
}

void avisar(std::string_view site, double ms, double umbral) {
  escribir(VIGIA.registrar(site, ms, umbral));
}

void avisar_vista(std::string_view what, double ms, double umbral) {
  escribir(VIGIA.registrar_vista(what, ms, umbral));
}

// Since nothing is registered, the next slow view is still the first in the record and gets the
// full notice.
void avisar_vista_primera(std::string_view what, double ms) {
  platform::aviso::write(
      "mirvane: el primer {} tardó {:.1f} ms — incluye cachés frías (fuentes), así que todavía no "
      "dice nada sobre el régimen. Si se repite, se avisa de nuevo",
      what, ms);
}

void notify_init(double ms) {
  platform::aviso::write(
      "mirvane: init tardó {:.0f} ms antes del primer cuadro — corre DENTRO de `resumed`, con la "
      "ventana ya creada, así que eso es la ventana congelada (ver COMPUTO-FUERA-DEL-HILO-UI.md)",
      ms);
}

// Reading the mark clears it, so call this once a view is known to be slow; a call for a fast view
// would use up the first-time notice.
bool first_view() noexcept { return std::exchange(PRIMER_VIEW, false); }

}  // namespace mirvane::runtime::vigia
