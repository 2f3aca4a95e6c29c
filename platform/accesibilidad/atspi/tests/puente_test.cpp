// The bridge on a private bus of its own: the test plays the registry on
// one connection and an assistive client on another.
#include <dbus/dbus.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/accesibilidad/atspi/atspi.hpp"

namespace {

namespace pa = platform::accesibilidad;
namespace atspi = platform::accesibilidad::atspi;
using std::chrono::milliseconds;
using Reloj = std::chrono::steady_clock;

// The same path serves at both ends: the bridge puts its application object there, and the
// registry of the test answers Embed with it as the desktop. A reference is therefore told apart
// by its bus name, not by its path.
constexpr const char* kRaiz = "/org/a11y/atspi/accessible/root";
constexpr const char* kAcc = "org.a11y.atspi.Accessible";

// A dbus-daemon with no services, for this process only.
class Bus {
 public:
  // Writes the configuration, forks the daemon and waits up to 5 s for the address it prints.
  // There is no exception on failure: the steps that fail early leave direccion_ empty, and the
  // fixture asserts on that before it connects.
  Bus() {
    // mkstemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char ruta[] = "/tmp/sorvek-bus-XXXXXX";
    const int fd = mkstemp(ruta);
    if (fd < 0) return;
    config_ = ruta;
    const std::string xml =
        "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
        "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" "
        "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
        "</busconfig>";
    [[maybe_unused]] const auto n = write(fd, xml.data(), xml.size());
    close(fd);
    // The daemon prints its address into this pipe. The write end stays open across exec, and the
    // child names it by its descriptor number in --print-address.
    int p[2];
    if (pipe(p) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(p[0]);
      // Its complaints about fd limits are no business of the test's.
      const int nulo = open("/dev/null", O_WRONLY);
      dup2(nulo, 2);
      const std::string cfg = "--config-file=" + config_;
      const std::string imprimir = "--print-address=" + std::to_string(p[1]);
      execlp("dbus-daemon", "dbus-daemon", cfg.c_str(), imprimir.c_str(), "--nofork", "--nopidfile",
             static_cast<char*>(nullptr));
      // Reached when exec fails. _exit leaves without running the exit handlers or flushing the
      // stdio buffers copied from the test process; the pipe's write end closes with the child, so
      // the parent reads end of file instead of waiting out the 5 s.
      _exit(127);
    }
    // The parent must drop its own copy of the write end. While it stayed open, a daemon that died
    // would never show as end of file on p[0].
    close(p[1]);
    pollfd f{p[0], POLLIN, 0};
    const auto fin = Reloj::now() + milliseconds(5000);
    char b[512];
    // The address is complete at its newline and may come in several pieces, so the reads are
    // appended. Each poll waits at most 100 ms, which lets the loop look at the deadline again.
    while (Reloj::now() < fin && direccion_.find('\n') == std::string::npos) {
      if (poll(&f, 1, 100) <= 0) continue;
      const auto k = read(p[0], b, sizeof b);
      if (k <= 0) break;
      direccion_.append(b, static_cast<std::size_t>(k));
    }
    close(p[0]);
    if (const auto nl = direccion_.find('\n'); nl != std::string::npos) direccion_.resize(nl);
  }
  ~Bus() {
    terminar();
    if (!config_.empty()) unlink(config_.c_str());
  }
  // Stops the daemon and reaps it, so on return the process is gone and its connections are cut.
  // Setting pid_ to -1 makes a second call do nothing: a test may end the bus itself and the
  // destructor still calls this.
  void terminar() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  const std::string& direccion() const { return direccion_; }

 private:
  pid_t pid_ = -1;
  std::string config_, direccion_;
};

// Opens a connection and registers it, which gives it a unique name on the bus. It is a private
// one because a shared connection to the same address would be handed out twice, and the registry
// and the client have to be two different peers. Returns null if either step fails; otherwise the
// caller must close and unref it.
DBusConnection* conectar(const std::string& dir) {
  DBusConnection* c = dbus_connection_open_private(dir.c_str(), nullptr);
  if (c == nullptr) return nullptr;
  // A lost bus must not end the process: one of the tests kills the daemon while these connections
  // are open.
  dbus_connection_set_exit_on_disconnect(c, FALSE);
  if (!dbus_bus_register(c, nullptr)) {
    dbus_connection_close(c);
    dbus_connection_unref(c);
    return nullptr;
  }
  return c;
}

struct Conexion {
  DBusConnection* c = nullptr;
  explicit Conexion(const std::string& dir) : c(conectar(dir)) {}
  ~Conexion() { cerrar(); }
  // Tests call this to make a client leave the bus in the middle of a test; the destructor then
  // finds c null and does nothing. A private connection has to be closed before its last reference
  // is dropped.
  void cerrar() {
    if (c == nullptr) return;
    dbus_connection_close(c);
    dbus_connection_unref(c);
    c = nullptr;
  }
  // The unique name that the bus gave at registration. It needs an open connection, so take it
  // before cerrar().
  std::string nombre() const { return dbus_bus_get_unique_name(c); }
};

using Mensaje = std::unique_ptr<DBusMessage, decltype(&dbus_message_unref)>;

// A reply, or the error's name.
struct Respuesta {
  Mensaje m{nullptr, &dbus_message_unref};
  std::string error;
};

using Args = std::function<void(DBusMessageIter*)>;

// Sends one call and blocks up to 5 s for the answer. Either r.m holds the reply or r.error holds
// the error's name, copied before the DBusError is freed. Signals that arrive during the wait stay
// in the connection's queue, where oir() finds them later. A null iface leaves the interface out
// of the message.
Respuesta llamar(DBusConnection* c, const std::string& destino, const std::string& ruta,
                 const char* iface, const char* miembro, const Args& args = {}) {
  DBusMessage* m = dbus_message_new_method_call(destino.c_str(), ruta.c_str(), iface, miembro);
  if (args) {
    DBusMessageIter it;
    dbus_message_iter_init_append(m, &it);
    args(&it);
  }
  DBusError e;
  dbus_error_init(&e);
  Respuesta r;
  r.m.reset(dbus_connection_send_with_reply_and_block(c, m, 5000, &e));
  dbus_message_unref(m);
  if (dbus_error_is_set(&e)) r.error = e.name;
  dbus_error_free(&e);
  return r;
}

// These helpers return a function that appends arguments, so a call can chain several on the same
// iterator. The value is captured by copy, since the function may run long after the helper
// returned, as it does for the rows of a table of cases.
Args entero(std::int32_t v) {
  return [v](DBusMessageIter* it) { dbus_message_iter_append_basic(it, DBUS_TYPE_INT32, &v); };
}
Args natural(std::uint32_t v) {
  return [v](DBusMessageIter* it) { dbus_message_iter_append_basic(it, DBUS_TYPE_UINT32, &v); };
}
Args cadenas(std::vector<std::string> v) {
  return [v](DBusMessageIter* it) {
    for (const auto& s : v) {
      const char* p = s.c_str();
      dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &p);
    }
  };
}

