#include "sorvek/app_mirvane/app.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string_view>

#include "mirvane/clipboard/clipboard.hpp"
#include "platform/file/file.hpp"
#include "platform/utf8/utf8.hpp"
#include "sorvek/app_mirvane/diag.hpp"
#include "sorvek/app_mirvane/guardar_p.hpp"
#include "sorvek/app_mirvane/recuperar.hpp"
#include "sorvek/app_mirvane/tema.hpp"
#include "sorvek/app_mirvane/vista.hpp"
#include "sorvek/store/catalogo_usuario.hpp"
#include "sorvek/store/guion.hpp"

namespace sorvek::app_mirvane::app {

namespace {

// The C library hands the arguments to the initialisers of the program
// before main; kept here so that start-up reads them without main passing
// them along. Written once, before any thread exists.
int g_argc = 0;
char** g_argv = nullptr;
void capturar(int argc, char** argv, char**) {
  g_argc = argc;
  g_argv = argv;
}
[[gnu::used, gnu::section(".init_array")]] void (*const kCapturar)(int, char**, char**) = &capturar;

// A path as the status line shows it: its bytes, with U+FFFD where they are
// not UTF-8.
std::string mostrar(const std::filesystem::path& p) { return platform::utf8::repair(p.native()); }

// A path as a notice on standard error names it: as it is when it is plain,
// else in the shell's $'…' form, which a paste reads back to the same bytes
// (a line break, a byte that is no UTF-8, a quote or a blank included).
std::string para_pegar(const std::filesystem::path& p) {
  const std::string& s = p.native();
  constexpr std::string_view kSimples = "/._-+,:@%=";
  const auto simple = [&](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           kSimples.find(static_cast<char>(c)) != std::string_view::npos;
  };
  std::string out = "$'";
  bool citar = s.empty();
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      std::size_t j = i;
      const auto cp = platform::utf8::decode(s, j);
      // Characters outside ASCII stay as they are, but for C1 controls.
      if (cp && *cp >= 0xA0) {
        out.append(s, i, j - i);
        i = j;
        continue;
      }
    }
    ++i;
    if (simple(c)) {
      out += static_cast<char>(c);
      continue;
    }
    citar = true;
    if (c == '\\' || c == '\'') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      out += fmt::format("\\x{:02x}", c);
    }
  }
  if (!citar) return s;
  out += '\'';
  return out;
}

struct Lectura {
  core::doc::DocSorvek doc;
  std::optional<std::string> mensaje;
  bool ilegible = false;  // the file exists but gave no document
  std::optional<modelo::EnDisco> en_disco;
};

// Whether a save to `ruta`, which does not exist, would create it: no link
// is there, and its directory is.
bool se_puede_crear(const std::filesystem::path& ruta) {
  std::error_code ec;
  if (std::filesystem::symlink_status(ruta, ec).type() != std::filesystem::file_type::not_found)
    return false;
  const std::filesystem::path dir = ruta.parent_path().empty() ? "." : ruta.parent_path();
  return std::filesystem::is_directory(dir, ec);
}

// The document at `ruta`; on any failure an empty one and the reason.
Lectura leer_documento_sin_memoria(const std::filesystem::path& ruta) {
  auto leido = platform::file::read_with_identity(ruta);
  if (!leido) {
    const auto* sis = std::get_if<platform::file::read_failure::System>(&leido.error().failure);
    const bool falta = sis != nullptr && sis->number == ENOENT;
    // A new document: the first save creates the file, and one that appears
    // meanwhile (another window's) is not replaced unasked.
    if (falta && se_puede_crear(ruta)) {
      return {{}, "archivo nuevo: se crea al guardar", false, modelo::EnDisco{}};
    }
    return {{}, fmt::format("{}: {}", mostrar(ruta), leido.error().texto()), !falta, std::nullopt};
  }
  const modelo::EnDisco en_disco = modelo::detail::huella(leido->bytes, leido->identity, ruta);
  auto doc = store::guion::parsear(leido->bytes);
  if (!doc) return {{}, fmt::format("{}: {}", mostrar(ruta), doc.error().texto()), true, en_disco};
  vista::colocar_apilados(*doc);
  return {std::move(*doc), std::nullopt, false, en_disco};
}

