/*
 * Checks how the configuration layers merge into one record, what a layer that cannot be read or
 * parsed costs, and where the files are looked for. The fixture writes layer files into a
 * temporary directory, the loaders are pointed at it, and their warnings come back through a sink
 * into a shared event list. From weakest to strongest the layers are the default record,
 * config.json, credenciales.json and context.json. Merging works on JSON values and the record is
 * read from the result, so a broken file costs one layer while a bad merged value costs the whole
 * record.
 */
#include "vimo/config/capas.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "vimo/config/dirs.hpp"
#include "vimo/config/error.hpp"
#include "vimo/config/registro.hpp"

namespace vimo::config {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A fresh configuration directory and a sink that keeps every event.
class VimoCapas : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel test processes apart and the counter keeps tests of one
    // process apart, so fixtures do not share a directory.
    static std::atomic<int> n{0};
    raiz_ = fs::temp_directory_path() /
            ("vimo-capas-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
    fs::create_directories(raiz_ / "vimo");
    dir_ = raiz_ / "vimo";
    // The sink holds a pointer to this fixture, so it must not stay installed after the test.
    registro::instalar_sumidero([this](const registro::Evento& e) {
      std::lock_guard<std::mutex> lock(m_);
      eventos_.push_back(e);
    });
  }
  void TearDown() override {
    // The sink goes before the directory and the members do, so no event reaches a fixture that is
    // being destroyed.
    registro::instalar_sumidero({});
    fs::remove_all(raiz_);
  }

  // Overwrites the file, so a test can change a layer between two loads. Binary mode keeps NUL and
  // newline bytes as given, and the temporary stream closes at the end of the statement, so the
  // content is written out before the next load.
  void escribir(const char* archivo, const std::string& contenido) {
    std::ofstream(*dir_ / archivo, std::ios::binary) << contenido;
  }
  // Returns a copy taken under the lock, so a test can inspect it while the sink is still
  // installed.
  std::vector<registro::Evento> eventos() {
    std::lock_guard<std::mutex> lock(m_);
    return eventos_;
  }

  fs::path raiz_;
  // Optional because the loaders take an optional directory, with std::nullopt for having none.
  std::optional<fs::path> dir_;
  std::mutex m_;
  std::vector<registro::Evento> eventos_;
};

TEST_F(VimoCapas, NoFilesGiveTheDefaultRecordSilently) {
  EXPECT_EQ(VimoConfig::load_en(dir_), VimoConfig{});
  EXPECT_EQ(VimoConfig::load_en(std::nullopt), VimoConfig{});
  // A target of std::nullopt means the merge does not stop early; without files that leaves the
  // default record as JSON.
  EXPECT_EQ(efectiva_hasta_en(dir_, std::nullopt), escribir_json(VimoConfig{}));
  EXPECT_TRUE(eventos().empty());
}

TEST_F(VimoCapas, LaterLayersWin) {
  escribir("config.json", R"({"theme_drift_hours": 6})");
  VimoConfig esperado;
  esperado.theme_drift_hours = 6;
  EXPECT_EQ(VimoConfig::load_en(dir_), esperado);
  escribir("context.json", R"({"theme_drift_hours": 12})");
  esperado.theme_drift_hours = 12;
  EXPECT_EQ(VimoConfig::load_en(dir_), esperado);
}

TEST_F(VimoCapas, ArraysReplaceArraysAndObjectsMerge) {
  escribir("config.json", R"({"accents": ["#000"], "ai": {"llm": {"model": "m"}},
                              "palette": {"a": "1"}})");
  escribir("context.json", R"({"palette": {"b": "2"}})");
  const VimoConfig c = VimoConfig::load_en(dir_);
  // The default record has five accents; the layer's one-element list takes their place instead of
  // being appended.
  EXPECT_EQ(c.accents, std::vector<std::string>{"#000"});
  EXPECT_EQ(c.ai.llm.backend, "deepseek");  // from the defaults, beside the layer's model
  EXPECT_EQ(c.ai.llm.model, "m");
  EXPECT_EQ(c.palette, (MapaTextos{{"a", "1"}, {"b", "2"}}));
  EXPECT_EQ(c.wallpaper_kind, "remoto");
}

