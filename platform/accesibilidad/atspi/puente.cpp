// The bridge over libdbus: one private connection to the accessibility bus,
// served by one thread that polls the connection's socket and an eventfd
// that wakes it (a new tree, or the end).
#include <dbus/dbus.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>
#include <variant>

#include "platform/accesibilidad/atspi/atspi.hpp"
#include "platform/accesibilidad/atspi/cambios_p.hpp"
#include "platform/accesibilidad/atspi/introspeccion_p.hpp"
#include "platform/accesibilidad/atspi/modelo_p.hpp"
#include "platform/utf8/utf8.hpp"

namespace platform::accesibilidad::atspi {

namespace {

using namespace detail;

// "root" is no number, so nodo_de_ruta gives none for it: contestar has to compare this path
// before it looks for a node.
constexpr const char* kRutaApp = "/org/a11y/atspi/accessible/root";
// What a reference carries when there is no object to name, such as the parent of a node the root
// does not reach.
constexpr const char* kRutaNula = "/org/a11y/atspi/null";
constexpr const char* kRutaCache = "/org/a11y/atspi/cache";
constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
constexpr const char* kApplication = "org.a11y.atspi.Application";
constexpr const char* kComponent = "org.a11y.atspi.Component";
constexpr const char* kAction = "org.a11y.atspi.Action";
constexpr const char* kText = "org.a11y.atspi.Text";
constexpr const char* kEditableText = "org.a11y.atspi.EditableText";
constexpr const char* kRegistry = "org.a11y.atspi.Registry";
constexpr const char* kRutaRegistro = "/org/a11y/atspi/registry";
constexpr const char* kEventoObjeto = "org.a11y.atspi.Event.Object";
constexpr const char* kEventoFoco = "org.a11y.atspi.Event.Focus";
constexpr const char* kEventoVentana = "org.a11y.atspi.Event.Window";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
constexpr const char* kIntrospectable = "org.freedesktop.DBus.Introspectable";
constexpr const char* kBus = "org.freedesktop.DBus";

// How long the first client's call may hold the bridge's thread while the window builds a tree to
// answer from.
constexpr auto kEsperaPrimerArbol = std::chrono::seconds(1);
// What a key waits for the desktop's key listeners, as toolkits do: a
// listener that does not answer by then does not hold the window up.
constexpr int kEsperaTeclaMs = 500;
// The node the bridge adds under a window's frame to speak announcements to
// clients that listen for no announcement event; above every path number
// the runtime or the bridge hands out.
constexpr std::uint64_t kAviso = (std::uint64_t{1} << 63) | 1;
// Bounds the tracked clients, the announcement listeners and the entries read from the registry's
// list, so that no peer can make them grow without end.
constexpr std::size_t kMaxClientes = 256;
// The accessibility bus may be started on our first call.
constexpr int kEsperaBusMs = 3000;

void aviso(const std::string& texto) {
  std::fprintf(stderr, "accesibilidad: %s\n", texto.c_str());
  std::fflush(stderr);
}

// An object as D-Bus clients name it: the connection's bus name and the path inside it, sent as
// "(so)".
struct Ref {
  std::string bus, ruta;
};
using Valor = std::variant<std::string, std::int32_t, Ref>;

// One window's tree as served; key 0 is the main window.
struct Vista {
  // Goes into RutaNodo as the window, so it is part of each path handed out for this tree.
  std::uint64_t clave = 0;
  Instantanea snap;
  // Whether the next tree is compared with this one: not right after a
  // client came back, whose first walk sees the tree as it is.
  bool comparar = false;
  // The window has the keyboard focus; and what clients were last told.
  bool activa = false, activa_dicha = false;
  // The last announcement shown as a notification, when any.
  std::optional<std::string> aviso;
};

// The notification node under the window's frame, holding `texto`; added
// to the snapshot when missing.
void poner_aviso(Instantanea& s, const std::string& texto) {
  // Without a root there is no frame to hang the notification from, so the tree stays as it is.
  if (!s.raiz) return;
  if (const auto it = s.indice.find(kAviso); it != s.indice.end()) {
    // Only the text changes: the node keeps its path and position, and clients holding a reference
    // to it go on talking to the same object.
    s.nodos[it->second].nombre = texto;
    return;
  }
  NodoServido n;
  n.id = n.objeto = kAviso;
  n.rol = Rol::Notification;
  n.nombre = texto;
  n.rect = s.nodos[*s.raiz].rect;
  n.padre = *s.raiz;
  // Taken before the node joins the list, so the current size is the index it will have there:
  // after three children, 3.
  n.indice_en_padre = static_cast<std::uint32_t>(s.nodos[*s.raiz].hijos.size());
  const auto k = static_cast<std::uint32_t>(s.nodos.size());
  // This may move the whole vector, so the root is looked up again by position on the next line
  // and no reference to it is kept across the push.
  s.nodos.push_back(std::move(n));
  s.nodos[*s.raiz].hijos.push_back(k);
  // Both indexes get the entry: buscar_objeto finds the node when a client calls it, and indice is
  // where the hit test and the next announcement look.
  s.indice.emplace(kAviso, k);
  s.por_objeto.emplace(kAviso, k);
}

// The application object (no node), or a node of a window's snapshot.
struct Objeto {
  // Both pointers lead into vistas_ and its snapshots, so an Objeto lasts for one call only. It is
  // made after refrescar, because a new tree would leave it pointing at nodes that are gone.
  // Whenever nodo is set, v is too.
  const Vista* v = nullptr;
  const NodoServido* nodo = nullptr;
};

// Appends with libdbus's iterators; every string passed here is already
// valid UTF-8 (snapshot texts, our own names and bus names).
struct Escritor {
  // While a container is open only the inner writer may append. contenedor keeps that rule by
  // closing it before the outer one is used again.
  DBusMessageIter it;
  explicit Escritor(DBusMessage* m) { dbus_message_iter_init_append(m, &it); }
  explicit Escritor(const DBusMessageIter& i) : it(i) {}

  void s(const std::string& v) {
    // libdbus takes the address of the value, which for a string is the address of the pointer to
    // its characters.
    const char* p = v.c_str();
    dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &p);
  }
  void i(std::int32_t v) { dbus_message_iter_append_basic(&it, DBUS_TYPE_INT32, &v); }
  void u(std::uint32_t v) { dbus_message_iter_append_basic(&it, DBUS_TYPE_UINT32, &v); }
  void b(bool v) {
    // A D-Bus boolean is read as 32 bits, so the one-byte C++ bool has to be widened before its
    // address is passed.
    const dbus_bool_t x = v ? TRUE : FALSE;
    dbus_message_iter_append_basic(&it, DBUS_TYPE_BOOLEAN, &x);
  }
  template <class F>
  void contenedor(int tipo, const char* firma, F&& f) {
    // The copy only gives sub.it an initial value; open_container then sets it up for the inside
    // of the new container.
    Escritor sub(it);
    dbus_message_iter_open_container(&it, tipo, firma, &sub.it);
    f(sub);
    dbus_message_iter_close_container(&it, &sub.it);
  }
  void ref(const Ref& r) {
    // Structs and dictionary entries take no signature in libdbus, hence the null; arrays and
    // variants must name their contents.
    contenedor(DBUS_TYPE_STRUCT, nullptr, [&](Escritor& e) {
      e.s(r.bus);
      const char* p = r.ruta.c_str();
      dbus_message_iter_append_basic(&e.it, DBUS_TYPE_OBJECT_PATH, &p);
    });
  }
  void variante(const Valor& v) {
    // Each branch pairs the variant's signature with the writer for that type. A new alternative
    // in Valor needs its own branch, since the last one takes everything left as a Ref.
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, std::string>) {
            contenedor(DBUS_TYPE_VARIANT, "s", [&](Escritor& e) { e.s(x); });
          } else if constexpr (std::is_same_v<T, std::int32_t>) {
            contenedor(DBUS_TYPE_VARIANT, "i", [&](Escritor& e) { e.i(x); });
          } else {
            contenedor(DBUS_TYPE_VARIANT, "(so)", [&](Escritor& e) { e.ref(x); });
          }
        },
        v);
  }
};

std::string locale_del_proceso() {
  for (const char* v : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* s = std::getenv(v);
    // A variable set to nothing counts as not set and the next one is tried. The order is the
    // usual one for messages, with LC_ALL above the rest.
    if (s != nullptr && *s != '\0') return utf8_seguro(s, 128);
  }
  return "C";
}

void cerrar(DBusConnection* c) {
  if (c == nullptr) return;
  // A private connection has to be closed by its owner before the last reference goes; dropping
  // the reference alone is an error in libdbus. Null is accepted so that callers can pass a
  // connection they never opened.
  dbus_connection_close(c);
  dbus_connection_unref(c);
}

// A connection of our own to the bus at `direccion`, registered with a
// bounded wait (libdbus's own Hello would wait 25 s).
DBusConnection* abrir(const std::string& direccion) {
  DBusError e;
  dbus_error_init(&e);
  // Private, so closing it cannot affect another user of libdbus in the same process, and each
  // thread can have one of its own.
  DBusConnection* c = dbus_connection_open_private(direccion.c_str(), &e);
  if (c == nullptr) {
    dbus_error_free(&e);
    return nullptr;
  }
  // With this flag set libdbus ends the process when the bus goes away; a window has to outlive
  // its screen reader's bus.
  dbus_connection_set_exit_on_disconnect(c, FALSE);
  // Hello has to be the first message on a bus connection: until it is answered the connection has
  // no name and the bus routes nothing for it.
  DBusMessage* m =
      dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello");
  DBusMessage* r =
      m != nullptr ? dbus_connection_send_with_reply_and_block(c, m, kEsperaBusMs, &e) : nullptr;
  if (m != nullptr) dbus_message_unref(m);
  const char* nombre = nullptr;
  // `nombre` points into the reply, so the name is handed to the connection before the reply is
  // released below.
  const bool ok = r != nullptr &&
                  dbus_message_get_args(r, &e, DBUS_TYPE_STRING, &nombre, DBUS_TYPE_INVALID) &&
                  dbus_bus_set_unique_name(c, nombre);
  if (r != nullptr) dbus_message_unref(r);
  dbus_error_free(&e);
  if (!ok) {
    cerrar(c);
    return nullptr;
  }
  return c;
}

// The accessibility bus's address: AT_SPI_BUS_ADDRESS when set, else
// org.a11y.Bus on the session bus. Never autolaunches a session bus.
std::optional<std::string> direccion_a11y(std::string& por_que) {
  if (const char* d = std::getenv("AT_SPI_BUS_ADDRESS"); d != nullptr && *d != '\0') return d;
  const char* sesion = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // No desktop session at all: nothing worth a notice.
  if (sesion == nullptr || *sesion == '\0') return std::nullopt;
  // A short-lived connection, used for this one question and closed before returning; the bridge
  // itself speaks on the accessibility bus.
  DBusConnection* c = abrir(sesion);
  if (c == nullptr) {
    por_que = "no pude conectar con el bus de sesión";
    return std::nullopt;
  }
  DBusMessage* m =
      dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
  DBusError e;
  dbus_error_init(&e);
  DBusMessage* r =
      m != nullptr ? dbus_connection_send_with_reply_and_block(c, m, kEsperaBusMs, &e) : nullptr;
  if (m != nullptr) dbus_message_unref(m);
  // Holds its own copy of the address, as `s` points into a reply that is released before the
  // return.
  std::optional<std::string> dir;
  const char* s = nullptr;
  if (r != nullptr && dbus_message_get_args(r, &e, DBUS_TYPE_STRING, &s, DBUS_TYPE_INVALID) &&
      s != nullptr && *s != '\0')
    dir = s;
  else
    por_que = "el bus de accesibilidad no responde";
  if (r != nullptr) dbus_message_unref(r);
  dbus_error_free(&e);
  cerrar(c);
  return dir;
}

