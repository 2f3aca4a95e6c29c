// The key map and the update.
#include <fmt/format.h>

#include <cmath>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "mirvane/widgets/nodegraph/zoom.hpp"
#include "platform/utf8/utf8.hpp"
#include "sorvek/app_mirvane/modelo.hpp"
#include "sorvek/app_mirvane/recuperar.hpp"

namespace sorvek::app_mirvane::modelo {

using mirvane::input::EditingKey;
using mirvane::input::KeyEvent;
using mirvane::input::KeyState;

namespace {

// The key as the command input gets it: pressed, all else unchanged.
Msg al_campo(const KeyEvent& k) {
  KeyEvent copia = k;
  copia.state = KeyState::Pressed;
  return msg::Campo{mirvane::widgets::text_input::event::Key{std::move(copia)}};
}

// What a paste may bring into the one command line: far more than any
// expression a person writes, far less than a clipboard can hold.
constexpr std::size_t kPegadoMax = std::size_t{64} << 10;

// The clipboard as the command input sees it: a paste comes as well-formed
// UTF-8 on one line (a line break, CR LF included, and every other control
// character become one blank), and a longer text than `kPegadoMax` is not
// pasted at all, which `demasiado` then tells.
class PortapapelesDeLinea final : public mirvane::clipboard::Clipboard {
 public:
  explicit PortapapelesDeLinea(Clipboard& sistema) : sistema_(sistema) {}

  std::optional<std::string> get() override {
    std::optional<std::string> t = sistema_.get();
    if (!t) return t;
    if (t->size() > kPegadoMax) {
      demasiado = true;
      return std::nullopt;
    }
    const std::string valido = platform::utf8::repair(*t);
    std::string linea;
    linea.reserve(valido.size());
    for (std::size_t i = 0; i < valido.size(); ++i) {
      const auto c = static_cast<unsigned char>(valido[i]);
      if (c == '\r' && i + 1 < valido.size() && valido[i + 1] == '\n') continue;
      linea.push_back(c < 0x20 || c == 0x7F ? ' ' : valido[i]);
    }
    return linea;
  }
  void set(std::string t) override { sistema_.set(std::move(t)); }

  bool demasiado = false;

