/*
 * Checks the JSON form of the configuration record and its sections: what is written, what is
 * accepted and which error is given. A record can be read by two paths, through a parsed value
 * tree or directly from text, and many tests run both and compare them. They agree on values and
 * on most errors, but part on repeated known keys, which a tree has already reduced to the last
 * one, and on the wording for arrays that are too long. Writing a record and reading it back must
 * give an equal record.
 */
#include "vimo/config/forma_json.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/json_reading/tests/json_suite.hpp"
#include "platform/json_reading/tree.hpp"
#include "vimo/config/vimo_config.hpp"

namespace vimo::config {
namespace {

using nlohmann::json;

// Reads `texto` as T both ways: parsed into a value tree first, and straight from text.
template <class T>
struct Ambas {
  platform::Result<T, JsonError> arbol;
  platform::Result<T, JsonError> texto;
};

template <class T>
Ambas<T> leer_ambas(const std::string& texto) {
  // A text that does not parse is reported as a test failure here, and its error is passed on in
  // arbol instead of reading from a missing tree.
  auto valor = analizar_valor(texto);
  EXPECT_TRUE(valor) << texto;
  return {valor ? leer_json<T>(*valor) : platform::Err(valor.error()), leer_texto<T>(texto)};
}

// Fills the record with values that a careless reader or writer would change: the largest u8, u32
// and u64, empty strings and lists where the default is not empty, text with outer whitespace, a
// repeated number in a list, and an optional that is present but false.
VimoConfig ejemplo_completo() {
  VimoConfig c;
  c.theme_variant = "aurora";
  c.theme_drift = false;
  c.theme_drift_hours = 0xFFFFFFFFu;
  c.recording_fake_time = "2024-01-01 10:00";
  c.accent = "  #abc ";
  c.palette = {{"accent", "#fff"}, {"x", ""}};
  c.icon_palette = {{"a", "b"}};
  c.accents = {};
  c.lang = "";
  c.modules = {{"orvandi", false}};
  c.kelpra_opacidad = 255;
  c.wallpaper_kind = "";
  c.ai.llm = {"openai", "m", "sk-secreto", "http://x", "a"};
  c.ai.principal_nombre = "Jefe";
  c.ai.ias = {NamedLlm{"IA", {"b", "", "k2", "", "z"}}, NamedLlm{"", {}}};
  c.ai.por_rol = {{"codigo", "IA"}};
  c.ai.por_app = {{"kelpra", "Jefe"}};
  c.ai.semantic = {true, "/run/s.sock", 18446744073709551615ull};
  c.ai.voz = {"w", "p", " hola ", true, true};
  c.cuota = {"/bin/c", 7};
  c.entrada = {" natural\n", "Natural"};
  c.triveln = {false, true};
  c.agente.perfil = "p";
  c.agente.turno = false;
  c.agente.root = true;
  c.agente.concedido_en = 18446744073709551615ull;
  c.agente.escritorios = {2, 0, 2};
  c.agente.documentos = {"d"};
  return c;
}

TEST(VimoJsonForm, EveryRecordRoundTrips) {
  const VimoConfig completo = ejemplo_completo();
  const VimoConfig defecto;
  // The default record is included because its empty lists and absent optionals are left out when
  // written and must come back the same.
  for (const VimoConfig& c : {defecto, completo}) {
    const json j = escribir_json(c);
    auto r = leer_json<VimoConfig>(j);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(*r, c);
    // Goes through real text, so escapes and the largest integers are tested as well as the tree.
    auto t = leer_texto<VimoConfig>(j.dump());
    ASSERT_TRUE(t) << t.error().message;
    EXPECT_EQ(*t, c);
  }
  // The sections alone too.
  EXPECT_EQ(*leer_json<AiConfig>(escribir_json(completo.ai)), completo.ai);
  EXPECT_EQ(*leer_json<AgenteSettings>(escribir_json(completo.agente)), completo.agente);
  EXPECT_EQ(*leer_json<NamedLlm>(escribir_json(completo.ai.ias[0])), completo.ai.ias[0]);
  EXPECT_EQ(*leer_json<std::vector<NamedLlm>>(escribir_json(completo.ai.ias)), completo.ai.ias);
  EXPECT_EQ(*leer_json<SemanticSettings>(escribir_json(completo.ai.semantic)),
            completo.ai.semantic);
  EXPECT_EQ(*leer_texto<VozSettings>(escribir_json(completo.ai.voz).dump()), completo.ai.voz);
  EXPECT_EQ(*leer_json<CuotaSettings>(escribir_json(completo.cuota)), completo.cuota);
  EXPECT_EQ(*leer_json<EntradaConfig>(escribir_json(completo.entrada)), completo.entrada);
  EXPECT_EQ(*leer_json<TrivelnSettings>(escribir_json(completo.triveln)), completo.triveln);
}

TEST(VimoJsonForm, DefaultRecordWritesAllKeysSorted) {
  const json j = escribir_json(VimoConfig{});
  // The full key count guards against a field that is added to the record but not written, or the
  // reverse.
  EXPECT_EQ(j.size(), 30u);
  std::vector<std::string> primeras;
  // nlohmann::json keeps object keys sorted, so iteration gives alphabetical order and not the
  // order of the fields.
  for (const auto& [k, v] : j.items()) {
    if (primeras.size() < 7) primeras.push_back(k);
  }
  EXPECT_EQ(primeras,
            (std::vector<std::string>{"accent", "accent_gradient_intensity", "accent_gradient_span",
                                      "accent_gradient_speed", "accents", "agente", "ai"}));
  // ias, por_rol and por_app are missing here because they are empty. The backend is "deepseek" in
  // the default record, although a lone AiConfig starts with an empty one.
  EXPECT_EQ(j["ai"], json::parse(R"({"llm": {"alcance": "", "api_key": "", "backend": "deepseek",
      "endpoint": "", "model": ""}, "principal_nombre": "",
      "semantic": {"dim": 0, "enabled": false, "socket": ""},
      "voz": {"llamado": "", "manos_libres": false, "stt": "", "tts": "", "wake": false}})"));
  // The section has 24 fields; the other 16 are optional and absent, so they are not written.
  EXPECT_EQ(j["agente"], json::parse(R"({"autoridades": [], "concedido_en": 0,
      "concesion_path": "", "exigir_firma": false, "perfil": "", "revocado": false,
      "sesion": "", "vencimiento": ""})"));
  EXPECT_EQ(j["modules"].size(), 6u);
  EXPECT_EQ(j["accents"], json({"#6E8CDC", "#B9C9E8", "#E8C97A", "#E89B6E", "#8FB58C"}));
  // Stored as an unsigned number, not as a character or a signed one.
  EXPECT_TRUE(j["kelpra_opacidad"].is_number_unsigned());
  EXPECT_EQ(j["cuota"], json::parse(R"({"certificador_bin": "", "historias": 0})"));
  EXPECT_EQ(j["entrada"], json::parse(R"({"rueda_raton": "", "rueda_touchpad": ""})"));
  EXPECT_EQ(j["triveln"], json::parse(R"({"reactiva": true, "titila_idle": true})"));
}

TEST(VimoJsonForm, MissingKeysTakeMissingKeyValues) {
  // A missing key does not always give the default record's value. wallpaper_kind and
  // wallpaper_procedural become empty and ai becomes a plain AiConfig without a backend, while the
  // other fields keep the record's defaults, such as 24 for theme_drift_hours. An empty array
  // behaves like an empty object.
  VimoConfig esperado;
  esperado.wallpaper_kind = "";
  esperado.wallpaper_procedural = "";
  esperado.ai = AiConfig{};
  for (const char* texto : {"{}", "[]"}) {
    auto r = leer_ambas<VimoConfig>(texto);
    ASSERT_TRUE(r.arbol);
    ASSERT_TRUE(r.texto);
    EXPECT_EQ(*r.arbol, esperado) << texto;
    EXPECT_EQ(*r.texto, esperado) << texto;
  }
  auto solo = leer_texto<VimoConfig>(R"({"theme_drift": false})");
  ASSERT_TRUE(solo);
  esperado.theme_drift = false;
  EXPECT_EQ(*solo, esperado);
  // Sections absent or partial.
  EXPECT_EQ(*leer_texto<AiConfig>("{}"), AiConfig{});
  EXPECT_EQ(leer_texto<AiConfig>("{}")->llm.backend, "");
  EXPECT_EQ(*leer_texto<AgenteSettings>("[]"), AgenteSettings{});
  // The stored llamado stays empty; the fallback name is supplied when it is asked for.
  EXPECT_EQ(leer_texto<VozSettings>("{}")->effective_llamado(), "kelpra");
}

struct CasoError {
  const char* texto;
  JsonErrorKind tipo;
  const char* mensaje;  // the whole display text, or empty to check only the kind
};

// Keeps the cases' JSON out of the test names.
void PrintTo(const CasoError&, std::ostream* os) { *os << "caso"; }

class VimoJsonErrores : public ::testing::TestWithParam<CasoError> {};

// One bad value anywhere makes the whole record fail; there is no partly filled result.
TEST_P(VimoJsonErrores, FailTheWholeRecordBothWays) {
  const CasoError& c = GetParam();
  auto r = leer_ambas<VimoConfig>(c.texto);
  ASSERT_FALSE(r.arbol) << c.texto;
  ASSERT_FALSE(r.texto) << c.texto;
  EXPECT_EQ(r.arbol.error().kind, c.tipo) << c.texto;
  EXPECT_EQ(r.texto.error().kind, c.tipo) << c.texto;
  // An empty message leaves the wording open, which cases like a too long array need because the
  // two paths word it differently.
  if (*c.mensaje) {
    EXPECT_EQ(r.arbol.error().message, c.mensaje);
    EXPECT_EQ(r.texto.error().message, c.mensaje);
  }
}

// Type means the wrong kind of JSON value, Value an integer outside the field's range, Length too
// many array elements. So 256 for a u8 is Value, but 24.0 is Type although it is whole. 4294967296
// is still an integer and gives Value, while 18446744073709551616 exceeds u64, is parsed as a
// float and gives Type. In the last case the ai section has 7 positions and gets 8 elements.
INSTANTIATE_TEST_SUITE_P(
    Tabla, VimoJsonErrores,
    ::testing::Values(
        CasoError{"null", JsonErrorKind::Type, "invalid type: null, expected struct VimoConfig"},
        CasoError{"true", JsonErrorKind::Type,
                  "invalid type: boolean `true`, expected struct VimoConfig"},
        CasoError{"5", JsonErrorKind::Type,
                  "invalid type: integer `5`, expected struct VimoConfig"},
        CasoError{R"("x")", JsonErrorKind::Type,
                  "invalid type: string \"x\", expected struct VimoConfig"},
        CasoError{R"({"kelpra_opacidad": 256})", JsonErrorKind::Value,
                  "invalid value: integer `256`, expected u8"},
        CasoError{R"({"kelpra_opacidad": -1})", JsonErrorKind::Value,
                  "invalid value: integer `-1`, expected u8"},
        CasoError{R"({"theme_drift_hours": 24.0})", JsonErrorKind::Type,
                  "invalid type: floating point `24.0`, expected u32"},
        CasoError{R"({"theme_drift_hours": 1e2})", JsonErrorKind::Type,
                  "invalid type: floating point `100.0`, expected u32"},
        CasoError{R"({"theme_drift_hours": 4294967296})", JsonErrorKind::Value, ""},
        CasoError{R"({"theme_drift_hours": -0})", JsonErrorKind::Type, ""},
        CasoError{R"({"cuota": {"historias": 18446744073709551616}})", JsonErrorKind::Type, ""},
        CasoError{R"({"lang": null})", JsonErrorKind::Type,
                  "invalid type: null, expected a string"},
        CasoError{R"({"accents": ["#fff", 3]})", JsonErrorKind::Type,
                  "invalid type: integer `3`, expected a string"},
        CasoError{R"({"palette": {"accent": 1}})", JsonErrorKind::Type, ""},
        CasoError{R"({"modules": {"orvandi": "false"}})", JsonErrorKind::Type,
                  "invalid type: string \"false\", expected a boolean"},
        CasoError{R"({"modules": []})", JsonErrorKind::Type,
                  "invalid type: sequence, expected a map"},
        CasoError{R"({"triveln": null})", JsonErrorKind::Type,
                  "invalid type: null, expected struct TrivelnSettings"},
        CasoError{R"({"cuota": 1})", JsonErrorKind::Type,
                  "invalid type: integer `1`, expected struct CuotaSettings"},
        CasoError{R"({"entrada": "natural"})", JsonErrorKind::Type,
                  "invalid type: string \"natural\", expected struct EntradaConfig"},
        CasoError{R"({"ai": false})", JsonErrorKind::Type,
                  "invalid type: boolean `false`, expected struct AiConfig"},
        CasoError{R"({"ai": {"llm": null}})", JsonErrorKind::Type,
                  "invalid type: null, expected struct LlmSettings"},
        CasoError{R"({"ai": {"semantic": 0}})", JsonErrorKind::Type,
                  "invalid type: integer `0`, expected struct SemanticSettings"},
        CasoError{R"({"ai": {"voz": []}, "agente": 2.5})", JsonErrorKind::Type,
                  "invalid type: floating point `2.5`, expected struct AgenteSettings"},
        CasoError{R"({"ai": {"voz": "x"}})", JsonErrorKind::Type,
                  "invalid type: string \"x\", expected struct VozSettings"},
        CasoError{R"({"ai": {"ias": [[]]}})", JsonErrorKind::Type,
                  "invalid type: sequence, expected struct NamedLlm"},
        CasoError{R"({"ai": {"ias": null}})", JsonErrorKind::Type,
                  "invalid type: null, expected a sequence"},
        CasoError{R"({"ai": {"principal_nombre": 3}})", JsonErrorKind::Type, ""},
        CasoError{R"({"ai": {"ias": [{"backend": null}]}})", JsonErrorKind::Type,
                  "invalid type: null, expected a string"},
        CasoError{R"({"ai": {"semantic": {"dim": -1}}})", JsonErrorKind::Value,
                  "invalid value: integer `-1`, expected u64"},
        CasoError{R"({"ai": {"semantic": {"dim": 384.0}}})", JsonErrorKind::Type, ""},
        CasoError{R"({"ai": {"voz": {"wake": "true"}}})", JsonErrorKind::Type, ""},
        CasoError{R"({"ai": {"semantic": {"socket": null}}})", JsonErrorKind::Type, ""},
        CasoError{R"({"ai": {"llm": [1]}})", JsonErrorKind::Type, ""},
        CasoError{R"({"agente": {"turno": "si"}})", JsonErrorKind::Type,
                  "invalid type: string \"si\", expected a boolean"},
        CasoError{R"({"agente": {"turno": 1}})", JsonErrorKind::Type, ""},
        CasoError{R"({"agente": {"perfil": null}})", JsonErrorKind::Type, ""},
        CasoError{R"({"agente": {"concedido_en": 1.5}})", JsonErrorKind::Type, ""},
        CasoError{R"({"agente": {"concedido_en": 1e3}})", JsonErrorKind::Type, ""},
        CasoError{R"({"agente": {"concedido_en": "12"}})", JsonErrorKind::Type, ""},
        CasoError{R"({"agente": {"concedido_en": null}})", JsonErrorKind::Type, ""},
        CasoError{R"({"agente": {"concedido_en": -1}})", JsonErrorKind::Value, ""},
        CasoError{R"({"agente": {"escritorios": [1.0]}})", JsonErrorKind::Type, ""},
        CasoError{R"({"agente": {"escritorios": [-1]}})", JsonErrorKind::Value, ""},
        CasoError{R"({"triveln": [true, true, true]})", JsonErrorKind::Length, ""},
        CasoError{R"({"ai": [{}, "", [], {}, {}, {}, {}, 0]})", JsonErrorKind::Length, ""}),
    [](const ::testing::TestParamInfo<CasoError>& caso) {
      // Test names may hold only letters, digits and underscores, so the index is used and not the
      // JSON.
      return "caso" + std::to_string(caso.index);
    });

TEST(VimoJsonForm, PositionalArrayTooLongIsTrailingCharactersFromText) {
  auto r = leer_ambas<TrivelnSettings>("[true, true, true]");
  ASSERT_FALSE(r.arbol);
  ASSERT_FALSE(r.texto);
  // The tree knows the array's size and can name it. The text reader stops after the last field
  // and finds more characters where it expects the end.
  EXPECT_EQ(r.arbol.error().message, "invalid length 3, expected fewer elements in array");
  EXPECT_EQ(r.texto.error().message, "trailing characters");
  // A bad element is reported before the surplus.
  auto malo = leer_texto<EntradaConfig>(R"([5, "a", "b"])");
  ASSERT_FALSE(malo);
  EXPECT_EQ(malo.error().kind, JsonErrorKind::Type);
  // 24 positions for the agent section, 25 fail.
  EXPECT_TRUE(leer_json<AgenteSettings>(json(std::vector<json>(24, nullptr))).has_value() ==
              false);  // null is no text for perfil
  // Builds 1 + 10 + 2 + 1 + 2 + 1 + 1 + 6 = 24 elements in the order of the section's fields.
  // Nulls are fine for the ten optionals; the remaining places need a value of the right kind. A
  // field added or moved in the section has to be followed here.
  json veinticuatro = json::array({"p"});
  for (int i = 0; i < 10; ++i) veinticuatro.push_back(nullptr);
  for (const char* v : {"", ""}) veinticuatro.push_back(v);
  veinticuatro.push_back(0);
  veinticuatro.push_back(false);
  veinticuatro.push_back(false);
  veinticuatro.push_back(json::array());
  veinticuatro.push_back("");
  for (int i = 0; i < 6; ++i) veinticuatro.push_back(json::array());
  ASSERT_EQ(veinticuatro.size(), 24u);
  auto ok = leer_json<AgenteSettings>(veinticuatro);
  ASSERT_TRUE(ok) << ok.error().message;
  EXPECT_EQ(ok->perfil, "p");
  // Even a null in the 25th place is one element too many.
  veinticuatro.push_back(nullptr);
  EXPECT_EQ(leer_json<AgenteSettings>(veinticuatro).error().kind, JsonErrorKind::Length);
}

// An array gives the fields in their declared order, not in the sorted order used for writing.
// Reordering the fields of a record therefore changes the meaning of such files.
TEST(VimoJsonForm, PositionalArraysFillFromTheFront) {
  auto t = leer_texto<TrivelnSettings>("[false]");
  ASSERT_TRUE(t);
  // The second field was not given and keeps its default, true.
  EXPECT_EQ(*t, (TrivelnSettings{false, true}));
  auto llm = leer_texto<LlmSettings>(R"(["ollama", "llama3"])");
  ASSERT_TRUE(llm);
  EXPECT_EQ(*llm, (LlmSettings{"ollama", "llama3", "", "", ""}));
  // Six elements for five fields fail, and so does a number where the first field needs text.
  EXPECT_FALSE(leer_texto<LlmSettings>(R"(["a","b","c","d","e","f"])"));
  EXPECT_FALSE(leer_texto<LlmSettings>(R"([1])"));
  // Positional form nests: the inner array fills the llm section, so "x" lands in its first field,
  // backend.
  auto ai = leer_texto<AiConfig>(R"([["x"], "Jefe"])");
  ASSERT_TRUE(ai);
  EXPECT_EQ(ai->llm.backend, "x");
  EXPECT_EQ(ai->principal_nombre, "Jefe");
  EXPECT_TRUE(ai->ias.empty());
  auto agente = leer_texto<AgenteSettings>(R"(["p", true, null])");
  ASSERT_TRUE(agente);
  EXPECT_EQ(agente->perfil, "p");
  EXPECT_EQ(agente->turno, true);
  // A null in an optional's place is read as absent, just as with a named key.
  EXPECT_FALSE(agente->observe.has_value());
  // The root too: a short array leaves the rest at missing-key values.
  auto raiz = leer_texto<VimoConfig>(R"(["quessa", false])");
  ASSERT_TRUE(raiz);
  // The first two places of the root are theme_variant and theme_drift. The third,
  // theme_drift_hours, is not given and keeps 24.
  EXPECT_EQ(raiz->theme_variant, "quessa");
  EXPECT_FALSE(raiz->theme_drift);
  EXPECT_EQ(raiz->theme_drift_hours, 24u);
  EXPECT_EQ(raiz->wallpaper_kind, "");
  // A section element in positional form may itself be an array.
  auto vacio_ai = leer_texto<VimoConfig>(R"({"ai": [[], "", [{"nombre": "n"}]]})");
  ASSERT_TRUE(vacio_ai) << vacio_ai.error().message;
  // The third place of the ai section is ias. Its entries must be objects, since a named model has
  // no positional form.
  EXPECT_EQ(vacio_ai->ai.ias.at(0).nombre, "n");
}

TEST(VimoJsonForm, UnknownAndMiscasedKeysAreSkippedAndNotWrittenBack) {
  auto r = leer_ambas<VimoConfig>(
      R"({"Theme_variant": "dark", "extra": [null, {"x": -1.5}], "lang": "qu",
          "ai": {"LLM": 5, "llm": {"Backend": "x", "zz": null}}})");
  ASSERT_TRUE(r.arbol);
  ASSERT_TRUE(r.texto);
  EXPECT_EQ(*r.arbol, *r.texto);
  // Keys are compared with their case, so "Theme_variant" is an unknown key and the default stays.
  // Likewise "LLM": 5 is skipped; read as llm it would be a Type error.
  EXPECT_EQ(r.texto->theme_variant, "brelith");
  EXPECT_EQ(r.texto->lang, "qu");
  EXPECT_EQ(r.texto->ai.llm.backend, "");
  // The record has no place for unknown keys, so reading a file and writing it back loses them.
  const json j = escribir_json(*r.texto);
  EXPECT_FALSE(j.contains("extra"));
  EXPECT_FALSE(j.contains("Theme_variant"));
  EXPECT_FALSE(j["ai"].contains("LLM"));
  EXPECT_FALSE(j["ai"]["llm"].contains("zz"));
}

