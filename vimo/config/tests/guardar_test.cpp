// Saving a layer as a sparse difference, and the secrets split.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "vimo/config/capas.hpp"
#include "vimo/config/tests/temporal.hpp"
#include "vimo/config/vimo_config.hpp"

namespace vimo::config {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

// Each test gets its own temporary root. The fixture does not create dir() itself, so the tests
// can see whether a save makes the directory or leaves it absent.
class VimoGuardar : public ::testing::Test {
 protected:
  fs::path dir() const { return raiz_.ruta() / "cfg" / "vimo"; }
  fs::path archivo(const char* nombre) const { return dir() / nombre; }
  // Parses the file, so comparisons made through it ignore spacing and key order; tests that care
  // about the exact bytes call prueba::leer instead. The file must exist, because the result is
  // dereferenced at once.
  json leido(const char* nombre) const { return json::parse(*prueba::leer(archivo(nombre))); }
  // Every entry of the directory, so a left-over temporary file shows.
  std::vector<std::string> entradas() const {
    std::vector<std::string> v;
    for (const auto& e : fs::directory_iterator(dir())) v.push_back(e.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted before they are compared
    // with a fixed list.
    std::sort(v.begin(), v.end());
    return v;
  }

 private:
  prueba::DirTemporal raiz_;
};

// A record equal to the defaults still produces a file, holding the empty difference. With no
// secret left to store, the earlier credentials file is removed, so the old key cannot come back
// on the next load.
TEST_F(VimoGuardar, DefaultRecordWritesAnEmptyObject) {
  prueba::escribir(archivo(kArchivoCredenciales), R"({"ai": {"llm": {"api_key": "viejo"}}})");
  auto r = VimoConfig{}.save_to_en(dir(), Layer::User);
  ASSERT_TRUE(r) << r.error().texto();
  EXPECT_EQ(*r, archivo(kArchivoUsuario));
  EXPECT_EQ(prueba::leer(archivo(kArchivoUsuario)), "{}");
  EXPECT_FALSE(fs::exists(archivo(kArchivoCredenciales)));
}

TEST_F(VimoGuardar, OnlyWhatDiffersAndBackAgain) {
  VimoConfig c;
  c.theme_drift_hours = 6;
  ASSERT_TRUE(c.save_to_en(dir(), Layer::User));
  // The exact text is pinned: two-space indentation and no newline at the end.
  EXPECT_EQ(prueba::leer(archivo(kArchivoUsuario)), "{\n  \"theme_drift_hours\": 6\n}");
  EXPECT_EQ(VimoConfig::load_en(dir()).theme_drift_hours, 6u);
  // 24 is the value the save compares against, so the key written a moment ago disappears from the
  // file instead of being stored as 24.
  c.theme_drift_hours = 24;
  c.accents = {"#000000"};  // a list that differs is written whole
  ASSERT_TRUE(c.save_to_en(dir(), Layer::User));
  EXPECT_EQ(leido(kArchivoUsuario), json::parse(R"({"accents": ["#000000"]})"));
  // New directories are private: they may hold the secrets.
  EXPECT_EQ(prueba::modo(dir()), 0700u);
}

TEST_F(VimoGuardar, SecretsGoToTheirOwnPrivateFile) {
  VimoConfig c;
  c.ai.llm.api_key = "sk-clave";
  NamedLlm entrada;
  entrada.nombre = "local";
  entrada.llm.backend = "ollama";
  entrada.llm.api_key = "en-lista";
  c.ai.ias.push_back(entrada);
  ASSERT_TRUE(c.save_to_en(dir(), Layer::User));
  const json usuario = leido(kArchivoUsuario);
  // The key was the only member of "llm" that differed. Once it moves to the credentials file the
  // object is empty, and it is dropped rather than written as {}.
  EXPECT_FALSE(usuario["ai"].contains("llm"));
  EXPECT_EQ(usuario["ai"]["ias"][0]["api_key"], "en-lista");  // arrays are not entered
  EXPECT_EQ(leido(kArchivoCredenciales),
            json::parse(R"({"ai": {"llm": {"api_key": "sk-clave"}}})"));
  EXPECT_EQ(prueba::modo(archivo(kArchivoCredenciales)), 0600u);
  // Loading merges both files, so the split must lose nothing: the secret and the list entry come
  // back in their places.
  EXPECT_EQ(VimoConfig::load_en(dir()), c);

  // With only the secret set, "config.json" holds no ai member at all.
  c.ai.ias.clear();
  ASSERT_TRUE(c.save_to_en(dir(), Layer::User));
  EXPECT_EQ(leido(kArchivoUsuario), json::object());
  // The full listing also shows that neither save left a temporary file next to the two real ones.
  EXPECT_EQ(entradas(), (std::vector<std::string>{kArchivoUsuario, kArchivoCredenciales}));
}

TEST_F(VimoGuardar, FailedCredentialsLeaveNoSecretBehind) {
  prueba::escribir(archivo(kArchivoUsuario), R"({"lang": "qu"})");
  // The target name is taken by a directory that is not empty, and a file cannot be renamed over
  // that whatever the permissions are.
  fs::create_directories(archivo(kArchivoCredenciales) / "ocupado");  // rename over it fails
  VimoConfig c;
  c.ai.llm.api_key = "sk-clave";
  auto r = c.save_to_en(dir(), Layer::User);
  ASSERT_FALSE(r);
  // The error has to carry an I/O cause, which sets it apart from the "no directory" error tested
  // further down.
  ASSERT_NE(r.error().io(), nullptr);
  EXPECT_EQ(entradas(), (std::vector<std::string>{kArchivoUsuario, kArchivoCredenciales}));
  // The old text survives byte for byte: when the secrets cannot be stored, the user file must not
  // be replaced either.
  EXPECT_EQ(prueba::leer(archivo(kArchivoUsuario)), R"({"lang": "qu"})");
}

TEST_F(VimoGuardar, ContextLayerOverTheOthers) {
  prueba::escribir(archivo(kArchivoUsuario), R"({"palette": {"bg": "#000000"}, "lang": "qu"})");
  prueba::escribir(archivo(kArchivoCredenciales), R"({"ai": {"llm": {"api_key": "k"}}})");
  // The record starts from the lower layers, and the context save compares against them as well.
  // That is why "lang" and the key, though set in the record, are not repeated in the context
  // file.
  VimoConfig c = VimoConfig::load_en(dir());
  c.palette.clear();  // an emptied map writes nothing
  c.agente.perfil = "ops";
  ASSERT_TRUE(c.save_to_en(dir(), Layer::Context));
  EXPECT_EQ(leido(kArchivoContexto), json::parse(R"({"agente": {"perfil": "ops"}})"));
  // Saving the context layer leaves the credentials as they were, unlike a user save, which
  // rewrites or removes them.
  EXPECT_EQ(prueba::leer(archivo(kArchivoCredenciales)), R"({"ai": {"llm": {"api_key": "k"}}})");
  // A sparse file can only add or replace, so the cleared palette returns from the user layer on
  // the next load.
  EXPECT_EQ(VimoConfig::load_en(dir()).palette.at("bg"), "#000000");
}

TEST_F(VimoGuardar, NoFileForTheSystemLayerOrWithoutDirectory) {
  auto s = VimoConfig{}.save_to_en(dir(), Layer::System);
  ASSERT_FALSE(s);
  EXPECT_TRUE(s.error().es_no_dirs());
  // The refusal comes before any directory is created.
  EXPECT_FALSE(fs::exists(dir()));
  EXPECT_TRUE(VimoConfig{}.save_to_en(std::nullopt, Layer::User).error().es_no_dirs());
  EXPECT_TRUE(VimoConfig{}.save_to(Layer::System).error().es_no_dirs());
}

TEST_F(VimoGuardar, TextThatIsNotUtf8IsStillSaved) {
  VimoConfig c;
  c.lang = "es\xff";
  ASSERT_TRUE(c.save_to_en(dir(), Layer::User));
  // The stray byte comes back as U+FFFD, encoded EF BF BD. A strict nlohmann dump would throw on
  // such text, and the save would fail over one bad byte.
  EXPECT_EQ(VimoConfig::load_en(dir()).lang, "es\xEF\xBF\xBD");
}

TEST_F(VimoGuardar, FromHome) {
  const fs::path home = dir().parent_path();
  EXPECT_EQ(VimoConfig::de_casa(home), VimoConfig{});
  prueba::escribir(home / ".config/vimo/config.json", R"({"lang": "qu"})");
  const VimoConfig c = VimoConfig::de_casa(home);
  EXPECT_EQ(c.lang, "qu");
  EXPECT_EQ(c.wallpaper_kind, "");  // missing-key values, nothing merged
  // One value of the wrong type discards the whole file: the result is the default record, not a
  // partly filled one.
  prueba::escribir(home / ".config/vimo/config.json", R"({"lang": 3})");
  EXPECT_EQ(VimoConfig::de_casa(home), VimoConfig{});
}

// Objects are compared member by member and everything else as a whole. A key found only in the
// base leaves no trace, so a difference cannot express a removal; an empty object is kept only
// where the base lacks the key.
TEST(VimoDiffSparse, Rules) {
  struct Caso {
    const char* base;
    const char* nuevo;
    const char* esperado;
  };
  const Caso casos[] = {
      {R"({"a": 1, "b": {"c": 2, "d": 3}})", R"({"a": 1, "b": {"c": 2, "d": 4}})",
       R"({"b": {"d": 4}})"},
      {R"({"a": 1})", R"({"a": 1.0})", R"({"a": 1.0})"},  // stored differently: differs
      {R"({"a": -1})", R"({"a": -1})", R"({})"},
      {R"({"a": [1, 2]})", R"({"a": [1, 3]})", R"({"a": [1, 3]})"},
      {R"({"a": {"x": 1}})", R"({"a": {}})", R"({})"},
      {R"({})", R"({"a": {}})", R"({"a": {}})"},
      {R"({"solo_base": 1})", R"({})", R"({})"},
      {R"(3)", R"(3)", R"({})"},
      {R"("x")", R"({"a": 1})", R"({"a": 1})"},
  };
  for (const Caso& c : casos) {
    const json d = diff_sparse(json::parse(c.base), json::parse(c.nuevo));
    // The dumped text is compared because nlohmann treats 1 and 1.0 as equal, which would hide the
    // second case.
    EXPECT_EQ(d.dump(), json::parse(c.esperado).dump()) << c.base << " / " << c.nuevo;
  }
}

// Secrets are moved, not copied: the argument loses them and the result repeats their nesting. A
// matching key takes its whole value, even an object. Objects left empty vanish, including
// "vacio", which was empty from the start. Matching is case-sensitive and lists are not entered.
TEST(VimoExtraerSecretos, Rules) {
  json v = json::parse(R"({"token": "t", "a": {"password": "p", "b": {"secret": {"x": 1}}},
                           "c": {"keep": 1, "passphrase": "q"}, "vacio": {},
                           "lista": [{"api_key": "k"}], "Token": "no"})");
  const json s = extraer_secretos(v);
  EXPECT_EQ(s, json::parse(R"({"token": "t", "a": {"password": "p", "b": {"secret": {"x": 1}}},
                              "c": {"passphrase": "q"}})"));
  EXPECT_EQ(v, json::parse(R"({"c": {"keep": 1}, "lista": [{"api_key": "k"}], "Token": "no"})"));
  // A value that is not an object has nothing to extract, and the result is still an object.
  json escalar = 5;
  EXPECT_EQ(extraer_secretos(escalar), json::object());
}

}  // namespace
}  // namespace vimo::config
