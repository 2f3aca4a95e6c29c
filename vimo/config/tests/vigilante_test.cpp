// The change watcher on a real directory: debounce, what is watched, hostile files,
// drift ticks and a clean stop. Waits are generous upper bounds, never exact timings.
#include "vimo/config/vigilante.hpp"

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "vimo/config/capas.hpp"
#include "vimo/config/tests/temporal.hpp"

namespace vimo::config {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Keeps what the callback receives.
class Buzon {
 public:
  ConfigWatcher::Callback callback() {
    return [this](VimoConfig c) {
      std::lock_guard<std::mutex> l(m_);
      recibidos_.push_back(std::move(c));
      cv_.notify_all();
    };
  }
  // True once at least n records arrived within the wait.
  bool esperar(std::size_t n, std::chrono::milliseconds hasta = 5s) {
    std::unique_lock<std::mutex> l(m_);
    return cv_.wait_for(l, hasta, [&] { return recibidos_.size() >= n; });
  }
  // True once the last record arrived is one that `f` accepts, within the wait.
  template <class F>
  bool esperar_que(F f, std::chrono::milliseconds hasta = 5s) {
    std::unique_lock<std::mutex> l(m_);
    return cv_.wait_for(l, hasta, [&] { return !recibidos_.empty() && f(recibidos_.back()); });
  }
  std::vector<VimoConfig> recibidos() {
    std::lock_guard<std::mutex> l(m_);
    return recibidos_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<VimoConfig> recibidos_;
};

// Power and time under the test's control; drift stays inactive unless power is on.
struct Entorno {
  std::atomic<bool> red{false};
  Fuentes fuentes() {
    return Fuentes{[] { return std::chrono::system_clock::time_point{} + 1000000s; },
                   [this] { return red.load(); }, [] { return reloj::RelojDeGrabacion{}; }};
  }
};

class VimoVigilante : public ::testing::Test {
 protected:
  fs::path dir() const { return raiz_.ruta() / "vimo"; }
  void escribir(const char* nombre, const std::string& texto) {
    prueba::escribir(dir() / nombre, texto);
  }
  platform::Result<ConfigWatcher, ConfigError> spawn(Buzon& b) {
    return ConfigWatcher::lanzar_en(dir(), b.callback(), entorno_.fuentes());
  }
  Entorno entorno_;

 private:
  prueba::DirTemporal raiz_;
};

TEST_F(VimoVigilante, BurstOfWritesIsOneReload) {
  Buzon b;
  auto w = spawn(b);
  ASSERT_TRUE(w) << w.error().texto();
  EXPECT_TRUE(w->tiene_hilo());
  for (int k = 0; k < 5; ++k) {
    escribir(kArchivoUsuario, R"({"lang": "v)" + std::to_string(k) + "\"}");
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(b.esperar(1));
  std::this_thread::sleep_for(500ms);
  const auto r = b.recibidos();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].lang, "v4");
}

TEST_F(VimoVigilante, OnlyTheLayerFilesCount) {
  Buzon b;
  auto w = spawn(b);
  ASSERT_TRUE(w);
  escribir(kArchivoCredenciales, R"({"ai": {"llm": {"api_key": "k"}}})");
  escribir("otro.json", "{}");
  fs::create_directories(dir() / "sub");
  prueba::escribir(dir() / "sub" / kArchivoUsuario, "{}");  // not recursive
  EXPECT_FALSE(b.esperar(1, 500ms));

  // Saving writes a temporary file and renames it over "config.json": one reload,
  // which already sees the new secrets.
  VimoConfig c;
  c.lang = "ay";
  ASSERT_TRUE(c.save_to_en(dir(), Layer::User));
  ASSERT_TRUE(b.esperar(1));
  std::this_thread::sleep_for(400ms);
  const auto r = b.recibidos();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].lang, "ay");
  EXPECT_EQ(r[0].ai.llm.api_key, "");  // the save wrote none: the old file was removed

  fs::remove(dir() / kArchivoContexto);
  escribir(kArchivoContexto, R"({"lang": "qu"})");
  ASSERT_TRUE(b.esperar(2));
  EXPECT_EQ(b.recibidos().back().lang, "qu");
}