TEST(VimoJsonForm, RepeatedKnownKeyFailsOnlyFromText) {
  const std::string texto = R"({"lang": "a", "lang": "b"})";
  auto t = leer_texto<VimoConfig>(texto);
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error().kind, JsonErrorKind::Duplicate);
  EXPECT_EQ(t.error().message, "duplicate field `lang`");
  // Parsing into a tree keeps the later value and so hides the repeat, which is why the same text
  // succeeds here with "b".
  auto arbol = analizar_valor(texto);
  ASSERT_TRUE(arbol);
  auto a = leer_json<VimoConfig>(*arbol);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->lang, "b");
  // Nested, and in a section.
  EXPECT_EQ(
      leer_texto<VimoConfig>(R"({"ai": {"voz": {"wake": true, "wake": false}}})").error().message,
      "duplicate field `wake`");
  // An unknown key may repeat; a map keeps the last of repeated keys.
  auto libre = leer_texto<VimoConfig>(R"({"x": 1, "x": 2, "palette": {"a": "1", "a": "2"}})");
  ASSERT_TRUE(libre);
  EXPECT_EQ(libre->palette.at("a"), "2");
}

TEST(VimoJsonForm, NamedModelEntries) {
  // Flat model keys beside the name; keys of no meaning are dropped.
  auto e = leer_texto<NamedLlm>(R"({"model": "m", "nombre": "N", "otro": [1, 2]})");
  ASSERT_TRUE(e);
  // The name and the five model fields share one flat object on disk but are separate members in
  // the record.
  EXPECT_EQ(*e, (NamedLlm{"N", {"", "m", "", "", ""}}));
  EXPECT_EQ(escribir_json(*e),
            json::parse(R"({"alcance": "", "api_key": "", "backend": "", "endpoint": "",
                            "model": "m", "nombre": "N"})"));
  EXPECT_EQ(leer_texto<NamedLlm>(R"({"backend": "b"})")->nombre, "");
  EXPECT_EQ(leer_texto<NamedLlm>("[]").error().message,
            "invalid type: sequence, expected struct NamedLlm");
  EXPECT_FALSE(leer_texto<NamedLlm>(R"({"nombre": 1})"));
  EXPECT_FALSE(leer_texto<NamedLlm>(R"({"backend": null})"));
  // Repeats: a model key fails from text, an unclaimed key does not; a value tree
  // keeps the last value.
  const std::string doble = R"({"model": "a", "model": "b"})";
  auto t = leer_texto<NamedLlm>(doble);
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error().message, "duplicate field `model`");
  EXPECT_EQ(leer_json<NamedLlm>(*analizar_valor(doble))->llm.model, "b");
  EXPECT_TRUE(leer_texto<NamedLlm>(R"({"x": 1, "x": 2})"));
  // The name is a known key too, so repeating it fails like a repeated model key.
  EXPECT_EQ(leer_texto<NamedLlm>(R"({"nombre": "a", "nombre": "b"})").error().kind,
            JsonErrorKind::Duplicate);
}

