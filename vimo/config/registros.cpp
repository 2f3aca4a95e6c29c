// The field tables of every settings record, and the JSON entry points built on them.
#include <nlohmann/json.hpp>

#include "vimo/config/forma_json.hpp"
#include "vimo/config/reglas_p.hpp"
#include "vimo/config/vimo_config.hpp"

namespace vimo::config::detail {

// The order of the rows is the order in which leer_registro takes the elements of an array, so a
// new field belongs at the end if old arrays are to keep their meaning. leer_nombrada also walks
// this table and has a fixed number of marks for it.
template <>
struct Registro<LlmSettings> {
  static constexpr std::string_view name = "LlmSettings";
  static constexpr auto fields = std::make_tuple(
      field("backend", &LlmSettings::backend), field("model", &LlmSettings::model),
      field("api_key", &LlmSettings::api_key), field("endpoint", &LlmSettings::endpoint),
      field("alcance", &LlmSettings::alcance));
  static LlmSettings missing() { return {}; }
};

template <>
struct Registro<SemanticSettings> {
  static constexpr std::string_view name = "SemanticSettings";
  // The text is the key in the file and the pointer is the C++ member, and the two need not agree:
  // "socket" fills zocalo. Renaming the member is harmless to existing files, while changing the
  // text makes their old key an unknown one, which is skipped.
  static constexpr auto fields = std::make_tuple(field("enabled", &SemanticSettings::enabled),
                                                 field("socket", &SemanticSettings::zocalo),
                                                 field("dim", &SemanticSettings::dim));
  static SemanticSettings missing() { return {}; }
};

template <>
struct Registro<VozSettings> {
  static constexpr std::string_view name = "VozSettings";
  static constexpr auto fields =
      std::make_tuple(field("stt", &VozSettings::stt), field("tts", &VozSettings::tts),
                      field("llamado", &VozSettings::llamado), field("wake", &VozSettings::wake),
                      field("manos_libres", &VozSettings::manos_libres));
  static VozSettings missing() { return {}; }
};

template <>
struct Registro<AiConfig> {
  static constexpr std::string_view name = "AiConfig";
  static constexpr auto fields = std::make_tuple(
      field("llm", &AiConfig::llm), field("principal_nombre", &AiConfig::principal_nombre),
      field("ias", &AiConfig::ias, Write::UnlessEmpty),
      field("por_rol", &AiConfig::por_rol, Write::UnlessEmpty),
      field("por_app", &AiConfig::por_app, Write::UnlessEmpty),
      field("semantic", &AiConfig::semantic), field("voz", &AiConfig::voz));
  static AiConfig missing() { return {}; }
};

template <>
struct Registro<AgenteSettings> {
  using A = AgenteSettings;
  static constexpr std::string_view name = "AgenteSettings";
  // A short name for the rows below. Rows without it are written even when their value is empty.
  static constexpr Write kSiHay = Write::UnlessEmpty;
  static constexpr auto fields = std::make_tuple(
      field("perfil", &A::perfil), field("turno", &A::turno, kSiHay),
      field("observe", &A::observe, kSiHay), field("compositor", &A::compositor, kSiHay),
      field("control_plane", &A::control_plane, kSiHay), field("deploy", &A::deploy, kSiHay),
      field("unit_restart", &A::unit_restart, kSiHay),
      field("identity_bus", &A::identity_bus, kSiHay), field("network", &A::network, kSiHay),
      field("document_write", &A::document_write, kSiHay), field("root", &A::root, kSiHay),
      field("vencimiento", &A::vencimiento), field("sesion", &A::sesion),
      field("concedido_en", &A::concedido_en), field("revocado", &A::revocado),
      field("exigir_firma", &A::exigir_firma), field("autoridades", &A::autoridades),
      field("concesion_path", &A::concesion_path), field("escritorios", &A::escritorios, kSiHay),
      field("unidades", &A::unidades, kSiHay),
      field("deploy_origenes", &A::deploy_origenes, kSiHay),
      field("deploy_destinos", &A::deploy_destinos, kSiHay), field("equipos", &A::equipos, kSiHay),
      field("documentos", &A::documentos, kSiHay));
  static A missing() { return {}; }
};

template <>
struct Registro<CuotaSettings> {
  static constexpr std::string_view name = "CuotaSettings";
  static constexpr auto fields =
      std::make_tuple(field("certificador_bin", &CuotaSettings::certificador_bin),
                      field("historias", &CuotaSettings::historias));
  static CuotaSettings missing() { return {}; }
};

template <>
struct Registro<EntradaConfig> {
  static constexpr std::string_view name = "EntradaConfig";
  static constexpr auto fields =
      std::make_tuple(field("rueda_raton", &EntradaConfig::rueda_raton),
                      field("rueda_touchpad", &EntradaConfig::rueda_touchpad));
  static EntradaConfig missing() { return {}; }
};

template <>
struct Registro<TrivelnSettings> {
  static constexpr std::string_view name = "TrivelnSettings";
  static constexpr auto fields =
      std::make_tuple(field("reactiva", &TrivelnSettings::reactiva),
                      field("titila_idle", &TrivelnSettings::titila_en_reposo));
  static TrivelnSettings missing() { return {}; }
};

template <>
struct Registro<VimoConfig> {
  using C = VimoConfig;
  static constexpr std::string_view name = "VimoConfig";
  static constexpr auto fields = std::make_tuple(
      field("theme_variant", &C::theme_variant), field("theme_drift", &C::theme_drift),
      field("theme_drift_hours", &C::theme_drift_hours),
      field("accent_gradient_span", &C::accent_gradient_span),
      field("accent_gradient_intensity", &C::accent_gradient_intensity),
      field("accent_gradient_speed", &C::accent_gradient_speed),
      field("recording_fake_time", &C::recording_fake_time),
      field("recording_gradient_span", &C::recording_gradient_span),
      field("recording_gradient_speed", &C::recording_gradient_speed), field("accent", &C::accent),
      field("palette", &C::palette), field("icon_palette", &C::icon_palette),
      field("accents", &C::accents), field("lang", &C::lang), field("timefmt_24h", &C::timefmt_24h),
      field("confirmar_destructivas", &C::confirmar_destructivas), field("modules", &C::modules),
      field("dientes_outside", &C::dientes_outside), field("sidebar_docked", &C::sidebar_docked),
      field("kelpra_opacidad", &C::kelpra_opacidad),
      field("wallpaper_provider", &C::wallpaper_provider),
      field("wallpaper_interval_hours", &C::wallpaper_interval_hours),
      field("wallpaper_kind", &C::wallpaper_kind),
      field("wallpaper_anim_path", &C::wallpaper_anim_path),
      field("wallpaper_procedural", &C::wallpaper_procedural), field("ai", &C::ai),
      field("cuota", &C::cuota), field("entrada", &C::entrada), field("triveln", &C::triveln),
      field("agente", &C::agente));
  // Supplies the starting record for a read, so reading {} gives this and not VimoConfig{}. The
  // difference shows in VimoConfig::de_casa, which returns VimoConfig{} when the file cannot be
  // read or parsed, but a record begun from here when the file holds only some of the keys.
  static C missing() {
    // The three fields whose missing-key value is not the default record's.
    C c;
    c.wallpaper_kind.clear();
    c.wallpaper_procedural.clear();
    // Makes an absent "ai" key read the same as "ai": {}, since the missing() of AiConfig is also
    // a default AiConfig.
    c.ai = AiConfig{};
    return c;
  }
};

// These counts make a row added to or lost from either table fail the build until the number is
// changed too. They do not look at the structs: a member added without a row still compiles, and
// is neither written nor read.
static_assert(std::tuple_size_v<std::decay_t<decltype(Registro<VimoConfig>::fields)>> == 30);
static_assert(std::tuple_size_v<std::decay_t<decltype(Registro<AgenteSettings>::fields)>> == 24);

// Puts the name into the same object as the model settings, for example {"backend": ..., "model":
// ..., "nombre": ...}. This works because no row of the LlmSettings table uses the key "nombre";
// one that did would be overwritten here.
json escribir_nombrada(const NamedLlm& n) {
  json o = escribir_registro<json>(n.llm);
  o["nombre"] = n.nombre;
  return o;
}

// An entry's model keys lie flat beside "nombre": members other than "nombre" are
// set aside and claimed by the model keys once the object has ended; the unclaimed
// ones are dropped.
template <class V>
Status leer_nombrada(V v, NamedLlm& out) {
  // Only an object is accepted; the form by position that leer_registro allows for other records
  // does not exist here.
  if (v.kind() != Kind::Object) return platform::Err(type_error(v, "struct NamedLlm"));
  NamedLlm r;
  bool con_nombre = false;
  // Holds views into the tree being read, not copies of its text, so the entries are valid only
  // while that tree lives. Document order and repeats are kept, which lets the second pass find
  // duplicate model keys.
  std::vector<std::pair<std::string_view, V>> pendientes;
  Status e = v.each_member([&](std::string_view k, V val) -> Status {
    if (k == "nombre") {
      // A repeated "nombre" is refused during the first pass. An absent one is no error and leaves
      // the default name in r.
      if (con_nombre) return platform::Err(duplicate_error(k));
      con_nombre = true;
      return leer_valor(val, r.nombre);
    }
    pendientes.emplace_back(k, val);
    return {};
  });
  // Errors from the first pass come out ahead of those for model keys: if a bad model value stands
  // before a bad "nombre", the error reported is the one for "nombre".
  if (!e) return e;
  // One mark for each row of the LlmSettings table, which has five. This size must grow with the
  // table, because idx is used below without a bounds check.
  std::array<bool, 5> reclamado{};
  // Named copies, not structured bindings: clang 14 cannot capture those.
  for (const auto& pendiente : pendientes) {
    const std::string_view k = pendiente.first;
    const V& val = pendiente.second;
    Status res;
    bool hallado = false;
    for_each_field(Registro<LlmSettings>::fields, [&](std::size_t idx, const auto& c) {
      // The walk over the table cannot be broken off, so the flag makes the rows after a match do
      // nothing. A key that matches no row leaves res as success and is dropped.
      if (hallado || c.key != k) return;
      hallado = true;
      if (reclamado[idx]) {
        res = platform::Err(duplicate_error(k));
        return;
      }
      reclamado[idx] = true;
      res = leer_valor(val, r.llm.*(c.ptr));
    });
    if (!res) return res;
  }
  // Reached only when both passes succeed, so a failed read leaves out as it was.
  out = std::move(r);
  return {};
}

}  // namespace vimo::config::detail

