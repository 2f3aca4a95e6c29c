// Saving the canvas as a script.
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/file/file.hpp"
#include "platform/utf8/utf8.hpp"
#include "pulte/format/hash.hpp"
#include "sorvek/app_mirvane/guardar_p.hpp"
#include "sorvek/app_mirvane/modelo.hpp"
#include "sorvek/app_mirvane/recuperar.hpp"
#include "sorvek/store/guion.hpp"
#include "sorvek/store/store.hpp"

namespace sorvek::app_mirvane::modelo {

using core::doc::DocSorvek;

void Modelo::guardar() { detail::guardar_con(*this, {}); }

namespace detail {

namespace {

namespace fs = std::filesystem;

platform::Unexpected<ErrorGuardar> falla(int codigo) { return platform::Err(ErrorGuardar{codigo}); }

// The errno a save reports for a file that could not be read whole; 0 for
// one that is no regular file.
int codigo_de(const platform::file::ReadError& e) {
  if (const auto* s = std::get_if<platform::file::read_failure::System>(&e.failure))
    return s->number;
  if (std::holds_alternative<platform::file::read_failure::NotRegular>(e.failure)) return 0;
  return EFBIG;
}

// The document with every open level folded into its subgraph node; the
// model is not touched.
DocSorvek plegado(const Modelo& m) {
  DocSorvek hecho = m.doc;
  // Reverse iterators: clang 14 cannot build libstdc++ 12's views.
  for (auto it = m.escalones.rbegin(); it != m.escalones.rend(); ++it) {
    const Escalon& e = *it;
    DocSorvek afuera = e.doc;
    if (auto nodo = afuera.nodo_mut(e.nodo)) {
      nodo->get().cuerpo = core::doc::cuerpo::Subgrafo{core::doc::CajaDoc(std::move(hecho))};
    }
    hecho = std::move(afuera);
  }
  return hecho;
}

// The document a save writes: with every open level folded in and without
// its unused units. At the root of a document without units that is the
// model's own, which is then not copied; else it is built in `espacio`.
const DocSorvek& a_guardar(const Modelo& m, std::optional<DocSorvek>& espacio) {
  if (m.escalones.empty() && m.doc.unidades.empty()) return m.doc;
  espacio.emplace(plegado(m));
  espacio->podar_unidades();
  return *espacio;
}

}  // namespace

std::string texto_a_guardar(const Modelo& m) {
  std::optional<DocSorvek> espacio;
  return store::guion::escribir(a_guardar(m, espacio));
}

void texto_a_guardar_por_trozos(const Modelo& m,
                                const std::function<void(std::string_view)>& trozo) {
  std::optional<DocSorvek> espacio;
  store::guion::escribir_por_trozos(a_guardar(m, espacio), trozo);
}

std::string ErrorGuardar::texto(std::string (*nombrar)(const fs::path&)) const {
  if (!propio.empty()) return propio;
  std::string t = codigo == 0 ? "no es un archivo común" : platform::file::error_text(codigo);
  if (!en_el_camino.empty()) {
    t += ": ";
    t += nombrar != nullptr ? nombrar(en_el_camino) : platform::utf8::repair(en_el_camino.native());
  }
  return t;
}

namespace {

std::optional<fs::path> real_de(const fs::path& ruta) {
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(ruta.c_str(), nullptr), &std::free);
  if (!real) return std::nullopt;
  return fs::path(real.get());
}

platform::Unexpected<ErrorGuardar> rehusado(std::string texto) {
  return platform::Err(ErrorGuardar{.propio = std::move(texto)});
}

}  // namespace

std::optional<Enlace> enlace_de(const fs::path& ruta) {
  struct stat st {};
  if (::lstat(ruta.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return std::nullopt;
  return Enlace{real_de(ruta)};
}

platform::Result<fs::path, ErrorGuardar> destino_de(const fs::path& ruta,
                                                    const std::optional<Enlace>& al_leer) {
  fs::path destino = ruta;
  struct stat st {};
  if (::lstat(ruta.c_str(), &st) != 0) {
    // A new file: the save creates it.
    if (errno == ENOENT) return destino;
    return falla(errno);
  }
  if (S_ISLNK(st.st_mode)) {
    // A link that was not there when the window read the path was put there
    // since, by another user maybe, to send the text into a file of theirs
    // choosing: never followed. One that was keeps its target replaced, the
    // link itself staying, while it leads where it led. A dangling link is
    // refused rather than guessed at.
    const std::string nombre = platform::utf8::repair(ruta.filename().native());
    if (!al_leer) {
      return rehusado(fmt::format(
          "{} es ahora un enlace simbólico y no lo era al abrirlo: no se escribe a través de él",
          nombre));
    }
    const auto real = real_de(ruta);
    if (!real) return falla(errno);
    if (real != al_leer->lleva_a) {
      return rehusado(fmt::format(
          "el enlace {} lleva ahora a otro archivo que al abrirlo: no se escribe a través de él",
          nombre));
    }
    destino = *real;
    if (::stat(destino.c_str(), &st) != 0) return falla(errno);
  }
  if (S_ISDIR(st.st_mode)) return falla(EISDIR);
  if (!S_ISREG(st.st_mode)) return falla(0);
  // A rename would replace a file its owner made read-only: refuse as an
  // in-place write would.
  if (::access(destino.c_str(), W_OK) != 0) return falla(errno);
  return destino;
}

namespace {

platform::Unexpected<ErrorGuardar> falla(const platform::file::WriteError& e) {
  return platform::Err(ErrorGuardar{e.error_number, e.in_the_way});
}

}  // namespace

platform::Result<platform::file::Identity, ErrorGuardar> reemplazar(
    const fs::path& destino, std::string_view texto, const platform::file::SystemCalls& s,
    std::optional<platform::file::Mode> modo) {
  auto hecho = platform::file::replace_atomically(destino, texto, {.mode = modo, .calls = s});
  if (!hecho) return falla(hecho.error());
  return *hecho;
}

namespace {

// The first free name of `nombre(0)` .. `nombre(99)` takes the file at
// `destino`; an existing file is never replaced.
template <class Nombre>
platform::Result<std::optional<fs::path>, ErrorGuardar> conservar_como(
    const fs::path& destino, const Nombre& nombre, const platform::file::SystemCalls& s) {
  struct stat st {};
  if (::stat(destino.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::optional<fs::path>();
    return falla(errno);
  }
  std::optional<std::string> copia;  // read once, only when a link is refused
  for (int k = 0; k < 100; ++k) {
    fs::path otro = nombre(k);
    if (::link(destino.c_str(), otro.c_str()) == 0) return std::optional(std::move(otro));
    if (errno == EEXIST) continue;
    if (!copia) {
      auto texto = platform::file::read(destino);
      if (!texto) return falla(codigo_de(texto.error()));
      copia = std::move(*texto);
    }
    // The copy keeps the kept file's bits, as a link would.
    const platform::file::Mode bits{st.st_mode & 07777, true};
    auto hecho = platform::file::write_new(otro, *copia, {.mode = bits, .calls = s});
    if (hecho) return std::optional(std::move(otro));
    if (hecho.error().error_number != EEXIST) return falla(hecho.error());
  }
  return platform::Err(ErrorGuardar{EEXIST, nombre(99)});
}

std::int64_t nanosegundos(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

}  // namespace

platform::Result<std::optional<fs::path>, ErrorGuardar> conservar_original(
    const fs::path& destino, const platform::file::SystemCalls& s) {
  return conservar_como(
      destino,
      [&](int k) {
        const std::string fin = k == 0 ? std::string(".orig") : ".orig." + std::to_string(k);
        return destino.parent_path() /
               platform::file::name_beside(destino.filename().native(), "", fin);
      },
      s);
}

platform::Result<std::optional<fs::path>, ErrorGuardar> conservar_antes(
    const fs::path& destino, const platform::file::SystemCalls& s) {
  // Kept with the ".sorvek" ending, so that it opens as a document again.
  std::string raiz = destino.filename().native();
  if (raiz.size() > 7 && raiz.ends_with(".sorvek")) raiz.resize(raiz.size() - 7);
  return conservar_como(
      destino,
      [&](int k) {
        std::string fin = ".antes.";
        if (k > 0) fin += std::to_string(k) + ".";
        fin += "sorvek";
        return destino.parent_path() / platform::file::name_beside(raiz, "", fin);
      },
      s);
}

namespace {

void identificar(EnDisco& e, const platform::file::Identity& archivo) {
  e.dispositivo = static_cast<std::uint64_t>(archivo.device);
  e.inodo = static_cast<std::uint64_t>(archivo.inode);
  e.dueno = static_cast<std::uint32_t>(archivo.owner);
  e.modo = static_cast<std::uint32_t>(archivo.mode);
}

// The same file of the same owner; a file that is not there is none.
bool mismo_archivo(const EnDisco& x, const EnDisco& y) {
  return x.existe && y.existe && x.dispositivo == y.dispositivo && x.inodo == y.inodo &&
         x.dueno == y.dueno;
}

}  // namespace

EnDisco huella(std::string_view bytes, const platform::file::Identity& archivo,
               const fs::path& ruta) {
  EnDisco e;
  e.existe = true;
  e.tamano = bytes.size();
  struct stat st {};
  if (::stat(ruta.c_str(), &st) == 0) e.modificado_ns = nanosegundos(st.st_mtim);
  e.nombre = pulte::format::hash(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  identificar(e, archivo);
  return e;
}

Actual en_disco(const fs::path& destino) {
  auto leido = platform::file::read_with_identity(destino);
  if (leido) {
    EnDisco e = huella(leido->bytes, leido->identity, destino);
    return {e, std::move(leido->bytes)};
  }
  struct stat st {};
  if (::stat(destino.c_str(), &st) != 0) return {};  // gone, or not to be looked at
  // Too large or unreadable: what the metadata says is all there is.
  EnDisco e;
  e.existe = true;
  e.tamano = static_cast<std::uintmax_t>(st.st_size);
  e.modificado_ns = nanosegundos(st.st_mtim);
  identificar(e, platform::file::identity_of(st));
  return {e, std::nullopt};
}

std::optional<platform::file::Mode> modo_al_guardar(const Modelo& m, const EnDisco& actual) {
  if (!m.en_disco || !m.en_disco->existe) return std::nullopt;
  const bool propio = actual.existe && actual.dueno == ::geteuid();
  // The file the window read, still this user's: its bits as they are now,
  // since its owner may have changed them meanwhile.
  if (propio && mismo_archivo(*m.en_disco, actual)) return std::nullopt;
  const auto tenia = static_cast<mode_t>(m.en_disco->modo & 0777);
  if (propio) return platform::file::Mode{static_cast<mode_t>(actual.modo & tenia), true};
  return platform::file::Mode{static_cast<mode_t>(tenia & 0666), false};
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
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"  // GCC 12's false alarm on a short concatenation
    return it->second.nombre.value_or("n" + std::to_string(id));
#pragma GCC diagnostic pop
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

namespace {

// What the writer drops of the text on disk: comments, the units no node
// uses, and the earlier of two definitions of one unit.
struct Quitado {
  std::size_t comentarios = 0;
  std::size_t sin_uso = 0;
  std::size_t repetidas = 0;

  bool algo() const { return comentarios + sin_uso + repetidas > 0; }
  // "se quitaron 3 comentarios y 1 unidad sin uso".
  std::string texto() const {
    std::vector<std::string> partes;
    const auto contar = [&](std::size_t n, const char* uno, const char* varios) {
      if (n == 1) partes.push_back(fmt::format("1 {}", uno));
      if (n > 1) partes.push_back(fmt::format("{} {}", n, varios));
    };
    contar(comentarios, "comentario", "comentarios");
    contar(sin_uso, "unidad sin uso", "unidades sin uso");
    contar(repetidas, "definición repetida", "definiciones repetidas");
    std::string t =
        partes.size() == 1 && comentarios + sin_uso + repetidas == 1 ? "se quitó " : "se quitaron ";
    for (std::size_t i = 0; i < partes.size(); ++i) {
      if (i > 0) t += i + 1 == partes.size() ? " y " : ", ";
      t += partes[i];
    }
    return t;
  }
};

Quitado quitado(std::string_view antes, std::string_view despues) {
  const auto a = store::guion::resumir(antes);
  const auto d = store::guion::resumir(despues);
  Quitado q;
  q.comentarios = a.comentarios > d.comentarios ? a.comentarios - d.comentarios : 0;
  std::vector<std::string> ua = a.unidades, ud = d.unidades;
  std::sort(ua.begin(), ua.end());
  std::sort(ud.begin(), ud.end());
  for (auto i = ua.begin(); i != ua.end();) {
    const auto fin = std::upper_bound(i, ua.end(), *i);
    const auto [de, hasta] = std::equal_range(ud.begin(), ud.end(), *i);
    const auto lineas = static_cast<std::size_t>(fin - i);
    const auto quedan = static_cast<std::size_t>(hasta - de);
    if (quedan == 0) {
      ++q.sin_uso;
      q.repetidas += lineas - 1;
    } else if (lineas > quedan) {
      q.repetidas += lineas - quedan;
    }
    i = fin;
  }
  return q;
}

}  // namespace

void guardar_con(Modelo& m, const platform::file::SystemCalls& s) {
  // A model without a file has nowhere to save.
  if (!m.archivo) {
    m.mensaje = "sin archivo: abrí con `sorvek-app <archivo>`";
    return;
  }
  // The saved copy alone loses its unused units.
  std::optional<DocSorvek> espacio;
  const DocSorvek& doc = a_guardar(m, espacio);
  const std::string texto = store::guion::escribir(doc);
  // The canvas can build documents the reader refuses; they are written all
  // the same, since refusing would keep the work on screen only, but the
  // user hears of it now.
  const auto releido = store::guion::parsear(texto);

  auto destino = destino_de(*m.archivo, m.enlace);
  if (!destino) {
    m.mensaje = fmt::format("no se pudo guardar: {}", destino.error().texto());
    return;
  }
  // Another window or program wrote the file since this one read it, or put
  // another file at the name (another user's, with the same bytes maybe):
  // the first save leaves it alone and says so; a second one, while the same
  // file still holds the same, replaces it and keeps it beside. A file
  // removed since holds nothing to lose. A file that could not be read as a
  // document is not on the canvas at all: the same two steps.
  const Actual actual = en_disco(*destino);
  const auto mismo = [](const EnDisco& x, const EnDisco& y) {
    return x.existe == y.existe && x.tamano == y.tamano && x.nombre == y.nombre &&
           (!x.existe || mismo_archivo(x, y));
  };
  const bool cambiado = m.en_disco && actual.estado.existe && !mismo(*m.en_disco, actual.estado);
  const bool sin_leer = m.archivo_ilegible && actual.estado.existe;
  if ((cambiado || sin_leer) && !(m.cambio_avisado && mismo(*m.cambio_avisado, actual.estado))) {
    m.cambio_avisado = actual.estado;
    m.mensaje =
        sin_leer
            ? "el archivo del disco no se pudo leer y guardar lo perdería: Ctrl+S otra vez lo "
              "reemplaza y lo conserva al lado"
            : "el archivo cambió en el disco desde que lo abriste: Ctrl+S otra vez lo reemplaza";
    return;
  }
  std::optional<fs::path> antes;
  // An unread file is kept as the original below, changed or not.
  if (cambiado && !m.archivo_ilegible) {
    auto guardado = conservar_antes(*destino, s);
    if (!guardado) {
      m.mensaje = fmt::format("no se pudo guardar: {}", guardado.error().texto());
      return;
    }
    antes = std::move(*guardado);
  }
  // A file that failed to load is not on the canvas, and text the writer
  // drops (comments, units no node uses, a unit defined twice) is not either:
  // keep the file before the first save that would lose it.
  const Quitado q =
      actual.bytes && !m.archivo_ilegible && !antes ? quitado(*actual.bytes, texto) : Quitado{};
  std::optional<fs::path> original;
  if (m.archivo_ilegible || q.algo()) {
    auto guardado = conservar_original(*destino, s);
    if (!guardado) {
      m.mensaje = fmt::format("no se pudo guardar: {}", guardado.error().texto());
      return;
    }
    original = std::move(*guardado);
    m.archivo_ilegible = false;
  }
  // Saves of this file cut short by a kill left their temporary files.
  (void)platform::file::remove_dead_temporaries(*destino);
  auto hecho = reemplazar(*destino, texto, s, modo_al_guardar(m, actual.estado));
  if (!hecho) {
    m.mensaje = fmt::format("no se pudo guardar: {}", hecho.error().texto());
    return;
  }
  m.en_disco = huella(texto, *hecho, *destino);
  m.cambio_avisado.reset();
  m.guardado = recuperar::huella_de(texto);
  m.cierre_avisado.reset();

  // The status: the saved document's name and whatever was kept beside it.
  const auto nombre = store::nombre_de(doc);
  std::string aviso =
      fmt::format("guardado · {}", nombre ? store::hex(*nombre).substr(0, 12) : std::string("?"));
  if (antes) {
    aviso += fmt::format(" · lo que había en el disco quedó en {}", antes->filename().string());
  }
  if (q.algo()) aviso += " · " + q.texto();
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
