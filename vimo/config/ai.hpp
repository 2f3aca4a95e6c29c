// The AI section of the settings: the principal model, the further named models,
// the role and application tables, semantic search and voice. All plain values.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vimo::config {

using MapaTextos = std::map<std::string, std::string, std::less<>>;
using MapaBanderas = std::map<std::string, bool, std::less<>>;

// Connection to a language-model service.
struct LlmSettings {
  std::string backend;
  std::string model;
  std::string api_key;  // secret: never printed by operator<<
  std::string endpoint;
  std::string alcance;

  // True when the backend, trimmed of white space, is not empty; nothing else counts.
  bool is_set() const;

  friend bool operator==(const LlmSettings&, const LlmSettings&) = default;
};

struct SemanticSettings {
  bool enabled = false;
  std::string zocalo;
  std::uint64_t dim = 0;

  friend bool operator==(const SemanticSettings&, const SemanticSettings&) = default;
};

struct VozSettings {
  std::string stt;
  std::string tts;
  std::string llamado;
  bool wake = false;
  bool manos_libres = false;

  // The wake word in force: the trimmed `llamado`, or "kelpra" when that is blank.
  // The view points into this record or at a constant.
  std::string_view effective_llamado() const;

  friend bool operator==(const VozSettings&, const VozSettings&) = default;
};

// One further named model; in JSON its five model keys lie flat beside "nombre".
struct NamedLlm {
  std::string nombre;
  LlmSettings llm;

  friend bool operator==(const NamedLlm&, const NamedLlm&) = default;
};

struct AiConfig {
  LlmSettings llm;               // the principal model
  std::string principal_nombre;  // blank: the principal is called "principal"
  std::vector<NamedLlm> ias;
  MapaTextos por_rol;  // role -> model name
  MapaTextos por_app;  // application -> model name
  SemanticSettings semantic;
  VozSettings voz;

  friend bool operator==(const AiConfig&, const AiConfig&) = default;

  // --- Named-model registry: the principal and the entries of `ias` as one list.
  // Names are compared byte for byte; the principal wins over an equally named entry
  // and the first of equally named entries over later ones. Refusals leave the
  // section unchanged.

  // `principal_nombre` trimmed, or "principal" when blank.
  std::string principal_label() const;
  // The label, then every entry's name in order (repeats kept).
  std::vector<std::string> nombres() const;
  // The settings the name designates; valid while the section is unchanged.
  const LlmSettings* por_nombre(std::string_view nombre) const;
  // `base` trimmed ("IA" when blank) if free, else "base 2", "base 3", ...
  std::string nombre_ia_unico(std::string_view base) const;
  // Appends an empty entry under a fresh "IA" name and returns the name.
  std::string agregar_ia();
  // Appends a copy of the named model as "<name> copia" (made unique).
  std::optional<std::string> duplicar_ia(std::string_view nombre);
  // Removes the named entry and every mapping to it; the principal cannot go.
  bool eliminar_ia(std::string_view nombre);
  // Renames the principal or an entry (new name trimmed, must be free) and the mappings.
  bool renombrar_ia(std::string_view viejo, std::string_view nuevo);
  // Sets "backend", "model", "api_key" or "endpoint" of the named model, verbatim.
  bool set_ia_campo(std::string_view nombre, std::string_view campo, std::string_view valor);
  // Swaps the named entry with the principal; each keeps its name.
  bool hacer_principal(std::string_view nombre);
  // The model serving the application, else the role, else the principal. Never fails.
  const LlmSettings& resolve(std::optional<std::string_view> rol,
                             std::optional<std::string_view> app) const;
};

// Debug forms (the JSON form with secret members masked).
std::ostream& operator<<(std::ostream& os, const LlmSettings& v);
std::ostream& operator<<(std::ostream& os, const SemanticSettings& v);
std::ostream& operator<<(std::ostream& os, const VozSettings& v);
std::ostream& operator<<(std::ostream& os, const NamedLlm& v);
std::ostream& operator<<(std::ostream& os, const AiConfig& v);

}  // namespace vimo::config
