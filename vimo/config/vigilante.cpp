// The change watcher and its debounce thread. The directory watchers are inotify
// descriptors that the thread itself polls, beside an eventfd that the handle
// signals when it goes away; that signal plays the part of a closed channel.
#include "vimo/config/vigilante.hpp"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "vimo/config/archivo_p.hpp"
#include "vimo/config/avisos_p.hpp"
#include "vimo/config/capas.hpp"
#include "vimo/config/dirs.hpp"

namespace vimo::config {
namespace fs = std::filesystem;
using Reloj = std::chrono::steady_clock;

namespace {

// Created, modified (data, metadata, renamed in or out) and removed; access events
// (opening, reading, closing) say nothing about the content.
constexpr std::uint32_t kEventos =
    IN_CREATE | IN_MODIFY | IN_ATTRIB | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

// The directory itself gone (deleted, or moved elsewhere).
constexpr std::uint32_t kSeFue = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED;
// An ancestor waited on: a name appeared in it, or it went away itself.
constexpr std::uint32_t kArriba = IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

constexpr auto kSilencio = std::chrono::milliseconds(200);

// Linux thread names hold 15 bytes: "vimo-config-debounce" shortened.
constexpr const char* kNombreHilo = "vimo-config-deb";

// A wait longer than this is as good as none, and keeps deadlines within the clock's range.
constexpr std::uint64_t kLatidoMaximoSegundos = 1'000'000'000;

std::string error_del_sistema(int e) { return IoError::del_sistema(e).texto(); }

}  // namespace

// --- VigilanteCapas ----------------------------------------------------------------------

VigilanteCapas::VigilanteCapas(VigilanteCapas&& o) noexcept
    : fd_(std::exchange(o.fd_, -1)),
      archivo_(std::move(o.archivo_)),
      dir_(std::move(o.dir_)),
      arriba_(std::move(o.arriba_)),
      dir_wd_(std::exchange(o.dir_wd_, -1)),
      arriba_wd_(std::exchange(o.arriba_wd_, -1)) {}

VigilanteCapas& VigilanteCapas::operator=(VigilanteCapas&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(o.fd_, -1);
    archivo_ = std::move(o.archivo_);
    dir_ = std::move(o.dir_);
    arriba_ = std::move(o.arriba_);
    dir_wd_ = std::exchange(o.dir_wd_, -1);
    arriba_wd_ = std::exchange(o.arriba_wd_, -1);
  }
  return *this;
}

VigilanteCapas::~VigilanteCapas() {
  if (fd_ >= 0) ::close(fd_);
}

void VigilanteCapas::soltar(int& wd) {
  // A watch the kernel already dropped (its IN_IGNORED) answers EINVAL: nothing to do.
  if (wd >= 0) (void)::inotify_rm_watch(fd_, wd);
  wd = -1;
}