// Gives the reply's string, or the error name in angle brackets, so a failed comparison shows why
// the call went wrong. A reply of another type gives "<>". The text lives in the message, hence
// the copy into a std::string.
std::string cadena_de(const Respuesta& r) {
  const char* s = nullptr;
  if (!r.m || !dbus_message_get_args(r.m.get(), nullptr, DBUS_TYPE_STRING, &s, DBUS_TYPE_INVALID))
    return "<" + r.error + ">";
  return s;
}

// The string inside a variant reply (Properties.Get).
std::string variante_cadena(const Respuesta& r) {
  DBusMessageIter it, v;
  if (!r.m || !dbus_message_iter_init(r.m.get(), &it)) return "<" + r.error + ">";
  dbus_message_iter_recurse(&it, &v);
  if (dbus_message_iter_get_arg_type(&v) != DBUS_TYPE_STRING) return "<no string>";
  const char* s = nullptr;
  dbus_message_iter_get_basic(&v, &s);
  return s;
}

// The (so) references of a reply, the first argument being one or an array.
std::vector<std::pair<std::string, std::string>> refs(const Respuesta& r) {
  std::vector<std::pair<std::string, std::string>> out;
  DBusMessageIter it;
  if (!r.m || !dbus_message_iter_init(r.m.get(), &it)) return out;
  const auto una = [&](DBusMessageIter* st) {
    DBusMessageIter s;
    dbus_message_iter_recurse(st, &s);
    const char *bus = nullptr, *ruta = nullptr;
    dbus_message_iter_get_basic(&s, &bus);
    dbus_message_iter_next(&s);
    dbus_message_iter_get_basic(&s, &ruta);
    out.emplace_back(bus, ruta);
  };
  if (dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_ARRAY) {
    DBusMessageIter a;
    dbus_message_iter_recurse(&it, &a);
    while (dbus_message_iter_get_arg_type(&a) == DBUS_TYPE_STRUCT) {
      una(&a);
      dbus_message_iter_next(&a);
    }
  } else if (dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_VARIANT) {
    DBusMessageIter v;
    dbus_message_iter_recurse(&it, &v);
    una(&v);
  } else {
    una(&it);
  }
  return out;
}

// Polls cond every 5 ms for effects that come from another thread or process. The last call after
// the deadline gives a condition that came true during the final sleep its chance.
template <class F>
bool hasta(F&& cond, milliseconds limite = milliseconds(5000)) {
  const auto fin = Reloj::now() + limite;
  while (Reloj::now() < fin) {
    if (cond()) return true;
    std::this_thread::sleep_for(milliseconds(5));
  }
  return cond();
}

// The tests reach nodes by their position in a.nodos as well as by id: 0 is the window 1, 1 the
// view 1000, 2 the button 1001 and 3 the group 1002. Keep that order, and append new nodes at the
// end.
pa::Actualizacion arbol_de_prueba() {
  pa::Actualizacion a;
  pa::Nodo raiz;
  raiz.rol = pa::Rol::Window;
  raiz.etiqueta = "ventana";
  raiz.hijos = {1000};
  pa::Nodo vista;
  vista.limites = pa::Limites{0, 0, 320, 240};
  vista.hijos = {1001, 1002, 77};  // 77 does not exist
  pa::Nodo boton;
  boton.rol = pa::Rol::Button;
  // 0xFF can't occur in UTF-8, and D-Bus strings have to be valid UTF-8, so the bridge can't pass
  // this label on as it is.
  boton.etiqueta = std::string("ace\xFFptar");
  // Limits are edges, not sizes: left 10, top 20, right 130, bottom 60, which makes the button 120
  // wide and 40 high.
  boton.limites = pa::Limites{10, 20, 130, 60};
  boton.agregar(pa::Accion::Click);
  boton.agregar(pa::Accion::Focus);
  pa::Nodo ciclo;  // lists its parent and itself
  ciclo.rol = pa::Rol::Group;
  ciclo.limites = pa::Limites{0, 100, 50, 150};
  // Following children from here never ends: 1002 leads back to itself and to 1000, which lists
  // 1002 again. Code that walks the tree has to cope with that.
  ciclo.hijos = {1000, 1002};
  a.nodos = {{1, raiz}, {1000, vista}, {1001, boton}, {1002, ciclo}};
  a.foco = 1001;
  return a;
}

// The registry's signal that `cliente` listens for `evento`.
void oyente_registrado(DBusConnection* registro, const std::string& cliente, const char* evento) {
  DBusMessage* s = dbus_message_new_signal("/org/a11y/atspi/registry", "org.a11y.atspi.Registry",
                                           "EventListenerRegistered");
  DBusMessageIter it, arr;
  dbus_message_iter_init_append(s, &it);
  const char* bus = cliente.c_str();
  dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &bus);
  dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &evento);
  dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "s", &arr);
  dbus_message_iter_close_container(&it, &arr);
  dbus_connection_send(registro, s, nullptr);
  dbus_connection_flush(registro);
  dbus_message_unref(s);
}

