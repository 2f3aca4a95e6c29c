#include "sorvek/app_mirvane/diag.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <set>
#include <utility>
#include <vector>

#include "platform/utf8/utf8.hpp"
#include "sorvek/app_mirvane/diag_p.hpp"

namespace sorvek::app_mirvane::diag {

using core::doc::Cuerpo;

namespace {

// `texto` padded with blanks to `ancho` characters; a longer text stays whole.
std::string relleno(std::string_view texto, std::size_t ancho) {
  const std::size_t caracteres = platform::utf8::count(texto);
  std::string s(texto);
  if (caracteres < ancho) s.append(ancho - caracteres, ' ');
  return s;
}

std::string_view clase_de(const Cuerpo& c) {
  struct Clase {
    std::string_view operator()(const core::doc::cuerpo::Expresion&) const { return "expr"; }
    std::string_view operator()(const core::doc::cuerpo::Constante&) const { return "cte"; }
    std::string_view operator()(const core::doc::cuerpo::Deslizador&) const { return "perilla"; }
    std::string_view operator()(const core::doc::cuerpo::Retardo&) const { return "retardo"; }
    std::string_view operator()(const core::doc::cuerpo::Subgrafo&) const { return "subgrafo"; }
  };
  return c.visitar(Clase{});
}

std::string valor_de(const core::eval::Resultado* r) {
  if (r == nullptr) return "sin evaluar";
  if (!r->has_value()) return "ERROR " + r->error().texto();
  const expr::Valor& v = r->value();
  return fmt::format("{}  [{}·{}]", expr::a_texto(v), v.magnitud.es_exacto() ? "exacto" : "aprox",
                     expr::a_texto(v.dimension));
}

}  // namespace

std::string informe(const modelo::Modelo& m) {
  std::string out = fmt::format(
      "\n── sorvek · paso {} · {} nodos · {} cables · {} evaluaciones de nodo acumuladas\n",
      m.estado.pasos, m.doc.nodos.size(), m.doc.aristas.size(), m.evaluaciones);
  // The free pins of every node from one catalogue and one pass over the
  // cables, not a scan of all cables per node.
  const expr::Catalogo& catalogo = m.doc.catalogo();
  std::set<std::pair<std::uint64_t, std::string_view>> alimentados;
  for (const auto& c : m.doc.aristas) alimentados.emplace(c.a, c.pin);
  for (const auto& [id, n] : m.doc.nodos) {
    out += "  #";
    out += relleno(std::to_string(id), 3);
    out += ' ';
    out += relleno(n.etiqueta(), 14);
    out += ' ';
    out += relleno(clase_de(n.cuerpo), 8);
    out += " vista=";
    out += relleno(modelo::nombre_vista(m.vista_de(id)), 8);
    out += ' ';
    out += valor_de(m.estado.valor(id));
    std::vector<std::string> libres = n.pines(catalogo);
    std::erase_if(libres, [&, id = id](const std::string& p) {
      return alimentados.count({id, p}) != 0;
    });
    if (!libres.empty()) out += fmt::format("  pines libres: {}", fmt::join(libres, ", "));
    out += '\n';
  }
  return out;
}

void volcar(const modelo::Modelo& m) { detail::volcar_en(kRuta, m); }

namespace detail {

void volcar_en(const char* ruta, const modelo::Modelo& m) {
  struct stat st {};
  if (::lstat(ruta, &st) != 0) return;
  const std::string texto = informe(m);
  // Never created, never through a link; non-blocking so that a FIFO planted
  // under the name cannot hold the UI thread.
  const int fd = ::open(ruta, O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  // The report shows the document's values: only a file nobody else may
  // read gets it (group bits stand for any ACL entries too).
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
      (st.st_mode & (S_IRGRP | S_IROTH)) == 0) {
    std::size_t hecho = 0;
    while (hecho < texto.size()) {
      const ssize_t n = ::write(fd, texto.data() + hecho, texto.size() - hecho);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      hecho += static_cast<std::size_t>(n);
    }
  }
  ::close(fd);
}

}  // namespace detail

}  // namespace sorvek::app_mirvane::diag
