// Where the runtime meets its diagnostics: the watchdog around the
// application's calls, start-up milestones, frame statistics, frame pacing
// and the published geometry. Every call site of the loop and the redraw
// goes through these few functions.
#pragma once

#include <string_view>
#include <utility>

#include "mirvane/runtime/app.hpp"
#include "mirvane/runtime/diag/pacing.hpp"
#include "mirvane/runtime/diag/perf.hpp"
#include "mirvane/runtime/diag/vigia.hpp"

namespace mirvane::runtime::diag {

inline double umbral_ms() { return vigia::umbral_ms(); }

inline void timing_hito(std::string_view etiqueta) { perf::timing_hito(etiqueta); }
inline void timing_primer_present() { perf::timing_primer_present(); }

template <App A>
typename A::Model aplicar_update(typename A::Model model, typename A::Msg msg,
                                 const Handle<typename A::Msg>& h,
                                 vigia::Location where = vigia::Location::actual()) {
  return vigia::aplicar_update_with(
      vigia::umbral_ms(), [&] { return A::update(std::move(model), std::move(msg), h); }, where);
}
template <App A>
View<typename A::Msg> aplicar_view(const typename A::Model& m) {
  return vigia::aplicar_view([&] { return A::view(m); });
}
template <App A>
std::optional<View<typename A::Msg>> aplicar_view_overlay(const typename A::Model& m) {
  return vigia::aplicar_view_overlay([&] { return view_overlay<A>(m); });
}

inline bool perf_on() { return perf::interval().has_value(); }
inline bool modo_vsync_activo() { return pacing::modo_vsync_activo(); }
inline void notificar_present(const gpu::Window& v) { pacing::notificar_present(v); }
inline bool boundary_hint() { return perf::boundary_hint().has_value(); }

}  // namespace mirvane::runtime::diag