// Each test gets its own daemon, a registry, a client and an adapter made by atspi::crear. The
// order in SetUp matters: the registry owns its name before the adapter exists, so that the
// adapter's Embed call has somebody to reach, and the sender of that call gives the bridge's
// address for everything the client asks later.
class Puente : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(bus_.direccion().empty()) << "dbus-daemon did not start";
    registro_ = std::make_unique<Conexion>(bus_.direccion());
    cliente_ = std::make_unique<Conexion>(bus_.direccion());
    ASSERT_NE(registro_->c, nullptr);
    ASSERT_NE(cliente_->c, nullptr);
    ASSERT_EQ(dbus_bus_request_name(registro_->c, "org.a11y.atspi.Registry", 0, nullptr),
              DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER);
    // Points atspi::crear at the private bus. It has to be set before the call, and TearDown takes
    // it away so that it does not leak into the next test.
    setenv("AT_SPI_BUS_ADDRESS", bus_.direccion().c_str(), 1);
    adaptador_ = atspi::crear("sonda");
    // atspi::crear hands back an AdaptadorNulo when it can't reach a bus. With that one the rest
    // of the test would wait for an Embed that never comes.
    ASSERT_EQ(dynamic_cast<pa::AdaptadorNulo*>(adaptador_.get()), nullptr);
    // Three handlers: activation, a client's request, deactivation. The activation handler pushes
    // the tree before it returns, which lets the very call that activated the bridge be answered
    // from a built tree. The counters are atomic and peticiones_ is kept under m_ because the
    // handlers need not run on the test's thread.
    adaptador_->conectar({[this] {
                            ++activaciones_;
                            // As the UI loop answers a tree request.
                            adaptador_->actualizar_si_activo([this] {
                              ++construidos_;
                              return arbol_;
                            });
                          },
                          [this](const pa::Peticion& p) {
                            std::lock_guard l(m_);
                            peticiones_.push_back(p);
                          },
                          [this] { ++desactivaciones_; }});
    // The registry answers the embedding with the desktop.
    const auto fin = Reloj::now() + milliseconds(5000);
    // Nobody else serves the registry's connection, so the test pumps it here: read for up to 50
    // ms, then empty the queue. The loop ends once an Embed with the expected path has given the
    // bridge's name.
    while (Reloj::now() < fin && nombre_puente_.empty()) {
      dbus_connection_read_write(registro_->c, 50);
      while (DBusMessage* m = dbus_connection_pop_message(registro_->c)) {
        if (dbus_message_is_method_call(m, "org.a11y.atspi.Socket", "Embed") &&
            dbus_message_has_signature(m, "(so)")) {
          Respuesta r;
          // refs() wants a Respuesta, which drops a reference when it dies. The extra one taken
          // here leaves the popped message valid for the reply below and for its own unref.
          r.m.reset(dbus_message_ref(m));
          const auto plug = refs(r);
          if (plug.size() == 1 && plug[0].second == kRaiz) nombre_puente_ = plug[0].first;
          DBusMessage* resp = dbus_message_new_method_return(m);
          DBusMessageIter it, st;
          dbus_message_iter_init_append(resp, &it);
          dbus_message_iter_open_container(&it, DBUS_TYPE_STRUCT, nullptr, &st);
          // The reply is the registry's own unique name with the root path. The bridge must later
          // serve exactly this pair as the application's parent.
          const std::string nombre = registro_->nombre();
          const char* p = nombre.c_str();
          dbus_message_iter_append_basic(&st, DBUS_TYPE_STRING, &p);
          dbus_message_iter_append_basic(&st, DBUS_TYPE_OBJECT_PATH, &kRaiz);
          dbus_message_iter_close_container(&it, &st);
          dbus_connection_send(registro_->c, resp, nullptr);
          dbus_connection_flush(registro_->c);
          dbus_message_unref(resp);
        }
        dbus_message_unref(m);
      }
    }
    ASSERT_FALSE(nombre_puente_.empty()) << "no Embed reached the registry";
  }

  // The adapter goes first, while everything its handlers touch is still alive. Left to the
  // destructors it would outlive arbol_, m_ and peticiones_, which are declared after it and so
  // destroyed before it.
  void TearDown() override {
    adaptador_.reset();
    unsetenv("AT_SPI_BUS_ADDRESS");
  }

  // A call as the assistive client makes it, sent to the name learnt from Embed. The first one in
  // a test also activates the bridge, unless a listener has done so already.
  Respuesta llamar_c(const std::string& ruta, const char* iface, const char* miembro,
                     const Args& args = {}) {
    return llamar(cliente_->c, nombre_puente_, ruta, iface, miembro, args);
  }
  static std::string nodo(std::uint64_t id) {
    return "/org/a11y/atspi/accessible/" + std::to_string(id);
  }

  // Declared first so that it is destroyed last: the connections and the adapter are gone before
  // the daemon is stopped.
  Bus bus_;
  std::unique_ptr<Conexion> registro_, cliente_;
  std::shared_ptr<pa::Adaptador> adaptador_;
  std::string nombre_puente_;
  pa::Actualizacion arbol_ = arbol_de_prueba();
  std::atomic<int> activaciones_{0}, desactivaciones_{0}, construidos_{0};
  std::mutex m_;
  std::vector<pa::Peticion> peticiones_;
};

TEST_F(Puente, NothingIsBuiltUntilAClientCallsAndTheFirstCallSeesTheTree) {
  // Without a client the push is refused and the builder isn't run; the count below would show it
  // if it were.
  EXPECT_FALSE(adaptador_->actualizar_si_activo([this] {
    ++construidos_;
    return arbol_;
  }));
  EXPECT_EQ(construidos_, 0);
  // The registry's own call (setting our id) activates nothing.
  const std::int32_t id = 7;
  // Set takes two strings and a variant, so the variant is opened by hand after cadenas() has
  // appended the first two. The call comes from the registry's connection, and the counter below
  // shows that this sender doesn't count as a client.
  const auto fijar = llamar(registro_->c, nombre_puente_, kRaiz, "org.freedesktop.DBus.Properties",
                            "Set", [&](DBusMessageIter* it) {
                              cadenas({"org.a11y.atspi.Application", "Id"})(it);
                              DBusMessageIter v;
                              dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, "i", &v);
                              dbus_message_iter_append_basic(&v, DBUS_TYPE_INT32, &id);
                              dbus_message_iter_close_container(it, &v);
                            });
  EXPECT_EQ(fijar.error, "");
  EXPECT_EQ(activaciones_, 0);

  // The call blocks until the reply, so both counters can be read right after it. The reply
  // already lists window 1: the tree was built before the answer and not for the next call.
  const auto hijos = llamar_c(kRaiz, kAcc, "GetChildren");
  EXPECT_EQ(activaciones_, 1);
  EXPECT_EQ(construidos_, 1);
  ASSERT_EQ(refs(hijos).size(), 1u) << hijos.error;
  EXPECT_EQ(refs(hijos)[0], std::make_pair(nombre_puente_, nodo(1)));
  // The application's parent is the desktop the registry answered.
  const auto padre =
      llamar_c(kRaiz, "org.freedesktop.DBus.Properties", "Get", cadenas({kAcc, "Parent"}));
  ASSERT_EQ(refs(padre).size(), 1u) << padre.error;
  // The path equals the application's own, so the bus name is what shows that this is the desktop
  // and not the application itself.
  EXPECT_EQ(refs(padre)[0], std::make_pair(registro_->nombre(), std::string(kRaiz)));
  const auto id_leido = llamar_c(kRaiz, "org.freedesktop.DBus.Properties", "Get",
                                 cadenas({"org.a11y.atspi.Application", "Id"}));
  DBusMessageIter it, v;
  ASSERT_TRUE(id_leido.m && dbus_message_iter_init(id_leido.m.get(), &it));
  dbus_message_iter_recurse(&it, &v);
  std::int32_t leido = 0;
  dbus_message_iter_get_basic(&v, &leido);
  EXPECT_EQ(leido, 7);
  EXPECT_EQ(variante_cadena(
                llamar_c(kRaiz, "org.freedesktop.DBus.Properties", "Get", cadenas({kAcc, "Name"}))),
            "sonda");

  // While active every push builds.
  EXPECT_TRUE(adaptador_->actualizar_si_activo([this] {
    ++construidos_;
    return arbol_;
  }));
  EXPECT_EQ(construidos_, 2);

  // The client leaves: deactivated, nothing built any more.
  cliente_->cerrar();
  ASSERT_TRUE(hasta([&] { return desactivaciones_ == 1; }));
  EXPECT_FALSE(adaptador_->actualizar_si_activo([this] {
    ++construidos_;
    return arbol_;
  }));
  EXPECT_EQ(construidos_, 2);
}

