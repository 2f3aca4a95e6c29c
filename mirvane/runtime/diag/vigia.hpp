// The UI-thread watchdog: times the application's `init`, `update`, `view` and
// `view_overlay` and writes a notice when a call reaches its threshold. The
// wrappers return exactly what the application returned.
//
//   model = vigia::aplicar_update([&] { return A::update(std::move(model), std::move(msg), h); });
//   View<Msg> v = vigia::aplicar_view([&] { return A::view(model); });
//
// Each call place of `aplicar_update` is its own site, named by the caller's
// file and line. With a threshold at or below zero a wrapper calls straight
// through: no clock read, no allocation. The clock is a template parameter so
// a test can count its reads.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace mirvane::runtime::vigia {

inline constexpr double kDefaultThreshold = 100.0;
inline constexpr double kDefaultViewThreshold = 1000.0 / 60.0;

// MIRVANE_UI_SLOW_MS and MIRVANE_UI_SLOW_VIEW_MS, read at the first call in the
// process (platform::environment::threshold) and constant afterwards.
double umbral_ms();
double umbral_view_ms();

// Where a call was written, taken at the call site as a default argument.
// std::source_location does the same, but clang before 15 cannot build it
// with libstdc++ 12; the builtins below exist in both compilers.
struct Location {
  const char* archivo = "";
  std::uint_least32_t linea = 0;

  static constexpr Location actual(const char* archivo = __builtin_FILE(),
                                   std::uint_least32_t linea = __builtin_LINE()) noexcept {
    return {archivo, linea};
  }
};

// The part of `path` after the runtime's last directory name ("mirvane-ui/" or
// "mirvane/runtime/"); the whole path without one.
std::string_view nombre_corto(std::string_view path) noexcept;
// An update site: "{nombre_corto(file)}:{line}".
std::string site(const Location& where);

// The worst slow call of one site.
struct Peor {
  double peor_ms = 0.0;
  std::uint32_t veces = 0;  // slow calls seen, the current one included
  friend bool operator==(const Peor&, const Peor&) = default;
};

// One thread's worst times per site. A site is reported at its first slow call
// and later only when a call is strictly slower than its worst so far.
class Vigia {
 public:
  // The notice to write, if any, for an update that took `ms`.
  std::optional<std::string> registrar(std::string_view site, double ms, double umbral);
  // The same for a view site ("view()" or "view_overlay()").
  std::optional<std::string> registrar_vista(std::string_view what, double ms, double umbral);
  std::optional<Peor> worst(std::string_view site) const;

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept {
      return std::hash<std::string_view>{}(s);
    }
  };
  // The site's record after counting this slow call; nullptr when not slow.
  Peor* tally(std::string_view site, double ms, double umbral);

  std::unordered_map<std::string, Peor, Hash, std::equal_to<>> sites_;
};

// Register on the calling thread's Vigia and write the resulting notice.
void avisar(std::string_view site, double ms, double umbral);
void avisar_vista(std::string_view what, double ms, double umbral);
// The first slow view of the thread; not registered.
void avisar_vista_primera(std::string_view what, double ms);
// "mirvane: init tardó …", written when `init` took `ms` ≥ umbral_ms.
void notify_init(double ms);
// Turns the thread's first-slow-view mark off; true the first time.
bool first_view() noexcept;

// Milliseconds from `desde` to `hasta`, as (seconds + nanoseconds ÷ 10⁹) × 1000.
template <class Duration>
double to_ms(Duration d) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
  const auto s = ns / 1'000'000'000;
  const auto resto = ns % 1'000'000'000;
  return (static_cast<double>(s) + static_cast<double>(resto) / 1e9) * 1000.0;
}

using Clock = std::chrono::steady_clock;

// The wrappers with an explicit threshold; the plain forms below read it from
// the environment.
template <class R = Clock, class F>
auto aplicar_update_with(double umbral, F&& update, Location where = Location::actual()) {
  if (!(umbral > 0.0)) return std::forward<F>(update)();
  const auto t0 = R::now();
  auto modelo = std::forward<F>(update)();
  const double ms = to_ms(R::now() - t0);
  if (ms >= umbral) avisar(site(where), ms, umbral);
  return modelo;
}

template <class R = Clock, class F>
auto aplicar_view_with(double umbral, F&& view) {
  if (!(umbral > 0.0)) return std::forward<F>(view)();
  const auto t0 = R::now();
  auto vista = std::forward<F>(view)();
  const double ms = to_ms(R::now() - t0);
  if (ms >= umbral) {
    if (first_view()) {
      avisar_vista_primera("view()", ms);
    } else {
      avisar_vista("view()", ms, umbral);
    }
  }
  return vista;
}

template <class R = Clock, class F>
auto aplicar_view_overlay_with(double umbral, F&& view_overlay) {
  if (!(umbral > 0.0)) return std::forward<F>(view_overlay)();
  const auto t0 = R::now();
  auto vista = std::forward<F>(view_overlay)();
  const double ms = to_ms(R::now() - t0);
  if (ms >= umbral) avisar_vista("view_overlay()", ms, umbral);
  return vista;
}

// `init` against the update threshold; its notice is "mirvane: init tardó …".
template <class R = Clock, class F>
auto apply_init_with(double umbral, F&& init) {
  if (!(umbral > 0.0)) return std::forward<F>(init)();
  const auto t0 = R::now();
  auto modelo = std::forward<F>(init)();
  const double ms = to_ms(R::now() - t0);
  if (ms >= umbral) notify_init(ms);
  return modelo;
}

// `update(model, msg, handle)` wrapped in a callable; returns its model.
template <class R = Clock, class F>
auto aplicar_update(F&& update, Location where = Location::actual()) {
  return aplicar_update_with<R>(umbral_ms(), std::forward<F>(update), where);
}
// `view(model)` wrapped in a callable; returns its view.
template <class R = Clock, class F>
auto aplicar_view(F&& view) {
  return aplicar_view_with<R>(umbral_view_ms(), std::forward<F>(view));
}
// `view_overlay(model)` wrapped in a callable; returns its optional view.
template <class R = Clock, class F>
auto aplicar_view_overlay(F&& view_overlay) {
  return aplicar_view_overlay_with<R>(umbral_view_ms(), std::forward<F>(view_overlay));
}
// `init(handle)` wrapped in a callable; returns its model.
template <class R = Clock, class F>
auto apply_init(F&& init) {
  return apply_init_with<R>(umbral_ms(), std::forward<F>(init));
}

}  // namespace mirvane::runtime::vigia
