// The field tables of every settings record, and the JSON entry points built on them.
#include <nlohmann/json.hpp>

#include "vimo/config/json_form.hpp"
#include "vimo/config/reglas_p.hpp"
#include "vimo/config/vimo_config.hpp"

namespace vimo::config::detail {

template <>
struct Registro<LlmSettings> {
  static constexpr std::string_view nombre = "LlmSettings";
  static constexpr auto campos = std::make_tuple(
      campo("backend", &LlmSettings::backend), campo("model", &LlmSettings::model),
      campo("api_key", &LlmSettings::api_key), campo("endpoint", &LlmSettings::endpoint),
      campo("alcance", &LlmSettings::alcance));
  static LlmSettings faltantes() { return {}; }
};

template <>
struct Registro<SemanticSettings> {
  static constexpr std::string_view nombre = "SemanticSettings";
  static constexpr auto campos = std::make_tuple(campo("enabled", &SemanticSettings::enabled),
                                                 campo("socket", &SemanticSettings::socket),
                                                 campo("dim", &SemanticSettings::dim));
  static SemanticSettings faltantes() { return {}; }
};

template <>
struct Registro<VozSettings> {
  static constexpr std::string_view nombre = "VozSettings";
  static constexpr auto campos =
      std::make_tuple(campo("stt", &VozSettings::stt), campo("tts", &VozSettings::tts),
                      campo("llamado", &VozSettings::llamado), campo("wake", &VozSettings::wake),
                      campo("manos_libres", &VozSettings::manos_libres));
  static VozSettings faltantes() { return {}; }
};

template <>
struct Registro<AiConfig> {
  static constexpr std::string_view nombre = "AiConfig";
  static constexpr auto campos = std::make_tuple(
      campo("llm", &AiConfig::llm), campo("principal_nombre", &AiConfig::principal_nombre),
      campo("ias", &AiConfig::ias, Escritura::SiNoVacio),
      campo("por_rol", &AiConfig::por_rol, Escritura::SiNoVacio),
      campo("por_app", &AiConfig::por_app, Escritura::SiNoVacio),
      campo("semantic", &AiConfig::semantic), campo("voz", &AiConfig::voz));
  static AiConfig faltantes() { return {}; }
};

template <>
struct Registro<AgenteSettings> {
  using A = AgenteSettings;
  static constexpr std::string_view nombre = "AgenteSettings";
  static constexpr Escritura kSiHay = Escritura::SiNoVacio;
  static constexpr auto campos = std::make_tuple(
      campo("perfil", &A::perfil), campo("turno", &A::turno, kSiHay),
      campo("observe", &A::observe, kSiHay), campo("compositor", &A::compositor, kSiHay),
      campo("control_plane", &A::control_plane, kSiHay), campo("deploy", &A::deploy, kSiHay),
      campo("unit_restart", &A::unit_restart, kSiHay),
      campo("identity_bus", &A::identity_bus, kSiHay), campo("network", &A::network, kSiHay),
      campo("document_write", &A::document_write, kSiHay), campo("root", &A::root, kSiHay),
      campo("vencimiento", &A::vencimiento), campo("sesion", &A::sesion),
      campo("concedido_en", &A::concedido_en), campo("revocado", &A::revocado),
      campo("exigir_firma", &A::exigir_firma), campo("autoridades", &A::autoridades),
      campo("concesion_path", &A::concesion_path), campo("escritorios", &A::escritorios, kSiHay),
      campo("unidades", &A::unidades, kSiHay),
      campo("deploy_origenes", &A::deploy_origenes, kSiHay),
      campo("deploy_destinos", &A::deploy_destinos, kSiHay), campo("equipos", &A::equipos, kSiHay),
      campo("documentos", &A::documentos, kSiHay));
  static A faltantes() { return {}; }
};

template <>
struct Registro<CuotaSettings> {
  static constexpr std::string_view nombre = "CuotaSettings";
  static constexpr auto campos =
      std::make_tuple(campo("certificador_bin", &CuotaSettings::certificador_bin),
                      campo("historias", &CuotaSettings::historias));
  static CuotaSettings faltantes() { return {}; }
};

template <>
struct Registro<EntradaConfig> {
  static constexpr std::string_view nombre = "EntradaConfig";
  static constexpr auto campos =
      std::make_tuple(campo("rueda_raton", &EntradaConfig::rueda_raton),
                      campo("rueda_touchpad", &EntradaConfig::rueda_touchpad));
  static EntradaConfig faltantes() { return {}; }
};

template <>
struct Registro<TrivelnSettings> {
  static constexpr std::string_view nombre = "TrivelnSettings";
  static constexpr auto campos =
      std::make_tuple(campo("reactiva", &TrivelnSettings::reactiva),
                      campo("titila_idle", &TrivelnSettings::titila_idle));
  static TrivelnSettings faltantes() { return {}; }
};

template <>
struct Registro<VimoConfig> {
  using C = VimoConfig;
  static constexpr std::string_view nombre = "VimoConfig";
  static constexpr auto campos = std::make_tuple(
      campo("theme_variant", &C::theme_variant), campo("theme_drift", &C::theme_drift),
      campo("theme_drift_hours", &C::theme_drift_hours),
      campo("accent_gradient_span", &C::accent_gradient_span),
      campo("accent_gradient_intensity", &C::accent_gradient_intensity),
      campo("accent_gradient_speed", &C::accent_gradient_speed),
      campo("recording_fake_time", &C::recording_fake_time),
      campo("recording_gradient_span", &C::recording_gradient_span),
      campo("recording_gradient_speed", &C::recording_gradient_speed), campo("accent", &C::accent),
      campo("palette", &C::palette), campo("icon_palette", &C::icon_palette),
      campo("accents", &C::accents), campo("lang", &C::lang), campo("timefmt_24h", &C::timefmt_24h),
      campo("confirmar_destructivas", &C::confirmar_destructivas), campo("modules", &C::modules),
      campo("dientes_outside", &C::dientes_outside), campo("sidebar_docked", &C::sidebar_docked),
      campo("kelpra_opacidad", &C::kelpra_opacidad),
      campo("wallpaper_provider", &C::wallpaper_provider),
      campo("wallpaper_interval_hours", &C::wallpaper_interval_hours),
      campo("wallpaper_kind", &C::wallpaper_kind),
      campo("wallpaper_anim_path", &C::wallpaper_anim_path),
      campo("wallpaper_procedural", &C::wallpaper_procedural), campo("ai", &C::ai),
      campo("cuota", &C::cuota), campo("entrada", &C::entrada), campo("triveln", &C::triveln),
      campo("agente", &C::agente));
  static C faltantes() {
    // The three fields whose missing-key value is not the default record's.
    C c;
    c.wallpaper_kind.clear();
    c.wallpaper_procedural.clear();
    c.ai = AiConfig{};
    return c;
  }
};

static_assert(std::tuple_size_v<std::decay_t<decltype(Registro<VimoConfig>::campos)>> == 30);
static_assert(std::tuple_size_v<std::decay_t<decltype(Registro<AgenteSettings>::campos)>> == 24);

json escribir_named(const NamedLlm& n) {
  json o = escribir_registro<json>(n.llm);
  o["nombre"] = n.nombre;
  return o;
}

// An entry's model keys lie flat beside "nombre": members other than "nombre" are
// set aside and claimed by the model keys once the object has ended; the unclaimed
// ones are dropped.
template <class V>
Estado leer_named(V v, NamedLlm& out) {
  if (v.tipo() != Tipo::Object) return platform::Err(error_tipo(v, "struct NamedLlm"));
  NamedLlm r;
  bool con_nombre = false;
  std::vector<std::pair<std::string_view, V>> pendientes;
  Estado e = v.cada_miembro([&](std::string_view k, V val) -> Estado {
    if (k == "nombre") {
      if (con_nombre) return platform::Err(error_duplicado(k));
      con_nombre = true;
      return leer_valor(val, r.nombre);
    }
    pendientes.emplace_back(k, val);
    return {};
  });
  if (!e) return e;
  std::array<bool, 5> reclamado{};
  // Named copies, not structured bindings: clang 14 cannot capture those.
  for (const auto& pendiente : pendientes) {
    const std::string_view k = pendiente.first;
    const V& val = pendiente.second;
    Estado res;
    bool hallado = false;
    por_campo(Registro<LlmSettings>::campos, [&](std::size_t idx, const auto& c) {
      if (hallado || c.clave != k) return;
      hallado = true;
      if (reclamado[idx]) {
        res = platform::Err(error_duplicado(k));
        return;
      }
      reclamado[idx] = true;
      res = leer_valor(val, r.llm.*(c.ptr));
    });
    if (!res) return res;
  }
  out = std::move(r);
  return {};
}

}  // namespace vimo::config::detail