TEST_F(Puente, ServesNamesRolesStatesAndExtents) {
  // Sets where the window lies on the screen. The extents and the hit test below depend on it.
  adaptador_->origen_ventana(400, 300);
  EXPECT_EQ(cadena_de(llamar_c(nodo(1001), kAcc, "GetRoleName")), "push button");
  // The label's invalid byte arrives replaced.
  EXPECT_EQ(variante_cadena(llamar_c(nodo(1001), "org.freedesktop.DBus.Properties", "Get",
                                     cadenas({kAcc, "Name"}))),
            "ace\xEF\xBF\xBDptar");
  const auto rol = llamar_c(nodo(1001), kAcc, "GetRole");
  std::uint32_t r = 0;
  ASSERT_TRUE(rol.m &&
              dbus_message_get_args(rol.m.get(), nullptr, DBUS_TYPE_UINT32, &r, DBUS_TYPE_INVALID));
  // Role number and role name are served by two separate methods, so both are checked on the same
  // node: 43 is the AT-SPI push button.
  EXPECT_EQ(r, 43u);
  const auto ext = llamar_c(nodo(1001), "org.a11y.atspi.Component", "GetExtents", natural(0));
  DBusMessageIter it, st;
  ASSERT_TRUE(ext.m && dbus_message_iter_init(ext.m.get(), &it)) << ext.error;
  dbus_message_iter_recurse(&it, &st);
  std::int32_t v[4] = {};
  for (auto& x : v) {
    dbus_message_iter_get_basic(&st, &x);
    dbus_message_iter_next(&st);
  }
  // Origin plus left and top edge, then the size: 400 + 10 = 410, 300 + 20 = 320, 130 - 10 = 120,
  // 60 - 20 = 40.
  EXPECT_EQ(std::vector<int>(v, v + 4), (std::vector<int>{410, 320, 120, 40}));
  // The state set: focused (bit 12) and enabled (bit 8).
  const auto estado = llamar_c(nodo(1001), kAcc, "GetState");
  DBusMessageIter a;
  ASSERT_TRUE(estado.m && dbus_message_iter_init(estado.m.get(), &it));
  dbus_message_iter_recurse(&it, &a);
  // The state set is an array of 32-bit words; the first word holds bits 0 to 31, which is enough
  // for both states looked at here.
  std::uint32_t w0 = 0;
  dbus_message_iter_get_basic(&a, &w0);
  EXPECT_TRUE(w0 & (1u << 12));
  EXPECT_TRUE(w0 & (1u << 8));
  // The window covers the view; a point inside the button finds it.
  const auto punto = llamar_c(nodo(1000), "org.a11y.atspi.Component", "GetAccessibleAtPoint",
                              [](DBusMessageIter* i) {
                                entero(420)(i);
                                entero(330)(i);
                                natural(0)(i);
                              });
  ASSERT_EQ(refs(punto).size(), 1u) << punto.error;
  // The point (420, 330) less the origin is (20, 30), inside the button's 10 to 130 by 20 to 60.
  // The group 1002 starts at y = 100 and doesn't contain it.
  EXPECT_EQ(refs(punto)[0].second, nodo(1001));
  // Children present in the snapshot only; the cycle is served as listed.
  EXPECT_EQ(refs(llamar_c(nodo(1000), kAcc, "GetChildren")).size(), 2u);
  EXPECT_EQ(refs(llamar_c(nodo(1002), kAcc, "GetChildren")).size(), 2u);
  const auto intro = llamar_c(nodo(1001), "org.freedesktop.DBus.Introspectable", "Introspect");
  // The button has actions, so its introspection names the Action interface. A node without
  // actions refuses that interface, as the table of bad calls shows for 1000.
  EXPECT_NE(cadena_de(intro).find("org.a11y.atspi.Action"), std::string::npos);
}

TEST_F(Puente, ActionsArePostedThroughTheHandler) {
  const auto hacer = llamar_c(nodo(1001), "org.a11y.atspi.Action", "DoAction", entero(0));
  dbus_bool_t ok = FALSE;
  ASSERT_TRUE(hacer.m && dbus_message_get_args(hacer.m.get(), nullptr, DBUS_TYPE_BOOLEAN, &ok,
                                               DBUS_TYPE_INVALID))
      << hacer.error;
  // True says that the request went to the handler. The adapter does not carry the click out
  // itself.
  EXPECT_TRUE(ok);
  EXPECT_EQ(cadena_de(llamar_c(nodo(1001), "org.a11y.atspi.Action", "GetName", entero(1))),
            "focus");
  // The button has two actions, so index 5 matches none. DoAction answers this with false, not
  // with an error, unlike GetName, which rejects a bad index as an invalid argument.
  const auto fuera = llamar_c(nodo(1001), "org.a11y.atspi.Action", "DoAction", entero(5));
  ASSERT_TRUE(fuera.m && dbus_message_get_args(fuera.m.get(), nullptr, DBUS_TYPE_BOOLEAN, &ok,
                                               DBUS_TYPE_INVALID));
  EXPECT_FALSE(ok);
  const auto foco = llamar_c(nodo(1001), "org.a11y.atspi.Component", "GrabFocus");
  EXPECT_EQ(foco.error, "");
  std::lock_guard l(m_);
  // Exactly two: the click and the one from GrabFocus, which comes as an ordinary Focus action.
  // The call with index 5 posted nothing.
  ASSERT_EQ(peticiones_.size(), 2u);
  EXPECT_EQ(peticiones_[0].destino, 1001u);
  EXPECT_EQ(peticiones_[0].accion, pa::Accion::Click);
  EXPECT_EQ(peticiones_[1].accion, pa::Accion::Focus);
}

