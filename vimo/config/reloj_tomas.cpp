// Recordings and stakes: the pure transitions and the read-modify-write of the
// state file.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "vimo/config/archivo_p.hpp"
#include "vimo/config/reloj.hpp"
#include "vimo/config/reloj_p.hpp"
#include "vimo/config/texto_p.hpp"

namespace vimo::config::reloj {
namespace fs = std::filesystem;

namespace {

bool contiene(const std::vector<std::uint32_t>& numeros, std::uint32_t n) {
  return std::find(numeros.begin(), numeros.end(), n) != numeros.end();
}

}  // namespace

RelojDeGrabacion arranque(const RelojDeGrabacion& prev, const VimoConfig& cfg, double ahora) {
  const std::string hora(detail::recortar(cfg.recording_fake_time));
  const double v = detail_reloj::velocidad(cfg.recording_gradient_speed);
  const std::optional<double> falsa = leer_hora_falsa(hora);
  RelojDeGrabacion r = prev;
  r.grabando = true;
  r.real_inicio = ahora;
  r.velocidad = v;
  r.arco = cfg.recording_gradient_span;
  r.hora_pedida = hora;

  // Resuming from the chosen stake: its gradient, and its clock when a fake time is asked.
  if (prev.desde) {
    if (const Estaca* e = prev.estaca(*prev.desde)) {
      r.hora_inicio = falsa ? e->hora : ahora;
      r.gradiente_inicio = e->gradiente;
      r.toma_desde = prev.desde;
      r.desde.reset();
      return r;
    }
  }

  // A fresh take: the same request continues the clock where the last one ended.
  const bool misma = hora == prev.hora_pedida && prev.hora_fin > 0.0;
  if (falsa) {
    r.hora_inicio = misma ? prev.hora_fin : *falsa;
  } else {
    r.hora_inicio = ahora;
  }
  double g = prev.gradiente_fin;
  if (g == 0.0) g = ahora * detail_reloj::velocidad(cfg.accent_gradient_speed);
  r.gradiente_inicio = g;
  r.desde.reset();

  if (r.estacas.empty() || (!hora.empty() && !misma)) {
    Estaca inicio;
    inicio.n = r.proxima();
    inicio.hora = r.hora_inicio;
    inicio.gradiente = g;
    inicio.creada = ahora;
    r.toma_desde = inicio.n;
    r.estacas.push_back(std::move(inicio));
  }
  return r;
}

RelojDeGrabacion cierre(const RelojDeGrabacion& prev, double ahora) {
  RelojDeGrabacion r = prev;
  r.grabando = false;
  if (prev.grabando) {
    const double e = ahora - prev.real_inicio;
    r.hora_fin = prev.hora_inicio + e;
    r.gradiente_fin = prev.velocidad * e + prev.gradiente_inicio;
  }
  return r;
}

RelojDeGrabacion clavar(const RelojDeGrabacion& prev, double ahora, std::string_view archivo) {
  RelojDeGrabacion r = cierre(prev, ahora);
  Estaca e;
  e.n = r.proxima();
  e.hora = r.hora_fin;
  e.gradiente = r.gradiente_fin;
  e.desde = r.toma_desde;
  e.creada = ahora;
  e.archivo = std::string(archivo);
  r.toma_desde = e.n;
  r.desde.reset();
  r.estacas.push_back(std::move(e));
  return r;
}

std::pair<RelojDeGrabacion, std::vector<std::string>> quitar_estacas(
    const RelojDeGrabacion& r, const std::vector<std::uint32_t>& numeros) {
  std::vector<std::string> archivos;
  RelojDeGrabacion nuevo = r;
  nuevo.estacas.clear();
  for (const Estaca& e : r.estacas) {
    if (contiene(numeros, e.n)) {
      if (!e.archivo.empty()) archivos.push_back(e.archivo);
    } else {
      nuevo.estacas.push_back(e);
    }
  }
  // Nothing left: back to the default record, which also ends any recording.
  if (nuevo.estacas.empty()) return {RelojDeGrabacion{}, std::move(archivos)};

  std::optional<std::uint32_t> s = r.desde && r.estaca(*r.desde) ? r.desde : r.toma_desde;
  if (!s || !contiene(numeros, *s)) return {std::move(nuevo), std::move(archivos)};

  // The nearest surviving ancestor becomes the position; a cycle ends the walk
  // after one visit per stake.
  std::optional<std::uint32_t> superviviente;
  std::optional<std::uint32_t> actual = s;
  for (std::size_t vistos = 0; actual && vistos < r.estacas.size() + 1; ++vistos) {
    if (!contiene(numeros, *actual)) {
      superviviente = actual;
      break;
    }
    const Estaca* e = r.estaca(*actual);
    actual = e ? e->desde : std::nullopt;
  }
  nuevo.desde = superviviente;
  nuevo.toma_desde = superviviente;
  return {std::move(nuevo), std::move(archivos)};
}

namespace {

void guardar_en(const fs::path& ruta, const RelojDeGrabacion& r) {
  (void)detail::crear_directorios(ruta.parent_path(), 0700);
  const std::string texto = escribir_reloj(r);
  if (texto.empty()) return;
  (void)detail::reemplazar_archivo(ruta, texto, 0666);
}

// An advisory lock on a file beside the state (the state itself is replaced by
// rename, so a lock on it would not outlive the first write). Without it the
// operation goes on unlocked, as it would have anyway.
class Cerrojo {
 public:
  explicit Cerrojo(const fs::path& ruta) {
    fs::path lock = ruta;
    lock += ".lock";
    fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) break;
    }
  }
  ~Cerrojo() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  Cerrojo(const Cerrojo&) = delete;
  Cerrojo& operator=(const Cerrojo&) = delete;

