// The change watcher: watches "config.json" and "context.json", reloads the
// effective record 200 ms after the last change of either and hands it to a
// callback on a thread of its own, which also paces the theme drift.
//
//   auto w = vimo::config::ConfigWatcher::spawn([](VimoConfig c) { aplicar(c.entrada); });
//   if (w) guardar_para_siempre(std::move(*w));   // watching lasts as long as the handle
//
// Destroying the handle wakes the thread and joins it: no callback runs afterwards.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/result/result.hpp"
#include "vimo/config/deriva.hpp"
#include "vimo/config/error.hpp"
#include "vimo/config/reloj.hpp"
#include "vimo/config/vimo_config.hpp"

namespace vimo::config {

// Watches one layer file's directory (non-recursively) for changes of that file.
// A directory deleted or moved away is waited for: its nearest existing ancestor
// is watched until it is back, and watching it starts again.
class VigilanteCapas {
 public:
  VigilanteCapas(VigilanteCapas&& o) noexcept;
  VigilanteCapas& operator=(VigilanteCapas&& o) noexcept;
  VigilanteCapas(const VigilanteCapas&) = delete;
  VigilanteCapas& operator=(const VigilanteCapas&) = delete;
  ~VigilanteCapas();

  int fd() const { return fd_; }
  const std::string& archivo() const { return archivo_; }
  // Whether the directory itself is watched now (not only waited for).
  bool vigilando() const { return dir_wd_ >= 0; }

  // Drains the queued events; true when one concerns the file, or the
  // directory went away or came back (what it holds may have changed).
  bool leer_eventos();

 private:
  friend platform::Result<VigilanteCapas, ConfigError> spawn_layer_watcher(
      const std::filesystem::path&, bool);
  VigilanteCapas(int fd, std::string archivo, std::filesystem::path dir)
      : fd_(fd), archivo_(std::move(archivo)), dir_(std::move(dir)) {}
  // Watches the directory when it is there, else its nearest ancestor that is;
  // true when the directory is watched.
  bool armar();
  void soltar(int& wd);
  int fd_ = -1;
  std::string archivo_;
  std::filesystem::path dir_;
  std::filesystem::path arriba_;  // the ancestor waited on, while the directory is away
  int dir_wd_ = -1;
  int arriba_wd_ = -1;
};

// `Io` "config path sin parent" for a path without a directory; with `crear` false a
// missing directory is `Io` "directorio de capa de sistema ausente"; `Watch` when the
// directory cannot be watched.
platform::Result<VigilanteCapas, ConfigError> spawn_layer_watcher(const std::filesystem::path& ruta,
                                                                  bool crear);

// How long the thread sleeps between drift looks: nothing with drift off; half a
// drift step in whole seconds in clock mode; 1.5 s over the faster of the desktop and
// recording speeds (at least 0.25 s) when the accent follows the gradient.
std::optional<std::chrono::nanoseconds> latido_de_deriva(const VimoConfig& cfg,
                                                         const reloj::RelojDeGrabacion& estado);

class ConfigWatcher {
 public:
  using Callback = std::function<void(VimoConfig)>;

  // Watches the per-user directory: `NoDirs` without one; any watcher failure fails
  // the whole spawn. A thread that cannot start leaves a handle without one.
  static platform::Result<ConfigWatcher, ConfigError> spawn(Callback callback);
  // The same on a given configuration directory, with given time and power sources.
  static platform::Result<ConfigWatcher, ConfigError> lanzar_en(
      const std::optional<std::filesystem::path>& dir, Callback callback, Fuentes fuentes);

  ConfigWatcher(ConfigWatcher&&) noexcept;
  ConfigWatcher& operator=(ConfigWatcher&&) noexcept;
  ~ConfigWatcher();

  bool tiene_hilo() const;

  struct Hilo;

 private:
  explicit ConfigWatcher(std::shared_ptr<Hilo> hilo);
  void parar();
  std::shared_ptr<Hilo> hilo_;
};

}  // namespace vimo::config