TEST_F(Puente, BadCallsGetErrorReplies) {
  // One call and the D-Bus error it must bring. A call that succeeds leaves the error empty and so
  // fails the comparison.
  struct Caso {
    std::string ruta;
    const char* iface;
    const char* miembro;
    Args args;
    const char* error;
  };
  const char* props = "org.freedesktop.DBus.Properties";
  // Some rows need care. 01001 would parse as 1001, but a path with a leading zero names no
  // object. Index 2 under node 1000 is out of range since 77 doesn't count as a child, and the
  // root has one window, so index 1 is too far there. Set gets three strings where the third
  // should be a variant. An interface the object lacks is reported as unknown even if the method
  // exists elsewhere, as with DoAction on 1000.
  const Caso casos[] = {
      {"/org/a11y/atspi/accessible/5", kAcc, "GetRole", {}, DBUS_ERROR_UNKNOWN_OBJECT},
      {"/org/a11y/atspi/accessible/01001", kAcc, "GetRole", {}, DBUS_ERROR_UNKNOWN_OBJECT},
      {"/org/a11y/atspi/cache", "org.a11y.atspi.Cache", "Explode", {}, DBUS_ERROR_UNKNOWN_METHOD},
      {"/org/a11y/atspi/cache", kAcc, "GetRole", {}, DBUS_ERROR_UNKNOWN_INTERFACE},
      {"/org/a11y/atspi/cache", "org.a11y.atspi.Cache", "GetItems", entero(1),
       DBUS_ERROR_INVALID_ARGS},
      {nodo(1001), kAcc, "Explode", {}, DBUS_ERROR_UNKNOWN_METHOD},
      {nodo(1001), "org.a11y.atspi.Text", "GetText", {}, DBUS_ERROR_UNKNOWN_INTERFACE},
      {nodo(1000), "org.a11y.atspi.Action", "DoAction", entero(0), DBUS_ERROR_UNKNOWN_INTERFACE},
      {kRaiz, "org.a11y.atspi.Component", "GetSize", {}, DBUS_ERROR_UNKNOWN_INTERFACE},
      {nodo(1000), kAcc, "GetChildAtIndex", cadenas({"0"}), DBUS_ERROR_INVALID_ARGS},
      {nodo(1000), kAcc, "GetChildAtIndex", entero(2), DBUS_ERROR_INVALID_ARGS},
      {nodo(1000), kAcc, "GetChildAtIndex", entero(-1), DBUS_ERROR_INVALID_ARGS},
      {kRaiz, kAcc, "GetChildAtIndex", entero(1), DBUS_ERROR_INVALID_ARGS},
      {nodo(1000), kAcc, "GetRole", entero(1), DBUS_ERROR_INVALID_ARGS},
      {nodo(1001), "org.a11y.atspi.Component", "GetExtents", natural(3), DBUS_ERROR_INVALID_ARGS},
      {nodo(1001), "org.a11y.atspi.Component", "GetExtents", {}, DBUS_ERROR_INVALID_ARGS},
      {nodo(1001), "org.a11y.atspi.Action", "GetName", entero(9), DBUS_ERROR_INVALID_ARGS},
      {nodo(1001), props, "Get", cadenas({kAcc, "Nope"}), DBUS_ERROR_UNKNOWN_PROPERTY},
      {nodo(1001), props, "Get", cadenas({"org.x", "Name"}), DBUS_ERROR_UNKNOWN_INTERFACE},
      {nodo(1001), props, "GetAll", cadenas({"org.x"}), DBUS_ERROR_UNKNOWN_INTERFACE},
      {nodo(1001), props, "Get", cadenas({kAcc}), DBUS_ERROR_INVALID_ARGS},
      {nodo(1001), props, "Set", cadenas({kAcc, "Name", "x"}), DBUS_ERROR_INVALID_ARGS},
  };
  for (const auto& c : casos)
    EXPECT_EQ(llamar_c(c.ruta, c.iface, c.miembro, c.args).error, c.error)
        << c.ruta << " " << c.iface << "." << c.miembro;
  // Without an interface the member is looked up among the object's.
  EXPECT_EQ(cadena_de(llamar_c(nodo(1001), nullptr, "GetRoleName")), "push button");
  // Still serving after all of it.
  EXPECT_EQ(refs(llamar_c(kRaiz, kAcc, "GetChildren")).size(), 1u);
}

TEST_F(Puente, ALostBusEndsTheServingAndTheBuilding) {
  ASSERT_EQ(refs(llamar_c(kRaiz, kAcc, "GetChildren")).size(), 1u);
  ASSERT_EQ(activaciones_, 1);
  // Kills the daemon under a bridge that is active, so what is tested is the loss of a working bus
  // and not a start without one.
  bus_.terminar();
  EXPECT_TRUE(
      hasta([&] { return !adaptador_->actualizar_si_activo([] { return pa::Actualizacion{}; }); }));
  // The thread has ended; the bridge still goes away cleanly.
  adaptador_.reset();
}

// A signal as a client takes it: path, interface, member, detail, the two
// numbers, and the any-data as text (a string, an int, or a reference's path).
struct Senal {
  std::string ruta, iface, miembro, detalle;
  std::int32_t d1 = 0, d2 = 0;
  std::string datos;
  // Whole vectors of signals are compared with this, so a wrong order or an extra signal fails a
  // test just as a wrong value does.
  friend bool operator==(const Senal&, const Senal&) = default;
};

// Lets gtest print a signal in readable form when a comparison fails.
std::ostream& operator<<(std::ostream& o, const Senal& s) {
  return o << s.ruta << " " << s.iface << "." << s.miembro << " \"" << s.detalle << "\" " << s.d1
           << " " << s.d2 << " \"" << s.datos << "\"";
}

// The signature filter keeps out what the daemon itself sends, such as NameAcquired, as well as
// replies. The trailing (so) is part of the signature but isn't read.
std::optional<Senal> senal_de(DBusMessage* m) {
  if (dbus_message_get_type(m) != DBUS_MESSAGE_TYPE_SIGNAL ||
      !dbus_message_has_signature(m, "siiv(so)"))
    return std::nullopt;
  Senal s;
  s.ruta = dbus_message_get_path(m);
  s.iface = dbus_message_get_interface(m);
  s.miembro = dbus_message_get_member(m);
  DBusMessageIter it, v;
  dbus_message_iter_init(m, &it);
  const char* p = nullptr;
  dbus_message_iter_get_basic(&it, &p);
  s.detalle = p;
  dbus_message_iter_next(&it);
  dbus_message_iter_get_basic(&it, &s.d1);
  dbus_message_iter_next(&it);
  dbus_message_iter_get_basic(&it, &s.d2);
  dbus_message_iter_next(&it);
  dbus_message_iter_recurse(&it, &v);
  if (dbus_message_iter_get_arg_type(&v) == DBUS_TYPE_STRING) {
    dbus_message_iter_get_basic(&v, &p);
    s.datos = p;
  } else if (dbus_message_iter_get_arg_type(&v) == DBUS_TYPE_INT32) {
    std::int32_t k = 0;
    dbus_message_iter_get_basic(&v, &k);
    s.datos = std::to_string(k);
  } else if (dbus_message_iter_get_arg_type(&v) == DBUS_TYPE_STRUCT) {
    // Only the path, the second member of the reference, is kept; the bus name is skipped. Data of
    // any other type leaves datos empty.
    DBusMessageIter st;
    dbus_message_iter_recurse(&v, &st);
    dbus_message_iter_next(&st);
    dbus_message_iter_get_basic(&st, &p);
    s.datos = p;
  }
  return s;
}

class Eventos : public Puente {
 protected:
  void SetUp() override {
    Puente::SetUp();
    // A failed ASSERT in Puente::SetUp returns from that function alone. Without this check the
    // code below would use connections that may be null.
    if (HasFatalFailure()) return;
    const std::string regla = "type='signal',sender='" + nombre_puente_ + "'";
    // With a null error the call doesn't wait for the daemon. The blocking call that follows sends
    // it, and since the bus handles one connection's messages in order, the rule is in place
    // before the bridge is asked anything.
    dbus_bus_add_match(cliente_->c, regla.c_str(), nullptr);
    // A first call activates; the first tree says nothing.
    ASSERT_EQ(refs(llamar_c(kRaiz, kAcc, "GetChildren")).size(), 1u);
  }

  // The signals that reach the client until `n` have come (or 5 s).
  std::vector<Senal> oir(std::size_t n) {
    std::vector<Senal> v;
    const auto fin = Reloj::now() + milliseconds(5000);
    while (Reloj::now() < fin && v.size() < n) {
      dbus_connection_read_write(cliente_->c, 20);
      while (DBusMessage* m = dbus_connection_pop_message(cliente_->c)) {
        if (auto s = senal_de(m)) v.push_back(std::move(*s));
        dbus_message_unref(m);
      }
    }
    return v;
  }

  // Needs an active bridge, which SetUp has taken care of. ASSERT returns from this function
  // alone, so the calling test goes on after a failure.
  void publicar(const pa::Actualizacion& a) {
    ASSERT_TRUE(adaptador_->actualizar_si_activo([&] { return a; }));
  }
};

constexpr const char* kObj = "org.a11y.atspi.Event.Object";

