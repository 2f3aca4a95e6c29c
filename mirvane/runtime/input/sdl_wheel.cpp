/*
 * Converts SDL wheel events to line deltas and keeps the process's wheel policy in step with the
 * configuration. Seeding first asks whether the desktop session already applies the direction; if
 * so it sets the classic policy and stops. Otherwise it applies the loaded configuration and
 * starts a watcher, whose later changes go through the same helper as the first load.
 */
#include "mirvane/runtime/input/sdl_wheel.hpp"

#include <SDL2/SDL_events.h>

#include <cstdlib>
#include <mutex>

#include "platform/utf8/utf8.hpp"

namespace mirvane::runtime::wheel {

namespace {

// The result is a view into the caller's characters, so it lives no longer than they do; an
// all-blank part becomes empty.
std::string_view recortar(std::string_view s) {
  const auto is_space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// Folds A to Z by hand, so the locale has no say and bytes outside ASCII must match exactly.
bool equals_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

void aplicar(const vimo::config::VimoConfig& cfg) {
  const auto [mouse, touchpad] = SembrarPoliticaRueda::de_config(cfg);
  input::fijar_politica_rueda(mouse, touchpad);
}

}  // namespace

input::PlatformDelta from_sdl(const SDL_MouseWheelEvent& ev) {
  const double sign = ev.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0 : 1.0;
  return input::Lines{sign * ev.x, sign * ev.y};
}

bool la_sesion_ya_aplica_la_rueda(const char* valor) noexcept {
  if (valor == nullptr) return false;
  std::string_view v(valor);
  if (!platform::utf8::is_valid(v)) return false;
  for (;;) {
    // On the last part find gives npos, and substr(0, npos) then takes all that is left. "GNOME:
    // OrVandi" fails on "GNOME", drops six characters, and matches once " OrVandi" is trimmed and
    // folded.
    const std::size_t colon = v.find(':');
    if (equals_ascii(recortar(v.substr(0, colon)), "orvandi")) return true;
    if (colon == std::string_view::npos) return false;
    v.remove_prefix(colon + 1);
  }
}

bool la_sesion_ya_aplica_la_rueda() noexcept {
  return la_sesion_ya_aplica_la_rueda(std::getenv("XDG_CURRENT_DESKTOP"));
}

std::optional<vimo::config::ConfigWatcher> seed_with(const Dependencies& deps) {
  // The session scrolls naturally on its own: classic here, nothing read.
  if (la_sesion_ya_aplica_la_rueda(deps.env("XDG_CURRENT_DESKTOP"))) {
    input::fijar_politica_rueda(false, false);
    return std::nullopt;
  }
  // The configuration as it stands (defaults when unreadable).
  aplicar(deps.load());
  // Follow its changes; a watcher that cannot start is silent.
  auto w = deps.watch([](vimo::config::VimoConfig cfg) { aplicar(cfg); });
  // Without a watcher the policy applied above stays in force; it just stops following changes.
  if (!w) return std::nullopt;
  return std::move(*w);
}

void SembrarPoliticaRueda::operator()() const {
  static std::once_flag once_flag_;
  // Concurrent first callers wait here until the seeding is done, so each of them returns with the
  // policy already set.
  std::call_once(once_flag_, [] {
    // Kept for the rest of the process: watching lasts as long as the handle.
    static std::optional<vimo::config::ConfigWatcher> watcher;
    watcher = seed_with(Dependencies{
        .env = [](const char* n) -> const char* { return std::getenv(n); },
        .load = [] { return vimo::config::VimoConfig::load(); },
        .watch =
            [](vimo::config::ConfigWatcher::Callback cb) {
              return vimo::config::ConfigWatcher::spawn(std::move(cb));
            },
    });
  });
}

std::pair<bool, bool> SembrarPoliticaRueda::de_config(const vimo::config::VimoConfig& cfg) {
  return {cfg.entrada.raton_natural(), cfg.entrada.touchpad_natural()};
}

}  // namespace mirvane::runtime::wheel