bool VigilanteCapas::armar() {
  // A directory that comes back between a failed watch and the ancestor's
  // watch is caught by the next try; a few rounds cover one that keeps
  // changing under us, and the ancestor's next event starts more.
  for (int vuelta = 0; vuelta < 4; ++vuelta) {
    const int wd = ::inotify_add_watch(fd_, dir_.c_str(), kEventos | IN_ONLYDIR | kSeFue);
    if (wd >= 0) {
      dir_wd_ = wd;
      soltar(arriba_wd_);
      return true;
    }
    // The nearest ancestor that is a directory now; "/" always is.
    fs::path arriba = dir_.parent_path();
    struct stat st {};
    while (!arriba.empty() && arriba != arriba.root_path() &&
           !(::stat(arriba.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
      arriba = arriba.parent_path();
    if (arriba.empty()) arriba = ".";
    // Already waited on there: its next event looks again.
    if (arriba_wd_ >= 0 && arriba == arriba_) return false;
    soltar(arriba_wd_);
    arriba_ = arriba;
    arriba_wd_ = ::inotify_add_watch(fd_, arriba.c_str(), kArriba | IN_ONLYDIR);
    if (arriba_wd_ < 0) {
      detail::avisar_error("vimo-config: watcher error", error_del_sistema(errno));
      return false;
    }
  }
  return false;
}

bool VigilanteCapas::leer_eventos() {
  alignas(inotify_event) char buf[4096];
  bool cambio = false;
  bool rearmar = false;
  // Bounded, so that a flood of events cannot keep the thread here; poll comes back.
  for (int vueltas = 0; vueltas < 64; ++vueltas) {
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN)
        detail::avisar_error("vimo-config: watcher error", error_del_sistema(errno));
      break;
    }
    if (n == 0) break;
    for (ssize_t k = 0; k + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
      inotify_event ev;
      std::memcpy(&ev, buf + k, sizeof ev);
      const char* nombre = buf + k + static_cast<ssize_t>(sizeof(inotify_event));
      k += static_cast<ssize_t>(sizeof(inotify_event) + ev.len);
      if (k > n) break;
      // Lost events may have named the file, or told of the directory: count
      // them as a change, and look where the directory stands.
      if (ev.mask & IN_Q_OVERFLOW) {
        cambio = true;
        rearmar = rearmar || dir_wd_ < 0;
        continue;
      }
      if (ev.wd == arriba_wd_ && arriba_wd_ >= 0) {
        // Something appeared above the directory (perhaps the directory, or a
        // folder on its way), or the ancestor went away: look again.
        if (ev.mask & IN_IGNORED) {
          arriba_wd_ = -1;
        } else if (ev.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
          soltar(arriba_wd_);
        }
        if (ev.mask & (kArriba | IN_IGNORED)) rearmar = true;
        continue;
      }
      if (ev.wd != dir_wd_ || dir_wd_ < 0) continue;
      if (ev.mask & kSeFue) {
        // Deleted or moved: the watch follows nothing that will come back at
        // this path, so it goes, and the ancestor is watched for the return.
        if (!(ev.mask & IN_IGNORED)) soltar(dir_wd_);
        dir_wd_ = -1;
        cambio = true;
        rearmar = true;
        continue;
      }
      if (!(ev.mask & kEventos)) continue;
      const std::string_view este(nombre, ::strnlen(nombre, ev.len));
      if (archivo_.empty() || este == archivo_) cambio = true;
    }
  }
  // Back: whatever it holds now is new to the record.
  if (rearmar && dir_wd_ < 0 && armar()) cambio = true;
  return cambio;
}

platform::Result<VigilanteCapas, ConfigError> spawn_layer_watcher(const fs::path& ruta,
                                                                  bool crear) {
  const fs::path dir = ruta.parent_path();
  if (dir.empty()) return platform::Err(ConfigError(IoError::otro("config path sin parent")));
  if (crear) {
    PLATFORM_TRY_VOID(detail::crear_directorios(dir, 0700));
  } else {
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) {
      return platform::Err(ConfigError(IoError::propio(std::errc::no_such_file_or_directory,
                                                       "directorio de capa de sistema ausente")));
    }
  }
  std::string archivo = ruta.filename().native();
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return platform::Err(ConfigError(ErrorVigilancia{error_del_sistema(errno)}));
  VigilanteCapas w(fd, std::move(archivo), dir);
  w.dir_wd_ = ::inotify_add_watch(fd, dir.c_str(), kEventos | IN_ONLYDIR | kSeFue);
  if (w.dir_wd_ < 0) {
    return platform::Err(ConfigError(ErrorVigilancia{error_del_sistema(errno)}));
  }
  return w;
}

// --- Tick -------------------------------------------------------------------------------

std::optional<std::chrono::nanoseconds> latido_de_deriva(const VimoConfig& cfg,
                                                         const reloj::RelojDeGrabacion& estado) {
  if (!cfg.theme_drift) return std::nullopt;
  if (sigue_al_gradiente(cfg)) {
    double v = reloj::velocidad_del_escritorio(cfg);
    const double grabacion = estado.grabando ? estado.velocidad : 0.0;
    if (!std::isnan(grabacion) && grabacion > v) v = grabacion;
    const double s = std::max(1.5 / std::max(v, 1.0), 0.25);
    return std::chrono::nanoseconds(std::llround(s * 1e9));
  }
  const std::uint64_t h = std::max<std::uint32_t>(cfg.theme_drift_hours, 1);
  const std::uint64_t s = std::min<std::uint64_t>((h * 5) / 2, kLatidoMaximoSegundos);
  return std::chrono::seconds(static_cast<std::int64_t>(s));
}