TEST_F(Eventos, ANewTreeIsToldAsItsChanges) {
  pa::Actualizacion a = arbol_de_prueba();
  // The button cut, a field added and focused.
  a.nodos.erase(a.nodos.begin() + 2);
  // With the button erased, index 1 is still the view. Its children that exist go from 1001, 1002
  // to 1002, 1003, so the signals are a removal at 0 and an addition at 1; the missing 77 takes up
  // no index.
  a.nodos[1].second.hijos = {1002, 77, 1003};
  pa::Nodo campo;
  campo.rol = pa::Rol::TextInput;
  campo.valor = "ab";
  a.nodos.emplace_back(1003, campo);
  // The focus leaves the button, but the button is gone from the tree, so no loss of focus is
  // expected for it, just the gain at 1003.
  a.foco = 1003;
  publicar(a);
  const std::vector<Senal> esperado{
      {nodo(1000), kObj, "ChildrenChanged", "remove", 0, 0, nodo(1001)},
      {nodo(1000), kObj, "ChildrenChanged", "add", 1, 0, nodo(1003)},
      {nodo(1003), kObj, "StateChanged", "focused", 1, 0, "0"},
      {nodo(1003), "org.a11y.atspi.Event.Focus", "Focus", "", 0, 0, "0"},
  };
  EXPECT_EQ(oir(esperado.size()), esperado);
  // Typing into the field, the focus staying there.
  a.nodos.back().second.valor = "abc";
  publicar(a);
  // "ab" to "abc" is told as the difference: one character inserted at offset 2. The old text
  // isn't repeated.
  const std::vector<Senal> tecleo{{nodo(1003), kObj, "TextChanged", "insert", 2, 1, "c"}};
  EXPECT_EQ(oir(1), tecleo);
  // The field serves its text.
  EXPECT_EQ(cadena_de(llamar_c(nodo(1003), "org.a11y.atspi.Text", "GetText",
                               [](DBusMessageIter* i) {
                                 entero(1)(i);
                                 entero(-1)(i);
                               })),
            "bc");
}

TEST_F(Eventos, AStatusIsALiveRegionReadWhole) {
  pa::Actualizacion a = arbol_de_prueba();
  pa::Nodo estado;
  estado.rol = pa::Rol::Status;
  estado.etiqueta = "listo";
  a.nodos.emplace_back(1004, estado);
  a.nodos[1].second.hijos.push_back(1004);
  publicar(a);
  ASSERT_EQ(oir(1).size(), 1u);  // the status line added
  a.nodos.back().second.etiqueta = "cortado";
  publicar(a);
  // The two labels share their last letter, yet the whole text is told as replaced: 5 characters
  // deleted at 0, then 7 inserted. An edited field gets just the difference; a live region has to
  // be heard in full.
  const std::vector<Senal> esperado{
      {nodo(1004), kObj, "PropertyChange", "accessible-name", 0, 0, "cortado"},
      {nodo(1004), kObj, "TextChanged", "delete", 0, 5, "listo"},
      {nodo(1004), kObj, "TextChanged", "insert", 0, 7, "cortado"},
  };
  EXPECT_EQ(oir(esperado.size()), esperado);
  const auto atributos = llamar_c(nodo(1004), kAcc, "GetAttributes");
  ASSERT_TRUE(atributos.m) << atributos.error;
  std::map<std::string, std::string> attrs;
  DBusMessageIter it, arr, d;
  dbus_message_iter_init(atributos.m.get(), &it);
  dbus_message_iter_recurse(&it, &arr);
  // The attributes come as a dictionary of strings, an array of entries that each hold a key and
  // then its value.
  for (; dbus_message_iter_get_arg_type(&arr) == DBUS_TYPE_DICT_ENTRY;
       dbus_message_iter_next(&arr)) {
    dbus_message_iter_recurse(&arr, &d);
    const char *k = nullptr, *v = nullptr;
    dbus_message_iter_get_basic(&d, &k);
    dbus_message_iter_next(&d);
    dbus_message_iter_get_basic(&d, &v);
    attrs[k] = v;
  }
  EXPECT_EQ(attrs["container-live"], "polite");
  EXPECT_EQ(attrs["live"], "polite");
}

TEST_F(Eventos, SecondaryWindowsAreTheApplicationsFurtherChildren) {
  // The second window reuses the node ids of the first. The prefix w7_ in its paths, from the
  // window number 7, keeps the two trees apart.
  pa::Actualizacion otra = arbol_de_prueba();
  otra.nodos[0].second.etiqueta = "otra";
  ASSERT_TRUE(adaptador_->actualizar_secundaria_si_activo(7, [&] { return otra; }));
  const std::vector<Senal> abierta{
      {kRaiz, kObj, "ChildrenChanged", "add", 1, 0, "/org/a11y/atspi/accessible/w7_1"}};
  // The main window is child 0 of the application, so the new window is added at index 1. Its
  // inner nodes are not announced one by one.
  EXPECT_EQ(oir(1), abierta);
  const auto hijos = refs(llamar_c(kRaiz, kAcc, "GetChildren"));
  ASSERT_EQ(hijos.size(), 2u);
  EXPECT_EQ(hijos[1].second, "/org/a11y/atspi/accessible/w7_1");
  EXPECT_EQ(variante_cadena(llamar_c(hijos[1].second, "org.freedesktop.DBus.Properties", "Get",
                                     cadenas({kAcc, "Name"}))),
            "otra");
  const auto padre =
      refs(llamar_c("/org/a11y/atspi/accessible/w7_1", "org.freedesktop.DBus.Properties", "Get",
                    cadenas({kAcc, "Parent"})));
  ASSERT_EQ(padre.size(), 1u);
  EXPECT_EQ(padre[0].second, kRaiz);
  // Its changes are told under its own paths; its nodes take no actions.
  otra.nodos[2].second.etiqueta = "otro";
  ASSERT_TRUE(adaptador_->actualizar_secundaria_si_activo(7, [&] { return otra; }));
  const std::vector<Senal> nombre{{"/org/a11y/atspi/accessible/w7_1001", kObj, "PropertyChange",
                                   "accessible-name", 0, 0, "otro"}};
  EXPECT_EQ(oir(1), nombre);
  // The same button has Click and Focus in the tree, but in a secondary window the Action
  // interface is refused altogether, so no request could reach the handler.
  EXPECT_EQ(
      llamar_c("/org/a11y/atspi/accessible/w7_1001", "org.a11y.atspi.Action", "DoAction", entero(0))
          .error,
      DBUS_ERROR_UNKNOWN_INTERFACE);
  adaptador_->secundaria_cerrada(7);
  const std::vector<Senal> cerrada{
      {kRaiz, kObj, "ChildrenChanged", "remove", 1, 0, "/org/a11y/atspi/accessible/w7_1"}};
  // Closing takes the whole window off the application at the index where it was added, and the
  // root is back to one child.
  EXPECT_EQ(oir(1), cerrada);
  EXPECT_EQ(refs(llamar_c(kRaiz, kAcc, "GetChildren")).size(), 1u);
}