TEST(VimoJsonForm, AiSectionLeavesEmptyListsAndMapsOut) {
  auto ai = leer_texto<AiConfig>(R"({"ias": [], "por_rol": {}, "por_app": {}})");
  ASSERT_TRUE(ai);
  // Reading empty lists and maps gives the same record as leaving them out, so nothing is lost
  // when they are not written.
  EXPECT_EQ(*ai, AiConfig{});
  const json j = escribir_json(*ai);
  EXPECT_EQ(j.size(), 4u);
  for (const char* k : {"llm", "principal_nombre", "semantic", "voz"}) EXPECT_TRUE(j.contains(k));
  AiConfig lleno;
  // One entry in each of the three containers brings the written keys from 4 to 7.
  lleno.agregar_ia();
  lleno.por_rol["r"] = "IA";
  lleno.por_app["a"] = "IA";
  EXPECT_EQ(escribir_json(lleno).size(), 7u);
}

TEST(VimoJsonForm, AgentSectionWritesOnlyWhatIsPresent) {
  AgenteSettings a;
  EXPECT_EQ(escribir_json(a).size(), 8u);
  a.turno = false;
  // This leaves unidades out of the output, so turno and escritorios bring the count from 8 to 10.
  a.unidades = {};
  a.escritorios = {2, 0, 2};
  json j = escribir_json(a);
  EXPECT_EQ(j.size(), 10u);
  // A present false is written, since it is not the same as an absent value.
  EXPECT_EQ(j["turno"], false);
  EXPECT_EQ(j["escritorios"], json({2, 0, 2}));
  EXPECT_FALSE(j.contains("unidades"));
  EXPECT_EQ(j["autoridades"], json::array());
  // null reads as absent and is then not written.
  auto nulo =
      leer_texto<AgenteSettings>(R"({"turno": null, "concedido_en": 18446744073709551615})");
  ASSERT_TRUE(nulo);
  EXPECT_FALSE(nulo->turno.has_value());
  EXPECT_EQ(nulo->concedido_en, 18446744073709551615ull);
  EXPECT_FALSE(escribir_json(*nulo).contains("turno"));
}