namespace vimo::config {

// The record is turned into a value tree in memory; save_to_en compares that tree with the layers
// below before writing.
template <class T>
nlohmann::json escribir_json(const T& record) {
  return detail::escribir_valor<nlohmann::json>(record);
}

// Reads from a tree that is already built, where a repeated key can no longer be seen. For a
// record, the initial out{} is replaced as a whole on success, so absent keys take the values from
// missing() and not those of T{}.
template <class T>
platform::Result<T, JsonError> leer_json(const nlohmann::json& value) {
  T out{};
  PLATFORM_TRY_VOID(detail::leer_valor(detail::JsonView(value), out));
  return out;
}

// Parses into the document tree first, so a repeated field in the text is reported as a duplicate,
// unlike in leer_json. A parse error returns before the record is looked at.
template <class T>
platform::Result<T, JsonError> leer_texto(std::string_view bytes) {
  PLATFORM_TRY(auto nodo, detail::parse_node(bytes));
  T out{};
  // The view points into nodo, which therefore has to stay alive for this call. The strings are
  // copied into out, so the result does not depend on nodo afterwards.
  PLATFORM_TRY_VOID(detail::leer_valor(detail::NodeView(nodo), out));
  return out;
}

// The three templates are defined in this source file, so other files can link only to the types
// instantiated here. A new record used through these entry points needs its own line in the list;
// without it the program fails at link time.
#define VIMO_CONFIG_REGISTRO(T)                                                \
  template nlohmann::json escribir_json<T>(const T&);                          \
  template platform::Result<T, JsonError> leer_json<T>(const nlohmann::json&); \
  template platform::Result<T, JsonError> leer_texto<T>(std::string_view);

// The vector has its own line because a list of named models can be read or written by itself,
// outside an AiConfig.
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