TEST_F(VimoCapas, AnUnreadableMergeLosesEveryLayer) {
  escribir("config.json", R"({"theme_drift_hours": 6})");
  escribir("context.json", R"({"lang": null})");
  // config.json alone would give 6 hours, but the null survives the merge and makes the record
  // read fail, so the default 24 comes back too.
  EXPECT_EQ(VimoConfig::load_en(dir_), VimoConfig{});
  EXPECT_TRUE(eventos().empty());  // a record that cannot be read is not reported
}

TEST_F(VimoCapas, InvalidFileWarnsAndTheOthersStillApply) {
  escribir("config.json", R"({"theme_drift_hours": )");
  escribir("credenciales.json", R"({"ai": {"llm": {"api_key": "k1"}}})");
  escribir("context.json", R"({"lang": "qu"})");
  const VimoConfig c = VimoConfig::load_en(dir_);
  // This is the default value: the truncated config.json adds nothing, while the two later layers
  // still apply.
  EXPECT_EQ(c.theme_drift_hours, 24u);
  EXPECT_EQ(c.ai.llm.api_key, "k1");
  EXPECT_EQ(c.lang, "qu");
  const auto ev = eventos();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].nivel, registro::Nivel::Advertencia);
  EXPECT_EQ(ev[0].target, "vimo_config");
  EXPECT_EQ(ev[0].mensaje, "vimo-config: parse failed");
  ASSERT_EQ(ev[0].campos.size(), 2u);
  EXPECT_EQ(ev[0].campos[0].first, "path");
  // The path is logged inside quotation marks, so the expected text has to add them.
  EXPECT_EQ(ev[0].campos[0].second, "\"" + (*dir_ / "config.json").string() + "\"");
  EXPECT_EQ(ev[0].campos[1].first, "error");
  EXPECT_FALSE(ev[0].campos[1].second.empty());
  // Warnings carry the path and the parser's text, never a layer's contents.
  EXPECT_EQ(ev[0].campos[1].second.find("k1"), std::string::npos);
}

TEST_F(VimoCapas, UnreadableFilesWarnReadFailed) {
  // A directory under the file's name exists but cannot be read as a file; on Linux that is error
  // 21, which the message below spells out.
  fs::create_directory(*dir_ / "config.json");
  // A FIFO must not hang the load; it is refused as no regular file.
  ASSERT_EQ(::mkfifo((*dir_ / "context.json").c_str(), 0600), 0);
  escribir("credenciales.json", R"({"lang": "ay"})");
  EXPECT_EQ(VimoConfig::load_en(dir_).lang, "ay");
  const auto ev = eventos();
  // Events arrive in layer order, config.json before context.json, and the valid credenciales.json
  // between them adds none.
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].mensaje, "vimo-config: read failed");
  EXPECT_EQ(ev[0].campos[1].second, "Is a directory (os error 21)");
  EXPECT_EQ(ev[1].mensaje, "vimo-config: read failed");
  EXPECT_EQ(ev[1].campos[1].second, "no es un archivo común");
}

TEST_F(VimoCapas, HostileFilesFallBack) {
  {
    // Sparse: large on paper, nothing on disk.
    std::ofstream(*dir_ / "config.json") << "{}";
    // Grows the file to 17 × 1048576 = 17825792 bytes. That is more than the loader accepts, so
    // the event is a failed read and not a failed parse.
    fs::resize_file(*dir_ / "config.json", std::uintmax_t{17} << 20);
  }
  // The brackets balance, so it is the nesting depth alone that makes the parser refuse this text.
  escribir("context.json", std::string(5000, '[') + std::string(5000, ']'));
  // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is an opening parenthesis and not a
  // continuation byte.
  escribir("credenciales.json", "{\"lang\": \"\xC3\x28\"}");
  EXPECT_EQ(VimoConfig::load_en(dir_), VimoConfig{});
  const auto ev = eventos();
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[0].mensaje, "vimo-config: read failed");
  EXPECT_EQ(ev[1].mensaje, "vimo-config: parse failed");
  EXPECT_EQ(ev[2].mensaje, "vimo-config: parse failed");
}