TEST(VimoJsonForm, AcceptedEdgeValues) {
  auto r = leer_texto<VimoConfig>(
      R"({"kelpra_opacidad": 255, "cuota": {"historias": 0}, "accents": [],
          "palette": {"cualquiera": "no es color"}, "modules": {"orvandi": false},
          "ai": {"semantic": {"dim": 384}}, "triveln": [false]})");
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->kelpra_opacidad, 255);
  EXPECT_TRUE(r->accents.empty());
  EXPECT_EQ(r->palette.at("cualquiera"), "no es color");
  // The map in the file replaces the six default modules instead of adding to them.
  EXPECT_EQ(r->modules.size(), 1u);
  EXPECT_FALSE(r->module_enabled("orvandi"));
  // A module missing from the map counts as enabled, so a file that switches one off leaves the
  // rest on.
  EXPECT_TRUE(r->module_enabled("kelpra"));
  EXPECT_EQ(r->ai.semantic.dim, 384u);
  EXPECT_EQ(r->triveln, (TrivelnSettings{false, true}));
  // A value tree built in code may hold signed integers; non-negative ones are integers.
  json j = json::object();
  // Parsed text yields unsigned numbers for non-negative integers, but an int assigned in code is
  // stored as signed. The reader must accept both forms.
  j["theme_drift_hours"] = static_cast<int>(6);
  EXPECT_EQ(leer_json<VimoConfig>(j)->theme_drift_hours, 6u);
}