// The status when a document does not fit in the memory the process may take.
std::string no_cabe(const std::filesystem::path& ruta) {
  return fmt::format("el documento no cabe en memoria: {}", mostrar(ruta));
}

// An allocation that fails while the document is read leaves the window
// empty with the reason, as an unreadable file does, never an abort.
Lectura leer_documento(const std::filesystem::path& ruta) {
  try {
    return leer_documento_sin_memoria(ruta);
  } catch (const std::bad_alloc&) {
    return {{}, no_cabe(ruta), true, std::nullopt};
  }
}

}  // namespace

std::vector<std::string> argumentos() {
  std::vector<std::string> args;
  for (int i = 0; i < g_argc && g_argv != nullptr && g_argv[i] != nullptr; ++i)
    args.emplace_back(g_argv[i]);
  return args;
}

modelo::Modelo arrancar(const std::vector<std::string>& args, const char* sorvek_open) {
  // The program, the document path, and nothing else.
  std::optional<std::filesystem::path> ruta;
  if (args.size() >= 2) ruta = std::filesystem::path(args[1]);

  // The document, when a path was given.
  Lectura lectura;
  if (ruta) lectura = leer_documento(*ruta);

  // The user's catalogue of definitions; the document's own definitions win.
  auto [definiciones, avisos] = store::catalogo_usuario::leer();
  store::catalogo_usuario::sembrar(lectura.doc, definiciones);

  // Evaluating can run out of memory as reading can.
  std::optional<modelo::Modelo> nuevo;
  try {
    nuevo.emplace(modelo::Modelo::nuevo(std::move(lectura.doc), ruta));
  } catch (const std::bad_alloc&) {
    lectura = {{}, no_cabe(ruta.value_or(std::filesystem::path())), true, std::nullopt};
    nuevo.emplace(modelo::Modelo::nuevo({}, ruta));
  }
  modelo::Modelo m = std::move(*nuevo);
  m.archivo_ilegible = lectura.ilegible;
  m.en_disco = lectura.en_disco;

  // Only the first catalogue warning, and only when the document raised none.
  const bool sin_leer = lectura.mensaje.has_value();
  if (lectura.mensaje) {
    m.mensaje = std::move(lectura.mensaje);
  } else if (!avisos.empty()) {
    const auto cat = store::catalogo_usuario::ruta();
    m.mensaje = fmt::format("{} {}", cat ? mostrar(*cat) : std::string(), avisos.front().texto());
  }
  // Work a signal or a lost display saved last time comes before any warning.
  if (ruta) {
    if (const auto copia = recuperar::mas_nueva(*ruta)) {
      std::string aviso = fmt::format("hay cambios sin guardar más nuevos en {}", mostrar(*copia));
      if (sin_leer && m.mensaje) aviso += " · " + *m.mensaje;
      m.mensaje = std::move(aviso);
    }
  }

  // SORVEK_OPEN selects the node of that name; a value that is not UTF-8 changes nothing.
  if (sorvek_open != nullptr && platform::utf8::is_valid(sorvek_open)) {
    if (const auto id = m.por_nombre(sorvek_open)) {
      m.seleccion = id;
      m.mostrar(*id);
    } else {
      m.mensaje = fmt::format("SORVEK_OPEN={}: no hay ningún nodo así", sorvek_open);
    }
  }

  // The start-up report, appended to its file when that file exists.
  diag::volcar(m);
  return m;
}

modelo::Modelo Sorvek::init(const mirvane::runtime::Handle<Msg>&) {
  modelo::Modelo m = arrancar(argumentos(), std::getenv("SORVEK_OPEN"));
  m.portapapeles = std::make_shared<mirvane::clipboard::SystemClipboard>();
  return m;
}

