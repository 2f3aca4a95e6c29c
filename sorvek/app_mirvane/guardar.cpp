// Time steps, cutting, and saving the canvas as a script.
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <ranges>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "sorvek/app_mirvane/guardar_p.hpp"
#include "sorvek/app_mirvane/modelo.hpp"
#include "sorvek/store/guion.hpp"
#include "sorvek/store/store.hpp"

namespace sorvek::app_mirvane::modelo {

using core::doc::DocSorvek;

void Modelo::avanzar() {
  if (doc.retardos().empty()) {
    mensaje = "no hay retardos: nada que avanzar";
    return;
  }
  estado.avanzar(doc);
  evaluaciones += doc.nodos.size();
  ++generacion;
  mensaje = fmt::format("paso {}", estado.pasos);
}

void Modelo::borrar() {
  const std::optional<std::uint64_t> id = seleccion;
  seleccion.reset();
  if (!id) return;
  // A node that is already gone is cut without a word.
  if (!doc.cercenar(*id)) return;
  reevaluar_todo();
  mensaje = "cortado";
}

void Modelo::guardar() { detail::guardar_con(*this, {}); }

namespace detail {

namespace {

namespace fs = std::filesystem;

platform::Unexpected<ErrorGuardar> falla(int codigo) { return platform::Err(ErrorGuardar{codigo}); }

// Closes on every road out.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  // The close's own failure counts: some file systems report a failed write
  // only there.
  int cerrar() {
    const int r = ::close(fd);
    fd = -1;
    return r != 0 && errno != EINTR ? errno : 0;
  }
};

int escribir_todo(int fd, std::string_view texto, const Sistema& s) {
  const char* p = texto.data();
  std::size_t falta = texto.size();
  while (falta > 0) {
    const ssize_t n = s.write(fd, p, falta);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A write that takes nothing would loop for ever.
    if (n == 0) return EIO;
    p += n;
    falta -= static_cast<std::size_t>(n);
  }
  return 0;
}

fs::path directorio_de(const fs::path& p) {
  fs::path d = p.parent_path();
  return d.empty() ? fs::path(".") : d;
}

// A new file beside `destino`, never one that exists; its name is returned.
platform::Result<std::pair<fs::path, int>, ErrorGuardar> temporal_junto_a(const fs::path& destino,
                                                                          mode_t modo) {
  const fs::path dir = directorio_de(destino);
  // Appended piece by piece: one long concatenation draws a false -Wrestrict.
  std::string base(".");
  base += destino.filename().native();
  base += ".guardando.";
  base += std::to_string(static_cast<long>(::getpid()));
  base += '.';
  for (int k = 0; k < 100; ++k) {
    std::string nombre = base;
    nombre += std::to_string(k);
    fs::path t = dir / nombre;
    const int fd = ::open(t.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, modo);
    if (fd >= 0) return std::pair{std::move(t), fd};
    if (errno != EEXIST) return falla(errno);
  }
  return falla(EEXIST);
}

// Writes `texto` into a file that must not exist yet.
int copiar_a_nuevo(const fs::path& nuevo, std::string_view texto, mode_t modo, const Sistema& s) {
  Descriptor f{::open(nuevo.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600)};
  if (f.fd < 0) return errno;
  int e = 0;
  if (::fchmod(f.fd, modo) != 0) e = errno;
  if (e == 0) e = escribir_todo(f.fd, texto, s);
  if (e == 0 && s.fsync(f.fd) != 0) e = errno;
  if (e == 0) e = f.cerrar();
  if (e != 0) ::unlink(nuevo.c_str());
  return e;
}

platform::Result<std::string, ErrorGuardar> leer_todo(const fs::path& p) {
  Descriptor f{::open(p.c_str(), O_RDONLY | O_CLOEXEC)};
  if (f.fd < 0) return falla(errno);
  std::string texto;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(f.fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return falla(errno);
    }
    if (n == 0) break;
    texto.append(buf, static_cast<std::size_t>(n));
  }
  return texto;
}

// The document with every open level folded into its subgraph node; the
// model is not touched.
DocSorvek plegado(const Modelo& m) {
  DocSorvek hecho = m.doc;
  for (const Escalon& e : std::views::reverse(m.escalones)) {
    DocSorvek afuera = e.doc;
    if (auto nodo = afuera.nodo_mut(e.nodo)) {
      nodo->get().cuerpo = core::doc::cuerpo::Subgrafo{core::doc::CajaDoc(std::move(hecho))};
    }
    hecho = std::move(afuera);
  }
  return hecho;
}

}  // namespace