TEST(VimoJsonForm, MalformedTextIsASyntaxError) {
  // 200 levels are past the nesting limit. The last case puts them under an unknown key, because
  // skipped values are checked as well. The other texts are an open object, trailing text, nothing
  // at all, a byte order mark, a byte that is not UTF-8 and a number too large for a double.
  const std::string profundo = std::string(200, '[') + std::string(200, ']');
  for (const std::string& t :
       {std::string("{"), std::string("{\"lang\": \"a\"} x"), std::string(""),
        std::string("\xEF\xBB\xBF{}"), std::string("{\"lang\": \"\xFF\"}"),
        std::string("{\"a\": 1e400}"), profundo, std::string("{\"x\":") + profundo + "}"}) {
    auto r = leer_texto<VimoConfig>(t);
    ASSERT_FALSE(r) << t;
    EXPECT_EQ(r.error().kind, JsonErrorKind::Syntax) << t;
    EXPECT_FALSE(analizar_valor(t)) << t;
  }
  // "-0" is a float on both paths.
  EXPECT_TRUE(analizar_valor("-0")->is_number_float());
  EXPECT_TRUE(analizar_valor("0")->is_number_unsigned());
  EXPECT_EQ(analizar_valor(R"({"a": 1, "a": [2]})")->at("a"), json({2}));
  // Trailing whitespace is fine.
  EXPECT_TRUE(leer_texto<VimoConfig>("{} \t\r\n"));
  // Nesting up to the limit is fine.
  const std::string limite = std::string(127, '[') + std::string(127, ']');
  const std::string pasado = std::string(128, '[') + std::string(128, ']');
  EXPECT_TRUE(analizar_valor(limite));
  EXPECT_FALSE(analizar_valor(pasado));
  // The record's own object counts as one level.
  EXPECT_EQ(leer_texto<VimoConfig>("{\"x\": " + limite + "}").error().kind, JsonErrorKind::Syntax);
  // limite has 254 characters; taking 252 from the second on drops the outer pair and leaves 126
  // levels. With the record's object that makes 127, just within the limit.
  EXPECT_TRUE(leer_texto<VimoConfig>("{\"x\": " + limite.substr(1, 252) + "}"));
}