// Screen readers follow only the active window: its frame carries
// "active", and gaining or losing the keyboard focus is told there.
TEST_F(Eventos, AWindowGainingAndLosingTheFocusIsToldAtItsFrame) {
  constexpr const char* kVentana = "org.a11y.atspi.Event.Window";
  // Reads bit 1 of the first state word, the "active" state. A failed call also counts as not
  // active.
  const auto activa = [&](const std::string& ruta) {
    const auto r = llamar_c(ruta, kAcc, "GetState");
    DBusMessageIter it, arr;
    if (!r.m || !dbus_message_iter_init(r.m.get(), &it)) return false;
    dbus_message_iter_recurse(&it, &arr);
    dbus_uint32_t w0 = 0;
    dbus_message_iter_get_basic(&arr, &w0);
    return (w0 & 2u) != 0;
  };
  EXPECT_FALSE(activa(nodo(1)));
  // Window 0 is the main one; other numbers are those given to actualizar_secundaria_si_activo.
  adaptador_->ventana_activa(0, true);
  // The window event comes before the state change, and both come from the frame, node 1. Activate
  // carries no data that senal_de keeps as text.
  const std::vector<Senal> gana{{nodo(1), kVentana, "Activate", "", 0, 0, ""},
                                {nodo(1), kObj, "StateChanged", "active", 1, 0, "0"}};
  EXPECT_EQ(oir(gana.size()), gana);
  EXPECT_TRUE(activa(nodo(1)));
  EXPECT_FALSE(activa(nodo(1000)));  // the frame alone
  // A secondary window takes the focus from the main one.
  pa::Actualizacion otra = arbol_de_prueba();
  ASSERT_TRUE(adaptador_->actualizar_secundaria_si_activo(7, [&] { return otra; }));
  ASSERT_EQ(oir(1).size(), 1u);  // the window opened
  // The loss is told before the gain, and the signals are expected in that order, so at no point
  // do two frames claim to be active.
  adaptador_->ventana_activa(0, false);
  adaptador_->ventana_activa(7, true);
  const std::string w7 = "/org/a11y/atspi/accessible/w7_1";
  const std::vector<Senal> pasa{{nodo(1), kVentana, "Deactivate", "", 0, 0, ""},
                                {nodo(1), kObj, "StateChanged", "active", 0, 0, "0"},
                                {w7, kVentana, "Activate", "", 0, 0, ""},
                                {w7, kObj, "StateChanged", "active", 1, 0, "0"}};
  EXPECT_EQ(oir(pasa.size()), pasa);
  EXPECT_FALSE(activa(nodo(1)));
  EXPECT_TRUE(activa(w7));
}

// A field's caret and selection come from its node; a client's moves and
// edits go back as requests, and nothing changes until the next tree says so.
TEST_F(Eventos, AFieldsCaretSelectionAndEdits) {
  pa::Actualizacion a = arbol_de_prueba();
  pa::Nodo campo;
  campo.rol = pa::Rol::TextInput;
  // Eight characters, so the offsets 0 to 8 are valid and {8, 8} puts the caret at the end.
  campo.valor = "peso = 3";
  campo.seleccion_texto = pa::SeleccionTexto{8, 8};
  a.nodos.emplace_back(1003, campo);
  a.nodos[1].second.hijos.push_back(1003);
  publicar(a);
  ASSERT_EQ(oir(1).size(), 1u);  // the field added
  // Takes the number bare or inside a variant, so it serves both method replies and
  // Properties.Get. If there is no reply it gives -99, which no expected offset equals.
  const auto entero_de = [](const Respuesta& r) {
    std::int32_t v = -99;
    DBusMessageIter it, var;
    if (r.m && dbus_message_iter_init(r.m.get(), &it)) {
      if (dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_VARIANT) {
        dbus_message_iter_recurse(&it, &var);
        dbus_message_iter_get_basic(&var, &v);
      } else {
        dbus_message_iter_get_basic(&it, &v);
      }
    }
    return v;
  };
  const auto cursor = [&] {
    return entero_de(llamar_c(nodo(1003), "org.freedesktop.DBus.Properties", "Get",
                              cadenas({"org.a11y.atspi.Text", "CaretOffset"})));
  };
  const auto seleccion = [&] {
    const auto r = llamar_c(nodo(1003), "org.a11y.atspi.Text", "GetSelection", entero(0));
    std::int32_t x = -1, y = -1;
    if (r.m)
      dbus_message_get_args(r.m.get(), nullptr, DBUS_TYPE_INT32, &x, DBUS_TYPE_INT32, &y,
                            DBUS_TYPE_INVALID);
    return std::pair{x, y};
  };
  EXPECT_EQ(cursor(), 8);
  // Left three times, then Shift+Home: the caret moves, then a selection.
  a.nodos.back().second.seleccion_texto = pa::SeleccionTexto{5, 5};
  publicar(a);
  const std::vector<Senal> izquierda{{nodo(1003), kObj, "TextCaretMoved", "", 5, 0, "0"}};
  EXPECT_EQ(oir(1), izquierda);
  EXPECT_EQ(cursor(), 5);
  // Both ends are the same, 5 and 5, so there is a caret but no selection.
  EXPECT_EQ(entero_de(llamar_c(nodo(1003), "org.a11y.atspi.Text", "GetNSelections")), 0);
  // The second number is the caret and the first the fixed end. Here the selection runs backwards,
  // so the caret is at 0, while GetSelection below still answers in rising order, 0 to 5.
  a.nodos.back().second.seleccion_texto = pa::SeleccionTexto{5, 0};
  publicar(a);
  const std::vector<Senal> inicio{{nodo(1003), kObj, "TextCaretMoved", "", 0, 0, "0"},
                                  {nodo(1003), kObj, "TextSelectionChanged", "", 0, 0, "0"}};
  EXPECT_EQ(oir(inicio.size()), inicio);
  EXPECT_EQ(entero_de(llamar_c(nodo(1003), "org.a11y.atspi.Text", "GetNSelections")), 1);
  EXPECT_EQ(seleccion(), (std::pair{0, 5}));
  // Requests: caret, selection, insertion, deletion, the whole text.
  const auto si = [](const Respuesta& r) {
    dbus_bool_t b = FALSE;
    return r.m &&
           dbus_message_get_args(r.m.get(), nullptr, DBUS_TYPE_BOOLEAN, &b, DBUS_TYPE_INVALID) && b;
  };
  constexpr const char* kEd = "org.a11y.atspi.EditableText";
  EXPECT_TRUE(si(llamar_c(nodo(1003), "org.a11y.atspi.Text", "SetCaretOffset", entero(2))));
  // 9 lies past the end of the 8 characters. The call is refused and leaves no request in the list
  // below.
  EXPECT_FALSE(si(llamar_c(nodo(1003), "org.a11y.atspi.Text", "SetCaretOffset", entero(9))));
  EXPECT_TRUE(
      si(llamar_c(nodo(1003), "org.a11y.atspi.Text", "SetSelection", [](DBusMessageIter* i) {
        entero(0)(i);
        entero(1)(i);
        entero(4)(i);
      })));
  // The last argument is the length: of "2x" just one character is to go in, so the request
  // carries "2", placed at 4.
  EXPECT_TRUE(si(llamar_c(nodo(1003), kEd, "InsertText", [](DBusMessageIter* i) {
    entero(4)(i);
    cadenas({"2x"})(i);
    entero(1)(i);
  })));
  // A deletion is a replacement by nothing: the range 0 to 2 with an empty text, which is not the
  // same as a request without text.
  EXPECT_TRUE(si(llamar_c(nodo(1003), kEd, "DeleteText", [](DBusMessageIter* i) {
    entero(0)(i);
    entero(2)(i);
  })));
  // Setting the whole text becomes a replacement of the range 0 to 8, the length the field has in
  // the latest tree.
  EXPECT_TRUE(si(llamar_c(nodo(1003), kEd, "SetTextContents", cadenas({"masa = 1 kg"}))));
  // Pasting is declined and posts nothing.
  EXPECT_FALSE(si(llamar_c(nodo(1003), kEd, "PasteText", entero(0))));
  EXPECT_EQ(cursor(), 0);  // the field's own tree has not said otherwise
  std::lock_guard l(m_);
  using E = pa::EdicionTexto;
  // In the order of the calls above. Without a text the request just moves the caret or selects;
  // with one, even an empty one, it replaces the range.
  const std::vector<std::optional<E>> pedidas{E{2, 2, std::nullopt}, E{1, 4, std::nullopt},
                                              E{4, 4, "2"}, E{0, 2, ""}, E{0, 8, "masa = 1 kg"}};
  std::vector<std::optional<E>> vistas;
  for (const auto& p : peticiones_) {
    EXPECT_EQ(p.destino, 1003u);
    // A request carries an action or a text edit. These are all edits, so the action must be
    // unset.
    EXPECT_FALSE(p.accion);
    vistas.push_back(p.edicion);
  }
  EXPECT_EQ(vistas, pedidas);
}