std::string ErrorGuardar::texto() const {
  if (codigo == 0) return "no es un archivo común";
  return std::system_category().message(codigo);
}

platform::Result<fs::path, ErrorGuardar> destino_de(const fs::path& ruta) {
  fs::path destino = ruta;
  struct stat st {};
  if (::lstat(ruta.c_str(), &st) != 0) {
    // A new file: the save creates it.
    if (errno == ENOENT) return destino;
    return falla(errno);
  }
  if (S_ISLNK(st.st_mode)) {
    // The link stays; what it points to is replaced. A dangling link is
    // refused rather than guessed at.
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(ruta.c_str(), nullptr), &std::free);
    if (!real) return falla(errno);
    destino = real.get();
    if (::stat(destino.c_str(), &st) != 0) return falla(errno);
  }
  if (S_ISDIR(st.st_mode)) return falla(EISDIR);
  if (!S_ISREG(st.st_mode)) return falla(0);
  // A rename would replace a file its owner made read-only: refuse as an
  // in-place write would.
  if (::access(destino.c_str(), W_OK) != 0) return falla(errno);
  return destino;
}

platform::Result<void, ErrorGuardar> reemplazar(const fs::path& destino, std::string_view texto,
                                                const Sistema& s) {
  struct stat st {};
  const bool existe = ::stat(destino.c_str(), &st) == 0;
  // A new file gets the usual mode under the umask; a replaced one keeps its own.
  PLATFORM_TRY(auto tmp, temporal_junto_a(destino, existe ? 0600 : 0666));
  auto [temporal, fd] = std::move(tmp);
  Descriptor f{fd};
  int e = 0;
  if (existe && ::fchmod(f.fd, st.st_mode & 07777) != 0) e = errno;
  if (e == 0) e = escribir_todo(f.fd, texto, s);
  if (e == 0 && s.fsync(f.fd) != 0) e = errno;
  if (e == 0) e = f.cerrar();
  if (e == 0 && ::rename(temporal.c_str(), destino.c_str()) != 0) e = errno;
  if (e != 0) {
    ::unlink(temporal.c_str());
    return falla(e);
  }
  Descriptor dir{::open(directorio_de(destino).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd >= 0) (void)s.fsync(dir.fd);
  return {};
}

platform::Result<std::optional<fs::path>, ErrorGuardar> conservar_original(const fs::path& destino,
                                                                           const Sistema& s) {
  struct stat st {};
  if (::stat(destino.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::optional<fs::path>();
    return falla(errno);
  }
  std::optional<std::string> copia;  // read once, only when a link is refused
  for (int k = 0; k < 100; ++k) {
    fs::path nombre = destino;
    nombre += k == 0 ? std::string(".orig") : ".orig." + std::to_string(k);
    if (::link(destino.c_str(), nombre.c_str()) == 0) return std::optional(std::move(nombre));
    if (errno == EEXIST) continue;
    if (!copia) {
      PLATFORM_TRY(auto texto, leer_todo(destino));
      copia = std::move(texto);
    }
    const int e = copiar_a_nuevo(nombre, *copia, st.st_mode & 07777, s);
    if (e == 0) return std::optional(std::move(nombre));
    if (e != EEXIST) return falla(e);
  }
  return falla(EEXIST);
}

namespace {

// The script keeps of the cables only what the names say, so a cable drawn
// by hand from a node of another name is gone when the file opens again.
// Counts the cables of `doc` (nested documents too) that `releido`, the
// written text read back, lacks, and describes the first one.
struct Perdidos {
  std::size_t cuantos = 0;
  std::string primero;
};

void cables_perdidos(const DocSorvek& doc, const DocSorvek& releido, Perdidos& p) {
  // The reader numbers the nodes from 0 in the order they were written.
  std::vector<std::uint64_t> ids;
  ids.reserve(doc.nodos.size());
  for (const auto& [id, n] : doc.nodos) ids.push_back(id);
  const auto nuevo = [&](std::uint64_t id) -> std::optional<std::uint64_t> {
    const auto it = std::lower_bound(ids.begin(), ids.end(), id);
    if (it == ids.end() || *it != id) return std::nullopt;
    return static_cast<std::uint64_t>(it - ids.begin());
  };
  const auto nombre = [&](std::uint64_t id) {
    const auto it = doc.nodos.find(id);
    if (it == doc.nodos.end()) return std::string("?");
    return it->second.nombre.value_or("n" + std::to_string(id));
  };
  // Sorted once, so that a large document's cables are each found in
  // logarithmic time.
  const auto orden = [](const core::doc::Arista& x, const core::doc::Arista& y) {
    return std::tie(x.de, x.a, x.pin) < std::tie(y.de, y.a, y.pin);
  };
  std::vector<core::doc::Arista> quedan = releido.aristas;
  std::sort(quedan.begin(), quedan.end(), orden);
  for (const auto& c : doc.aristas) {
    const auto de = nuevo(c.de), a = nuevo(c.a);
    if (de && a &&
        std::binary_search(quedan.begin(), quedan.end(), core::doc::Arista{*de, *a, c.pin}, orden))
      continue;
    if (p.cuantos++ == 0) p.primero = fmt::format("{} → {}.{}", nombre(c.de), nombre(c.a), c.pin);
  }
  for (const auto& [id, n] : doc.nodos) {
    const auto* sub = n.cuerpo.como<core::doc::cuerpo::Subgrafo>();
    const auto k = nuevo(id);
    const auto otro = k ? releido.nodos.find(*k) : releido.nodos.end();
    const auto* sub_releido = otro != releido.nodos.end()
                                  ? otro->second.cuerpo.como<core::doc::cuerpo::Subgrafo>()
                                  : nullptr;
    if (sub != nullptr && sub_releido != nullptr) cables_perdidos(*sub->doc, *sub_releido->doc, p);
  }
}

}  // namespace

void guardar_con(Modelo& m, const Sistema& s) {
  // 1.
  if (!m.archivo) {
    m.mensaje = "sin archivo: abrí con `sorvek-app <archivo>`";
    return;
  }
  // 2-4. The saved copy alone loses its unused units.
  DocSorvek doc = plegado(m);
  doc.podar_unidades();
  const std::string texto = store::guion::escribir(doc);
  // The canvas can build documents the reader refuses; they are written all
  // the same, since closing asks nothing, but the user hears of it now.
  const auto releido = store::guion::parsear(texto);

  auto destino = destino_de(*m.archivo);
  if (!destino) {
    m.mensaje = fmt::format("no se pudo guardar: {}", destino.error().texto());
    return;
  }
  // A file that failed to load is not on the canvas: keep it before the
  // first save replaces it.
  std::optional<fs::path> original;
  if (m.archivo_ilegible) {
    auto guardado = conservar_original(*destino, s);
    if (!guardado) {
      m.mensaje = fmt::format("no se pudo guardar: {}", guardado.error().texto());
      return;
    }
    original = std::move(*guardado);
    m.archivo_ilegible = false;
  }
  if (auto hecho = reemplazar(*destino, texto, s); !hecho) {
    m.mensaje = fmt::format("no se pudo guardar: {}", hecho.error().texto());
    return;
  }

  // 5-6.
  const auto nombre = store::nombre_de(doc);
  std::string aviso =
      fmt::format("guardado · {}", nombre ? store::hex(*nombre).substr(0, 12) : std::string("?"));
  if (original) aviso += fmt::format(" · el original quedó en {}", original->filename().string());
  if (!releido) {
    aviso += fmt::format(" · no se podrá volver a abrir: {}", releido.error().texto());
  } else {
    Perdidos p;
    cables_perdidos(doc, *releido, p);
    if (p.cuantos == 1) {
      aviso += fmt::format(" · al volver a abrir se pierde el cable {}", p.primero);
    } else if (p.cuantos > 1) {
      aviso +=
          fmt::format(" · al volver a abrir se pierden {} cables, como {}", p.cuantos, p.primero);
    }
  }
  m.mensaje = std::move(aviso);
}

}  // namespace detail

}  // namespace sorvek::app_mirvane::modelo