// --- The thread ---------------------------------------------------------------------------

struct ConfigWatcher::Hilo {
  int despertador = -1;  // eventfd: readable once the handle is gone
  std::vector<VigilanteCapas> watchers;
  std::optional<fs::path> dir;
  Callback callback;
  Fuentes fuentes;
  std::thread hilo;

  Hilo() = default;
  Hilo(const Hilo&) = delete;
  Hilo& operator=(const Hilo&) = delete;
  ~Hilo() {
    if (despertador >= 0) ::close(despertador);
  }
};

namespace {

enum class Espera { Mensaje, Tiempo, Cerrado };

class Esperador {
 public:
  explicit Esperador(ConfigWatcher::Hilo& h) : h_(h) {
    fds_.push_back({h.despertador, POLLIN, 0});
    for (const VigilanteCapas& w : h.watchers) fds_.push_back({w.fd(), POLLIN, 0});
  }

  // Until a change message, the deadline (none: without limit) or the handle's end.
  Espera esperar(std::optional<Reloj::time_point> limite) {
    for (;;) {
      int ms = -1;
      if (limite) {
        const auto resto = *limite - Reloj::now();
        if (resto <= Reloj::duration::zero()) return Espera::Tiempo;
        // Rounded up, so that the thread does not wake just short of the deadline.
        const auto c = std::chrono::ceil<std::chrono::milliseconds>(resto).count();
        ms = static_cast<int>(std::min<std::int64_t>(c, INT_MAX));
      }
      const int r = ::poll(fds_.data(), fds_.size(), ms);
      if (r < 0) {
        if (errno == EINTR) continue;
        detail::avisar_error("vimo-config: watcher error", error_del_sistema(errno));
        return Espera::Cerrado;
      }
      if (r == 0) continue;
      if (fds_[0].revents != 0) return Espera::Cerrado;
      bool mensaje = false;
      for (std::size_t k = 1; k < fds_.size(); ++k) {
        const short ev = fds_[k].revents;
        if (ev & (POLLERR | POLLNVAL | POLLHUP)) {
          // A broken watcher would wake the thread forever: report it and stop polling it.
          detail::avisar_error("vimo-config: watcher error", "descriptor de vigilancia inválido");
          fds_[k].fd = -1;
        } else if (ev & POLLIN) {
          mensaje = h_.watchers[k - 1].leer_eventos() || mensaje;
        }
      }
      if (mensaje) return Espera::Mensaje;
    }
  }

 private:
  ConfigWatcher::Hilo& h_;
  std::vector<pollfd> fds_;
};

VimoConfig cargar(const ConfigWatcher::Hilo& h) {
  try {
    return VimoConfig::load_en(h.dir);
  } catch (...) {
    // Only exhaustion gets here; the thread goes on with the defaults.
    return VimoConfig{};
  }
}

void llamar(ConfigWatcher::Hilo& h, const VimoConfig& cfg) {
  try {
    h.callback(cfg);
  } catch (...) {
    // The callback's failure must not end watching for the rest of the process.
    detail::avisar_error("vimo-config: callback failed", "excepción en el callback");
  }
}

std::optional<std::uint32_t> paso(const ConfigWatcher::Hilo& h, const VimoConfig& cfg) {
  try {
    return paso_de_deriva_con(cfg, h.fuentes);
  } catch (...) {
    return std::nullopt;
  }
}

void debounce_loop(ConfigWatcher::Hilo& h) {
  Esperador esperador(h);
  // The record at start, and where the drift stands; no callback yet.
  VimoConfig actual = cargar(h);
  std::optional<std::uint32_t> s = paso(h, actual);
  bool activo = s.has_value();
  std::uint32_t ultimo = s.value_or(0);

  for (;;) {
    // Wait: without limit while drift is off, else for one tick.
    std::optional<Reloj::time_point> limite;
    if (actual.theme_drift) {
      const auto estado =
          sigue_al_gradiente(actual) ? h.fuentes.reloj() : reloj::RelojDeGrabacion{};
      if (const auto tick = latido_de_deriva(actual, estado)) limite = Reloj::now() + *tick;
    }
    const Espera e = esperador.esperar(limite);
    if (e == Espera::Cerrado) return;
    if (e == Espera::Tiempo) {
      s = paso(h, actual);
      if (s) {
        if (!activo || *s != ultimo) {
          llamar(h, actual);
          ultimo = *s;
        }
        activo = true;
      } else {
        activo = false;
      }
      continue;
    }
    // Quiet period: every message starts a new one.
    for (;;) {
      const Espera q = esperador.esperar(Reloj::now() + kSilencio);
      if (q == Espera::Cerrado) return;
      if (q == Espera::Tiempo) break;
    }
    // Reload and hand it over.
    actual = cargar(h);
    s = paso(h, actual);
    activo = s.has_value();
    if (s) ultimo = *s;
    llamar(h, actual);
  }
}

}  // namespace

