// The root settings record shared by the environment's programs, its small
// sections, and its layered loading.
//
//   VimoConfig cfg = VimoConfig::load();      // never fails: defaults on any trouble
//   bool natural = cfg.entrada.raton_natural();
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result/result.hpp"
#include "vimo/config/agente.hpp"
#include "vimo/config/ai.hpp"
#include "vimo/config/error.hpp"

namespace vimo::config {

// The layers that have a file, in merge order. The system layer has none in this
// build; the credentials file travels with the user layer and is not a Layer.
enum class Layer { System, User, Context };

struct CuotaSettings {
  std::string certificador_bin;
  std::uint64_t historias = 0;

  friend bool operator==(const CuotaSettings&, const CuotaSettings&) = default;
};

struct EntradaConfig {
  std::string rueda_raton;
  std::string rueda_touchpad;

  // True exactly when the trimmed text is "natural" (case-sensitive, whole text).
  bool raton_natural() const;
  bool touchpad_natural() const;

  friend bool operator==(const EntradaConfig&, const EntradaConfig&) = default;
};

struct TrivelnSettings {
  bool reactiva = true;
  bool titila_en_reposo = true;

  friend bool operator==(const TrivelnSettings&, const TrivelnSettings&) = default;
};

// Per-field defaults shared by the default record and the reader.
std::string default_theme_variant();
std::string default_accent();
std::vector<std::string> default_accents();
std::string default_lang();
MapaBanderas default_modules();

// The principal model of the default record: backend "deepseek", the rest empty.
AiConfig ia_por_defecto();

// A default-constructed VimoConfig is the default record.
struct VimoConfig {
  std::string theme_variant = default_theme_variant();
  bool theme_drift = true;
  std::uint32_t theme_drift_hours = 24;
  std::uint32_t accent_gradient_span = 180;
  std::uint32_t accent_gradient_intensity = 50;
  std::uint32_t accent_gradient_speed = 100;  // hundredths: 100 is factor 1
  std::string recording_fake_time;
  std::uint32_t recording_gradient_span = 180;
  std::uint32_t recording_gradient_speed = 100;
  std::string accent = default_accent();
  MapaTextos palette;
  MapaTextos icon_palette;
  std::vector<std::string> accents = default_accents();
  std::string lang = default_lang();
  bool timefmt_24h = true;
  bool confirmar_destructivas = true;
  MapaBanderas modules = default_modules();
  bool dientes_outside = false;
  bool sidebar_docked = true;
  std::uint8_t kelpra_opacidad = 92;
  std::string wallpaper_provider;
  std::uint32_t wallpaper_interval_hours = 1;
  std::string wallpaper_kind = "remoto";  // read as empty when the key is missing
  std::string wallpaper_anim_path;
  std::string wallpaper_procedural = "fluido";  // read as empty when the key is missing
  AiConfig ai = ia_por_defecto();  // read with an empty backend when the key is missing
  CuotaSettings cuota;
  EntradaConfig entrada;
  TrivelnSettings triveln;
  AgenteSettings agente;

  friend bool operator==(const VimoConfig&, const VimoConfig&) = default;

  // A module is enabled unless "modules" holds its exact name with false.
  bool module_enabled(std::string_view nombre) const;
  // Inverts a module; an absent (enabled) one is added with false.
  void toggle_module(std::string_view nombre);

  // The effective record: defaults merged with "config.json", "credenciales.json" and
  // "context.json" of the per-user directory; the default record when that merge
  // cannot be read as a record. `load_en` takes the configuration directory itself
  // (absent: no per-user directory).
  static VimoConfig load();
  static VimoConfig load_en(const std::optional<std::filesystem::path>& dir);

  // One layer file read on its own, without merging (missing keys take their
  // missing-key values). Nothing for the system layer, a missing file or a bad one.
  static std::optional<VimoConfig> load_layer(Layer layer);
  static std::optional<VimoConfig> load_layer_en(const std::optional<std::filesystem::path>& dir,
                                                 Layer layer);

  // Saves the record into one layer file as the difference from the layers below it,
  // and returns the file's path. For the user layer the secret members ("token",
  // "secret", "api_key", "password", "passphrase") go to "credenciales.json" (mode
  // 0600) instead, written first. Files are replaced through a temporary file; a
  // failure leaves every file not yet replaced as it was.
  platform::Result<std::filesystem::path, ConfigError> save_to(Layer layer) const;
  platform::Result<std::filesystem::path, ConfigError> save_to_en(
      const std::optional<std::filesystem::path>& dir, Layer layer) const;
  platform::Result<std::filesystem::path, ConfigError> save() const { return save_to(Layer::User); }

  // "config.json" of the per-user directory; `path_for` gives nothing for System.
  static std::optional<std::filesystem::path> path();
  static std::optional<std::filesystem::path> path_for(Layer layer);

  // home/.config/vimo/config.json read on its own, unmerged; the default record on
  // any trouble, silently.
  static VimoConfig de_casa(const std::filesystem::path& home);
};

std::ostream& operator<<(std::ostream& os, const CuotaSettings& v);
std::ostream& operator<<(std::ostream& os, const EntradaConfig& v);
std::ostream& operator<<(std::ostream& os, const TrivelnSettings& v);
std::ostream& operator<<(std::ostream& os, const VimoConfig& v);

}  // namespace vimo::config