TEST_F(VimoCapas, NonObjectLayersReplaceTheWhole) {
  escribir("config.json", "7");
  // A number has no keys to merge, so it takes the place of the whole default object. Reading a
  // record from 7 then fails and gives the default record.
  EXPECT_EQ(efectiva_hasta_en(dir_, std::nullopt), json(7));
  EXPECT_EQ(VimoConfig::load_en(dir_), VimoConfig{});
  escribir("context.json", R"({"lang": "qu"})");
  // The context object replaces the 7. The defaults were already gone at that point, so one key is
  // left.
  EXPECT_EQ(efectiva_hasta_en(dir_, std::nullopt), json::parse(R"({"lang": "qu"})"));
  // Read on its own, the context object leaves every other key at its missing-key value.
  const VimoConfig c = VimoConfig::load_en(dir_);
  EXPECT_EQ(c.lang, "qu");
  EXPECT_EQ(c.wallpaper_kind, "");
  EXPECT_EQ(c.ai.llm.backend, "");
}

TEST_F(VimoCapas, SectionsUnderLayering) {
  escribir("config.json", R"({"agente": {"turno": true, "unidades": ["a", "b"]},
                              "ai": {"ias": [{"nombre": "n", "model": "m"}]}})");
  escribir("context.json", R"({"agente": {"turno": null, "unidades": ["c"]}})");
  VimoConfig c = VimoConfig::load_en(dir_);
  // The null replaces true in the merge and is then read as an absent value.
  EXPECT_FALSE(c.agente.turno.has_value());
  EXPECT_EQ(c.agente.unidades, std::vector<std::string>{"c"});
  // An entry never inherits the principal's backend; the principal keeps the default's.
  ASSERT_EQ(c.ai.ias.size(), 1u);
  EXPECT_EQ(c.ai.ias[0].llm.backend, "");
  EXPECT_FALSE(c.ai.ias[0].llm.is_set());
  EXPECT_EQ(c.ai.llm.backend, "deepseek");
  // An empty array for the section gives its default; a null text fails the whole record.
  escribir("context.json", R"({"agente": []})");
  // The empty array replaces the section's object, and an array is read by position, so with no
  // elements each field keeps its default.
  EXPECT_EQ(VimoConfig::load_en(dir_).agente, AgenteSettings{});
  escribir("context.json", R"({"agente": {"perfil": null}, "lang": "qu"})");
  // Unlike turno, perfil does not accept null, and its failure takes the valid lang down with it.
  EXPECT_EQ(VimoConfig::load_en(dir_), VimoConfig{});
}

TEST_F(VimoCapas, TargetsStopBeforeTheirLayer) {
  escribir("config.json", R"({"lang": "u"})");
  escribir("credenciales.json", R"({"ai": {"llm": {"api_key": "de-credenciales"}}})");
  escribir("context.json", R"({"ai": {"llm": {"api_key": "de-contexto"}}})");
  // On a const json, operator[] requires the key to exist. The default record writes api_key as an
  // empty string, so the lookup holds for targets below credenciales.json as well.
  const auto clave = [](const json& j) { return j["ai"]["llm"]["api_key"].get<std::string>(); };
  EXPECT_EQ(clave(efectiva_hasta_en(dir_, std::nullopt)), "de-contexto");
  EXPECT_EQ(clave(efectiva_hasta_en(dir_, Layer::Context)), "de-credenciales");
  EXPECT_EQ(efectiva_hasta_en(dir_, Layer::Context)["lang"], "u");
  // The User target stops before config.json, and credenciales.json lies above that, so the
  // default's empty key remains.
  EXPECT_EQ(clave(efectiva_hasta_en(dir_, Layer::User)), "");
  EXPECT_EQ(efectiva_hasta_en(dir_, Layer::User), escribir_json(VimoConfig{}));
  EXPECT_EQ(efectiva_hasta_en(dir_, Layer::System), escribir_json(VimoConfig{}));
  EXPECT_EQ(VimoConfig::load_en(dir_).ai.llm.api_key, "de-contexto");
}

TEST_F(VimoCapas, RepeatedKeysMergeButFailTheLayerRead) {
  escribir("config.json", R"({"lang": "a", "lang": "b"})");
  // The merge goes through a value tree, which keeps the last of two equal keys. The single-layer
  // read goes straight from text to record and rejects the repeat.
  EXPECT_EQ(VimoConfig::load_en(dir_).lang, "b");
  EXPECT_TRUE(eventos().empty());
  EXPECT_FALSE(VimoConfig::load_layer_en(dir_, Layer::User));
  const auto ev = eventos();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].mensaje, "vimo-config: parse failed");
  EXPECT_EQ(ev[0].campos[1].second, "duplicate field `lang`");
}