namespace vimo::config {

template <class T>
nlohmann::json escribir_json(const T& record) {
  return detail::escribir_valor<nlohmann::json>(record);
}

template <class T>
platform::Result<T, JsonError> leer_json(const nlohmann::json& value) {
  T out{};
  PLATFORM_TRY_VOID(detail::leer_valor(detail::VistaJson(value), out));
  return out;
}

template <class T>
platform::Result<T, JsonError> leer_texto(std::string_view bytes) {
  PLATFORM_TRY(auto nodo, detail::parse_nodo(bytes));
  T out{};
  PLATFORM_TRY_VOID(detail::leer_valor(detail::VistaNodo(nodo), out));
  return out;
}

#define VIMO_CONFIG_REGISTRO(T)                                                \
  template nlohmann::json escribir_json<T>(const T&);                          \
  template platform::Result<T, JsonError> leer_json<T>(const nlohmann::json&); \
  template platform::Result<T, JsonError> leer_texto<T>(std::string_view);

VIMO_CONFIG_REGISTRO(VimoConfig)
VIMO_CONFIG_REGISTRO(CuotaSettings)
VIMO_CONFIG_REGISTRO(EntradaConfig)
VIMO_CONFIG_REGISTRO(TrivelnSettings)
VIMO_CONFIG_REGISTRO(AiConfig)
VIMO_CONFIG_REGISTRO(NamedLlm)
VIMO_CONFIG_REGISTRO(std::vector<NamedLlm>)
VIMO_CONFIG_REGISTRO(LlmSettings)
VIMO_CONFIG_REGISTRO(SemanticSettings)
VIMO_CONFIG_REGISTRO(VozSettings)
VIMO_CONFIG_REGISTRO(AgenteSettings)

#undef VIMO_CONFIG_REGISTRO

}  // namespace vimo::config
