// Where the runtime meets its diagnostics: the watchdog around the
// application's calls, start-up milestones, frame statistics, frame pacing
// and the published geometry. Every call site of the loop and the redraw
// goes through these few functions.
//
// SEAM: the watchdog, statistics, pacing and geometry libraries are built
// apart; until they are linked here these forward straight to the
// application and otherwise do nothing (statistics off, vsync mode off).
#pragma once

#include <source_location>
#include <string_view>
#include <utility>

#include "mirvane/ui/app.hpp"

namespace mirvane::ui::diag {

// The update threshold in milliseconds (MIRVANE_UI_SLOW_MS, default 100,
// 0 or below: off); read once per process.
double umbral_ms();

// A start-up milestone, printed when MIRVANE_TIMING is set.
inline void timing_hito(std::string_view) {}
inline void timing_primer_present() {}

template <App A>
typename A::Model aplicar_update(typename A::Model model, typename A::Msg msg,
                                 const Handle<typename A::Msg>& h,
                                 std::source_location = std::source_location::current()) {
  return A::update(std::move(model), std::move(msg), h);
}
template <App A>
View<typename A::Msg> aplicar_view(const typename A::Model& m) {
  return A::view(m);
}
template <App A>
std::optional<View<typename A::Msg>> aplicar_view_overlay(const typename A::Model& m) {
  return view_overlay<A>(m);
}

// Frame statistics are on (MIRVANE_PERF).
inline bool perf_activo() { return false; }
// Frame pacing.
inline bool modo_vsync_activo() { return false; }
inline void notificar_present() {}
// The repaint-boundary hint's period (MIRVANE_BOUNDARY_HINT), none when off.
inline bool boundary_hint() { return false; }

}  // namespace mirvane::ui::diag
