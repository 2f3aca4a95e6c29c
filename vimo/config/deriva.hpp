// Theme drift, the accent gradient's rotation and the power state that pauses both.
//
//   if (auto paso = vimo::config::paso_de_deriva_ahora(cfg)) { ... }  // absent: inactive
//
// Clock mode steps run 0..719 per drift period; gradient mode steps are
// 100000 + 2 × the rotation angle, so a change of mode always changes the step.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "vimo/config/reloj.hpp"
#include "vimo/config/vimo_config.hpp"

namespace vimo::config {

inline constexpr const char* kDirFuentesAlimentacion = "/sys/class/power_supply";

// Where "now" comes from. `fuentes_del_sistema` gives the wall clock, the cached power
// state and the cached recording state; tests hand in their own.
struct Fuentes {
  std::function<std::chrono::system_clock::time_point()> pared;
  std::function<bool()> en_corriente;
  std::function<reloj::RelojDeGrabacion()> reloj;
};
Fuentes fuentes_del_sistema();

// ((secs mod P) × 720) div P with P = max(horas, 1) × 3600, counted from the epoch in UTC.
std::uint32_t paso_de_deriva(std::uint64_t secs, std::uint32_t horas);

// The drift step now; absent when drift is off, on battery, or (clock mode) when the
// wall clock lies before the epoch.
std::optional<std::uint32_t> paso_de_deriva_ahora(const VimoConfig& cfg);
std::optional<std::uint32_t> paso_de_deriva_con(const VimoConfig& cfg, const Fuentes& fuentes);

// True once each time the step differs from the one the previous active call saw;
// the first active call of the process returns false.
bool deriva_paso_nuevo(const VimoConfig& cfg);

// The trimmed accent is exactly "gradient" and the palette has no "accent" entry.
bool sigue_al_gradiente(const VimoConfig& cfg);

// The rotation in degrees for a gradient time, rounded to 0.5 (within ±35.5).
float giro_del_gradiente(double t);
float giro_del_gradiente_con(const VimoConfig& cfg);
// For the effective settings (the default record when they cannot be loaded).
float giro_del_gradiente_ahora();
// Unrounded.
float giro_continuo_con(const VimoConfig& cfg);

// On mains power: cached for 10 s, and a fresh scan of kDirFuentesAlimentacion. False only
// when a battery is present and no mains supply is online; an unlistable directory
// counts as mains.
bool en_corriente();
bool en_corriente_ahora();
bool en_corriente_en(const std::filesystem::path& raiz);

}  // namespace vimo::config