// Two threads meet here. The window's thread calls the public methods, which leave their data
// under m_ and wake the other; the bridge's thread owns the connection c_, the views and the
// client lists, and needs no lock for those. The handlers in h_ run on the bridge's thread, copied
// out under m_ and called with it released, so a handler may call back into this object.
class Puente final : public Adaptador {
 public:
  Puente(DBusConnection* c, const std::string& aplicacion, int ev, std::string direccion)
      : c_(c),
        ev_(ev),
        direccion_(std::move(direccion)),
        aplicacion_(utf8_seguro(aplicacion, 1024)),
        locale_(locale_del_proceso()) {
    // Its name was set by abrir. Every reference sent to clients carries it, so it has to be known
    // before the first message goes out.
    const char* propio = dbus_bus_get_unique_name(c_);
    propio_ = propio != nullptr ? propio : "";
    // In place before the thread starts, so that no message is dispatched without it.
    dbus_connection_add_filter(c_, &Puente::filtro, this, nullptr);
    // Last, because the thread uses the other members from its first instruction.
    t_ = std::thread([this] { hilo(); });
  }

  ~Puente() override {
    {
      // The flag is set under the lock that activar's wait checks it with; otherwise the notice
      // could fall between that check and the wait and be lost.
      std::lock_guard l(m_);
      parar_ = true;
    }
    cv_.notify_all();
    // The thread may be in either of two waits: the condition variable in activar or the poll in
    // hilo. Both are woken, since either could otherwise hold the join back.
    despertar();
    // The connections and the eventfd are released only after this, as the thread uses c_ and ev_
    // until it ends.
    t_.join();
    dbus_connection_remove_filter(c_, &Puente::filtro, this);
    cerrar(c_);
    cerrar(teclas_);
    ::close(ev_);
  }

  Puente(const Puente&) = delete;
  Puente& operator=(const Puente&) = delete;

  void conectar(Manejadores m) override {
    std::lock_guard l(m_);
    h_ = std::move(m);
  }

  bool actualizar_si_activo(const std::function<Actualizacion()>& construir) override {
    return entregar(0, construir);
  }

  bool actualizar_secundaria_si_activo(std::uint64_t clave,
                                       const std::function<Actualizacion()>& construir) override {
    // Key 0 belongs to the main window, so a secondary one is refused it instead of replacing the
    // main tree.
    return clave != 0 && entregar(clave, construir);
  }

  void secundaria_cerrada(std::uint64_t clave) override {
    if (clave == 0) return;
    {
      std::lock_guard l(m_);
      // A null tree is the mark for a closed window, and it replaces any tree of that window not
      // yet taken. It is left even when no client is there, because the view has to go in any
      // case.
      pendientes_[clave] = nullptr;
      origenes_.erase(clave);
      activas_.erase(clave);
    }
    despertar();
  }

  void origen_ventana(double x, double y) override { poner_origen(0, x, y); }

  void ventana_activa(std::uint64_t clave, bool activa) override {
    {
      std::lock_guard l(m_);
      // Kept as a state, not as an event: if no client is there now, the next one is still told
      // which window is active.
      activas_[clave] = activa;
    }
    despertar();
  }

  // On the UI thread's own connection: the bridge's thread never waits on
  // the window, and the window waits on no lock of the bridge's thread.
  bool tecla_consumida(const EventoTecla& t) override {
    // With no client the key goes straight to the window, at no cost in bus traffic.
    if (!activo_.load()) return false;
    if (teclas_ == nullptr) {
      if (sin_teclas_) return false;
      // Opened with the first key offered to a client, so a session that never has one pays
      // nothing. This first key may wait for the bus, up to kEsperaBusMs for its answer.
      teclas_ = abrir(direccion_);
      if (teclas_ == nullptr) {
        // A failed attempt is not repeated, or each key typed would wait for the bus again.
        sin_teclas_ = true;
        return false;
      }
    }
    DBusMessage* m = dbus_message_new_method_call(
        "org.a11y.atspi.Registry", "/org/a11y/atspi/registry/deviceeventcontroller",
        "org.a11y.atspi.DeviceEventController", "NotifyListenersSync");
    if (m == nullptr) return false;
    Escritor(m).contenedor(DBUS_TYPE_STRUCT, nullptr, [&](Escritor& e) {
      // The event's type: 0 for a press, 1 for a release. The fields from here to the last form
      // one struct, and the receiver reads them by position.
      e.u(t.pulsada ? 0 : 1);
      e.i(static_cast<std::int32_t>(t.simbolo));
      // The registry takes the code and the modifiers as 16-bit words.
      const auto corto = [&](std::uint32_t v) {
        // Keeps the low 16 bits as they are, whatever sign they take: 0x8001 goes out as -32767,
        // which has the same bits.
        const auto x = static_cast<dbus_int16_t>(v & 0xFFFF);
        dbus_message_iter_append_basic(&e.it, DBUS_TYPE_INT16, &x);
      };
      corto(t.codigo);
      corto(t.modificadores);
      e.i(static_cast<std::int32_t>(t.tiempo));
      e.s(utf8_seguro(t.texto, 64));
      e.b(t.es_texto);
    });
    DBusError err;
    dbus_error_init(&err);
    // Stops the window's thread for at most kEsperaTeclaMs. No answer in time gives a null reply,
    // and the key then counts as not consumed and reaches the window.
    DBusMessage* r = dbus_connection_send_with_reply_and_block(teclas_, m, kEsperaTeclaMs, &err);
    dbus_message_unref(m);
    dbus_bool_t consumida = FALSE;
    if (r != nullptr) {
      if (!dbus_message_get_args(r, nullptr, DBUS_TYPE_BOOLEAN, &consumida, DBUS_TYPE_INVALID))
        consumida = FALSE;
      dbus_message_unref(r);
    }
    dbus_error_free(&err);
    // Forgetting a dropped connection lets the next key open a new one. sin_teclas_ stays unset
    // here: it marks only an attempt to connect that failed.
    if (!dbus_connection_get_is_connected(teclas_)) {
      cerrar(teclas_);
      teclas_ = nullptr;
    }
    return consumida != FALSE;
  }
  void origen_secundaria(std::uint64_t clave, double x, double y) override {
    if (clave != 0) poner_origen(clave, x, y);
  }

 private:
  bool entregar(std::uint64_t clave, const std::function<Actualizacion()>& construir) {
    // Checked before calling construir, so that a window nobody is reading does not build trees.
    if (!activo_.load()) return false;
    // Built on the caller's thread and with no lock held, since a large tree takes time. From here
    // on it is const and shared, so handing it over copies a pointer.
    auto a = std::make_shared<const Actualizacion>(construir());
    {
      std::lock_guard l(m_);
      // Replaces a tree the bridge has not taken yet: only the latest state of a window matters.
      pendientes_[clave] = std::move(a);
      // What activar waits on: it compares this count with the one it saw before asking for a
      // tree.
      ++generacion_;
    }
    cv_.notify_all();
    despertar();
    return true;
  }

  void poner_origen(std::uint64_t clave, double x, double y) {
    const auto entero = [](double v) {
      // A position that is not finite counts as 0, and the rest is held to 1e9 before the cast,
      // which is undefined outside 32 bits. No wake-up is needed after storing it: origen reads
      // the value at each call.
      return std::isfinite(v) ? static_cast<std::int32_t>(std::clamp(v, -1e9, 1e9)) : 0;
    };
    std::lock_guard l(m_);
    origenes_[clave] = {entero(x), entero(y)};
  }

  void despertar() {
    const std::uint64_t uno = 1;
    // Adds one to the eventfd's counter, so several wake-ups before the thread looks merge into
    // one. The result can be ignored: the write would fail for a full counter, and then a wake-up
    // is already pending.
    [[maybe_unused]] const auto n = ::write(ev_, &uno, sizeof uno);
  }

  bool parando() {
    std::lock_guard l(m_);
    return parar_;
  }

  // ---- the thread ----

  void hilo() {
    // Only queues the message. Its answer arrives through the filter like any other and is dealt
    // with in respuesta.
    embeber();
    const int fd = [&] {
      int f = -1;
      return dbus_connection_get_socket(c_, &f) ? f : -1;
    }();
    while (!parando()) {
      // The queue is emptied before sleeping: messages libdbus has already read no longer make the
      // socket readable, so poll would not wake for them.
      while (dbus_connection_dispatch(c_) == DBUS_DISPATCH_DATA_REMAINS) {
      }
      if (!dbus_connection_get_is_connected(c_) || fd < 0) {
        aviso("se cerró el bus de accesibilidad");
        // No client can reach us any more: stop building trees.
        activo_ = false;
        break;
      }
      // Takes what was handed over meanwhile. A tree that arrives after this leaves the eventfd
      // readable, so the poll below returns at once and it is not missed.
      refrescar();
      pollfd p[2] = {{fd, POLLIN, 0}, {ev_, POLLIN, 0}};
      // Asked for only while there is something to send; a socket is nearly always writable, and
      // the loop would spin.
      if (dbus_connection_has_messages_to_send(c_)) p[0].events |= POLLOUT;
      // A signal can interrupt the wait; the loop then starts again and checks everything from the
      // top.
      if (::poll(p, 2, -1) < 0) continue;
      if ((p[1].revents & POLLIN) != 0) {
        std::uint64_t n = 0;
        // Reading sets the counter back to zero. Without it the eventfd would stay readable and
        // poll would never sleep again.
        [[maybe_unused]] const auto r = ::read(ev_, &n, sizeof n);
      }
      // Moves bytes only, with no waiting; the messages read are dispatched at the start of the
      // next turn.
      if (p[0].revents != 0) dbus_connection_read_write(c_, 0);
    }
    // Sends what is still queued before the connection is closed, such as the last answers.
    dbus_connection_flush(c_);
  }

  void embeber() {
    DBusMessage* m = dbus_message_new_method_call("org.a11y.atspi.Registry", kRutaApp,
                                                  "org.a11y.atspi.Socket", "Embed");
    if (m == nullptr) return;
    Escritor(m).ref(Ref{propio_, kRutaApp});
    // The serial is kept because the answer is matched by it: respuesta takes the registry's name
    // and our parent from that reply.
    dbus_connection_send(c_, m, &serie_embed_);
    dbus_message_unref(m);
  }

  // The last update of each window the UI thread handed over, as the
  // snapshot served, and the events that tell clients what changed.
  void refrescar() {
    std::map<std::uint64_t, std::shared_ptr<const Actualizacion>> p;
    std::map<std::uint64_t, bool> activas;
    {
      std::lock_guard l(m_);
      // Swapping empties the shared map under a brief lock. The slow part, preparing the trees,
      // then runs without it and the window's thread can go on handing over.
      p.swap(pendientes_);
      // Copied and not taken: the focus is a lasting state that each later call has to see again.
      activas = activas_;
    }
    // Trees come before the focus below, so a window that opens already active has its frame in
    // place when clients are told.
    for (const auto& [clave, a] : p) poner_arbol(clave, a.get());
    for (Vista& v : vistas_) {
      const auto it = activas.find(v.clave);
      // A window with no entry counts as not active.
      v.activa = it != activas.end() && it->second;
      decir_activa(v);
    }
  }