TEST_F(VimoVigilante, HostileLayersNeverStopIt) {
  escribir(kArchivoUsuario, R"({"lang": "qu", "theme_drift": false})");
  Buzon b;
  auto w = spawn(b);
  ASSERT_TRUE(w);
  std::size_t n = 0;
  const std::string hostiles[] = {
      std::string("\x00\xff garbage {{{", 15), std::string(200000, '['),
      std::string(2u << 20, ' ') + "{}",  // beyond the size limit
  };
  for (const std::string& h : hostiles) {
    escribir(kArchivoContexto, h);
    ASSERT_TRUE(b.esperar(++n));
    // The bad layer is skipped: the user's settings stay.
    EXPECT_EQ(b.recibidos().back().lang, "qu");
  }
  // A layer that makes the merge unreadable gives the defaults, and the thread goes on.
  escribir(kArchivoContexto, R"({"lang": 5})");
  ASSERT_TRUE(b.esperar(++n));
  EXPECT_EQ(b.recibidos().back(), VimoConfig{});
  fs::remove(dir() / kArchivoContexto);
  ASSERT_TRUE(b.esperar(++n));
  EXPECT_EQ(b.recibidos().back().lang, "qu");
}

TEST_F(VimoVigilante, DriftTicksCallOnlyWhenTheStepMoves) {
  // Gradient accent at the top speed: a tick every 0.25 s. The wall clock stands still,
  // so the step never moves once drift is active.
  escribir(kArchivoUsuario, R"({"accent_gradient_speed": 1000})");
  Buzon b;
  auto w = spawn(b);
  ASSERT_TRUE(w);
  EXPECT_FALSE(b.esperar(1, 700ms));  // on battery: ticks, no callback
  entorno_.red = true;
  ASSERT_TRUE(b.esperar(1));  // power back: the next tick calls even for the same step
  std::this_thread::sleep_for(700ms);
  EXPECT_EQ(b.recibidos().size(), 1u);
}

TEST_F(VimoVigilante, DroppingItStopsTheThread) {
  escribir(kArchivoUsuario, R"({"theme_drift": false})");
  std::atomic<int> llamadas{0};
  for (int k = 0; k < 20; ++k) {
    auto w = ConfigWatcher::lanzar_en(
        dir(), [&](VimoConfig) { llamadas.fetch_add(1); }, entorno_.fuentes());
    ASSERT_TRUE(w);
    if (k % 2 == 0) escribir(kArchivoUsuario, R"({"theme_drift": false, "lang": "x"})");
    // Dropped at once, mid-wait or mid-quiet period: joined here, no callback after.
  }
  const int vistas = llamadas.load();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(llamadas.load(), vistas);
}

TEST_F(VimoVigilante, DroppedFromItsOwnCallback) {
  std::mutex m;
  std::optional<ConfigWatcher> w;
  std::atomic<bool> soltado{false};
  {
    std::lock_guard<std::mutex> l(m);
    auto r = ConfigWatcher::lanzar_en(
        dir(),
        [&](VimoConfig) {
          {
            std::lock_guard<std::mutex> l2(m);
            w.reset();  // must not join itself
          }
          soltado = true;  // the callback's last touch of the test's state
        },
        entorno_.fuentes());
    ASSERT_TRUE(r);
    w.emplace(std::move(*r));
  }
  escribir(kArchivoUsuario, "{}");
  for (int k = 0; k < 100 && !soltado; ++k) std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(soltado);
}