// A NUL byte is no end of the file: a layer that holds one is invalid for both readers,
// and both say where.
TEST_F(VimoCapas, ANulAnywhereFailsTheLayerForBothReaders) {
  using namespace std::string_literals;
  // std::string and the s suffix carry the length along; a plain char pointer would end the text
  // at the first NUL.
  struct Caso {
    std::string texto;
    std::string donde;
  };
  const Caso casos[] = {
      {"{\"theme_variant\":\"dark\"}\0garbage"s, "line 1, column 25"},
      {"{\"theme_variant\":\"dark\"}\0"s, "line 1, column 25"},
      {"{\"theme_variant\":\"dark\"\0}"s, "line 1, column 24"},
      {"{\"theme_variant\":\n\"da\0rk\"}"s, "line 2, column 4"},
  };
  for (const Caso& c : casos) {
    escribir("context.json", c.texto);
    // Clearing takes no lock, so the sink is taken off first. Starting from an empty list lets
    // each round count its own two events.
    registro::instalar_sumidero({});
    eventos_.clear();
    registro::instalar_sumidero([this](const registro::Evento& e) {
      std::lock_guard<std::mutex> lock(m_);
      eventos_.push_back(e);
    });
    EXPECT_EQ(VimoConfig::load_en(dir_).theme_variant, "brelith") << c.texto;
    EXPECT_FALSE(VimoConfig::load_layer_en(dir_, Layer::Context)) << c.texto;
    const auto ev = eventos();
    // One event comes from the merged load and one from the single-layer load.
    ASSERT_EQ(ev.size(), 2u) << c.texto;
    for (const auto& e : ev) {
      EXPECT_EQ(e.mensaje, "vimo-config: parse failed");
      EXPECT_NE(e.campos[1].second.find(c.donde), std::string::npos) << e.campos[1].second;
      EXPECT_NE(e.campos[1].second.find("<U+0000>"), std::string::npos) << e.campos[1].second;
    }
    EXPECT_EQ(ev[0].campos[1].second, ev[1].campos[1].second);
  }
}

TEST_F(VimoCapas, LoadLayerReadsOneFileUnmerged) {
  // The System layer has no file of its own, so there is nothing to read.
  EXPECT_FALSE(VimoConfig::load_layer_en(dir_, Layer::System));
  EXPECT_FALSE(VimoConfig::load_layer_en(dir_, Layer::User));  // no file: silent
  EXPECT_FALSE(VimoConfig::load_layer_en(std::nullopt, Layer::User));
  escribir("config.json", "{}");
  escribir("context.json", R"({"theme_variant": "dark"})");
  auto u = VimoConfig::load_layer_en(dir_, Layer::User);
  ASSERT_TRUE(u);
  // An empty object is read with missing-key values, which differ from the default record here:
  // wallpaper_kind is empty instead of "remoto". theme_variant is "brelith" either way.
  EXPECT_EQ(u->wallpaper_kind, "");
  EXPECT_EQ(u->wallpaper_procedural, "");
  EXPECT_EQ(u->ai.llm.backend, "");
  EXPECT_EQ(u->theme_variant, "brelith");
  EXPECT_EQ(VimoConfig::load_layer_en(dir_, Layer::Context)->theme_variant, "dark");
  EXPECT_TRUE(eventos().empty());
}

// Two objects merge key by key at every depth; for other pairs the overlay wins whole. A null is
// stored as a value and does not delete the key, unlike in JSON Merge Patch, and keys are compared
// with their case.
TEST(VimoMerge, Rules) {
  struct Caso {
    const char* base;
    const char* overlay;
    const char* resultado;
  };
  const Caso casos[] = {
      {R"({"a": {"b": 1, "c": 2}})", R"({"a": {"b": 3, "d": 4}})",
       R"({"a": {"b": 3, "c": 2, "d": 4}})"},
      {R"({"a": [1, 2, 3]})", R"({"a": [9]})", R"({"a": [9]})"},
      {R"({"a": "x"})", R"({"a": null})", R"({"a": null})"},
      {R"({"a": {"b": 1}})", R"({"a": 5})", R"({"a": 5})"},
      {R"({"a": 5})", R"({"a": {"b": 1}})", R"({"a": {"b": 1}})"},
      {R"({"a": 1})", R"([1])", R"([1])"},
      {R"([1])", R"({"a": 1})", R"({"a": 1})"},
      {R"({"A": 1})", R"({"a": 2})", R"({"A": 1, "a": 2})"},
  };
  for (const Caso& c : casos) {
    json base = json::parse(c.base);
    merge_json(base, json::parse(c.overlay));
    EXPECT_EQ(base, json::parse(c.resultado)) << c.base << " + " << c.overlay;
  }
}