  // A window that gained or lost the keyboard focus, told at its frame
  // once the frame is there: screen readers follow only the events of the
  // active window.
  void decir_activa(Vista& v) {
    // Says nothing until three things hold: there is a frame, its state differs from what was last
    // told, and a client is there. As activa_dicha changes only after that, a state that could not
    // be told stays pending.
    if (!v.snap.raiz || v.activa == v.activa_dicha || !activo_.load()) return;
    v.activa_dicha = v.activa;
    const std::string ruta = ruta_de(RutaNodo{v.clave, v.snap.nodos[*v.snap.raiz].objeto});
    senal(ruta, kEventoVentana, v.activa ? "Activate" : "Deactivate", "", 0, 0, std::string());
    senal(ruta, kEventoObjeto, "StateChanged", "active", v.activa ? 1 : 0, 0, 0);
  }

  Vista* vista(std::uint64_t clave) {
    // The pointer returned is into vistas_, so adding or removing a window makes it stale.
    for (Vista& v : vistas_)
      if (v.clave == clave) return &v;
    return nullptr;
  }
  const Vista* vista(std::uint64_t clave) const {
    for (const Vista& v : vistas_)
      if (v.clave == clave) return &v;
    return nullptr;
  }

  // A window's root among the application's children, when it has a root.
  std::optional<std::int32_t> indice_en_app(const Vista& v) const {
    if (!v.snap.raiz) return std::nullopt;
    std::int32_t k = 0;
    for (const Vista& w : vistas_) {
      // Compares addresses, so `v` has to be an element of vistas_ and not a copy. Windows without
      // a root are not counted, the same rule as in hijo: if the first of three has none, the
      // third is at 1.
      if (&w == &v) return k;
      if (w.snap.raiz) ++k;
    }
    return std::nullopt;
  }

  // A window's new tree (none: the window closed).
  void poner_arbol(std::uint64_t clave, const Actualizacion* a) {
    Vista* v = vista(clave);
    if (a == nullptr) {
      // The main window's view is never removed, as principal takes the first element without
      // checking. A secondary window may also close without ever having handed over a tree.
      if (v == nullptr || clave == 0) return;
      // The index and the reference are worked out first: after the erase the view is gone and the
      // later ones have moved.
      const auto k = indice_en_app(*v);
      const std::optional<Ref> raiz =
          v->snap.raiz ? std::optional(ref_de(*v, *v->snap.raiz)) : std::nullopt;
      vistas_.erase(vistas_.begin() + (v - vistas_.data()));
      if (k && raiz) senal(kRutaApp, kEventoObjeto, "ChildrenChanged", "remove", *k, 0, *raiz);
      return;
    }
    if (v == nullptr) {
      // A window opened while a client listens: the application gained a child.
      vistas_.push_back(Vista{clave, preparar(*a), true});
      const Vista& nueva = vistas_.back();
      // A tree without a root adds no child to the application, so there is nothing to tell.
      if (const auto k = indice_en_app(nueva))
        senal(kRutaApp, kEventoObjeto, "ChildrenChanged", "add", *k, 0,
              ref_de(nueva, *nueva.snap.raiz));
      return;
    }
    Instantanea nueva = preparar(*a);
    // The window's tree knows nothing of the notification. It is put back before the comparison,
    // so that both trees have it and it is not taken for a node that disappeared.
    if (v->aviso) poner_aviso(nueva, *v->aviso);
    std::vector<Evento> eventos;
    // After a pause, or when there was no root before, the tree is taken with no events: there is
    // no earlier state a client could compare with.
    if (v->comparar && v->snap.raiz) eventos = continuar(v->snap, nueva, siguiente_objeto_);
    // Stored before any event is sent: an announcement adds its notification to v->snap, and in
    // the old tree that would be lost.
    v->snap = std::move(nueva);
    v->comparar = true;
    for (const Evento& e : eventos) emitir(*v, e);
  }

  // ---- events ----

  // One signal as AT-SPI clients take it: detail, two numbers, any data
  // and the application.
  void senal(const std::string& ruta, const char* iface, const char* miembro,
             const std::string& detalle, std::int32_t d1, std::int32_t d2, const Valor& datos) {
    DBusMessage* m = dbus_message_new_signal(ruta.c_str(), iface, miembro);
    if (m == nullptr) return;
    // The body is always "siiv(so)", in this order. Clients read it by position, so signals with
    // nothing to say in a field still fill it.
    Escritor e(m);
    e.s(detalle);
    e.i(d1);
    e.i(d2);
    e.variante(datos);
    e.ref(ref_app());
    dbus_connection_send(c_, m, nullptr);
    dbus_message_unref(m);
  }

  void emitir(Vista& v, const Evento& e) {
    // Events carry only the node's path number; the window's key completes the path.
    const auto ruta = [&](std::uint64_t id) { return ruta_de(RutaNodo{v.clave, id}); };
    if (const auto* f = std::get_if<CambioFoco>(&e)) {
      // The node that loses the focus is told first, so a client that follows the signals never
      // sees two focused nodes. The separate Focus signal repeats the news on its own interface.
      if (f->antes) senal(ruta(*f->antes), kEventoObjeto, "StateChanged", "focused", 0, 0, 0);
      senal(ruta(f->ahora), kEventoObjeto, "StateChanged", "focused", 1, 0, 0);
      senal(ruta(f->ahora), kEventoFoco, "Focus", "", 0, 0, 0);
    } else if (const auto* n = std::get_if<CambioNombre>(&e)) {
      senal(ruta(n->id), kEventoObjeto, "PropertyChange", "accessible-name", 0, 0, n->nombre);
    } else if (const auto* x = std::get_if<CambioValor>(&e)) {
      senal(ruta(x->id), kEventoObjeto, "PropertyChange", "accessible-value", 0, 0, x->valor);
    } else if (const auto* t = std::get_if<CambioTexto>(&e)) {
      senal(ruta(t->id), kEventoObjeto, "TextChanged", t->insertado ? "insert" : "delete", t->desde,
            t->largo, t->texto);
    } else if (const auto* h = std::get_if<CambioHijo>(&e)) {
      // The reference is made from the path number and not looked up, so it also works for a
      // removed child, which the new tree no longer holds.
      senal(ruta(h->padre), kEventoObjeto, "ChildrenChanged", h->agregado ? "add" : "remove",
            h->indice, 0, Ref{propio_, ruta(h->hijo)});
    } else if (const auto* c = std::get_if<CambioMarcado>(&e)) {
      senal(ruta(c->id), kEventoObjeto, "StateChanged", "checked", c->marcado ? 1 : 0, 0, 0);
    } else if (const auto* d = std::get_if<CambioDescripcion>(&e)) {
      senal(ruta(d->id), kEventoObjeto, "PropertyChange", "accessible-description", 0, 0,
            d->descripcion);
    } else if (const auto* s = std::get_if<CambioEstado>(&e)) {
      senal(ruta(s->id), kEventoObjeto, "StateChanged", std::string(s->estado), s->valor ? 1 : 0, 0,
            0);
    } else if (const auto* k = std::get_if<CambioCursor>(&e)) {
      senal(ruta(k->id), kEventoObjeto, "TextCaretMoved", "", k->cursor, 0, 0);
    } else if (const auto* t2 = std::get_if<CambioSeleccionTexto>(&e)) {
      senal(ruta(t2->id), kEventoObjeto, "TextSelectionChanged", "", 0, 0, 0);
    } else if (const auto* an = std::get_if<CambioAnuncio>(&e)) {
      anunciar(v, *an);
    }
  }

  // An announcement as the event for it, to clients that listen for it;
  // for the others (the protocol before it), as a notification that shows
  // under the window's frame with the text.
  void anunciar(Vista& v, const CambioAnuncio& a) {
    // One listener is enough to choose the event for everybody: showing the notification as well
    // would make a client that hears both speak the text twice.
    if (!anunciadores_.empty()) {
      senal(ruta_de(RutaNodo{v.clave, a.id}), kEventoObjeto, "Announcement", "", a.urgente ? 2 : 1,
            0, a.texto);
      return;
    }
    if (!v.snap.raiz) return;
    // Asked before poner_aviso, which adds the node and would make the answer always no.
    const bool nuevo = !v.snap.indice.contains(kAviso);
    // Remembered so that poner_arbol can put the notification into each later tree of this window.
    v.aviso = a.texto;
    poner_aviso(v.snap, a.texto);
    // Bound after poner_aviso on purpose, because adding a node can move the vector this refers
    // to.
    const NodoServido& raiz = v.snap.nodos[*v.snap.raiz];
    const std::string ruta = ruta_de(RutaNodo{v.clave, kAviso});
    if (nuevo) {
      // The new node is last in the list, so its index is the size minus one: with three children
      // before, the list has four and the index is 3.
      senal(ruta_de(RutaNodo{v.clave, raiz.objeto}), kEventoObjeto, "ChildrenChanged", "add",
            static_cast<std::int32_t>(raiz.hijos.size()) - 1, 0, Ref{propio_, ruta});
    } else {
      // A notification already there is first told as hidden. The change to showing below is then
      // a new appearance, even when the same text is announced twice.
      senal(ruta, kEventoObjeto, "StateChanged", "showing", 0, 0, 0);
    }
    senal(ruta, kEventoObjeto, "PropertyChange", "accessible-name", 0, 0, a.texto);
    senal(ruta, kEventoObjeto, "StateChanged", "showing", 1, 0, 0);
  }

  static DBusHandlerResult filtro(DBusConnection*, DBusMessage* m, void* yo) {
    // libdbus calls back with a plain pointer, the `this` given to add_filter. This runs inside
    // dispatch, so on the bridge's thread.
    return static_cast<Puente*>(yo)->al_mensaje(m);
  }

  DBusHandlerResult al_mensaje(DBusMessage* m) {
    switch (dbus_message_get_type(m)) {
      case DBUS_MESSAGE_TYPE_METHOD_CALL:
        llamada(m);
        // Every call is answered by us, including unknown objects and methods. Left unhandled,
        // libdbus would send an error of its own as well.
        return DBUS_HANDLER_RESULT_HANDLED;
      case DBUS_MESSAGE_TYPE_METHOD_RETURN:
      case DBUS_MESSAGE_TYPE_ERROR:
        respuesta(m);
        // Marked as not handled so that libdbus goes on with its own treatment of replies.
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
      case DBUS_MESSAGE_TYPE_SIGNAL:
        if (dbus_message_is_signal(m, kBus, "NameOwnerChanged")) dueno_cambiado(m);
        if (dbus_message_is_signal(m, kRegistry, "EventListenerRegistered")) oyente_nuevo(m, true);
        if (dbus_message_is_signal(m, kRegistry, "EventListenerDeregistered"))
          oyente_nuevo(m, false);
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
      default:
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }
  }