TEST_F(VimoVigilante, ThreadNameIsShortened) {
  Buzon b;
  auto w = spawn(b);
  ASSERT_TRUE(w);
  bool hallado = false;
  for (int intento = 0; intento < 50 && !hallado; ++intento) {
    for (const auto& t : fs::directory_iterator("/proc/self/task")) {
      if (prueba::leer(t.path() / "comm") == std::string("vimo-config-deb\n")) hallado = true;
    }
    if (!hallado) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(hallado);
}

// The settings folder deleted, or moved away, and made again while the
// program runs: its files are watched again, every later change seen.
TEST_F(VimoVigilante, AFolderDeletedOrMovedAndMadeAgainIsWatchedAgain) {
  Buzon b;
  auto w = spawn(b);
  ASSERT_TRUE(w);
  const auto con_lang = [](std::string lang) {
    return [lang](const VimoConfig& c) { return c.lang == lang; };
  };
  escribir(kArchivoUsuario, R"({"lang": "a"})");
  ASSERT_TRUE(b.esperar_que(con_lang("a")));
  fs::remove_all(dir());
  fs::create_directories(dir());
  escribir(kArchivoUsuario, R"({"lang": "b"})");
  ASSERT_TRUE(b.esperar_que(con_lang("b")));
  // Not only its return: the folder made again is watched as the first was.
  escribir(kArchivoUsuario, R"({"lang": "c"})");
  ASSERT_TRUE(b.esperar_que(con_lang("c")));
  escribir(kArchivoContexto, R"({"lang": "d"})");
  ASSERT_TRUE(b.esperar_que(con_lang("d")));
  fs::remove(dir() / kArchivoContexto);
  ASSERT_TRUE(b.esperar_que(con_lang("c")));

  // Moved away, what is written in it no longer counts; a folder made at
  // the name does.
  fs::path lejos = dir();
  lejos += ".viejo";
  fs::rename(dir(), lejos);
  ASSERT_TRUE(b.esperar_que(con_lang(VimoConfig{}.lang)));  // no layer left: the defaults
  const std::size_t antes = b.recibidos().size();
  prueba::escribir(lejos / kArchivoUsuario, R"({"lang": "x"})");
  EXPECT_FALSE(b.esperar(antes + 1, 500ms));
  fs::create_directories(dir());
  escribir(kArchivoUsuario, R"({"lang": "e"})");
  ASSERT_TRUE(b.esperar_que(con_lang("e")));
}

// A folder whose ancestors went too: each ancestor that comes back moves the
// wait one level down, until the folder itself is watched.
TEST(VimoVigilanteCapas, WaitsForAFolderWhoseAncestorsAreGone) {
  prueba::DirTemporal raiz;
  const fs::path dir = raiz.ruta() / "x" / "y" / "vimo";
  auto w = spawn_layer_watcher(dir / kArchivoUsuario, true);
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->vigilando());
  // Drains what is queued within the wait; true once a change was told.
  const auto leer = [&](std::chrono::milliseconds hasta) {
    bool cambio = false;
    pollfd p{w->fd(), POLLIN, 0};
    while (::poll(&p, 1, static_cast<int>(hasta.count())) > 0) cambio = w->leer_eventos() || cambio;
    return cambio;
  };
  fs::remove_all(raiz.ruta() / "x");
  EXPECT_TRUE(leer(200ms));
  EXPECT_FALSE(w->vigilando());
  fs::create_directories(raiz.ruta() / "x" / "y");
  leer(200ms);
  EXPECT_FALSE(w->vigilando());
  fs::create_directory(dir);
  EXPECT_TRUE(leer(200ms));
  EXPECT_TRUE(w->vigilando());
  prueba::escribir(dir / kArchivoUsuario, "{}");
  EXPECT_TRUE(leer(200ms));
}

TEST(VimoWatcherSpawn, Failures) {
  auto sin_dirs = ConfigWatcher::lanzar_en(
      std::nullopt, [](VimoConfig) {}, fuentes_del_sistema());
  ASSERT_FALSE(sin_dirs);
  EXPECT_TRUE(sin_dirs.error().es_no_dirs());

  auto sin_padre = ConfigWatcher::lanzar_en(
      fs::path(), [](VimoConfig) {}, fuentes_del_sistema());
  ASSERT_FALSE(sin_padre);
  EXPECT_EQ(sin_padre.error().texto(), "io: config path sin parent");

  prueba::DirTemporal d;
  prueba::escribir(d.ruta() / "archivo", "x");
  auto bajo_archivo = ConfigWatcher::lanzar_en(
      d.ruta() / "archivo" / "vimo", [](VimoConfig) {}, fuentes_del_sistema());
  ASSERT_FALSE(bajo_archivo);
  EXPECT_NE(bajo_archivo.error().io(), nullptr);

  auto ausente = spawn_layer_watcher(d.ruta() / "no" / kArchivoUsuario, false);
  ASSERT_FALSE(ausente);
  EXPECT_EQ(ausente.error().texto(), "io: directorio de capa de sistema ausente");
  EXPECT_TRUE(ausente.error().io()->no_encontrado());
}

}  // namespace
}  // namespace vimo::config
