// The accessibility tree as the platform bridge takes it: node records, the
// whole-tree update, and the adapter that hands updates to assistive clients
// and passes their requests back through three handlers. A null adapter
// (no bus) and a recording adapter (tests) are here too.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::accesibilidad {

enum class Rol : std::uint8_t {
  Window,
  Button,
  TextInput,
  MultilineTextInput,
  Heading,
  CheckBox,
  Label,
  Link,
  MenuItem,
  Tab,
  Image,
  Slider,
  Group,
  TabList,
  Toolbar,
  MenuBar,
  Menu,
  List,
  ListItem,
  Tree,
  TreeItem,
  Table,
  Row,
  Cell,
  ColumnHeader,
  ProgressIndicator,
  Alert,
  Status,
  Tooltip,
  Switch,
  Dialog,
  Terminal,
  Splitter,
  GenericContainer,
  // Shown by the bridge itself to speak an announcement to clients that
  // take no announcement event.
  Notification,
};

enum class Accion : std::uint8_t { Click, Focus, Collapse, Expand, ScrollIntoView };

struct Limites {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  friend bool operator==(const Limites&, const Limites&) = default;
};

// A text field's selection in characters: the anchor, where it began, and
// the caret, where it ends; equal when nothing is selected.
struct SeleccionTexto {
  std::uint32_t ancla = 0, cursor = 0;
  friend bool operator==(const SeleccionTexto&, const SeleccionTexto&) = default;
};

// A text to be spoken once, now, whatever has the focus; a new `serie`
// asks again.
struct Anuncio {
  std::uint64_t serie = 0;
  std::string texto;
  friend bool operator==(const Anuncio&, const Anuncio&) = default;
};

struct Nodo {
  Rol rol = Rol::GenericContainer;
  std::optional<Limites> limites;
  std::optional<std::string> etiqueta;
  std::optional<std::string> descripcion;
  std::optional<std::string> valor;
  std::optional<bool> marcado;  // toggle state
  std::optional<bool> expandido;
  std::optional<bool> seleccionado;  // none: the node cannot be selected
  std::optional<SeleccionTexto> seleccion_texto;
  std::optional<Anuncio> anuncio;
  bool invalido = false;  // its value or entry is in error
  bool deshabilitado = false;
  bool solo_lectura = false;
  bool requerido = false;
  std::uint8_t acciones = 0;  // bit per Accion
  std::vector<std::uint64_t> hijos;

  void agregar(Accion a) { acciones = static_cast<std::uint8_t>(acciones | bit(a)); }
  bool soporta(Accion a) const { return (acciones & bit(a)) != 0; }
  static std::uint8_t bit(Accion a) {
    return static_cast<std::uint8_t>(1u << static_cast<unsigned>(a));
  }
  friend bool operator==(const Nodo&, const Nodo&) = default;
};

// The tree description sent with every update.
struct DescripcionArbol {
  std::uint64_t raiz = 1;
  std::optional<std::string> toolkit;
  std::optional<std::string> version;
  friend bool operator==(const DescripcionArbol&, const DescripcionArbol&) = default;
};

// One whole tree: it replaces the previous one; the order of the pairs
// carries no meaning.
struct Actualizacion {
  std::vector<std::pair<std::uint64_t, Nodo>> nodos;
  DescripcionArbol arbol;
  std::array<std::uint8_t, 16> arbol_id{};
  std::uint64_t foco = 1;
};

// A client's change of a field's text, in characters: the run [desde,
// hasta) replaced by `texto`, the caret after it; without a text, only the
// selection moves, anchored at `desde` with the caret at `hasta`.
struct EdicionTexto {
  std::uint32_t desde = 0, hasta = 0;
  std::optional<std::string> texto;
  friend bool operator==(const EdicionTexto&, const EdicionTexto&) = default;
};

struct Peticion {
  std::uint64_t destino = 0;
  std::optional<Accion> accion;  // none: an action this tree does not know
  std::optional<std::string> datos;
  std::optional<EdicionTexto> edicion;  // with no action
};