  void respuesta(DBusMessage* m) {
    const dbus_uint32_t serie = dbus_message_get_reply_serial(m);
    const bool error = dbus_message_get_type(m) == DBUS_MESSAGE_TYPE_ERROR;
    // Serials tell which of our calls this answers. 0 is never a valid serial, so it stands for
    // "no call in flight" and must not match.
    if (serie == serie_embed_ && serie != 0) {
      serie_embed_ = 0;
      if (error) {
        // The bridge keeps running: it only misses the desktop's reference and the registry's
        // listeners, and a client that calls directly is still served.
        aviso("el registro de accesibilidad no aceptó la aplicación");
        return;
      }
      if (const char* r = dbus_message_get_sender(m)) {
        registro_ = r;
        // The registry may have called us before its name was known and been counted as a client.
        // It is not one, and if it was alone nobody is reading the tree.
        if (clientes_.erase(registro_) > 0 && clientes_.empty()) desactivar();
      }
      DBusMessageIter it, st;
      // The signature is checked first because get_basic does not check types: it copies whatever
      // is there into the pointer given.
      if (dbus_message_has_signature(m, "(so)") && dbus_message_iter_init(m, &it)) {
        dbus_message_iter_recurse(&it, &st);
        const char* bus = nullptr;
        const char* ruta = nullptr;
        dbus_message_iter_get_basic(&st, &bus);
        dbus_message_iter_next(&st);
        dbus_message_iter_get_basic(&st, &ruta);
        escritorio_ = Ref{bus, ruta};
      }
      // Only now, since the registry's name serves both to address the question and to tell its
      // signals from those of others.
      escuchar_registro();
      return;
    }
    if (serie == serie_oyentes_ && serie != 0) {
      serie_oyentes_ = 0;
      if (!error) oyentes(m);
      return;
    }
    // What is left can only be the answer to a NameHasOwner, kept by serial with the name it asked
    // about.
    const auto q = preguntas_.find(serie);
    if (q == preguntas_.end()) return;
    const std::string nombre = std::move(q->second);
    preguntas_.erase(q);
    // Starts as true so that only a clear "no" removes the client; an error or an unreadable
    // answer leaves it in place.
    dbus_bool_t tiene = TRUE;
    if (!error && dbus_message_get_args(m, nullptr, DBUS_TYPE_BOOLEAN, &tiene, DBUS_TYPE_INVALID) &&
        !tiene)
      quitar_cliente(nombre);
  }