 private:
  int fd_ = -1;
};

// Reads, transitions and writes back under the lock. A file that exists but does not
// read as a state is left alone rather than replaced by a transition of the default.
template <class F>
void modificar(const std::optional<fs::path>& home, F&& transicion) {
  const auto ruta = ruta_del_reloj(home);
  if (!ruta) return;
  (void)detail::crear_directorios(ruta->parent_path(), 0700);
  Cerrojo cerrojo(*ruta);
  detail_reloj::Lectura l = detail_reloj::leer_estado(ruta);
  if (!l.fiable) return;
  guardar_en(*ruta, transicion(std::move(l.estado)));
}

bool nombre_desnudo(const std::string& s) {
  return !s.empty() && s != "." && s != ".." &&
         s.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

}  // namespace

void guardar(const RelojDeGrabacion& r, const std::optional<fs::path>& home,
             const std::optional<Dueno>& dueno) {
  (void)dueno;  // directories keep the owner they were made with
  const auto ruta = ruta_del_reloj(home);
  if (!ruta) return;
  guardar_en(*ruta, r);
}

void empezar_grabacion_en(const std::optional<fs::path>& home, const std::optional<Dueno>& dueno,
                          const VimoConfig& cfg) {
  (void)dueno;
  modificar(home, [&](RelojDeGrabacion r) { return arranque(r, cfg, reloj_real()); });
}

void terminar_grabacion_en(const std::optional<fs::path>& home, const std::optional<Dueno>& dueno) {
  (void)dueno;
  modificar(home, [&](RelojDeGrabacion r) { return cierre(r, reloj_real()); });
}

void clavar_estaca_en(const std::optional<fs::path>& home, const std::optional<Dueno>& dueno,
                      std::string_view archivo) {
  (void)dueno;
  modificar(home, [&](RelojDeGrabacion r) { return clavar(r, reloj_real(), archivo); });
}

void elegir_estaca_en(const std::optional<fs::path>& home, std::optional<std::uint32_t> n) {
  modificar(home, [&](RelojDeGrabacion r) {
    r.desde = n && r.estaca(*n) ? n : std::nullopt;
    return r;
  });
}

void borrar_estacas_en(const std::optional<fs::path>& home) {
  // An explicit wipe: whatever the file held is meant to go, so it is not read.
  const auto ruta = ruta_del_reloj(home);
  if (!ruta) return;
  (void)detail::crear_directorios(ruta->parent_path(), 0700);
  Cerrojo cerrojo(*ruta);
  guardar_en(*ruta, RelojDeGrabacion{});
}

std::vector<std::string> borrar_tomas_en(const std::optional<fs::path>& home,
                                         const std::vector<std::uint32_t>& numeros) {
  std::vector<std::string> archivos;
  modificar(home, [&](RelojDeGrabacion r) {
    auto [nuevo, nombres] = quitar_estacas(r, numeros);
    // The caller deletes these: a name from the file must not reach outside its folder.
    for (std::string& s : nombres) {
      if (nombre_desnudo(s)) archivos.push_back(std::move(s));
    }
    return nuevo;
  });
  return archivos;
}

void elegir_estaca(std::optional<std::uint32_t> n) { elegir_estaca_en(std::nullopt, n); }
void borrar_estacas() { borrar_estacas_en(std::nullopt); }
std::vector<std::string> borrar_tomas(const std::vector<std::uint32_t>& numeros) {
  return borrar_tomas_en(std::nullopt, numeros);
}

}  // namespace vimo::config::reloj
