// The key map and the update.
#include <cmath>
#include <utility>

#include "mirvane/widgets/nodegraph/zoom.hpp"
#include "sorvek/app_mirvane/modelo.hpp"

namespace sorvek::app_mirvane::modelo {

using mirvane::entrada::KeyEvent;
using mirvane::entrada::KeyState;
using mirvane::entrada::NamedKey;

namespace {

// The key as the command input gets it: pressed, all else unchanged.
Msg al_campo(const KeyEvent& k) {
  KeyEvent copia = k;
  copia.state = KeyState::Pressed;
  return msg::Campo{mirvane::widgets::text_input::evento::Key{std::move(copia)}};
}

// A pointer offset the model can take: a NaN or an infinite one would poison
// the pan, a node's place or a knob's running value for good.
bool usable(float d) { return std::isfinite(d); }

}  // namespace

std::optional<Msg> Modelo::on_key(const KeyEvent& k) const {
  if (k.state == KeyState::Released) return std::nullopt;
  const bool ctrl = k.modifiers.ctrl;

  if (const auto nombrada = k.key.named()) {
    switch (*nombrada) {
      case NamedKey::Enter:
        if (!ctrl) return msg::Enviar{};
        if (seleccion) return msg::Entrar{*seleccion};
        return std::nullopt;
      case NamedKey::Escape:
        if (!escalones.empty()) return msg::Volver{};
        return msg::Deseleccionar{};
      case NamedKey::Space:
        if (entrada.is_empty()) return msg::Avanzar{};
        return al_campo(k);
      case NamedKey::Delete:
        return msg::Borrar{};
      case NamedKey::Backspace:
      case NamedKey::Tab:
      case NamedKey::Insert:
      case NamedKey::Home:
      case NamedKey::End:
      case NamedKey::PageUp:
      case NamedKey::PageDown:
      case NamedKey::ArrowUp:
      case NamedKey::ArrowDown:
      case NamedKey::ArrowLeft:
      case NamedKey::ArrowRight:
      case NamedKey::Shift:
      case NamedKey::Control:
      case NamedKey::Alt:
      case NamedKey::Meta:
      case NamedKey::CapsLock:
      case NamedKey::F1:
      case NamedKey::F2:
      case NamedKey::F3:
      case NamedKey::F4:
      case NamedKey::F5:
      case NamedKey::F6:
      case NamedKey::F7:
      case NamedKey::F8:
      case NamedKey::F9:
      case NamedKey::F10:
      case NamedKey::F11:
      case NamedKey::F12:
      case NamedKey::Other:
        return al_campo(k);
    }
    return al_campo(k);
  }

  const std::string& texto = *k.key.character();
  if (ctrl) {
    // Ctrl with a letter never types: the runtime copies on its own.
    if (texto == "0") return msg::VistaInicial{};
    if (texto == "s" || texto == "S") return msg::Guardar{};
    return std::nullopt;
  }
  if (entrada.is_empty() && (texto == "y" || texto == "Y")) return msg::ModoDidactico{};
  return al_campo(k);
}

void Modelo::aplicar(Msg m) {
  struct Aplicar {
    Modelo& m;

    void operator()(msg::Campo& c) const {
      // Never null by contract; a model whose adapter was taken out still
      // edits, with nothing to paste.
      if (m.portapapeles) {
        m.entrada.handle(std::move(c.evento), *m.portapapeles);
      } else {
        mirvane::widgets::text_editor_core::clipboard::NullClipboard ninguno;
        m.entrada.handle(std::move(c.evento), ninguno);
      }
    }
    void operator()(msg::Enviar&) const { m.enviar(); }
    void operator()(msg::Seleccionar& s) const {
      m.seleccion = s.id;
      m.mensaje.reset();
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
      it->second.x = x;
      it->second.y = y;
      ++m.generacion;
    }
    void operator()(msg::Conectar& c) const {
      auto destino = m.doc.nodo(c.a);
      if (!destino) return;
      const std::vector<std::string> pines = m.doc.pines_de(c.a);
      if (c.pin >= pines.size()) return;
      // A cable replaced inside a subgraph may leave its old source as a
      // second head: then the cable is refused.
      const std::vector<core::doc::Arista> antes = m.doc.aristas;
      auto hecho = m.doc.conectar(c.de, c.a, pines[c.pin]);
      if (!hecho) {
        m.mensaje = hecho.error().texto();
        return;
      }
      if (auto por_que = m.sin_salida_unica()) {
        m.doc.aristas = antes;
        m.mensaje = *por_que;
        return;
      }
      m.mensaje.reset();
      m.reevaluar_todo();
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
      m.mover_perilla(id, m.arrastre->second);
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
  };
  std::visit(Aplicar{*this}, m);
}

}  // namespace sorvek::app_mirvane::modelo