// A key of the window as the desktop's key listeners take it (X11's
// terms): offered to them before the window handles it.
struct EventoTecla {
  bool pulsada = true;
  std::uint32_t simbolo = 0;        // keysym
  std::uint32_t codigo = 0;         // hardware key code
  std::uint32_t modificadores = 0;  // X modifier mask
  std::uint32_t tiempo = 0;         // milliseconds
  std::string texto;                // the character typed, or the key's name
  bool es_texto = false;
};

// What the adapter calls when a client asks for the tree, asks for an
// action, or goes away. They may run outside the UI thread.
struct Manejadores {
  std::function<void()> activacion;
  std::function<void(const Peticion&)> accion;
  std::function<void()> desactivacion;
};

class Adaptador {
 public:
  virtual ~Adaptador() = default;
  // Replaces the handlers (the window's loop attaches them).
  virtual void conectar(Manejadores m) = 0;
  // Calls `construir` and hands its tree over only while a client is
  // active; true when it did.
  virtual bool actualizar_si_activo(const std::function<Actualizacion()>& construir) = 0;
  // Where the window's top-left corner lies on screen, for clients that ask
  // in screen coordinates (the tree's bounds are the window's). UI thread.
  virtual void origen_ventana(double /*x*/, double /*y*/) {}

  // Secondary windows publish their trees beside the main window's, each
  // under the key (not 0) its application opened it with; the same rule
  // as `actualizar_si_activo` holds. Their nodes take no actions.
  virtual bool actualizar_secundaria_si_activo(std::uint64_t /*clave*/,
                                               const std::function<Actualizacion()>&) {
    return false;
  }
  // The window closed: its tree goes.
  virtual void secundaria_cerrada(std::uint64_t /*clave*/) {}
  virtual void origen_secundaria(std::uint64_t /*clave*/, double /*x*/, double /*y*/) {}

  // A window (0: the main one, else a secondary window's key) gained or
  // lost the keyboard focus. UI thread.
  virtual void ventana_activa(std::uint64_t /*clave*/, bool /*activa*/) {}
  // Offers a key of the main window to the desktop's key listeners, and
  // waits briefly for their answer: true when one of them consumed it, and
  // the window must drop it. UI thread.
  virtual bool tecla_consumida(const EventoTecla&) { return false; }
};

// No assistive technology reachable: nothing is ever built.
class AdaptadorNulo final : public Adaptador {
 public:
  void conectar(Manejadores) override {}
  bool actualizar_si_activo(const std::function<Actualizacion()>&) override { return false; }
};

// Keeps every update and injects client requests, for tests.
class AdaptadorGrabador final : public Adaptador {
 public:
  void conectar(Manejadores m) override;
  bool actualizar_si_activo(const std::function<Actualizacion()>& construir) override;
  bool actualizar_secundaria_si_activo(std::uint64_t clave,
                                       const std::function<Actualizacion()>& construir) override;
  void secundaria_cerrada(std::uint64_t clave) override;

  // A client appears (asks for the tree) or leaves.
  void activar();
  void desactivar();
  void pedir_accion(Peticion p);

  bool activo() const;
  std::vector<Actualizacion> actualizaciones() const;
  std::optional<Actualizacion> ultima() const;
  // The last tree of each secondary window still open.
  std::map<std::uint64_t, Actualizacion> secundarias() const;

  void ventana_activa(std::uint64_t clave, bool activa) override;
  bool tecla_consumida(const EventoTecla& t) override;
  // The windows' focus changes and the keys offered, in order; keys are
  // consumed while `consumir` holds.
  std::vector<std::pair<std::uint64_t, bool>> activaciones() const;
  std::vector<EventoTecla> teclas() const;
  void consumir(bool si);

 private:
  mutable std::mutex m_;
  Manejadores h_;
  bool activo_ = false;
  std::vector<Actualizacion> actualizaciones_;
  std::map<std::uint64_t, Actualizacion> secundarias_;
  std::vector<std::pair<std::uint64_t, bool>> activaciones_;
  std::vector<EventoTecla> teclas_;
  bool consumir_ = false;
};

}  // namespace platform::accesibilidad