// Restores one environment variable when it goes out of scope.
class Var {
 public:
  // A null valor unsets the variable, while an empty string sets it to empty. The old value is
  // copied before the change, because setenv may invalidate the pointer from getenv.
  Var(const char* nombre, const char* valor) : nombre_(nombre) {
    if (const char* v = std::getenv(nombre)) antes_ = v;
    if (valor) {
      ::setenv(nombre, valor, 1);
    } else {
      ::unsetenv(nombre);
    }
  }
  ~Var() {
    if (antes_) {
      ::setenv(nombre_, antes_->c_str(), 1);
    } else {
      ::unsetenv(nombre_);
    }
  }

 private:
  // Kept as a bare pointer, so the name must outlive this object; the tests pass string literals.
  const char* nombre_;
  std::optional<std::string> antes_;
};

TEST(VimoDirs, XdgThenHome) {
  Var home("HOME", "/casa/ana");
  {
    Var xdg("XDG_CONFIG_HOME", "/xdg/conf");
    EXPECT_EQ(config_dir(), fs::path("/xdg/conf/vimo"));
    EXPECT_EQ(user_config_path(), fs::path("/xdg/conf/vimo/config.json"));
    EXPECT_EQ(credentials_path(), fs::path("/xdg/conf/vimo/credenciales.json"));
    EXPECT_EQ(context_config_path(), fs::path("/xdg/conf/vimo/context.json"));
  }
  {
    // A relative path in XDG_CONFIG_HOME is ignored, and the directory under HOME is used instead.
    Var xdg("XDG_CONFIG_HOME", "relativo/conf");
    EXPECT_EQ(config_dir(), fs::path("/casa/ana/.config/vimo"));
  }
  // Unset and empty both count as not given, so both lookups fall back to HOME.
  Var s("XDG_STATE_HOME", nullptr);
  Var d("XDG_DATA_HOME", "");
  EXPECT_EQ(dir_estado(), fs::path("/casa/ana/.local/state/vimo"));
  EXPECT_EQ(data_dir(), fs::path("/casa/ana/.local/share/vimo"));
}

TEST_F(VimoCapas, LoadUsesTheUserDirectory) {
  Var home("HOME", raiz_.c_str());
  Var xdg("XDG_CONFIG_HOME", nullptr);
  // This is a different directory from dir_, which lies directly under raiz_, so the load must
  // find it through HOME.
  fs::create_directories(raiz_ / ".config" / "vimo");
  std::ofstream(raiz_ / ".config" / "vimo" / "config.json")
      << R"({"entrada": {"rueda_raton": " natural\n"}})";
  const VimoConfig c = VimoConfig::load();
  // The surrounding space and newline are trimmed before the comparison; the missing touchpad key
  // reads as empty and so is not natural.
  EXPECT_TRUE(c.entrada.raton_natural());
  EXPECT_FALSE(c.entrada.touchpad_natural());
  EXPECT_TRUE(VimoConfig::load_layer(Layer::User));
  EXPECT_FALSE(VimoConfig::load_layer(Layer::Context));
}

TEST(VimoConfigError, DisplayTexts) {
  EXPECT_EQ(ConfigError(IoError::otro("config path sin parent")).texto(),
            "io: config path sin parent");
  // The text comes from the system error number: 13 is EACCES on Linux.
  EXPECT_EQ(ConfigError(IoError::del_sistema(13)).texto(), "io: Permission denied (os error 13)");
  // An error built from a code and a custom text can still be recognised as a missing file.
  EXPECT_TRUE(IoError::propio(std::errc::no_such_file_or_directory, "x").no_encontrado());
  EXPECT_EQ(ConfigError(JsonError{JsonErrorKind::Syntax, "eof"}).texto(), "json: eof");
  EXPECT_EQ(ConfigError(ErrorVigilancia{"límite"}).texto(), "watch: límite");
  const ConfigError nd(ConfigError::NoDirs{});
  EXPECT_TRUE(nd.es_no_dirs());
  EXPECT_FALSE(nd.texto().empty());
}

}  // namespace
}  // namespace vimo::config