// An announcement is an event for the clients that listen for one; the
// others hear a notification shown under the frame.
TEST_F(Eventos, AnAnnouncementIsAnEventOrANotification) {
  pa::Actualizacion a = arbol_de_prueba();
  pa::Nodo estado;
  estado.rol = pa::Rol::Status;
  estado.etiqueta = "listo";
  a.nodos.emplace_back(1004, estado);
  a.nodos[1].second.hijos.push_back(1004);
  publicar(a);
  ASSERT_EQ(oir(1).size(), 1u);
  // The notification isn't a node of the tree, so the bridge serves it under an id of its own:
  // 2^63 + 1, far above the ids used here.
  constexpr const char* kAviso = "/org/a11y/atspi/accessible/9223372036854775809";
  // The number marks the announcement. Publishing the tree again with 1 stays silent, while 2
  // below counts as a new one.
  a.nodos.back().second.anuncio = pa::Anuncio{1, "guardado · 0123"};
  publicar(a);
  // It is added as child 1 of the frame, after the view, then gets its name, then shows. The
  // frame's children, counted below, now include it.
  const std::vector<Senal> aviso{
      {nodo(1), kObj, "ChildrenChanged", "add", 1, 0, kAviso},
      {kAviso, kObj, "PropertyChange", "accessible-name", 0, 0, "guardado · 0123"},
      {kAviso, kObj, "StateChanged", "showing", 1, 0, "0"}};
  EXPECT_EQ(oir(aviso.size()), aviso);
  EXPECT_EQ(refs(llamar_c(nodo(1), kAcc, "GetChildren")).size(), 2u);
  // The same request again says nothing; a tree without the notification
  // keeps it.
  publicar(a);
  // An empty result is a real check here: oir() listens for its full 5 s before it gives up.
  EXPECT_EQ(oir(1), std::vector<Senal>{});
  // A client now listens for announcements: the next one is the event.
  oyente_registrado(registro_->c, cliente_->nombre(), "Object:Announcement");
  // The registration travels over the bus while publicar calls the adapter directly, so nothing
  // orders the two. The pause gives the bridge time to take the signal in.
  std::this_thread::sleep_for(milliseconds(200));
  a.nodos.back().second.anuncio = pa::Anuncio{2, "la línea no se aplicó"};
  publicar(a);
  // With a listener present the event comes from the status node itself, and no notification
  // object is expected.
  const std::vector<Senal> anuncio{
      {nodo(1004), kObj, "Announcement", "", 1, 0, "la línea no se aplicó"}};
  EXPECT_EQ(oir(1), anuncio);
}

// Screen readers register listeners before they call anything.
TEST_F(Puente, AListenerRegisteredWithTheRegistryActivates) {
  // The bridge asks which listeners are there (none yet) ...
  bool preguntado = false;
  const auto fin = Reloj::now() + milliseconds(5000);
  // Waits for the bridge's question and answers it as the registry would, with an empty array of
  // (ss) pairs. Other messages are dropped unanswered.
  while (Reloj::now() < fin && !preguntado) {
    dbus_connection_read_write(registro_->c, 20);
    while (DBusMessage* m = dbus_connection_pop_message(registro_->c)) {
      if (dbus_message_is_method_call(m, "org.a11y.atspi.Registry", "GetRegisteredEvents")) {
        preguntado = true;
        DBusMessage* r = dbus_message_new_method_return(m);
        DBusMessageIter it, arr;
        dbus_message_iter_init_append(r, &it);
        dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "(ss)", &arr);
        dbus_message_iter_close_container(&it, &arr);
        dbus_connection_send(registro_->c, r, nullptr);
        dbus_message_unref(r);
      }
      dbus_message_unref(m);
    }
  }
  ASSERT_TRUE(preguntado);
  // The connection isn't pumped again in this test, so the answer must be pushed out here.
  dbus_connection_flush(registro_->c);
  EXPECT_EQ(activaciones_, 0);
  // ... and a client's listener announced by the registry activates it.
  oyente_registrado(registro_->c, cliente_->nombre(), "object:state-changed:focused");
  EXPECT_TRUE(hasta([&] { return activaciones_ == 1; }));
  // It leaves: deactivated.
  cliente_->cerrar();
  EXPECT_TRUE(hasta([&] { return desactivaciones_ == 1; }));
}

// Three ways of having no bus: neither variable set, an accessibility address where nothing
// listens, and a session address where nothing listens. In each case atspi::crear returns a null
// adapter object, not a null pointer, so callers can use the result without a check.
TEST(Crear, WithoutABusGivesTheNullAdapter) {
  // Both have to go: a real session bus on the machine running the tests could otherwise be found.
  unsetenv("AT_SPI_BUS_ADDRESS");
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  auto a = atspi::crear("sonda");
  EXPECT_NE(dynamic_cast<pa::AdaptadorNulo*>(a.get()), nullptr);
  setenv("AT_SPI_BUS_ADDRESS", "unix:path=/nonexistent/sorvek-bus", 1);
  a = atspi::crear("sonda");
  EXPECT_NE(dynamic_cast<pa::AdaptadorNulo*>(a.get()), nullptr);
  unsetenv("AT_SPI_BUS_ADDRESS");
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/sorvek-bus", 1);
  a = atspi::crear("sonda");
  EXPECT_NE(dynamic_cast<pa::AdaptadorNulo*>(a.get()), nullptr);
}

}  // namespace