mirvane::view::View<modelo::Msg> Sorvek::view(const Model& m) {
  const tema::Tema tema;
  return vista::raiz_a_medida(m, tema);
}

namespace {

// The messages that keep a step of their own before their change is
// complete: a failure after it goes back through that step. A drag's many
// messages fall back on the step its history keeps; undo and redo go back
// the way they came; the rest change nothing a failed allocation leaves
// half done.
bool vuelve_por_su_paso(const modelo::Msg& msg) {
  return std::holds_alternative<modelo::msg::Enviar>(msg) ||
         std::holds_alternative<modelo::msg::Borrar>(msg) ||
         std::holds_alternative<modelo::msg::Perilla>(msg) ||
         std::holds_alternative<modelo::msg::Conectar>(msg);
}

}  // namespace

modelo::Modelo Sorvek::update(Model m, Msg msg, const mirvane::runtime::Handle<Msg>&) {
  aplicar_a_salvo(m, std::move(msg));
  return m;
}

void aplicar_a_salvo(modelo::Modelo& m, modelo::Msg msg) {
  // Memory that runs out while editing keeps the document as it was instead
  // of ending the program. No copy of it is kept for that: every edit keeps
  // its own way back.
  using Vuelta = modelo::Modelo::Vuelta;
  const std::uint64_t registrados = m.historia.registrados();
  const std::size_t atras = m.historia.pasos_atras();
  const bool propio = vuelve_por_su_paso(msg);
  const bool deshacer = std::holds_alternative<modelo::msg::Deshacer>(msg);
  const bool rehacer = std::holds_alternative<modelo::msg::Rehacer>(msg);
  try {
    m.aplicar(std::move(msg));
  } catch (const std::bad_alloc&) {
    Vuelta vuelta = Vuelta::Ninguna;
    if (propio && m.historia.registrados() != registrados) {
      vuelta = Vuelta::Retirar;
    } else if (deshacer && m.historia.pasos_atras() < atras) {
      vuelta = Vuelta::Rehacer;
    } else if (rehacer && m.historia.pasos_atras() > atras) {
      vuelta = Vuelta::Deshacer;
    }
    m.sin_memoria(std::nullopt, vuelta);
  }
}

std::optional<modelo::Msg> Sorvek::on_key(const Model& m, const mirvane::input::KeyEvent& k) {
  return m.on_key(k);
}

std::shared_ptr<const mirvane::wire_escena::ArbolAccesible> Sorvek::a11y_tree(const Model& m,
                                                                              std::uint64_t key) {
  if (key != vista::kNodosAccesibles) return nullptr;
  return vista::nodos_accesibles(m);
}

std::optional<modelo::Msg> Sorvek::a11y_action(const Model& m, std::uint64_t key, std::uint32_t k,
                                               platform::accessibility::Action a) {
  if (key != vista::kNodosAccesibles) return std::nullopt;
  return vista::accion_accesible(m, k, a);
}

std::optional<modelo::Msg> Sorvek::a11y_set_value(const Model& m, std::uint64_t key,
                                                  std::uint32_t k, double value) {
  if (key != vista::kNodosAccesibles) return std::nullopt;
  return vista::valor_accesible(m, k, value);
}

std::optional<modelo::Msg> Sorvek::on_close_request(const Model& m) {
  if (!m.sin_guardar()) return std::nullopt;
  // Edits made after the warning are warned about again.
  if (m.cierre_avisado == recuperar::huella(m)) return std::nullopt;
  return modelo::msg::CierrePendiente{};
}

void Sorvek::on_forced_exit(const Model& m) {
  if (!m.sin_guardar()) return;
  const auto hecho = recuperar::escribir(m, para_pegar);
  if (hecho) {
    fmt::print(stderr, "sorvek · los cambios sin guardar quedaron en {}\n", para_pegar(*hecho));
  } else {
    fmt::print(stderr, "sorvek · no pude guardar los cambios sin guardar: {}\n", hecho.error());
  }
  std::fflush(stderr);
}

}  // namespace sorvek::app_mirvane::app