// Both readers of a file (the value tree and the record read from text) give every
// text of the JSON parsing test suite the same verdict, with the same error.
TEST(VimoJsonForm, BothReadersGiveTheSuitesVerdicts) {
  // The suite passes in its texts and gets back whether the value parser accepted them. For each
  // text the platform's own node parser must agree with that verdict.
  platform::json_reading::test_suite::against_the_suite([](const std::string& texto) {
    auto valor = analizar_valor(texto);
    auto nodo = platform::json_reading::parse_node(texto);
    EXPECT_EQ(bool(valor), bool(nodo)) << texto;
    // Messages can be compared only when both parsers refused the text.
    if (!valor && !nodo) {
      // Prints at most 40 characters of the text, so a failure on a long one stays readable.
      EXPECT_EQ(valor.error().message, nodo.error().message) << texto.substr(0, 40);
    }
    return bool(valor);
  });
}

TEST(VimoJsonForm, TextThatIsNotUtf8IsRefusedWithItsLine) {
  // Outside text is refused where it is not UTF-8, never repaired, as the
  // canvas script and unit catalogue are: in keys and values, on both paths.
  for (const std::string& t :
       {std::string("{\n\"lang\": \"r\xa4\"}"), std::string("{\n\"l\xc0\x80\": 1}"),
        std::string("{\n\"lang\": \"\xed\xa0\x80\"}")}) {
    auto r = leer_texto<VimoConfig>(t);
    ASSERT_FALSE(r) << t;
    EXPECT_NE(r.error().message.find("line 2"), std::string::npos) << r.error().message;
    auto v = analizar_valor(t);
    ASSERT_FALSE(v) << t;
    EXPECT_NE(v.error().message.find("line 2"), std::string::npos) << v.error().message;
  }
}

TEST(VimoJsonForm, DebugFormMasksSecrets) {
  VimoConfig c;
  c.ai.llm.api_key = "sk-muy-secreto";
  c.ai.ias.push_back(NamedLlm{"otro", {"b", "m", "clave-2", "", ""}});
  std::ostringstream os;
  // Streams the record, the model, the section and one named entry in turn, because each has its
  // own way to the key and must mask it.
  os << c << c.ai.llm << c.ai << c.ai.ias[0];
  EXPECT_EQ(os.str().find("sk-muy-secreto"), std::string::npos);
  EXPECT_EQ(os.str().find("clave-2"), std::string::npos);
  EXPECT_NE(os.str().find("<oculto>"), std::string::npos);
  // Other fields stay readable, so the output is still of use: the default backend shows.
  EXPECT_NE(os.str().find("deepseek"), std::string::npos);
}

}  // namespace
}  // namespace vimo::config