  void dueno_cambiado(DBusMessage* m) {
    const char *nombre = nullptr, *viejo = nullptr, *nuevo = nullptr;
    if (!dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &nombre, DBUS_TYPE_STRING, &viejo,
                               DBUS_TYPE_STRING, &nuevo, DBUS_TYPE_INVALID))
      return;
    // An empty new owner means that the name has left the bus, by closing or by a crash. This is
    // how clients that never say goodbye are dropped.
    if (*nuevo == '\0') quitar_cliente(nombre);
  }

  // ---- clients and activation ----

  void al_bus(const char* metodo, const std::string& regla_o_nombre, dbus_uint32_t* serie) {
    DBusMessage* m = dbus_message_new_method_call(kBus, "/org/freedesktop/DBus", kBus, metodo);
    if (m == nullptr) return;
    Escritor(m).s(regla_o_nombre);
    // With nowhere to keep a serial the answer would match nothing, so the bus is asked not to
    // send one.
    if (serie == nullptr) dbus_message_set_no_reply(m, TRUE);
    dbus_connection_send(c_, m, serie);
    dbus_message_unref(m);
  }

  static std::string regla(const std::string& nombre) {
    // arg0 narrows the rule to one name, so the bus does not wake us for each program that comes
    // and goes. AddMatch and RemoveMatch have to carry exactly this same text.
    return "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
           "member='NameOwnerChanged',arg0='" +
           nombre + "'";
  }

  // Screen readers listen for events before they call: a client that
  // registers a listener with the registry is one too. The registry names
  // those already there, and announces each new one.
  void escuchar_registro() {
    // Subscribed before asking for the list: a listener that registers in between then shows up in
    // one or the other. One that shows up in both does no harm, as names are kept in sets.
    for (const char* miembro : {"EventListenerRegistered", "EventListenerDeregistered"})
      al_bus("AddMatch",
             std::string("type='signal',interface='") + kRegistry + "',member='" + miembro + "'",
             nullptr);
    // Asks the very registry that answered Embed when its name is known, and the well-known name
    // otherwise.
    DBusMessage* m = dbus_message_new_method_call(registro_.empty() ? kRegistry : registro_.c_str(),
                                                  kRutaRegistro, kRegistry, "GetRegisteredEvents");
    if (m == nullptr) return;
    dbus_connection_send(c_, m, &serie_oyentes_);
    dbus_message_unref(m);
  }

  // GetRegisteredEvents: a(ss), the listener's bus name first.
  void oyentes(DBusMessage* m) {
    DBusMessageIter it, arr, st;
    if (!dbus_message_iter_init(m, &it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY)
      return;
    dbus_message_iter_recurse(&it, &arr);
    std::size_t vistos = 0;
    // `vistos` counts each entry read, also those skipped as malformed, so a long list costs a
    // bounded time.
    for (; dbus_message_iter_get_arg_type(&arr) == DBUS_TYPE_STRUCT && vistos < kMaxClientes;
         dbus_message_iter_next(&arr), ++vistos) {
      dbus_message_iter_recurse(&arr, &st);
      if (dbus_message_iter_get_arg_type(&st) != DBUS_TYPE_STRING) continue;
      const char* bus = nullptr;
      dbus_message_iter_get_basic(&st, &bus);
      if (bus == nullptr) continue;
      const char* evento = nullptr;
      // The event's name may be missing; the listener is then still noted as a client, only not
      // for announcements.
      if (dbus_message_iter_next(&st) && dbus_message_iter_get_arg_type(&st) == DBUS_TYPE_STRING)
        dbus_message_iter_get_basic(&st, &evento);
      // Comes before notar_nombre, which may activate the bridge and send events at once: by then
      // it has to be known whether this client hears announcements.
      notar_oyente(bus, evento, true);
      notar_nombre(bus);
    }
  }

  // Clients that listen for announcements get them as events; the name
  // comes as the client wrote it ("object:announcement") or as the bus
  // spells it ("Object:Announcement").
  void notar_oyente(const std::string& bus, const char* evento, bool alta) {
    if (evento == nullptr) return;
    std::string e = evento;
    // The cast matters: tolower is undefined for negative values, and a char above 127 may be one.
    for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A search and not a comparison, so a longer name that has this part inside matches too.
    if (e.find(":announcement") == std::string::npos) return;
    if (alta && anunciadores_.size() < kMaxClientes)
      anunciadores_.insert(bus);
    else if (!alta)
      anunciadores_.erase(bus);
  }

  void oyente_nuevo(DBusMessage* m, bool alta) {
    const char* emisor = dbus_message_get_sender(m);
    // Any peer can send a signal with this name, so only those of the registry that answered Embed
    // count. Until that answer registro_ is empty and equals no sender.
    if (emisor == nullptr || registro_ != emisor) return;
    DBusMessageIter it;
    if (!dbus_message_iter_init(m, &it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_STRING)
      return;
    const char* bus = nullptr;
    dbus_message_iter_get_basic(&it, &bus);
    if (bus == nullptr) return;
    const char* evento = nullptr;
    if (dbus_message_iter_next(&it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_STRING)
      dbus_message_iter_get_basic(&it, &evento);
    notar_oyente(bus, evento, alta);
    if (alta) notar_nombre(bus);
  }

  // The peer of a call, unless it is the registry setting our id.
  void notar_cliente(DBusMessage* m) {
    const char* s = dbus_message_get_sender(m);
    if (s == nullptr) return;
    // Recognised by the method and not by the sender, since the registry may set our id before its
    // Embed answer has told us its name.
    if (dbus_message_is_method_call(m, kProperties, "Set")) return;
    notar_nombre(s);
  }

  void notar_nombre(const std::string& nombre) {
    // Neither the registry nor we ourselves count as readers; counting them would keep the bridge
    // active with no client left.
    if (nombre.empty() || registro_ == nombre || propio_ == nombre) return;
    // At the bound a new client is still served but not tracked. insert tells whether the name is
    // new, so the rule and the question are sent once per client.
    if (clientes_.size() < kMaxClientes && clientes_.insert(nombre).second) {
      al_bus("AddMatch", regla(nombre), nullptr);
      // It may have left before the match was in place.
      dbus_uint32_t serie = 0;
      al_bus("NameHasOwner", nombre, &serie);
      if (serie != 0) preguntas_[serie] = nombre;
    }
    // Also runs for a client already known, so any call or listener finds the bridge active
    // afterwards.
    if (!activo_.load()) activar();
  }

  void activar() {
    std::function<void()> f;
    std::uint64_t antes = 0;
    {
      std::lock_guard l(m_);
      f = h_.activacion;
      // Noted before activo_ lets trees in, so that one handed over while the handler runs already
      // counts as new and the wait ends at once.
      antes = generacion_;
    }
    // Set before the handler is called: entregar refuses trees while this is false, and the one
    // the handler asks for would be lost.
    activo_ = true;
    if (f) f();
    std::unique_lock l(m_);
    // Holds the client's first call back until there is a tree, so that it does not see an empty
    // application. It gives up after kEsperaPrimerArbol, or when the bridge is closing, and then
    // serves what it has.
    cv_.wait_for(l, kEsperaPrimerArbol, [&] { return parar_ || generacion_ != antes; });
    l.unlock();
    // Turns the tree just received into a snapshot here, as the call being answered may have
    // started all this.
    refrescar();
  }

  void quitar_cliente(const std::string& nombre) {
    // Erased before the check below, since the two lists fill separately and a listener may be in
    // this one only.
    anunciadores_.erase(nombre);
    if (clientes_.erase(nombre) == 0) return;
    al_bus("RemoveMatch", regla(nombre), nullptr);
    if (clientes_.empty()) desactivar();
  }

  void desactivar() {
    // The exchange lets only the first call through, so the handler runs once per active period.
    if (!activo_.exchange(false)) return;
    for (Vista& v : vistas_) {
      // While inactive no trees arrive and the snapshot grows old. Comparing the next one with it
      // would send a new client changes it never saw, and clearing activa_dicha makes the active
      // window be told again.
      v.comparar = false;
      v.activa_dicha = false;
    }
    std::function<void()> f;
    {
      std::lock_guard l(m_);
      f = h_.desactivacion;
    }
    if (f) f();
  }

  void pedir(std::uint64_t id, Accion a) {
    std::function<void(const Peticion&)> f;
    {
      std::lock_guard l(m_);
      // Copied under the lock and called outside it, so a handler that calls back into the bridge
      // cannot block on m_.
      f = h_.accion;
    }
    // The id is the tree's, which the window knows, and never the path number, which only has
    // meaning for clients.
    if (f) f(Peticion{id, a, std::nullopt, std::nullopt});
  }

  void pedir_edicion(std::uint64_t id, EdicionTexto e) {
    std::function<void(const Peticion&)> f;
    {
      std::lock_guard l(m_);
      f = h_.accion;
    }
    // The same handler as for actions: a request carries either an action or an edit, and the
    // other fields stay empty.
    if (f) f(Peticion{id, std::nullopt, std::nullopt, std::move(e)});
  }

  // ---- method calls ----

  void llamada(DBusMessage* m) {
    // Comes first because a client's first call activates the bridge and waits for a tree, so that
    // this same call can be answered from it.
    notar_cliente(m);
    // Has to run before contestar: it can replace the snapshots, and the answer keeps pointers
    // into them.
    refrescar();
    DBusMessage* r = contestar(m);
    if (r == nullptr) return;  // out of memory
    // A caller that wants no reply still has its request carried out; only the sending is skipped.
    if (!dbus_message_get_no_reply(m)) dbus_connection_send(c_, r, nullptr);
    dbus_message_unref(r);
  }

  static DBusMessage* error(DBusMessage* m, const char* nombre, const std::string& texto) {
    return dbus_message_new_error(m, nombre, texto.c_str());
  }

  Ref ref_app() const { return {propio_, kRutaApp}; }
  Ref ref_nula() const { return {propio_, kRutaNula}; }
  Ref ref_de(const Vista& v, const NodoServido& n) const {
    // Uses objeto and not id: references have to survive a new tree that renumbers its nodes.
    return {propio_, ruta_de(RutaNodo{v.clave, n.objeto})};
  }
  Ref ref_de(const Vista& v, std::uint32_t i) const { return ref_de(v, v.snap.nodos[i]); }

  // Only the main window's nodes take actions: the runtime maps them back
  // to its own mounted list.
  static bool con_acciones(const Objeto& o) {
    return o.nodo != nullptr && o.nodo->acciones != 0 && o.v->clave == 0;
  }

  // A field of the main window that takes edits: its caret and text move
  // on a client's request, through the window's own messages.
  static bool editable(const Objeto& o) {
    return o.nodo != nullptr && o.v->clave == 0 && !o.nodo->solo_lectura &&
           (o.nodo->rol == Rol::TextInput || o.nodo->rol == Rol::MultilineTextInput);
  }

  // The one list for deciding what a call may reach, for GetInterfaces and for property lookups.
  // Its order counts too: a call that names no interface gets the first one that has the method.
  // The introspection data is built from the same conditions.
  std::vector<const char*> interfaces(const Objeto& o) const {
    if (o.nodo == nullptr) return {kAccessible, kApplication, kProperties, kIntrospectable};
    std::vector<const char*> v{kAccessible, kComponent};
    if (con_acciones(o)) v.push_back(kAction);
    if (texto_de(*o.nodo)) v.push_back(kText);
    if (editable(o)) v.push_back(kEditableText);
    v.push_back(kProperties);
    v.push_back(kIntrospectable);
    return v;
  }

  DBusMessage* contestar(DBusMessage* m) {
    const char* ruta = dbus_message_get_path(m);
    const char* iface = dbus_message_get_interface(m);
    const char* miembro = dbus_message_get_member(m);
    // D-Bus allows a call without an interface but not without a path or a member.
    if (ruta == nullptr || miembro == nullptr)
      return error(m, DBUS_ERROR_UNKNOWN_OBJECT, "sin objeto");
    if (std::strcmp(ruta, kRutaCache) == 0) return cache(m, iface, miembro);
    Objeto o;
    if (std::strcmp(ruta, kRutaApp) != 0) {
      const auto r = nodo_de_ruta(ruta);
      // An unreadable path, an unknown window and an unknown node all end as a null node, and so
      // in the same error below.
      o.v = r ? vista(r->ventana) : nullptr;
      o.nodo = o.v != nullptr ? o.v->snap.buscar_objeto(r->id) : nullptr;
      if (o.nodo == nullptr)
        return error(m, DBUS_ERROR_UNKNOWN_OBJECT, std::string("no hay objeto en ") + ruta);
    }
    const auto ifaces = interfaces(o);
    const auto tiene = [&](const char* i) {
      for (const char* x : ifaces)
        if (std::strcmp(x, i) == 0) return true;
      return false;
    };
    // Checked against this object's own list, so the methods behind it can count on what the list
    // stands for: Component and Action are reached only with a node, EditableText only with a
    // field that takes edits.
    if (iface != nullptr && !tiene(iface))
      return error(m, DBUS_ERROR_UNKNOWN_INTERFACE,
                   std::string("el objeto no tiene la interfaz ") + iface);
    for (const char* i : ifaces) {
      if (iface != nullptr && std::strcmp(i, iface) != 0) continue;
      // An error about arguments is an answer too and ends the search; null means only that this
      // interface has no such method.
      if (DBusMessage* r = despachar(m, i, miembro, o)) return r;
    }
    return error(m, DBUS_ERROR_UNKNOWN_METHOD, std::string("no hay método ") + miembro);
  }

  // Clients ask for a bulk copy of the tree when they first see us. Our
  // events do not cover every property a copy would hold, so it stays
  // empty and clients ask each object.
  DBusMessage* cache(DBusMessage* m, const char* iface, const char* miembro) {
    constexpr const char* kCache = "org.a11y.atspi.Cache";
    // The cache is no node and has no interface list, so the two interfaces it answers on are
    // compared by hand.
    if (iface != nullptr && std::strcmp(iface, kCache) != 0 &&
        std::strcmp(iface, kIntrospectable) != 0)
      return error(m, DBUS_ERROR_UNKNOWN_INTERFACE, std::string("no hay interfaz ") + iface);
    if (std::strcmp(miembro, "GetItems") == 0 &&
        (iface == nullptr || std::strcmp(iface, kCache) == 0))
      return con(m, "", [](Escritor& e) {
        // An empty array still has to declare the type of its elements, and clients check it.
        e.contenedor(DBUS_TYPE_ARRAY, "((so)(so)(so)iiassusau)", [](Escritor&) {});
      });
    if (std::strcmp(miembro, "Introspect") == 0)
      return con(m, "", [](Escritor& e) { e.s(introspeccion_cache()); });
    return error(m, DBUS_ERROR_UNKNOWN_METHOD, std::string("no hay método ") + miembro);
  }

  // The answer of interface `i`'s method, or nullptr when it has none so
  // called.
  DBusMessage* despachar(DBusMessage* m, const char* i, const char* miembro, const Objeto& o) {
    const std::string_view mi = miembro;
    if (std::strcmp(i, kAccessible) == 0) return accessible(m, mi, o);
    if (std::strcmp(i, kApplication) == 0) return application(m, mi);
    if (std::strcmp(i, kComponent) == 0) return component(m, mi, o);
    // The reference cannot be null here: interfaces lists Action only for objects with a node.
    if (std::strcmp(i, kAction) == 0) return action(m, mi, *o.nodo);
    if (std::strcmp(i, kText) == 0) return text(m, mi, o);
    if (std::strcmp(i, kEditableText) == 0) return editable_text(m, mi, o);
    if (std::strcmp(i, kProperties) == 0) return properties(m, mi, o);
    if (std::strcmp(i, kIntrospectable) == 0 && mi == "Introspect") {
      if (!dbus_message_has_signature(m, "")) return argumentos(m);
      DBusMessage* r = dbus_message_new_method_return(m);
      Escritor(r).s(introspeccion(o.nodo == nullptr, con_acciones(o),
                                  o.nodo != nullptr && texto_de(*o.nodo), editable(o)));
      return r;
    }
    return nullptr;
  }

  static DBusMessage* argumentos(DBusMessage* m) {
    // Tells the caller the signature it sent, the quickest way to find a wrong call from the
    // client's side.
    return error(m, DBUS_ERROR_INVALID_ARGS,
                 std::string("argumentos de tipo ") + dbus_message_get_signature(m));
  }

  template <class F>
  static DBusMessage* con(DBusMessage* m, const char* firma, F&& f) {
    // Checked before `f` runs, so a request made inside the writer, as in GrabFocus or
    // SetTextContents, does not go out for a malformed call.
    if (!dbus_message_has_signature(m, firma)) return argumentos(m);
    DBusMessage* r = dbus_message_new_method_return(m);
    if (r != nullptr) {
      Escritor e(r);
      f(e);
    }
    return r;
  }

  // The application's children are the windows' roots, the main one first.
  std::int32_t cuantos_hijos(const Objeto& o) const {
    // For a node this is the filtered list, so it agrees with the indexes that GetChildAtIndex
    // accepts.
    if (o.nodo != nullptr) return static_cast<std::int32_t>(o.nodo->hijos.size());
    std::int32_t n = 0;
    for (const Vista& v : vistas_)
      if (v.snap.raiz) ++n;
    return n;
  }

  std::optional<Ref> hijo(const Objeto& o, std::int32_t k) const {
    if (k < 0 || k >= cuantos_hijos(o)) return std::nullopt;
    if (o.nodo != nullptr) return ref_de(*o.v, o.nodo->hijos[static_cast<std::size_t>(k)]);
    // The decrement is reached only for windows with a root, so k skips the others: for k = 1 and
    // two rooted windows, the first lowers it to 0 and the second matches.
    for (const Vista& v : vistas_)
      if (v.snap.raiz && k-- == 0) return ref_de(v, *v.snap.raiz);
    return std::nullopt;
  }

  static bool es_raiz(const Objeto& o) {
    // Compares addresses within the same snapshot. It reads o.v, so callers rule out the
    // application object first.
    return o.v->snap.raiz && &o.v->snap.nodos[*o.v->snap.raiz] == o.nodo;
  }

  Ref padre(const Objeto& o) const {
    // The application's parent is the desktop object the registry named in its Embed answer;
    // before that there is none to give.
    if (o.nodo == nullptr) return escritorio_ ? *escritorio_ : ref_nula();
    if (o.nodo->padre) return ref_de(*o.v, *o.nodo->padre);
    if (es_raiz(o)) return ref_app();
    // A node that the walk from the root never reached: it can be asked for by its path, but it
    // hangs from nothing.
    return ref_nula();
  }

  std::int32_t indice_en_padre(const Objeto& o) const {
    if (o.nodo == nullptr) return -1;
    // Goes together with `padre`: without a parent the index keeps its initial 0, which would look
    // like a real position, so the parent is tested first.
    if (o.nodo->padre) return static_cast<std::int32_t>(o.nodo->indice_en_padre);
    if (es_raiz(o)) return indice_en_app(*o.v).value_or(-1);
    return -1;
  }

  std::uint32_t rol(const Objeto& o) const {
    return o.nodo == nullptr ? kRolAplicacion : rol_atspi(o.nodo->rol);
  }

  DBusMessage* accessible(DBusMessage* m, std::string_view mi, const Objeto& o) {
    if (mi == "GetChildAtIndex") {
      if (!dbus_message_has_signature(m, "i")) return argumentos(m);
      std::int32_t k = 0;
      dbus_message_get_args(m, nullptr, DBUS_TYPE_INT32, &k, DBUS_TYPE_INVALID);
      const auto h = hijo(o, k);
      // Unlike an action's result, a wrong index here is an error: there is no reference that
      // would be a true answer.
      if (!h)
        return error(m, DBUS_ERROR_INVALID_ARGS,
                     "índice de hijo fuera de rango: " + std::to_string(k));
      return con(m, "i", [&](Escritor& e) { e.ref(*h); });
    }
    if (mi == "GetChildren")
      return con(m, "", [&](Escritor& e) {
        e.contenedor(DBUS_TYPE_ARRAY, "(so)", [&](Escritor& a) {
          // hijo cannot be empty for these values of k, as it checks against the same count.
          for (std::int32_t k = 0; k < cuantos_hijos(o); ++k) a.ref(*hijo(o, k));
        });
      });
    if (mi == "GetIndexInParent") return con(m, "", [&](Escritor& e) { e.i(indice_en_padre(o)); });
    if (mi == "GetRelationSet")
      return con(m, "", [&](Escritor& e) {
        e.contenedor(DBUS_TYPE_ARRAY, "(ua(so))", [&](Escritor& a) { relaciones(a, o); });
      });
    if (mi == "GetRole") return con(m, "", [&](Escritor& e) { e.u(rol(o)); });
    if (mi == "GetRoleName" || mi == "GetLocalizedRoleName")
      return con(m, "", [&](Escritor& e) { e.s(std::string(nombre_rol(rol(o)))); });
    if (mi == "GetState")
      return con(m, "", [&](Escritor& e) {
        // The two words go out low one first, as estados fills them, in an array that always has
        // two elements.
        const auto w = estados_de(o);
        e.contenedor(DBUS_TYPE_ARRAY, "u", [&](Escritor& a) {
          a.u(w[0]);
          a.u(w[1]);
        });
      });
    if (mi == "GetAttributes")
      return con(m, "", [&](Escritor& e) {
        e.contenedor(DBUS_TYPE_ARRAY, "{ss}", [&](Escritor& a) {
          // The application has no attributes; leaving here still closes a well-formed empty
          // dictionary.
          if (o.nodo == nullptr) return;
          const auto par = [&](const char* k, std::string_view v) {
            a.contenedor(DBUS_TYPE_DICT_ENTRY, nullptr, [&](Escritor& d) {
              d.s(k);
              d.s(std::string(v));
            });
          };
          if (o.nodo->valor) par("valuetext", *o.nodo->valor);
          // A live region, as screen readers recognise one: its changes
          // are read out whole, without the focus moving there.
          if (const auto v = vivo(*o.nodo)) {
            par("live", *v);
            par("container-live", *v);
            par("atomic", "true");
            par("container-atomic", "true");
          }
        });
      });
    if (mi == "GetApplication") return con(m, "", [&](Escritor& e) { e.ref(ref_app()); });
    // The protocol's own interfaces only: clients know no others.
    if (mi == "GetInterfaces")
      return con(m, "", [&](Escritor& e) {
        e.contenedor(DBUS_TYPE_ARRAY, "s", [&](Escritor& a) {
          for (const char* i : interfaces(o))
            if (std::string_view(i).starts_with("org.a11y.atspi.")) a.s(i);
        });
      });
    return nullptr;
  }

  // A list and its items name each other: clients count an item's place
  // among the items alone ("2 of 3"), not among whatever else the list
  // holds (the canvas's cable layer).
  void relaciones(Escritor& a, const Objeto& o) const {
    if (o.nodo == nullptr) return;
    const Instantanea& snap = o.v->snap;
    constexpr std::uint32_t kHijoDe = 7, kPadreDe = 8;
    const auto relacion = [&](std::uint32_t tipo, const std::vector<std::uint32_t>& a_quien) {
      // A relation with no targets is left out whole, so a list without items reports none.
      if (a_quien.empty()) return;
      a.contenedor(DBUS_TYPE_STRUCT, nullptr, [&](Escritor& st) {
        st.u(tipo);
        st.contenedor(DBUS_TYPE_ARRAY, "(so)", [&](Escritor& refs) {
          for (const std::uint32_t k : a_quien) refs.ref(ref_de(*o.v, k));
        });
      });
    };
    // A list names those of its direct children that are items, and each of those names the list
    // back. The two halves use the same test, so a client finds both or neither.
    if (o.nodo->rol == Rol::List) {
      std::vector<std::uint32_t> items;
      for (const std::uint32_t k : o.nodo->hijos)
        if (snap.nodos[k].rol == Rol::ListItem && items.size() < kMaxHijos) items.push_back(k);
      relacion(kPadreDe, items);
    }
    if (o.nodo->rol == Rol::ListItem && o.nodo->padre &&
        snap.nodos[*o.nodo->padre].rol == Rol::List)
      relacion(kHijoDe, {*o.nodo->padre});
  }

  std::array<std::uint32_t, 2> estados_de(const Objeto& o) const {
    // Transient: our events do not cover every state (bounds, expansion,
    // flags), so clients must not cache.
    constexpr std::uint32_t kTransient = 1u << 28;
    // The application has no node to take states from, so it gives only the request not to cache.
    if (o.nodo == nullptr) return {kTransient, 0};
    // The focus is compared by the tree's id, because `foco` comes from the window and knows
    // nothing of path numbers. Only the root may be active, and only while its window has the
    // keyboard.
    auto w = estados(*o.nodo, o.nodo->id == o.v->snap.foco, es_raiz(o) && o.v->activa);
    w[0] |= kTransient;
    return w;
  }

  DBusMessage* application(DBusMessage* m, std::string_view mi) {
    // The argument, a locale category, is required by the signature but does not change the
    // answer.
    if (mi == "GetLocale") return con(m, "u", [&](Escritor& e) { e.s(locale_); });
    // Clients fall back to the accessibility bus.
    if (mi == "GetApplicationBusAddress") return con(m, "", [](Escritor& e) { e.s(""); });
    return nullptr;
  }

  std::pair<std::int32_t, std::int32_t> origen(std::uint64_t clave) {
    std::lock_guard l(m_);
    const auto it = origenes_.find(clave);
    // Returned as a copy, since the window's thread may change the entry once the lock is gone. A
    // window that never told its origin counts as being at 0,0.
    return it != origenes_.end() ? it->second : std::pair<std::int32_t, std::int32_t>{0, 0};
  }

  // A coordinate type read from the call's argument `pos`, or none.
  static std::optional<Coordenadas> coordenadas(std::uint32_t v) {
    // Checked before the cast, as the number comes from the client and the enumeration has only
    // the values 0 to 2.
    if (v > 2) return std::nullopt;
    return static_cast<Coordenadas>(v);
  }

  // A point in the given coordinates as the window's.
  std::pair<std::int32_t, std::int32_t> a_ventana(const Objeto& o, std::int32_t x, std::int32_t y,
                                                  Coordenadas c) {
    const NodoServido& n = *o.nodo;
    const auto [ox, oy] = origen(o.v->clave);
    // Where the node lies in the client's coordinates; the point's distance from it is the same in
    // the window's. With the node at (10,20) and the window at (100,50), the screen point (115,75)
    // is 5,5 from the base (110,70), so (15,25) in the window.
    const Rect base = extension(o.v->snap, n, c, ox, oy);
    return {static_cast<std::int32_t>(std::int64_t{x} - base.x + n.rect.x),
            static_cast<std::int32_t>(std::int64_t{y} - base.y + n.rect.y)};
  }

  DBusMessage* component(DBusMessage* m, std::string_view mi, const Objeto& o) {
    const NodoServido& n = *o.nodo;
    const Instantanea& snap = o.v->snap;
    const auto coords_de = [&](const char* firma) -> std::optional<Coordenadas> {
      // The signature guarantees an unsigned argument, and that is what ends the search below.
      if (!dbus_message_has_signature(m, firma)) return std::nullopt;
      DBusMessageIter it;
      dbus_message_iter_init(m, &it);
      while (dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_UINT32) dbus_message_iter_next(&it);
      std::uint32_t v = 0;
      dbus_message_iter_get_basic(&it, &v);
      return coordenadas(v);
    };
    const auto punto = [&](std::int32_t& x, std::int32_t& y) {
      dbus_message_get_args(m, nullptr, DBUS_TYPE_INT32, &x, DBUS_TYPE_INT32, &y,
                            DBUS_TYPE_INVALID);
    };
    if (mi == "GetExtents" || mi == "GetPosition") {
      const auto c = coords_de("u");
      // Covers both failures alike: a wrong signature and a coordinate type out of range.
      if (!c) return argumentos(m);
      const auto [ox, oy] = origen(o.v->clave);
      const Rect r = extension(snap, n, *c, ox, oy);
      if (mi == "GetPosition")
        return con(m, "u", [&](Escritor& e) {
          e.i(r.x);
          e.i(r.y);
        });
      return con(m, "u", [&](Escritor& e) {
        e.contenedor(DBUS_TYPE_STRUCT, nullptr, [&](Escritor& s) {
          s.i(r.x);
          s.i(r.y);
          s.i(r.w);
          s.i(r.h);
        });
      });
    }
    if (mi == "GetSize")
      return con(m, "", [&](Escritor& e) {
        e.i(n.rect.w);
        e.i(n.rect.h);
      });
    if (mi == "Contains" || mi == "GetAccessibleAtPoint") {
      // Read before the point, because this checks the signature that `punto` relies on when it
      // takes the first two integers.
      const auto c = coords_de("iiu");
      if (!c) return argumentos(m);
      std::int32_t x = 0, y = 0;
      punto(x, y);
      // Plain names: clang before 16 captures no structured binding.
      const std::pair<std::int32_t, std::int32_t> w = a_ventana(o, x, y, *c);
      const std::int32_t wx = w.first, wy = w.second;
      if (mi == "Contains")
        return con(m, "iiu", [&](Escritor& e) { e.b(n.rect.contiene(wx, wy)); });
      // The search starts from this node's position, which every node of the snapshot has in the
      // index. It returns only descendants, so a point over the node but over none of its children
      // gives the null reference.
      const auto k = nodo_en_punto(snap, snap.indice.at(n.id), wx, wy);
      return con(m, "iiu", [&](Escritor& e) { e.ref(k ? ref_de(*o.v, *k) : ref_nula()); });
    }
    if (mi == "GetLayer")
      return con(m, "", [&](Escritor& e) { e.u(n.rol == Rol::Window ? 7 : 3); });
    if (mi == "GetMDIZOrder")
      return con(m, "", [&](Escritor& e) {
        const dbus_int16_t z = -1;
        dbus_message_iter_append_basic(&e.it, DBUS_TYPE_INT16, &z);
      });
    if (mi == "GetAlpha")
      return con(m, "", [&](Escritor& e) {
        const double a = 1.0;
        dbus_message_iter_append_basic(&e.it, DBUS_TYPE_DOUBLE, &a);
      });
    // The same limit as in con_acciones: a secondary window's node is answered false even if its
    // tree lists the action.
    const bool propio = o.v->clave == 0;
    if (mi == "GrabFocus")
      return con(m, "", [&](Escritor& e) { e.b(propio && hacer(n, Accion::Focus)); });
    if (mi == "ScrollTo")
      return con(m, "u", [&](Escritor& e) { e.b(propio && hacer(n, Accion::ScrollIntoView)); });
    // Geometry belongs to the layout: nothing moves on request.
    if (mi == "ScrollToPoint") return con(m, "uii", [](Escritor& e) { e.b(false); });
    if (mi == "SetExtents") return con(m, "iiiiu", [](Escritor& e) { e.b(false); });
    if (mi == "SetPosition") return con(m, "iiu", [](Escritor& e) { e.b(false); });
    if (mi == "SetSize") return con(m, "ii", [](Escritor& e) { e.b(false); });
    return nullptr;
  }

  bool hacer(const NodoServido& n, Accion a) {
    // A request for an action the node does not offer is refused here, so the window never
    // receives it.
    if ((n.acciones & Nodo::bit(a)) == 0) return false;
    pedir(n.id, a);
    return true;
  }

  DBusMessage* action(DBusMessage* m, std::string_view mi, const NodoServido& n) {
    // Built once for the call, so the index and the name looked up below refer to the same list.
    const auto lista = acciones_de(n.acciones);
    const auto indice = [&]() -> std::optional<Accion> {
      // Starts at -1, so an argument that cannot be read ends as out of range and not as action 0.
      std::int32_t k = -1;
      dbus_message_get_args(m, nullptr, DBUS_TYPE_INT32, &k, DBUS_TYPE_INVALID);
      if (k < 0 || static_cast<std::size_t>(k) >= lista.size()) return std::nullopt;
      return lista[static_cast<std::size_t>(k)];
    };
    if (mi == "DoAction") {
      if (!dbus_message_has_signature(m, "i")) return argumentos(m);
      const auto a = indice();
      // An index out of range answers false, as does an action that was not carried out; the
      // naming methods below report an error instead, having no name to give.
      return con(m, "i", [&](Escritor& e) { e.b(a && hacer(n, *a)); });
    }
    if (mi == "GetName" || mi == "GetLocalizedName" || mi == "GetDescription" ||
        mi == "GetKeyBinding") {
      if (!dbus_message_has_signature(m, "i")) return argumentos(m);
      const auto a = indice();
      if (!a) return error(m, DBUS_ERROR_INVALID_ARGS, "índice de acción fuera de rango");
      const bool nombre = mi == "GetName" || mi == "GetLocalizedName";
      return con(m, "i", [&](Escritor& e) {
        // Descriptions and key bindings are answered as empty strings: nothing in the snapshot
        // says more than the action's name.
        e.s(nombre ? std::string(nombre_accion(*a)) : std::string());
      });
    }
    if (mi == "GetActions")
      return con(m, "", [&](Escritor& e) {
        e.contenedor(DBUS_TYPE_ARRAY, "(sss)", [&](Escritor& arr) {
          for (const Accion a : lista)
            arr.contenedor(DBUS_TYPE_STRUCT, nullptr, [&](Escritor& s) {
              s.s(std::string(nombre_accion(a)));
              s.s("");
              s.s("");
            });
        });
      });
    return nullptr;
  }

  // ---- text (a field's value, a live region's name) ----

  DBusMessage* text(DBusMessage* m, std::string_view mi, const Objeto& o) {
    const std::string_view t = texto_de(*o.nodo).value_or("");
    // Offsets in this interface count characters and not bytes, so this count is the upper limit
    // for every one of them.
    const std::int32_t n = caracteres(t);
    std::int32_t a = 0, b = 0;
    dbus_uint32_t u = 0;
    const auto leer = [&](const char* firma) {
      if (!dbus_message_has_signature(m, firma)) return false;
      DBusMessageIter it;
      dbus_message_iter_init(m, &it);
      for (int k = 0; dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_INVALID && k < 3;
           dbus_message_iter_next(&it), ++k) {
        const int tipo = dbus_message_iter_get_arg_type(&it);
        // Arguments go by type and place: the first integer to `a`, a later one to `b`, an
        // unsigned one to `u`. "iu" fills a and u, "iiu" fills all three, and types not listed are
        // passed over.
        if (tipo == DBUS_TYPE_INT32) dbus_message_iter_get_basic(&it, k == 0 ? &a : &b);
        if (tipo == DBUS_TYPE_UINT32) dbus_message_iter_get_basic(&it, &u);
      }
      return true;
    };
    // The run around `a`: one character, a word (between spaces), or the
    // whole text, which is one line.
    const auto trozo = [&](bool palabra, bool caracter) -> std::pair<std::int32_t, std::int32_t> {
      // An offset outside the text gives an empty run instead of an error. The end itself is
      // allowed, since a caret can stand there.
      if (a < 0 || a > n) return {0, 0};
      if (caracter) return {a, std::min(a + 1, n)};
      if (!palabra) return {0, n};
      // A word keeps the spaces after it, so that runs read one after another cover the whole
      // text. In "uno dos tres" offset 5 goes back to 4 and forward past the space to 8, giving
      // "dos ".
      std::int32_t i = a, j = a;
      while (i > 0 && subtexto(t, i - 1, i) != " ") --i;
      while (j < n && subtexto(t, j, j + 1) != " ") ++j;
      while (j < n && subtexto(t, j, j + 1) == " ") ++j;
      return {i, j};
    };
    const auto con_trozo = [&](const char* firma, std::pair<std::int32_t, std::int32_t> r) {
      return con(m, firma, [&](Escritor& e) {
        // The run is sent with its own bounds, which is how a client steps to the next one: it
        // asks again at the end of this one.
        e.s(std::string(subtexto(t, r.first, r.second)));
        e.i(r.first);
        e.i(r.second);
      });
    };
    const auto rect = [&](const char* firma) {
      return con(m, firma, [&](Escritor& e) {
        const auto [ox, oy] = origen(o.v->clave);
        const Rect r =
            extension(o.v->snap, *o.nodo, coordenadas(u).value_or(Coordenadas::Pantalla), ox, oy);
        e.i(r.x);
        e.i(r.y);
        e.i(r.w);
        e.i(r.h);
      });
    };
    const auto atributos = [&](const char* firma, bool rango) {
      return con(m, firma, [&](Escritor& e) {
        // No formatting is told: the dictionary is empty, and the range beside it says that this
        // holds for the whole text.
        e.contenedor(DBUS_TYPE_ARRAY, "{ss}", [](Escritor&) {});
        if (rango) {
          e.i(0);
          e.i(n);
        }
      });
    };
    if (mi == "GetText") {
      if (!leer("ii")) return argumentos(m);
      return con(m, "ii", [&](Escritor& e) { e.s(std::string(subtexto(t, a, b))); });
    }
    if (mi == "GetCharacterAtOffset") {
      if (!leer("i")) return argumentos(m);
      const std::string_view c = subtexto(t, a, a + 1);
      // Stays 0 when there is no character at the offset, the end of the text included.
      std::int32_t cp = 0;
      if (!c.empty()) {
        std::size_t i = 0;
        cp = static_cast<std::int32_t>(utf8::decode(c, i).value_or(utf8::kReplacement));
      }
      return con(m, "i", [&](Escritor& e) { e.i(cp); });
    }
    if (mi == "GetStringAtOffset") {
      if (!leer("iu")) return argumentos(m);
      // Here 0 asks for a character and 1 for a word; any other value gets the whole text as one
      // run.
      return con_trozo("iu", trozo(u == 1, u == 0));
    }
    if (mi == "GetTextAtOffset") {
      if (!leer("iu")) return argumentos(m);
      // The older call numbers its kinds differently: both 1 and 2 are answered with the word
      // around the offset.
      return con_trozo("iu", trozo(u == 1 || u == 2, u == 0));
    }
    if (mi == "GetTextBeforeOffset" || mi == "GetTextAfterOffset") {
      if (!leer("iu")) return argumentos(m);
      // Answers an empty run at the offset, held inside the text: offset 9 in a text of 5 gives
      // "", 5, 5.
      return con_trozo("iu", {std::clamp(a, 0, n), std::clamp(a, 0, n)});
    }
    const SeleccionTexto sel = seleccion_de(*o.nodo, n);
    // Equal ends are a caret and not a selection, so such a field reports none.
    const bool hay_seleccion = sel.ancla != sel.cursor;
    if (mi == "GetNSelections") return con(m, "", [&](Escritor& e) { e.i(hay_seleccion ? 1 : 0); });
    if (mi == "GetSelection") {
      if (!leer("i")) return argumentos(m);
      // There is one selection at most, so 0 is the only index with bounds to tell; any other
      // gives 0,0.
      const bool esta = hay_seleccion && a == 0;
      return con(m, "i", [&](Escritor& e) {
        // Clients expect start before end, while a selection made backwards has its anchor after
        // the caret.
        e.i(esta ? static_cast<std::int32_t>(std::min(sel.ancla, sel.cursor)) : 0);
        e.i(esta ? static_cast<std::int32_t>(std::max(sel.ancla, sel.cursor)) : 0);
      });
    }
    // The caret and the one selection move through the window's own
    // messages; the field's next tree tells where they went.
    const auto mover = [&](std::int32_t ancla, std::int32_t cursor) {
      // Positions out of range are refused and not cut, so a client working from an old text is
      // told false instead of moving the caret elsewhere.
      if (!editable(o) || ancla < 0 || cursor < 0 || ancla > n || cursor > n) return false;
      // An edit without a text moves the caret and the selection and leaves the content alone,
      // unlike one with an empty text, which deletes.
      pedir_edicion(o.nodo->id, EdicionTexto{static_cast<std::uint32_t>(ancla),
                                             static_cast<std::uint32_t>(cursor), std::nullopt});
      return true;
    };
    if (mi == "SetCaretOffset") {
      if (!leer("i")) return argumentos(m);
      return con(m, "i", [&](Escritor& e) { e.b(mover(a, a)); });
    }
    if (mi == "SetSelection") {
      // Read apart because leer keeps two integers only: with three, the last would overwrite the
      // second.
      std::int32_t k = -1, desde = 0, hasta = 0;
      if (!dbus_message_has_signature(m, "iii") ||
          !dbus_message_get_args(m, nullptr, DBUS_TYPE_INT32, &k, DBUS_TYPE_INT32, &desde,
                                 DBUS_TYPE_INT32, &hasta, DBUS_TYPE_INVALID))
        return argumentos(m);
      const bool ok = k == 0 && mover(desde, hasta);
      return con(m, "iii", [&](Escritor& e) { e.b(ok); });
    }
    if (mi == "AddSelection") {
      if (!leer("ii")) return argumentos(m);
      // One selection at most: a second one is refused.
      const bool ok = !hay_seleccion && mover(a, b);
      return con(m, "ii", [&](Escritor& e) { e.b(ok); });
    }
    if (mi == "RemoveSelection") {
      if (!leer("i")) return argumentos(m);
      // The selection is dropped by bringing both ends to the caret, so the caret stays where it
      // was.
      const bool ok =
          a == 0 && hay_seleccion &&
          mover(static_cast<std::int32_t>(sel.cursor), static_cast<std::int32_t>(sel.cursor));
      return con(m, "i", [&](Escritor& e) { e.b(ok); });
    }
    if (mi == "GetDefaultAttributes") return atributos("", false);
    if (mi == "GetAttributes") return atributos("i", true);
    if (mi == "GetAttributeRun") return atributos("ib", true);
    if (mi == "GetDefaultAttributeSet")
      return con(m, "", [](Escritor& e) { e.contenedor(DBUS_TYPE_ARRAY, "s", [](Escritor&) {}); });
    // Characters have no boxes of their own here: the field's box stands
    // for each.
    if (mi == "GetCharacterExtents") return leer("iu") ? rect("iu") : argumentos(m);
    if (mi == "GetRangeExtents") return leer("iiu") ? rect("iiu") : argumentos(m);
    // As characters have no boxes, no offset can be told from a point.
    if (mi == "GetOffsetAtPoint") return con(m, "iiu", [](Escritor& e) { e.i(-1); });
    return nullptr;
  }

  // ---- editable text: the same messages as keys typed into the field ----

  DBusMessage* editable_text(DBusMessage* m, std::string_view mi, const Objeto& o) {
    const std::string_view t = texto_de(*o.nodo).value_or("");
    const std::int32_t n = caracteres(t);
    const auto reemplazar = [&](std::int32_t desde, std::int32_t hasta, std::string texto) {
      // The range is brought inside the text, and a negative end means the end of the text. With 5
      // characters, 2 to -1 is 2 to 5, and 3 to 1 becomes the empty range at 3.
      desde = std::clamp(desde, 0, n);
      hasta = hasta < 0 ? n : std::clamp(hasta, desde, n);
      pedir_edicion(o.nodo->id,
                    EdicionTexto{static_cast<std::uint32_t>(desde),
                                 static_cast<std::uint32_t>(hasta), utf8_seguro(texto)});
      return true;
    };
    std::int32_t a = 0, b = 0;
    const char* texto = nullptr;
    if (mi == "SetTextContents") {
      if (!dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &texto, DBUS_TYPE_INVALID))
        return argumentos(m);
      // The edit is made inside the writer, that is, after con has checked that the call carries
      // one string and nothing else.
      return con(m, "s", [&](Escritor& e) { e.b(reemplazar(0, n, texto)); });
    }
    if (mi == "InsertText") {
      if (!dbus_message_get_args(m, nullptr, DBUS_TYPE_INT32, &a, DBUS_TYPE_STRING, &texto,
                                 DBUS_TYPE_INT32, &b, DBUS_TYPE_INVALID))
        return argumentos(m);
      // `length` counts the bytes of the text to take, as toolkits read it.
      std::string_view trozo = texto;
      // A cut by bytes can fall inside a character; utf8_seguro in reemplazar then turns the
      // broken piece into U+FFFD. A negative length, or one past the end, takes the whole text.
      if (b >= 0 && static_cast<std::size_t>(b) < trozo.size()) trozo = trozo.substr(0, b);
      // Inserting is replacing the empty range at the offset, so what was there moves along. An
      // offset outside the text is refused before reemplazar could pull it in.
      const bool ok = a >= 0 && a <= n && reemplazar(a, a, std::string(trozo));
      return con(m, "isi", [&](Escritor& e) { e.b(ok); });
    }
    if (mi == "DeleteText") {
      if (!dbus_message_get_args(m, nullptr, DBUS_TYPE_INT32, &a, DBUS_TYPE_INT32, &b,
                                 DBUS_TYPE_INVALID))
        return argumentos(m);
      // Deleting is replacing the range with an empty text. A negative end deletes up to the end
      // of the text.
      const bool ok = a >= 0 && a <= n && reemplazar(a, b, std::string());
      return con(m, "ii", [&](Escritor& e) { e.b(ok); });
    }
    // The clipboard is the window's: a client's copy, cut or paste does not reach it.
    if (mi == "CopyText") return con(m, "ii", [](Escritor&) {});
    // Answers false so that the client knows the text was not cut and is still there.
    if (mi == "CutText") return con(m, "ii", [](Escritor& e) { e.b(false); });
    if (mi == "PasteText") return con(m, "i", [](Escritor& e) { e.b(false); });
    return nullptr;
  }

  // ---- properties ----

  std::vector<std::pair<const char*, Valor>> propiedades(const Objeto& o, const char* i) const {
    // The values are built anew for each question from the current snapshot. Get, GetAll and Set
    // all go through this list, so a property added here appears in the three of them.
    if (std::strcmp(i, kAccessible) == 0) {
      const bool app = o.nodo == nullptr;
      // The application has no node, so `app` has to be tested before each use of o.nodo. The id
      // told as AccessibleId is the tree's, not the number in the path.
      return {{"Name", app ? aplicacion_ : o.nodo->nombre},
              {"Description", app ? std::string() : o.nodo->descripcion},
              {"Parent", padre(o)},
              {"ChildCount", cuantos_hijos(o)},
              {"Locale", locale_},
              {"AccessibleId", app ? std::string() : std::to_string(o.nodo->id)},
              {"HelpText", std::string()}};
    }
    if (std::strcmp(i, kApplication) == 0 && o.nodo == nullptr)
      return {{"ToolkitName",
               principal().toolkit.empty() ? std::string("Mirvane") : principal().toolkit},
              {"Version", principal().version},
              {"AtspiVersion", std::string("2.1")},
              {"Id", id_app_}};
    if (std::strcmp(i, kAction) == 0 && o.nodo != nullptr)
      return {{"NActions", static_cast<std::int32_t>(acciones_de(o.nodo->acciones).size())}};
    if (std::strcmp(i, kText) == 0 && o.nodo != nullptr) {
      // The count goes to seleccion_de as its limit, so the caret told never lies beyond the
      // CharacterCount beside it.
      const std::int32_t n = caracteres(texto_de(*o.nodo).value_or(""));
      return {{"CharacterCount", n},
              {"CaretOffset", static_cast<std::int32_t>(seleccion_de(*o.nodo, n).cursor)}};
    }
    return {};
  }

  // There is always a first view: vistas_ starts with the main one, and poner_arbol does not
  // remove it.
  const Instantanea& principal() const { return vistas_.front().snap; }

  // The interface named by the call's first argument, as one of ours.
  const char* interfaz_nombrada(const Objeto& o, const char* nombre) const {
    // Gives back our own constant, and only if this object has that interface: asking a node for
    // the application's properties is an unknown interface.
    for (const char* x : interfaces(o))
      if (std::strcmp(x, nombre) == 0) return x;
    return nullptr;
  }

  DBusMessage* properties(DBusMessage* m, std::string_view mi, const Objeto& o) {
    const char* iface = nullptr;
    const char* prop = nullptr;
    if (mi == "GetAll") {
      if (!dbus_message_has_signature(m, "s")) return argumentos(m);
      dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &iface, DBUS_TYPE_INVALID);
      const char* i = interfaz_nombrada(o, iface);
      if (i == nullptr)
        return error(m, DBUS_ERROR_UNKNOWN_INTERFACE, std::string("no hay interfaz ") + iface);
      return con(m, "s", [&](Escritor& e) {
        e.contenedor(DBUS_TYPE_ARRAY, "{sv}", [&](Escritor& a) {
          // An interface without properties gives an empty dictionary, as GetAll on a known
          // interface is not an error.
          for (const auto& kv : propiedades(o, i))
            a.contenedor(DBUS_TYPE_DICT_ENTRY, nullptr, [&](Escritor& d) {
              d.s(kv.first);
              d.variante(kv.second);
            });
        });
      });
    }
    if (mi != "Get" && mi != "Set") return nullptr;
    const char* firma = mi == "Get" ? "ss" : "ssv";
    // With the signature checked, the two strings below can be read without testing each type.
    if (!dbus_message_has_signature(m, firma)) return argumentos(m);
    DBusMessageIter it;
    dbus_message_iter_init(m, &it);
    dbus_message_iter_get_basic(&it, &iface);
    dbus_message_iter_next(&it);
    dbus_message_iter_get_basic(&it, &prop);
    const char* i = interfaz_nombrada(o, iface);
    if (i == nullptr)
      return error(m, DBUS_ERROR_UNKNOWN_INTERFACE, std::string("no hay interfaz ") + iface);
    for (const auto& kv : propiedades(o, i)) {
      const char* k = kv.first;
      const Valor& v = kv.second;
      if (std::strcmp(k, prop) != 0) continue;
      if (mi == "Get") return con(m, firma, [&](Escritor& e) { e.variante(v); });
      // Only the registry's id is ours to take.
      if (o.nodo != nullptr || std::strcmp(i, kApplication) != 0 || std::strcmp(k, "Id") != 0)
        return error(m, DBUS_ERROR_PROPERTY_READ_ONLY, std::string(prop) + " es de solo lectura");
      dbus_message_iter_next(&it);
      DBusMessageIter var;
      dbus_message_iter_recurse(&it, &var);
      // The signature "ssv" says nothing of what the variant holds, so its type is checked before
      // four bytes are copied into id_app_.
      if (dbus_message_iter_get_arg_type(&var) != DBUS_TYPE_INT32)
        return error(m, DBUS_ERROR_INVALID_ARGS, "Id es un entero");
      dbus_message_iter_get_basic(&var, &id_app_);
      return con(m, firma, [](Escritor&) {});
    }
    // Reached when the interface is known but has no property of that name, for Get and Set alike.
    return error(m, DBUS_ERROR_UNKNOWN_PROPERTY, std::string("no hay propiedad ") + prop);
  }

  // Shared with the UI thread, under m_.
  std::mutex m_;
  // Only activar waits on it, for a first tree or for the end.
  std::condition_variable cv_;
  Manejadores h_;
  // Each window's last tree not yet taken; none: the window closed.
  std::map<std::uint64_t, std::shared_ptr<const Actualizacion>> pendientes_;
  // Trees handed over so far by all windows together; only a change in it matters, not its value.
  std::uint64_t generacion_ = 0;
  bool parar_ = false;
  // Each window's corner on screen, used to turn its coordinates into the screen's.
  std::map<std::uint64_t, std::pair<std::int32_t, std::int32_t>> origenes_;
  std::map<std::uint64_t, bool> activas_;  // by window, whether it has the keyboard focus
  // Atomic because the window's thread reads it for each tree and key without taking m_; the
  // bridge's thread changes it.
  std::atomic<bool> activo_{false};

  // The bridge thread's own.
  DBusConnection* c_;
  // The eventfd that wakes the thread: written by any thread through despertar, read only in hilo.
  int ev_;
  // Kept because the connection for the keys is opened much later than c_, and to the same bus.
  const std::string direccion_;
  // The UI thread's own, for the keys it offers to the key listeners.
  DBusConnection* teclas_ = nullptr;
  bool sin_teclas_ = false;
  // propio_ and registro_ hold unique bus names, ours and the registry's; registro_ stays empty
  // until Embed is answered.
  std::string aplicacion_, locale_, propio_, registro_;
  std::optional<Ref> escritorio_;
  // 0 while no such call is waiting for its answer; the same goes for the next one.
  dbus_uint32_t serie_embed_ = 0;
  dbus_uint32_t serie_oyentes_ = 0;
  std::map<dbus_uint32_t, std::string> preguntas_;  // NameHasOwner in flight
  // The unique names of those reading the tree. The bridge activates with the first and
  // deactivates when this becomes empty.
  std::set<std::string> clientes_;
  std::set<std::string> anunciadores_;  // clients listening for announcements
  std::int32_t id_app_ = 0;
  // The main window first, then the secondary ones in opening order.
  std::vector<Vista> vistas_{Vista{}};
  // One counter for all windows, passed to each comparison of trees that has to number new nodes.
  std::uint64_t siguiente_objeto_ = kPrimerObjetoNuevo;
  std::thread t_;
};

}  // namespace

// Never returns null: when any step fails the caller gets an adapter of the other kind, and the
// window runs the same way without a screen reader.
std::shared_ptr<Adaptador> crear(const std::string& aplicacion) {
  std::string por_que;
  const auto dir = direccion_a11y(por_que);
  DBusConnection* c = dir ? abrir(*dir) : nullptr;
  if (dir && c == nullptr) por_que = "no pude conectar con el bus de accesibilidad";
  // Non-blocking, so neither the wake-up nor the read in hilo can ever wait on it.
  const int ev = c != nullptr ? ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK) : -1;
  if (c == nullptr || ev < 0) {
    cerrar(c);
    // No reason, no notice: without a desktop session the program stays quiet.
    if (!por_que.empty()) aviso(por_que + ": sin lector de pantalla");
    return std::make_shared<AdaptadorNulo>();
  }
  // From here on the bridge owns the connection and the eventfd, and its destructor closes both.
  return std::make_shared<Puente>(c, aplicacion, ev, *dir);
}

}  // namespace platform::accesibilidad::atspi