// --- ConfigWatcher ----------------------------------------------------------------------

ConfigWatcher::ConfigWatcher(std::shared_ptr<Hilo> hilo) : hilo_(std::move(hilo)) {}
ConfigWatcher::ConfigWatcher(ConfigWatcher&&) noexcept = default;

ConfigWatcher& ConfigWatcher::operator=(ConfigWatcher&& o) noexcept {
  if (this != &o) {
    parar();
    hilo_ = std::move(o.hilo_);
  }
  return *this;
}

ConfigWatcher::~ConfigWatcher() { parar(); }

bool ConfigWatcher::tiene_hilo() const { return hilo_ && hilo_->hilo.joinable(); }

void ConfigWatcher::parar() {
  if (!hilo_) return;
  const std::uint64_t uno = 1;
  while (::write(hilo_->despertador, &uno, sizeof uno) < 0 && errno == EINTR) {
  }
  if (hilo_->hilo.joinable()) {
    if (hilo_->hilo.get_id() == std::this_thread::get_id()) {
      // Dropped from inside the callback: the thread ends at its next wait and
      // keeps what it uses alive until then.
      hilo_->hilo.detach();
    } else {
      hilo_->hilo.join();
    }
  }
  hilo_.reset();
}

platform::Result<ConfigWatcher, ConfigError> ConfigWatcher::lanzar_en(
    const std::optional<fs::path>& dir, Callback callback, Fuentes fuentes) {
  // The shared state, with room for both watchers.
  auto hilo = std::make_shared<Hilo>();
  hilo->watchers.reserve(2);
  hilo->dir = dir;
  hilo->callback = std::move(callback);
  hilo->fuentes = std::move(fuentes);
  // The user layer.
  const auto usuario = user_config_path(dir);
  if (!usuario) return platform::Err(ConfigError(ConfigError::NoDirs{}));
  PLATFORM_TRY(auto wu, spawn_layer_watcher(*usuario, true));
  hilo->watchers.push_back(std::move(wu));
  // The context layer, when there is one.
  if (const auto contexto = context_config_path(dir)) {
    PLATFORM_TRY(auto wc, spawn_layer_watcher(*contexto, true));
    hilo->watchers.push_back(std::move(wc));
  }
  hilo->despertador = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (hilo->despertador < 0)
    return platform::Err(ConfigError(ErrorVigilancia{error_del_sistema(errno)}));
  // The thread; one that cannot start leaves the handle without it.
  try {
    hilo->hilo = std::thread([h = hilo] {
      // A name that cannot be set changes nothing.
      (void)::pthread_setname_np(::pthread_self(), kNombreHilo);
      debounce_loop(*h);
    });
  } catch (...) {
  }
  return ConfigWatcher(std::move(hilo));
}

platform::Result<ConfigWatcher, ConfigError> ConfigWatcher::spawn(Callback callback) {
  return lanzar_en(config_dir(), std::move(callback), fuentes_del_sistema());
}

}  // namespace vimo::config
