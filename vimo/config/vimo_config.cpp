/*
 * Supplies the default values of a fresh settings record and the small queries that interpret its
 * stored text and flags. Text is trimmed at each query and the stored string stays as it was, so a
 * blank-only value counts as empty. The two module methods share one convention for absent names
 * and must change together.
 */
#include "vimo/config/vimo_config.hpp"

#include "vimo/config/texto_p.hpp"

namespace vimo::config {

std::string default_theme_variant() { return "brelith"; }
std::string default_accent() { return "gradient"; }
std::vector<std::string> default_accents() {
  // The colours of the named accents lorendai, pelotrin, dusaro, mestu and ombraliv.
  return {"#6E8CDC", "#B9C9E8", "#E8C97A", "#E89B6E", "#8FB58C"};
}
std::string default_lang() { return "es-PE"; }
MapaBanderas default_modules() {
  return {{"orvandi", true}, {"kelpra", true},  {"druvenko", true},
          {"simbrel", true}, {"toravel", true}, {"pulte", true}};
}

AiConfig ia_por_defecto() {
  AiConfig ai;
  ai.llm.backend = "deepseek";
  return ai;
}

bool LlmSettings::is_set() const { return !detail::recortar(backend).empty(); }

// A llamado of only blanks also falls back to "kelpra".
std::string_view VozSettings::effective_llamado() const {
  const std::string_view t = detail::recortar(llamado);
  return t.empty() ? std::string_view("kelpra") : t;
}

bool EntradaConfig::raton_natural() const { return detail::recortar(rueda_raton) == "natural"; }
bool EntradaConfig::touchpad_natural() const {
  return detail::recortar(rueda_touchpad) == "natural";
}

bool VimoConfig::module_enabled(std::string_view nombre) const {
  const auto it = modules.find(nombre);
  return it == modules.end() || it->second;
}

void VimoConfig::toggle_module(std::string_view nombre) {
  const auto it = modules.find(nombre);
  if (it == modules.end()) {
    // Absent already reads as enabled, so the first toggle must store false; a second finds the
    // entry and sets it to true, leaving it in the map.
    modules.emplace(std::string(nombre), false);
  } else {
    it->second = !it->second;
  }
}

}  // namespace vimo::config