 private:
  Clipboard& sistema_;
};

// A pointer offset the model can take: a NaN or an infinite one would poison
// the pan, a node's place or a knob's running value for good.
bool usable(float d) { return std::isfinite(d); }

// The node after the selected one in id order (before it, `atras`),
// wrapping around; the first (the last) without a selection. None on an
// empty canvas.
std::optional<std::uint64_t> vecino(const Modelo& m, bool atras) {
  const auto& nodos = m.doc.nodos;
  if (nodos.empty()) return std::nullopt;
  auto it = m.seleccion ? nodos.find(*m.seleccion) : nodos.end();
  if (it == nodos.end()) return atras ? nodos.rbegin()->first : nodos.begin()->first;
  if (atras) return it == nodos.begin() ? nodos.rbegin()->first : std::prev(it)->first;
  ++it;
  return it == nodos.end() ? nodos.begin()->first : it->first;
}

}  // namespace

std::optional<Msg> Modelo::on_key(const KeyEvent& k) const {
  if (k.state == KeyState::Released) return std::nullopt;
  const bool ctrl = k.modifiers.ctrl;

  if (const auto nombrada = k.key.named()) {
    // Modifiers, function keys and `Other` go to the field as they are.
    const std::optional<EditingKey> tecla = mirvane::input::editing_key(*nombrada);
    if (!tecla) return al_campo(k);
    switch (*tecla) {
      case EditingKey::Enter:
        if (!ctrl) return msg::Enviar{};
        if (seleccion) return msg::Entrar{*seleccion};
        return std::nullopt;
      case EditingKey::Escape:
        if (!escalones.empty()) return msg::Volver{};
        return msg::Deseleccionar{};
      case EditingKey::Space:
        if (entrada.is_empty()) return msg::Avanzar{};
        return al_campo(k);
      case EditingKey::Delete:
        // Like Space: a key that edits the text while there is text.
        if (entrada.is_empty()) return msg::Borrar{};
        return al_campo(k);
      case EditingKey::Tab:
        // Tab walks the canvas's nodes (Shift+Tab backwards), each one
        // selected and so focused for a screen reader.
        if (const auto id = vecino(*this, k.modifiers.shift)) return msg::Seleccionar{*id, true};
        return al_campo(k);
      case EditingKey::ArrowLeft:
      case EditingKey::ArrowRight:
        // Like Space: with an empty line the arrows move the selected knob
        // one step, as they move a slider.
        if (entrada.is_empty() && seleccion && !ctrl) {
          if (const auto paso = paso_perilla(*seleccion)) {
            const double d = *tecla == EditingKey::ArrowRight ? *paso : -*paso;
            return msg::ArrastrarPerilla{static_cast<std::uint32_t>(*seleccion),
                                         static_cast<float>(d), true};
          }
        }
        return al_campo(k);
      case EditingKey::Backspace:
      case EditingKey::Insert:
      case EditingKey::Home:
      case EditingKey::End:
      case EditingKey::PageUp:
      case EditingKey::PageDown:
      case EditingKey::ArrowUp:
      case EditingKey::ArrowDown:
        return al_campo(k);
    }
    return al_campo(k);
  }

  const std::string& texto = *k.key.character();
  if (ctrl) {
    if (texto.size() != 1) return std::nullopt;
    switch (texto[0]) {
      case '0':
        return msg::VistaInicial{};
      case 's':
      case 'S':
        return msg::Guardar{};
      case 'd':
      case 'D':
        return msg::ModoDidactico{};
      // The right click on a title bar, from the keyboard: the selected
      // node becomes a knob, or a knob a constant again.
      case 'k':
      case 'K':
        if (seleccion) return msg::Perilla{static_cast<std::uint32_t>(*seleccion)};
        return std::nullopt;
      // The command input's own clipboard and undo keys. No view of the
      // canvas holds runtime-selectable text, so the runtime never takes
      // Ctrl+C before it gets here.
      case 'a':
      case 'A':
      case 'c':
      case 'C':
      case 'v':
      case 'V':
      case 'x':
      case 'X':
        return al_campo(k);
      // Undo and redo: the text's own while the line holds text, else the
      // canvas's. An emptied line whose text has a history of its own takes
      // it first: a change of the canvas drops that history (`registrar`),
      // so it is there only when the text changed last, and a line cut or
      // deleted by mistake comes back rather than a change of the canvas.
      case 'z':
      case 'Z':
      case 'y':
      case 'Y': {
        const bool rehacer = texto[0] == 'y' || texto[0] == 'Y' || k.modifiers.shift;
        const auto& propia =
            rehacer ? entrada.editor.undo.redo_entries() : entrada.editor.undo.undo_entries();
        if (!entrada.is_empty() || !propia.empty()) return al_campo(k);
        if (rehacer) return msg::Rehacer{};
        return msg::Deshacer{};
      }
      default:
        // Any other Ctrl key would run an editor command (a comment, a
        // duplicated line) that means nothing on one command line.
        return std::nullopt;
    }
  }
  return al_campo(k);
}

void Modelo::aplicar(Msg m) {
  struct Aplicar {
    Modelo& m;

    void operator()(msg::Campo& c) const {
      // Never null by contract; a model whose adapter was taken out still
      // edits, with nothing to paste.
      mirvane::clipboard::NullClipboard ninguno;
      PortapapelesDeLinea linea(m.portapapeles ? *m.portapapeles : ninguno);
      // What the line takes (a key it handles, a click) puts the keyboard
      // there; a modifier pressed alone, a release or a right click does not.
      if (m.entrada.handle(std::move(c.evento), linea)) m.foco_en_linea = true;
      if (linea.demasiado) m.mensaje = "no se pegó: el texto pasa de 64 KiB";
    }
    void operator()(msg::Enviar&) const { m.enviar(); }
    void operator()(msg::Seleccionar& s) const {
      m.seleccion = s.id;
      m.mensaje.reset();
      if (s.mostrar) m.mostrar(s.id);
    }
    void operator()(msg::Deseleccionar&) const {
      m.seleccion.reset();
      m.mensaje.reset();
    }
    void operator()(msg::Entrar& e) const { m.entrar(e.id); }
    void operator()(msg::Volver&) const { m.volver(); }
    void operator()(msg::MoverNodo& mv) const {
      if (!usable(mv.dx) || !usable(mv.dy)) return;
      auto it = m.doc.nodos.find(mv.id);
      if (it == m.doc.nodos.end()) return;
      const float x = it->second.x + mv.dx;
      const float y = it->second.y + mv.dy;
      if (!usable(x) || !usable(y)) return;
      // One drag is one step, which keeps that node as it stood.
      const Gesto gesto{Gesto::Tipo::MoverNodo, mv.id};
      if (!m.historia.abierta(gesto) && (mv.dx != 0 || mv.dy != 0)) {
        m.registrar(*m.paso_de(mv.id, fmt::format("mover «{}»", it->second.etiqueta())), gesto);
        it = m.doc.nodos.find(mv.id);
      }
      m.escribir_nodo(it->second, [&](core::doc::Nodo& n) {
        n.x = x;
        n.y = y;
      });
    }
    void operator()(msg::Conectar& c) const {
      auto destino = m.doc.nodo(c.a);
      if (!destino) return;
      const std::vector<std::string> pines_destino = m.doc.pines_de(c.a);
      if (c.pin >= pines_destino.size()) return;
      // The step keeps the cables it changes, not the document.
      PasoNodo paso;
      paso.id = c.a;
      paso.solo_cables = true;
      paso.siguiente = m.doc.siguiente;
      paso.seleccion = m.seleccion;
      paso.que = fmt::format("cablear «{}» → «{}»", m.etiqueta_de(c.de), destino->get().etiqueta());
      // Cables alone change no line of the file but a delay's: the record
      // of names and count follows them, and its index answers the loop
      // check.
      std::optional<Seguimiento> s;
      if (m.seguido && m.seguido->generacion == m.generacion) s = std::move(m.seguido);
      m.seguido.reset();
      auto hecho = core::doc::conectar(m.doc, c.de, c.a, pines_destino[c.pin], paso.cables,
                                       s ? &s->indice : nullptr);
      if (!hecho) {
        m.seguido = std::move(s);
        m.mensaje = hecho.error().texto();
        return;
      }
      // A cable replaced inside a subgraph may leave its old source as a
      // second head: then the cable is refused.
      std::optional<std::string> por_que;
      const std::uint64_t registrados = m.historia.registrados();
      try {
        por_que = m.por_que_no_se_abriria();
        if (!por_que) m.registrar(std::move(paso));
      } catch (...) {
        if (m.historia.registrados() == registrados) paso.cables.deshacer(m.doc.aristas);
        throw;
      }
      if (por_que) {
        paso.cables.deshacer(m.doc.aristas);
        m.seguido = std::move(s);
        m.mensaje = *por_que;
        return;
      }
      m.mensaje.reset();
      core::eval::Cambios::Cables movidos = m.historia.nodo_atras()->cables_movidos(m.doc.aristas);
      bool contada = false;
      if (s) {
        s->cablear(movidos.quitados, movidos.puestos);
        contada = s->recontar(m.doc);
      }
      m.reevaluar(core::eval::Cambios{.nodos = {c.a}, .cables = movidos});
      m.seguir_tras(std::move(s), movidos, contada);
    }
    void operator()(msg::Desplazar& d) const {
      if (!usable(d.dx) || !usable(d.dy)) return;
      const float x = m.pan.first + d.dx;
      const float y = m.pan.second + d.dy;
      if (!usable(x) || !usable(y)) return;
      m.pan = {x, y};
    }
    void operator()(msg::Zoom& z) const {
      namespace ng = mirvane::widgets::nodegraph;
      if (!usable(z.delta)) return;
      // Always about the middle of a fixed 1200 x 800 area, whatever the window.
      const float nuevo = ng::zoom_step(m.zoom, z.delta);
      const ng::ViewState v =
          ng::zoom_at_center({{m.pan.first, m.pan.second}, m.zoom}, nuevo, 1200.0f, 800.0f);
      if (!usable(v.pan.x) || !usable(v.pan.y) || !usable(v.zoom)) return;
      m.pan = {v.pan.x, v.pan.y};
      m.zoom = v.zoom;
    }
    void operator()(msg::ArrastrarPerilla& a) const {
      if (!usable(a.desplazamiento)) return;
      const std::uint64_t id = a.id;
      if (!m.arrastre || m.arrastre->first != id) {
        const auto v = m.valor_perilla(id);
        m.arrastre = std::pair{id, v ? std::get<0>(*v) : 0.0};
      }
      m.arrastre->second += static_cast<double>(a.desplazamiento);
      const Gesto gesto{Gesto::Tipo::Perilla, id};
      const bool empieza =
          !m.historia.abierta(gesto) && a.desplazamiento != 0 && m.valor_perilla(id);
      if (empieza)
        m.registrar(*m.paso_de(id, fmt::format("mover perilla «{}»", m.etiqueta_de(id))), gesto);
      // A move refused at the drag's start leaves no step.
      if (!m.mover_perilla(id, m.arrastre->second) && empieza)
        (void)m.historia.retirar_en(m.doc, m.seleccion);
      // The next drag, or a key's step, starts where the knob stands.
      if (a.fin) m.arrastre.reset();
    }
    void operator()(msg::Perilla& p) const {
      m.arrastre.reset();
      m.perilla(p.id);
    }
    void operator()(msg::Borrar&) const { m.borrar(); }
    void operator()(msg::Avanzar&) const { m.avanzar(); }
    void operator()(msg::Guardar&) const { m.guardar(); }
    void operator()(msg::VistaInicial&) const {
      m.pan = {0.0f, 0.0f};
      m.zoom = 1.0f;
      m.mensaje.reset();
    }
    void operator()(msg::ModoDidactico&) const {
      m.didactico = !m.didactico;
      m.mensaje = m.didactico ? "modo didáctico: los enteros se ven como yupanas"
                              : "modo didáctico apagado";
    }
    void operator()(msg::Nada&) const {}
    void operator()(msg::Deshacer&) const { m.deshacer(); }
    void operator()(msg::Rehacer&) const { m.rehacer(); }
    void operator()(msg::CierrePendiente&) const {
      m.cierre_avisado = recuperar::huella(m);
      m.mensaje = "cambios sin guardar: Ctrl+S guarda · cerrá otra vez para salir sin guardar";
    }
    void operator()(msg::FocoLinea&) const {}
  };
  // A drag's events make one step; anything else, or the drag's end, closes it.
  const bool gesto =
      std::holds_alternative<msg::MoverNodo>(m) || std::holds_alternative<msg::ArrastrarPerilla>(m);
  if (!gesto) historia.cerrar();
  bool fin = false;
  if (const auto* mv = std::get_if<msg::MoverNodo>(&m)) fin = mv->fin;
  if (const auto* a = std::get_if<msg::ArrastrarPerilla>(&m)) fin = a->fin;
  const std::optional<std::uint64_t> seleccion_antes = seleccion;
  const bool linea_enfocada = !seleccion || foco_en_linea;
  const std::optional<std::string> mensaje_antes = mensaje;
  const bool linea_vacia = entrada.is_empty();
  const std::uint64_t generacion_antes = generacion;
  std::visit(Aplicar{*this}, m);
  // A knob turned or a time step changes values, never where a box stands;
  // a curve or a field over the turned knob stays what it was.
  if (std::holds_alternative<msg::ArrastrarPerilla>(m) || std::holds_alternative<msg::Avanzar>(m))
    plano->sigue(generacion_antes, generacion);
  if (const auto* a = std::get_if<msg::ArrastrarPerilla>(&m))
    estudios.sigue_perilla(generacion_antes, generacion, a->id);
  if (const auto* mv = std::get_if<msg::MoverNodo>(&m))
    plano->movido(mv->id, generacion_antes, generacion);
  if (fin) historia.cerrar();
  enfocar(m, seleccion_antes);
  if (linea_enfocada && seleccion && !foco_en_linea) marcador_dicho = true;
  anunciar(m, mensaje_antes, linea_vacia);
  historia.confirmar();
}

void Modelo::enfocar(const Msg& m, const std::optional<std::uint64_t>& seleccion_antes) {
  if (std::holds_alternative<msg::FocoLinea>(m))
    foco_en_linea = true;
  else if (seleccion != seleccion_antes)
    foco_en_linea = false;
}

namespace {

// What a person does to the canvas, as against the stream of a gesture, a
// keystroke in the line or a move of the selection: its status line is
// heard even when it says what it said before ("cortado" twice).
constexpr std::string_view kAdentro = "adentro";

bool es_orden(const Msg& m) {
  return std::visit(
      [](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        return !(std::is_same_v<T, msg::Campo> || std::is_same_v<T, msg::MoverNodo> ||
                 std::is_same_v<T, msg::ArrastrarPerilla> || std::is_same_v<T, msg::Desplazar> ||
                 std::is_same_v<T, msg::Zoom> || std::is_same_v<T, msg::Seleccionar> ||
                 std::is_same_v<T, msg::Deseleccionar> || std::is_same_v<T, msg::Nada> ||
                 std::is_same_v<T, msg::FocoLinea>);
      },
      m);
}

}  // namespace

void Modelo::anunciar(const Msg& m, const std::optional<std::string>& mensaje_antes,
                      bool linea_vacia) {
  std::optional<std::string> texto;
  if (std::holds_alternative<msg::Enviar>(m)) {
    // A line kept in the field was refused; a line taken may have written
    // a node that fails. An empty line sends nothing and says nothing.
    if (linea_vacia) return;
    if (mensaje && (mensaje != mensaje_antes || !entrada.is_empty())) {
      texto = mensaje;
    } else if (entrada.is_empty() && seleccion) {
      const core::eval::Resultado* r = estado.valor(*seleccion);
      if (r != nullptr && !r->has_value())
        texto = fmt::format("{}: {}", etiqueta_de(*seleccion), r->error().texto());
      else
        texto = reescritura;
    }
    // A rewrite taken: its new value, and how far it reached.
    if (texto && entrada.is_empty() && seleccion && texto->starts_with("reescrito")) {
      if (const core::eval::Resultado* r = estado.valor(*seleccion)) {
        *texto +=
            fmt::format(" · ahora: {}", r->has_value() ? r->value().rotulo() : r->error().texto());
      }
      if (cambiados) {
        // The rewritten node is among them when anything changed at all.
        const std::size_t otros = *cambiados > 0 ? *cambiados - 1 : 0;
        if (otros == 0) {
          *texto += " · no cambió ningún otro";
        } else if (otros == 1) {
          *texto += " · cambió otro nodo";
        } else {
          *texto += fmt::format(" · cambiaron otros {} nodos", otros);
        }
      }
    }
  } else if (std::holds_alternative<msg::Avanzar>(m)) {
    // A step changes values nobody has the focus on: the selected one is
    // told with it.
    texto = mensaje;
    if (texto && seleccion && hay_retardos()) {
      if (const core::eval::Resultado* r = estado.valor(*seleccion))
        *texto += fmt::format(" · {}: {}", etiqueta_de(*seleccion),
                              r->has_value() ? r->value().rotulo() : r->error().texto());
    }
  } else if (std::holds_alternative<msg::Entrar>(m) && mensaje && !escalones.empty() &&
             mensaje->starts_with(kAdentro)) {
    // Where the user now is, which the status line leaves to the breadcrumb.
    const std::vector<std::string> donde = miga();
    texto = fmt::format("{} de «{}»{}", kAdentro, donde.back(), mensaje->substr(kAdentro.size()));
  } else if (es_orden(m) || mensaje != mensaje_antes) {
    texto = mensaje;
  }
  if (texto && !texto->empty()) anuncio = Anuncio{anuncio.serie + 1, std::move(*texto)};
}

}  // namespace sorvek::app_mirvane::modelo
