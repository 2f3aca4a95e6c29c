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

#include "platform/accessibility/atspi/atspi.hpp"
#include "platform/accessibility/atspi/changes_p.hpp"
#include "platform/accessibility/atspi/introspection_p.hpp"
#include "platform/accessibility/atspi/model_p.hpp"
#include "platform/utf8/utf8.hpp"

namespace platform::accessibility::atspi {

namespace {

using namespace detail;

// Doubles as the path of the application object: `answer` compares against it before it looks for
// a node, and the registry is given this same path when the application is embedded.
constexpr const char* kAppPath = "/org/a11y/atspi/accessible/root";
// Sent where a reference is due but there is no object, such as a point with no node under it or a
// desktop not known yet, since D-Bus has no null object path.
constexpr const char* kNullPath = "/org/a11y/atspi/null";
constexpr const char* kCachePath = "/org/a11y/atspi/cache";
constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
constexpr const char* kApplication = "org.a11y.atspi.Application";
constexpr const char* kComponent = "org.a11y.atspi.Component";
constexpr const char* kAction = "org.a11y.atspi.Action";
constexpr const char* kText = "org.a11y.atspi.Text";
constexpr const char* kEditableText = "org.a11y.atspi.EditableText";
constexpr const char* kValue = "org.a11y.atspi.Value";
constexpr const char* kRegistry = "org.a11y.atspi.Registry";
constexpr const char* kRegistryPath = "/org/a11y/atspi/registry";
constexpr const char* kObjectEvent = "org.a11y.atspi.Event.Object";
constexpr const char* kFocusEvent = "org.a11y.atspi.Event.Focus";
constexpr const char* kWindowEvent = "org.a11y.atspi.Event.Window";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
constexpr const char* kIntrospectable = "org.freedesktop.DBus.Introspectable";
constexpr const char* kBus = "org.freedesktop.DBus";

constexpr auto kFirstTreeWait = std::chrono::seconds(1);
// What a key waits for the desktop's key listeners, as toolkits do: a
// listener that does not answer by then does not hold the window up.
constexpr int kKeyWaitMs = 500;
// The node the bridge adds under a window's frame to speak announcements to
// clients that listen for no announcement event; above every path number
// the runtime or the bridge hands out.
constexpr std::uint64_t kNotice = (std::uint64_t{1} << 63) | 1;
// Bounds `clients_`, `announcers_` and the entries read from the registry's list, so that peers
// cannot grow them without end. A peer past the limit still activates the bridge and gets answers,
// but its departure is not watched.
constexpr std::size_t kMaxClients = 256;
// The accessibility bus may be started on our first call.
constexpr int kBusWaitMs = 3000;
// A bus not there yet is tried again after these waits, doubling: a desktop
// whose bus starts late (or answers late under load) is still served.
constexpr auto kFirstRetry = std::chrono::milliseconds(250);
// Doubling from 250 ms, the waits run 250, 500, 1000, 2000, 4000, 8000 and 16000 ms; the next
// would be 32000 and is cut to 30000, where it stays.
constexpr auto kLastRetry = std::chrono::seconds(30);

void notice(const std::string& text) {
  std::fprintf(stderr, "accesibilidad: %s\n", text.c_str());
  std::fflush(stderr);
}

struct Ref {
  std::string bus, path;
};
using Value = std::variant<std::string, std::int32_t, double, Ref>;

// One window's tree as served; key 0 is the main window.
struct View {
  std::uint64_t key = 0;
  Snapshot snap;
  // Whether the next tree is compared with this one: not right after a
  // client came back, whose first walk sees the tree as it is.
  bool compare = false;
  // The window has the keyboard focus; and what clients were last told.
  bool has_focus = false, active_told = false;
  // The last announcement shown as a notification, when any.
  std::optional<std::string> notice{};
};

// The notification node under the window's frame, holding `text`; added
// to the snapshot when missing.
void put_notice(Snapshot& s, const std::string& text) {
  // A snapshot without a root has no frame to hang the node from, so it is left as it is.
  if (!s.root) return;
  if (const auto it = s.index.find(kNotice); it != s.index.end()) {
    s.nodes[it->second].name = text;
    return;
  }
  ServedNode n;
  n.id = n.object = kNotice;
  n.role = Role::Notification;
  n.name = text;
  n.rect = s.nodes[*s.root].rect;
  n.parent = *s.root;
  n.index_in_parent = static_cast<std::uint32_t>(s.nodes[*s.root].children.size());
  // Taken before the push, so it is the new node's own index. With 5 nodes and a root that has 2
  // children, the notification gets index 5 and place 2 in its parent. Appending at the end leaves
  // the indices that other nodes hold unchanged. Both lookup maps must learn the node, or it could
  // not be found by id or by path.
  const auto k = static_cast<std::uint32_t>(s.nodes.size());
  s.nodes.push_back(std::move(n));
  s.nodes[*s.root].children.push_back(k);
  s.index.emplace(kNotice, k);
  s.by_object.emplace(kNotice, k);
}

// The application object (no node), or a node of a window's snapshot.
struct Object {
  // Both pointers are null for the application; a node always comes with its view. They lead into
  // `vistas_` and its snapshots, so an Object must not outlive the call it was made for: the next
  // `refresh` can move or replace what they point to.
  const View* v = nullptr;
  const ServedNode* node = nullptr;
};

// Appends with libdbus's iterators; every string passed here is already
// valid UTF-8 (snapshot texts, our own names and bus names).
struct Writer {
  DBusMessageIter it;
  explicit Writer(DBusMessage* m) { dbus_message_iter_init_append(m, &it); }
  explicit Writer(const DBusMessageIter& i) : it(i) {}

  void s(const std::string& v) {
    // libdbus wants the address of the value, which for a string is the address of the pointer to
    // its characters; it copies the characters into the message.
    const char* p = v.c_str();
    dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &p);
  }
  void i(std::int32_t v) { dbus_message_iter_append_basic(&it, DBUS_TYPE_INT32, &v); }
  void u(std::uint32_t v) { dbus_message_iter_append_basic(&it, DBUS_TYPE_UINT32, &v); }
  void d(double v) { dbus_message_iter_append_basic(&it, DBUS_TYPE_DOUBLE, &v); }
  void b(bool v) {
    // libdbus reads a 32-bit `dbus_bool_t` through the address it gets, and a C++ `bool` is
    // usually smaller, so the value is widened first.
    const dbus_bool_t x = v ? TRUE : FALSE;
    dbus_message_iter_append_basic(&it, DBUS_TYPE_BOOLEAN, &x);
  }
  template <class F>
  void container(int kind, const char* signature, F&& f) {
    // The sub-writer copies the iterator only to have one; opening the container sets it up. Until
    // the container is closed libdbus allows writing only through the sub-iterator, so `f` has to
    // use the Writer it is handed and not the outer one.
    Writer sub(it);
    dbus_message_iter_open_container(&it, kind, signature, &sub.it);
    f(sub);
    dbus_message_iter_close_container(&it, &sub.it);
  }
  void ref(const Ref& r) {
    container(DBUS_TYPE_STRUCT, nullptr, [&](Writer& e) {
      e.s(r.bus);
      const char* p = r.path.c_str();
      dbus_message_iter_append_basic(&e.it, DBUS_TYPE_OBJECT_PATH, &p);
    });
  }
  void variant(const Value& v) {
    // The D-Bus signature follows the alternative held, so a plain 0 given to `signal` travels as
    // a 32-bit integer. A new alternative in Value needs a branch of its own, because the last
    // `else` takes whatever is left for a Ref.
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, std::string>) {
            container(DBUS_TYPE_VARIANT, "s", [&](Writer& e) { e.s(x); });
          } else if constexpr (std::is_same_v<T, std::int32_t>) {
            container(DBUS_TYPE_VARIANT, "i", [&](Writer& e) { e.i(x); });
          } else if constexpr (std::is_same_v<T, double>) {
            container(DBUS_TYPE_VARIANT, "d", [&](Writer& e) { e.d(x); });
          } else {
            container(DBUS_TYPE_VARIANT, "(so)", [&](Writer& e) { e.ref(x); });
          }
        },
        v);
  }
};

std::string process_locale() {
  // The first variable that is set and not empty wins. With LC_ALL empty, LC_MESSAGES unset and
  // LANG at es_ES.UTF-8, the last one is used.
  for (const char* v : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* s = std::getenv(v);
    if (s != nullptr && *s != '\0') return safe_utf8(s, 128);
  }
  return "C";
}

void close(DBusConnection* c) {
  if (c == nullptr) return;
  // A private connection has to be closed before its last reference is dropped; libdbus treats
  // dropping an open one as an error in the program.
  dbus_connection_close(c);
  dbus_connection_unref(c);
}

// A connection of our own to the bus at `address`, registered with a
// bounded wait (libdbus's own Hello would wait 25 s).
DBusConnection* open(const std::string& address) {
  DBusError e;
  dbus_error_init(&e);
  DBusConnection* c = dbus_connection_open_private(address.c_str(), &e);
  if (c == nullptr) {
    dbus_error_free(&e);
    return nullptr;
  }
  // Turns off libdbus's option of ending the process when a bus connection drops, so losing the
  // bus leaves the window running.
  dbus_connection_set_exit_on_disconnect(c, FALSE);
  // The bus serves a connection only after its Hello, so this goes first. Sending it by hand also
  // leaves to us a step that libdbus's own registration would do: storing the unique name, which
  // `connect_bus` reads back later.
  DBusMessage* m =
      dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello");
  DBusMessage* r =
      m != nullptr ? dbus_connection_send_with_reply_and_block(c, m, kBusWaitMs, &e) : nullptr;
  if (m != nullptr) dbus_message_unref(m);
  const char* name = nullptr;
  const bool ok = r != nullptr &&
                  dbus_message_get_args(r, &e, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID) &&
                  dbus_bus_set_unique_name(c, name);
  // `name` points into the reply, which is therefore released only after libdbus has stored its
  // own copy of the name.
  if (r != nullptr) dbus_message_unref(r);
  dbus_error_free(&e);
  if (!ok) {
    close(c);
    return nullptr;
  }
  return c;
}

// The accessibility bus's address: AT_SPI_BUS_ADDRESS when set, else
// org.a11y.Bus on the session bus. Never autolaunches a session bus.
std::optional<std::string> a11y_address(std::string& why) {
  // An address from the environment is returned untried; whether a bus answers there shows when
  // `connect_bus` opens it.
  if (const char* d = std::getenv("AT_SPI_BUS_ADDRESS"); d != nullptr && *d != '\0') return d;
  const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // No desktop session at all: nothing worth a notice.
  if (session == nullptr || *session == '\0') return std::nullopt;
  // A short-lived connection, used for one question and closed below. Its Hello and the question
  // can each wait up to `kBusWaitMs`, so one attempt may hold the bridge's thread for 6 s or so.
  DBusConnection* c = open(session);
  if (c == nullptr) {
    why = "no pude conectar con el bus de sesión";
    return std::nullopt;
  }
  DBusMessage* m =
      dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
  DBusError e;
  dbus_error_init(&e);
  DBusMessage* r =
      m != nullptr ? dbus_connection_send_with_reply_and_block(c, m, kBusWaitMs, &e) : nullptr;
  if (m != nullptr) dbus_message_unref(m);
  std::optional<std::string> dir;
  const char* s = nullptr;
  // The address is copied into `dir` before the reply that owns `s` is released. An empty address
  // counts as no answer, so the caller tries again later.
  if (r != nullptr && dbus_message_get_args(r, &e, DBUS_TYPE_STRING, &s, DBUS_TYPE_INVALID) &&
      s != nullptr && *s != '\0')
    dir = s;
  else
    why = "el bus de accesibilidad no responde";
  if (r != nullptr) dbus_message_unref(r);
  dbus_error_free(&e);
  close(c);
  return dir;
}

class Bridge final : public Adapter {
 public:
  // The bus is reached from the bridge's own thread, tried again until it
  // answers: the window never waits for it.
  Bridge(const std::string& application, int ev)
      : ev_(ev), application_(safe_utf8(application, 1024)), locale_(process_locale()) {
    // Started in the body, once the members have their initial values, because the thread uses
    // them from its first step.
    t_ = std::thread([this] { thread(); });
  }

  ~Bridge() override {
    {
      // The flag is set under the lock, so `activate` cannot test it, miss the change and then
      // sleep through the notification. `cv_` ends that wait and the eventfd ends `poll`. A bus
      // call in progress is finished first, so the join can take some seconds. This must run on
      // another thread than the bridge's, which cannot join itself.
      std::lock_guard l(m_);
      stop_ = true;
    }
    cv_.notify_all();
    wake();
    t_.join();
    // `c_` belongs to the thread until the join, so it is touched only now. The filter carries
    // `this` and goes before the connection; the eventfd goes last, when nobody polls it any more.
    if (c_ != nullptr) dbus_connection_remove_filter(c_, &Bridge::filter, this);
    close(c_);
    close(keys_);
    ::close(ev_);
  }

  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  void connect(Handlers m) override {
    // The thread copies a handler under this same lock and calls the copy, so a handler that was
    // just replaced may still be finishing a call when this returns.
    std::lock_guard l(m_);
    h_ = std::move(m);
  }

  bool update_if_active(const std::function<TreeUpdate()>& build) override {
    return deliver(0, build);
  }

  bool update_secondary_if_active(std::uint64_t key,
                                  const std::function<TreeUpdate()>& build) override {
    // Key 0 is the main window's, so it is refused here before anything is built.
    return key != 0 && deliver(key, build);
  }

  void secondary_closed(std::uint64_t key) override {
    if (key == 0) return;
    {
      std::lock_guard l(m_);
      // A null tree marks the window as closed. It replaces a tree not yet taken, so a window that
      // opens and closes between two refreshes is not told to clients. It is stored even while no
      // client is active, since the view left from earlier has to go all the same.
      pending_[key] = nullptr;
      origins_.erase(key);
      active_windows_.erase(key);
    }
    wake();
  }

  void window_origin(double x, double y) override { put_origin(0, x, y); }

  void window_active(std::uint64_t key, bool has_focus) override {
    {
      std::lock_guard l(m_);
      // Kept even while no client is active, so that `tell_active` can tell a later one which
      // window has the keyboard.
      active_windows_[key] = has_focus;
    }
    wake();
  }

  // On the UI thread's own connection: the bridge's thread never waits on
  // the window, and the window waits on no lock of the bridge's thread.
  bool key_consumed(const DeviceKey& t) override {
    // With no client the key is left to the window at once, without a bus call. Having read true
    // here is also what makes `address_` ready to use below.
    if (!active_.load()) return false;
    if (keys_ == nullptr) {
      // One failed connection is remembered for the life of the bridge; otherwise each key typed
      // would wait for the bus again before the window got it.
      if (without_keys_) return false;
      keys_ = open(address_);
      if (keys_ == nullptr) {
        without_keys_ = true;
        return false;
      }
    }
    DBusMessage* m = dbus_message_new_method_call(
        "org.a11y.atspi.Registry", "/org/a11y/atspi/registry/deviceeventcontroller",
        "org.a11y.atspi.DeviceEventController", "NotifyListenersSync");
    if (m == nullptr) return false;
    Writer(m).container(DBUS_TYPE_STRUCT, nullptr, [&](Writer& e) {
      e.u(t.pressed ? 0 : 1);
      e.i(static_cast<std::int32_t>(t.keysym));
      // The registry takes the code and the modifiers as 16-bit words.
      const auto short_one = [&](std::uint32_t v) {
        // Only the low 16 bits are kept: a modifier mask of 0x10014 goes out as 0x0014, which is
        // 20.
        const auto x = static_cast<dbus_int16_t>(v & 0xFFFF);
        dbus_message_iter_append_basic(&e.it, DBUS_TYPE_INT16, &x);
      };
      short_one(t.keycode);
      short_one(t.modifiers);
      e.i(static_cast<std::int32_t>(t.time));
      e.s(safe_utf8(t.text, 64));
      e.b(t.is_text);
    });
    DBusError err;
    dbus_error_init(&err);
    // Blocks the UI thread for at most `kKeyWaitMs`. A timeout or a failed send gives no reply, so
    // `consumed` stays false and the window handles the key itself.
    DBusMessage* r = dbus_connection_send_with_reply_and_block(keys_, m, kKeyWaitMs, &err);
    dbus_message_unref(m);
    dbus_bool_t consumed = FALSE;
    if (r != nullptr) {
      if (!dbus_message_get_args(r, nullptr, DBUS_TYPE_BOOLEAN, &consumed, DBUS_TYPE_INVALID))
        consumed = FALSE;
      dbus_message_unref(r);
    }
    dbus_error_free(&err);
    // A connection lost on the way is dropped here and the next key opens another one;
    // `without_keys_` is set only when opening fails.
    if (!dbus_connection_get_is_connected(keys_)) {
      close(keys_);
      keys_ = nullptr;
    }
    return consumed != FALSE;
  }
  void secondary_origin(std::uint64_t key, double x, double y) override {
    if (key != 0) put_origin(key, x, y);
  }

 private:
  bool deliver(std::uint64_t key, const std::function<TreeUpdate()>& build) {
    // Tested before `build` runs, so a window pays nothing for its tree while no client is active.
    if (!active_.load()) return false;
    // Built on the caller's thread and outside the lock, so a long build does not hold up the
    // bridge's thread at `m_`.
    auto a = std::make_shared<const TreeUpdate>(build());
    {
      std::lock_guard l(m_);
      // Only the newest tree of each window is kept: one that arrives before the thread has taken
      // the last simply replaces it, and the thread compares against the tree it is serving. The
      // counter covers the trees of all windows and ends the wait in `activate`.
      pending_[key] = std::move(a);
      ++generation_;
    }
    cv_.notify_all();
    wake();
    return true;
  }

  void put_origin(std::uint64_t key, double x, double y) {
    const auto integer = [](double v) {
      // The clamp to 1000000000 either way keeps the cast within 32 bits, whose largest value is
      // 2147483647, and a coordinate that is not finite becomes 0. The cast drops the fraction:
      // 10.7 becomes 10 and -3.5 becomes -3.
      return std::isfinite(v) ? static_cast<std::int32_t>(std::clamp(v, -1e9, 1e9)) : 0;
    };
    // No wake follows: an origin is read when a client asks for coordinates, and no event tells of
    // it.
    std::lock_guard l(m_);
    origins_[key] = {integer(x), integer(y)};
  }

  void wake() {
    const std::uint64_t one = 1;
    // Writes add up in the eventfd's counter, so several wakes before a read count as one. The
    // result can be ignored: a write refused because the counter is full still leaves the
    // descriptor readable.
    [[maybe_unused]] const auto n = ::write(ev_, &one, sizeof one);
  }

  bool stopping() {
    std::lock_guard l(m_);
    return stop_;
  }

  // ---- the thread ----

  // Until the bus answers, or the bridge goes: false when it went first.
  // The first failure is told once; a window started before its desktop's
  // bus is served once the bus is there.
  bool connect_bus() {
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(kFirstRetry);
    bool told = false;
    while (!stopping()) {
      std::string why;
      const auto dir = a11y_address(why);
      DBusConnection* c = dir ? open(*dir) : nullptr;
      if (c != nullptr) {
        const char* own = dbus_bus_get_unique_name(c);
        own_ = own != nullptr ? own : "";
        // Read on the UI thread only once a client has made us active,
        // which this store comes before.
        address_ = *dir;
        c_ = c;
        dbus_connection_add_filter(c_, &Bridge::filter, this, nullptr);
        return true;
      }
      if (dir) why = "no pude conectar con el bus de accesibilidad";
      // An empty `why` means that no session bus is named; that case stays silent and does not use
      // up the one notice.
      if (!told && !why.empty()) {
        notice(why + ": sin lector de pantalla por ahora, reintento");
        told = true;
      }
      if (!rest(wait)) return false;
      wait = std::min(wait * 2, std::chrono::duration_cast<std::chrono::milliseconds>(kLastRetry));
    }
    return false;
  }

  // Waits `d` unless the bridge goes first (false then); other wakes (a
  // window's focus, a tree nobody asked for yet) do not cut the wait.
  bool rest(std::chrono::milliseconds d) {
    const auto end = std::chrono::steady_clock::now() + d;
    while (!stopping()) {
      // Rounded up, because 0.4 ms left would otherwise become a `poll` of 0 ms and the loop would
      // spin until the time was over.
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return true;
      pollfd p{ev_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) > 0 && (p.revents & POLLIN) != 0) {
        // The counter has to be read to zero, or `poll` would return at once for the rest of the
        // wait. No tree or focus change is lost by it: `refresh` takes them from the shared maps
        // once the bus is there.
        std::uint64_t n = 0;
        [[maybe_unused]] const auto r = ::read(ev_, &n, sizeof n);
      }
    }
    return false;
  }

  void thread() {
    if (!connect_bus()) return;
    embed();
    const int fd = [&] {
      int f = -1;
      return dbus_connection_get_socket(c_, &f) ? f : -1;
    }();
    while (!stopping()) {
      // Messages already read wait in libdbus's queue and no longer make the socket readable, so
      // the queue is emptied before `poll` may sleep. Each dispatch runs `filter`, and with it the
      // answers to clients.
      while (dbus_connection_dispatch(c_) == DBUS_DISPATCH_DATA_REMAINS) {
      }
      // A lost bus ends the thread, with no new attempt to connect. With `active_` false, updates
      // and keys are turned away from then on without building or sending anything.
      if (!dbus_connection_get_is_connected(c_) || fd < 0) {
        notice("se cerró el bus de accesibilidad");
        // No client can reach us any more: stop building trees.
        active_ = false;
        break;
      }
      // Trees and focus changes are taken before sleeping. One that arrives after this step leaves
      // the eventfd readable, so `poll` returns at once and the change does not have to wait for
      // the next bus message.
      refresh();
      pollfd p[2] = {{fd, POLLIN, 0}, {ev_, POLLIN, 0}};
      // Asked for only while output is queued: a socket is writable nearly all the time, and
      // `poll` would return without end.
      if (dbus_connection_has_messages_to_send(c_)) p[0].events |= POLLOUT;
      // A system signal can interrupt the call; the loop then starts over and tests `stop_` again.
      if (::poll(p, 2, -1) < 0) continue;
      if ((p[1].revents & POLLIN) != 0) {
        std::uint64_t n = 0;
        [[maybe_unused]] const auto r = ::read(ev_, &n, sizeof n);
      }
      if (p[0].revents != 0) dbus_connection_read_write(c_, 0);
    }
    // Sends what is still queued, such as an answer made just before the stop, since the
    // destructor closes the connection next.
    dbus_connection_flush(c_);
  }

  void embed() {
    DBusMessage* m = dbus_message_new_method_call("org.a11y.atspi.Registry", kAppPath,
                                                  "org.a11y.atspi.Socket", "Embed");
    if (m == nullptr) return;
    Writer(m).ref(Ref{own_, kAppPath});
    // Does not wait for the answer: libdbus stores the call's serial, and `reply` recognises the
    // answer by it. Clients can be served in the meantime.
    dbus_connection_send(c_, m, &embed_serial_);
    dbus_message_unref(m);
  }

  // The last update of each window the UI thread handed over, as the
  // snapshot served, and the events that tell clients what changed.
  void refresh() {
    std::map<std::uint64_t, std::shared_ptr<const TreeUpdate>> p;
    std::map<std::uint64_t, bool> active_windows;
    {
      // All pending trees are taken in one short locked step, so the UI thread does not wait while
      // snapshots are prepared and events sent. The focus map is copied and not emptied, because
      // it holds the present state rather than a list of changes.
      std::lock_guard l(m_);
      p.swap(pending_);
      active_windows = active_windows_;
    }
    // The map is walked in key order, so the main window, key 0, comes before the secondary ones.
    // Trees go before focus because `tell_active` needs the window's frame to be there.
    for (const auto& [key, a] : p) put_tree(key, a.get());
    for (View& v : vistas_) {
      const auto it = active_windows.find(v.key);
      v.has_focus = it != active_windows.end() && it->second;
      tell_active(v);
    }
  }

  // A window that gained or lost the keyboard focus, told at its frame
  // once the frame is there: screen readers follow only the events of the
  // active window.
  void tell_active(View& v) {
    // Leaves without marking anything as told, so a focus gained before the frame exists, or while
    // no client is active, is told by a later refresh. Comparing with `active_told` limits each
    // change to one report, however often this runs.
    if (!v.snap.root || v.has_focus == v.active_told || !active_.load()) return;
    v.active_told = v.has_focus;
    const std::string path = path_of(NodePath{v.key, v.snap.nodes[*v.snap.root].object});
    signal(path, kWindowEvent, v.has_focus ? "Activate" : "Deactivate", "", 0, 0, std::string());
    signal(path, kObjectEvent, "StateChanged", "active", v.has_focus ? 1 : 0, 0, 0);
    // As a toolkit's focused widget does when its window is activated: a
    // screen reader that has just moved to the frame hears where the keys
    // go, not only the window's title.
    const ServedNode* f = v.snap.find_node(v.snap.focus);
    // Only a gain names the focused node, and not when that node is the frame itself, whose events
    // have just gone out.
    if (!v.has_focus || f == nullptr || f->object == v.snap.nodes[*v.snap.root].object) return;
    const std::string focused = path_of(NodePath{v.key, f->object});
    signal(focused, kObjectEvent, "StateChanged", "focused", 1, 0, 0);
    signal(focused, kFocusEvent, "Focus", "", 0, 0, 0);
  }

  View* view(std::uint64_t key) {
    // The result leads into `vistas_`, so adding or removing a window can leave it dangling; it is
    // looked up anew for each call or tree.
    for (View& v : vistas_)
      if (v.key == key) return &v;
    return nullptr;
  }
  const View* view(std::uint64_t key) const {
    for (const View& v : vistas_)
      if (v.key == key) return &v;
    return nullptr;
  }

  // A window's root among the application's children, when it has a root.
  std::optional<std::int32_t> index_in_app(const View& v) const {
    if (!v.snap.root) return std::nullopt;
    // Only windows with a root count: of three windows where the second has none, the third gets
    // index 1, which is the numbering `child` uses. `v` has to be an element of `vistas_`, since
    // it is found by address and a copy would give none.
    std::int32_t k = 0;
    for (const View& w : vistas_) {
      if (&w == &v) return k;
      if (w.snap.root) ++k;
    }
    return std::nullopt;
  }

  // A window's new tree (none: the window closed).
  void put_tree(std::uint64_t key, const TreeUpdate* a) {
    View* v = view(key);
    if (a == nullptr) {
      // The main window's view is not removed, as `principal` relies on finding it first in the
      // list. A window that closed before it was ever served needs nothing done.
      if (v == nullptr || key == 0) return;
      // Place and reference are worked out before the erase, which destroys the view that both
      // come from.
      const auto k = index_in_app(*v);
      const std::optional<Ref> root =
          v->snap.root ? std::optional(ref_of(*v, *v->snap.root)) : std::nullopt;
      vistas_.erase(vistas_.begin() + (v - vistas_.data()));
      if (k && root) signal(kAppPath, kObjectEvent, "ChildrenChanged", "remove", *k, 0, *root);
      return;
    }
    if (v == nullptr) {
      // A window opened while a client listens: the application gained a child.
      vistas_.push_back(View{key, prepare(*a), true});
      const View& fresh = vistas_.back();
      // A tree without a root gives the application no new child, so nothing is told.
      if (const auto k = index_in_app(fresh))
        signal(kAppPath, kObjectEvent, "ChildrenChanged", "add", *k, 0,
               ref_of(fresh, *fresh.snap.root));
      return;
    }
    Snapshot fresh = prepare(*a);
    // The application's own tree knows nothing of the notification, so it is put back before the
    // comparison, which would otherwise find it gone.
    if (v->notice) put_notice(fresh, *v->notice);
    std::vector<Event> events;
    // Without a comparison the snapshot is replaced in silence. That is the case for the main
    // window's first tree and for the first tree of a window after `deactivate`.
    if (v->compare && v->snap.root) events = proceed(v->snap, fresh, next_object_);
    // The new snapshot has to be in place before the events go out: `announce` adds its node to
    // the snapshot it finds in the view, and in the old one that node would be lost.
    v->snap = std::move(fresh);
    v->compare = true;
    for (const Event& e : events) emit(*v, e);
  }

  // ---- events ----

  // One signal as AT-SPI clients take it: detail, two numbers, any data
  // and the application.
  void signal(const std::string& path, const char* iface, const char* member,
              const std::string& detail_text, std::int32_t d1, std::int32_t d2, const Value& data) {
    // The body is a string, two integers, a variant and a reference, in that order. A box that
    // gets checked sends "checked", 1, 0, a variant holding 0, and the application.
    DBusMessage* m = dbus_message_new_signal(path.c_str(), iface, member);
    if (m == nullptr) return;
    Writer e(m);
    e.s(detail_text);
    e.i(d1);
    e.i(d2);
    e.variant(data);
    e.ref(ref_app());
    // Does not wait: what the socket cannot take at once stays queued, and the loop in `thread`
    // sends it when there is room. A client that is slow to read therefore does not stop the
    // bridge here.
    dbus_connection_send(c_, m, nullptr);
    dbus_message_unref(m);
  }

  void emit(View& v, const Event& e) {
    // The ids in the events go straight into object paths, which `answer` resolves with
    // `find_object`. They have to be object numbers, not the ids that the window's handlers
    // receive.
    const auto path = [&](std::uint64_t id) { return path_of(NodePath{v.key, id}); };
    if (const auto* f = std::get_if<FocusChange>(&e)) {
      // The node that loses the focus is told first, if there was one. The gain goes out both as a
      // state change and as the Focus event, so a client that listens for just one of them hears
      // it.
      if (f->before) signal(path(*f->before), kObjectEvent, "StateChanged", "focused", 0, 0, 0);
      signal(path(f->now), kObjectEvent, "StateChanged", "focused", 1, 0, 0);
      signal(path(f->now), kFocusEvent, "Focus", "", 0, 0, 0);
    } else if (const auto* n = std::get_if<NameChange>(&e)) {
      signal(path(n->id), kObjectEvent, "PropertyChange", "accessible-name", 0, 0, n->name);
    } else if (const auto* x = std::get_if<ValueChange>(&e)) {
      signal(path(x->id), kObjectEvent, "PropertyChange", "accessible-value", 0, 0, x->value);
    } else if (const auto* t = std::get_if<TextChange>(&e)) {
      signal(path(t->id), kObjectEvent, "TextChanged", t->inserted ? "insert" : "delete", t->from,
             t->length, t->text);
    } else if (const auto* h = std::get_if<ChildChange>(&e)) {
      signal(path(h->parent), kObjectEvent, "ChildrenChanged", h->added ? "add" : "remove",
             h->index, 0, Ref{own_, path(h->child)});
    } else if (const auto* c = std::get_if<CheckedChange>(&e)) {
      signal(path(c->id), kObjectEvent, "StateChanged", "checked", c->checked ? 1 : 0, 0, 0);
    } else if (const auto* d = std::get_if<DescriptionChange>(&e)) {
      signal(path(d->id), kObjectEvent, "PropertyChange", "accessible-description", 0, 0,
             d->description);
    } else if (const auto* s = std::get_if<StateChange>(&e)) {
      signal(path(s->id), kObjectEvent, "StateChanged", std::string(s->state), s->value ? 1 : 0, 0,
             0);
    } else if (const auto* k = std::get_if<CaretChange>(&e)) {
      signal(path(k->id), kObjectEvent, "TextCaretMoved", "", k->cursor, 0, 0);
    } else if (const auto* t2 = std::get_if<TextSelectionChange>(&e)) {
      signal(path(t2->id), kObjectEvent, "TextSelectionChanged", "", 0, 0, 0);
    } else if (const auto* an = std::get_if<AnnouncementChange>(&e)) {
      announce(v, *an);
    }
  }

  // An announcement as the event for it, to clients that listen for it;
  // for the others (the protocol before it), as a notification that shows
  // under the window's frame with the text.
  void announce(View& v, const AnnouncementChange& a) {
    // One client that listens for the event is enough to choose it for all; the notification is
    // then not shown.
    if (!announcers_.empty()) {
      signal(path_of(NodePath{v.key, a.id}), kObjectEvent, "Announcement", "", a.urgent ? 2 : 1, 0,
             a.text);
      return;
    }
    if (!v.snap.root) return;
    // Asked before `put_notice`, which adds the node and would make the answer false each time.
    const bool new_one = !v.snap.index.contains(kNotice);
    // Remembered in the view as well, because the next tree replaces the snapshot and `put_tree`
    // has to add the notification again.
    v.notice = a.text;
    put_notice(v.snap, a.text);
    // The reference is taken after `put_notice`, whose push may move the nodes in memory.
    const ServedNode& root = v.snap.nodes[*v.snap.root];
    const std::string path = path_of(NodePath{v.key, kNotice});
    if (new_one) {
      // The notification has just been appended as the last child: a frame that had 3 children now
      // has 4, and the index told is 3.
      signal(path_of(NodePath{v.key, root.object}), kObjectEvent, "ChildrenChanged", "add",
             static_cast<std::int32_t>(root.children.size()) - 1, 0, Ref{own_, path});
    } else {
      // A notification already there is hidden and then shown again around its name, so the same
      // text announced twice still produces events.
      signal(path, kObjectEvent, "StateChanged", "showing", 0, 0, 0);
    }
    signal(path, kObjectEvent, "PropertyChange", "accessible-name", 0, 0, a.text);
    signal(path, kObjectEvent, "StateChanged", "showing", 1, 0, 0);
  }

  static DBusHandlerResult filter(DBusConnection*, DBusMessage* m, void* yo) {
    // libdbus hands back the pointer that was given with the filter. This runs inside the thread's
    // own dispatch, so what it calls can use the thread's state without a lock.
    return static_cast<Bridge*>(yo)->to_message(m);
  }

  DBusHandlerResult to_message(DBusMessage* m) {
    switch (dbus_message_get_type(m)) {
      case DBUS_MESSAGE_TYPE_METHOD_CALL:
        // A call is answered here in full, errors included. Were it reported as not handled,
        // libdbus would send an unknown-method error of its own after our answer.
        call(m);
        return DBUS_HANDLER_RESULT_HANDLED;
      case DBUS_MESSAGE_TYPE_METHOD_RETURN:
      case DBUS_MESSAGE_TYPE_ERROR:
        reply(m);
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
      case DBUS_MESSAGE_TYPE_SIGNAL:
        if (dbus_message_is_signal(m, kBus, "NameOwnerChanged")) owner_changed(m);
        if (dbus_message_is_signal(m, kRegistry, "EventListenerRegistered")) new_listener(m, true);
        if (dbus_message_is_signal(m, kRegistry, "EventListenerDeregistered"))
          new_listener(m, false);
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
      default:
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }
  }

  void reply(DBusMessage* m) {
    const dbus_uint32_t serial = dbus_message_get_reply_serial(m);
    const bool error = dbus_message_get_type(m) == DBUS_MESSAGE_TYPE_ERROR;
    // Zero stands for no question in flight and must not match. Clearing the serial makes the
    // answer count only once.
    if (serial == embed_serial_ && serial != 0) {
      embed_serial_ = 0;
      if (error) {
        notice("el registro de accesibilidad no aceptó la aplicación");
        return;
      }
      if (const char* r = dbus_message_get_sender(m)) {
        // Messages carry unique names as their sender, so the registry's is learned from its
        // answer. It may have called us before and been counted as a client; it is taken out now,
        // and if it was the only one the bridge goes idle again.
        registry_ = r;
        if (clients_.erase(registry_) > 0 && clients_.empty()) deactivate();
      }
      DBusMessageIter it, st;
      // With the signature tested, both strings can be read without looking at each type. They
      // belong to the message, and Ref keeps copies.
      if (dbus_message_has_signature(m, "(so)") && dbus_message_iter_init(m, &it)) {
        dbus_message_iter_recurse(&it, &st);
        const char* bus = nullptr;
        const char* path = nullptr;
        dbus_message_iter_get_basic(&st, &bus);
        dbus_message_iter_next(&st);
        dbus_message_iter_get_basic(&st, &path);
        desktop_ = Ref{bus, path};
      }
      listen_to_registry();
      return;
    }
    if (serial == listeners_serial_ && serial != 0) {
      listeners_serial_ = 0;
      // An error leaves the present listeners unknown; clients are then noticed by their calls or
      // by later registrations.
      if (!error) listeners(m);
      return;
    }
    const auto q = questions_.find(serial);
    if (q == questions_.end()) return;
    const std::string name = std::move(q->second);
    questions_.erase(q);
    // Starts as true, so an error or an unreadable answer keeps the client; only a clear no drops
    // it.
    dbus_bool_t has = TRUE;
    if (!error && dbus_message_get_args(m, nullptr, DBUS_TYPE_BOOLEAN, &has, DBUS_TYPE_INVALID) &&
        !has)
      drop_client(name);
  }

  void owner_changed(DBusMessage* m) {
    const char *name = nullptr, *old = nullptr, *new_one = nullptr;
    if (!dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &old,
                               DBUS_TYPE_STRING, &new_one, DBUS_TYPE_INVALID))
      return;
    // An empty new owner means that the name has left the bus. A name that passes to another owner
    // is not a departure.
    if (*new_one == '\0') drop_client(name);
  }

  // ---- clients and activation ----

  void al_bus(const char* method, const std::string& rule_or_name, dbus_uint32_t* serial) {
    DBusMessage* m = dbus_message_new_method_call(kBus, "/org/freedesktop/DBus", kBus, method);
    if (m == nullptr) return;
    Writer(m).s(rule_or_name);
    // Without a serial nobody would look at the answer, so the bus is told not to send one. With a
    // serial, the caller files it and `reply` finds the question by it.
    if (serial == nullptr) dbus_message_set_no_reply(m, TRUE);
    dbus_connection_send(c_, m, serial);
    dbus_message_unref(m);
  }

  static std::string rule(const std::string& name) {
    // The name in `arg0` limits the signals to one peer; without it each connection that comes or
    // goes on the bus would wake the thread. The bus removes a rule by comparing it, so adding and
    // removing both have to take the text from here.
    return "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
           "member='NameOwnerChanged',arg0='" +
           name + "'";
  }

  // Screen readers listen for events before they call: a client that
  // registers a listener with the registry is one too. The registry names
  // those already there, and announces each new one.
  void listen_to_registry() {
    // The matches go out before the question below. A client that registers between the two is
    // then announced by a signal; one that turns up both ways does no harm, as names are kept in
    // sets.
    for (const char* member : {"EventListenerRegistered", "EventListenerDeregistered"})
      al_bus("AddMatch",
             std::string("type='signal',interface='") + kRegistry + "',member='" + member + "'",
             nullptr);
    DBusMessage* m = dbus_message_new_method_call(registry_.empty() ? kRegistry : registry_.c_str(),
                                                  kRegistryPath, kRegistry, "GetRegisteredEvents");
    if (m == nullptr) return;
    dbus_connection_send(c_, m, &listeners_serial_);
    dbus_message_unref(m);
  }

  // GetRegisteredEvents: a(ss), the listener's bus name first.
  void listeners(DBusMessage* m) {
    DBusMessageIter it, arr, st;
    if (!dbus_message_iter_init(m, &it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY)
      return;
    dbus_message_iter_recurse(&it, &arr);
    // Counts each entry passed, even one that is skipped, so a very long list ends after 256.
    std::size_t seen_ones = 0;
    for (; dbus_message_iter_get_arg_type(&arr) == DBUS_TYPE_STRUCT && seen_ones < kMaxClients;
         dbus_message_iter_next(&arr), ++seen_ones) {
      dbus_message_iter_recurse(&arr, &st);
      if (dbus_message_iter_get_arg_type(&st) != DBUS_TYPE_STRING) continue;
      const char* bus = nullptr;
      dbus_message_iter_get_basic(&st, &bus);
      if (bus == nullptr) continue;
      const char* event = nullptr;
      if (dbus_message_iter_next(&st) && dbus_message_iter_get_arg_type(&st) == DBUS_TYPE_STRING)
        dbus_message_iter_get_basic(&st, &event);
      note_listener(bus, event, true);
      // A listed listener is a client too, so the first one found can activate the bridge, which
      // then waits here for the first tree.
      note_name(bus);
    }
  }

  // Clients that listen for announcements get them as events; the name
  // comes as the client wrote it ("object:announcement") or as the bus
  // spells it ("Object:Announcement").
  void note_listener(const std::string& bus, const char* event, bool alta) {
    if (event == nullptr) return;
    std::string e = event;
    // Lower case makes both spellings alike: "Object:Announcement" becomes "object:announcement"
    // and matches the search below, while "object:state-changed:focused" does not.
    for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (e.find(":announcement") == std::string::npos) return;
    if (alta && announcers_.size() < kMaxClients)
      announcers_.insert(bus);
    else if (!alta)
      announcers_.erase(bus);
  }

  void new_listener(DBusMessage* m, bool alta) {
    const char* sender = dbus_message_get_sender(m);
    // The match rule names no sender, so the sender is tested here. Until the answer to Embed has
    // given the registry's name, `registry_` is empty and no such signal passes.
    if (sender == nullptr || registry_ != sender) return;
    DBusMessageIter it;
    if (!dbus_message_iter_init(m, &it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_STRING)
      return;
    const char* bus = nullptr;
    dbus_message_iter_get_basic(&it, &bus);
    if (bus == nullptr) return;
    const char* event = nullptr;
    if (dbus_message_iter_next(&it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_STRING)
      dbus_message_iter_get_basic(&it, &event);
    note_listener(bus, event, alta);
    // Deregistering does not end a client: it may still read the tree, and it is dropped when its
    // name leaves the bus.
    if (alta) note_name(bus);
  }

  // The peer of a call, unless it is the registry setting our id.
  void note_client(DBusMessage* m) {
    const char* s = dbus_message_get_sender(m);
    if (s == nullptr) return;
    // A Set does not count, whoever sends it: the registry may set the id before the answer to
    // Embed has told us its name.
    if (dbus_message_is_method_call(m, kProperties, "Set")) return;
    note_name(s);
  }

  void note_name(const std::string& name) {
    if (name.empty() || registry_ == name || own_ == name) return;
    // Only the first sight of a name has it watched, so a client that calls a thousand times costs
    // one match and one question. The match is sent first, and the bus takes both in order, so a
    // departure shows up in the signal or in the answer.
    if (clients_.size() < kMaxClients && clients_.insert(name).second) {
      al_bus("AddMatch", rule(name), nullptr);
      // It may have left before the match was in place.
      dbus_uint32_t serial = 0;
      al_bus("NameHasOwner", name, &serial);
      // The name waits under the call's serial until `reply` gets the answer. A serial of 0 means
      // that the call was not sent.
      if (serial != 0) questions_[serial] = name;
    }
    // Outside the test above, so that a peer beyond the limit activates the bridge as well.
    if (!active_.load()) activate();
  }

  void activate() {
    std::function<void()> f;
    std::uint64_t before = 0;
    {
      std::lock_guard l(m_);
      f = h_.activation;
      // Read before `active_` is set and before the handler runs, so a tree delivered from within
      // the handler already counts and the wait below ends at once.
      before = generation_;
    }
    // Has to come before the handler, since `deliver` refuses trees while this is false. No lock
    // is held during the handler for the same purpose: a tree handed over from it needs `m_`.
    active_ = true;
    if (f) f();
    std::unique_lock l(m_);
    // Sleeps on the bridge's own thread, so other clients wait too. A tree from any window ends
    // it, and so does the end of the bridge; after one second the client is answered from whatever
    // is there.
    cv_.wait_for(l, kFirstTreeWait, [&] { return stop_ || generation_ != before; });
    l.unlock();
    refresh();
  }

  void drop_client(const std::string& name) {
    announcers_.erase(name);
    // A name that is not among the clients has no match to remove, and its leaving cannot be the
    // last departure.
    if (clients_.erase(name) == 0) return;
    al_bus("RemoveMatch", rule(name), nullptr);
    if (clients_.empty()) deactivate();
  }

  void deactivate() {
    // The exchange lets the steps below run once for each active spell. The snapshots stay, but
    // with `compare` off the next tree replaces them unreported, and with `active_told` off the
    // next client hears again which window is active.
    if (!active_.exchange(false)) return;
    for (View& v : vistas_) {
      v.compare = false;
      v.active_told = false;
    }
    std::function<void()> f;
    {
      std::lock_guard l(m_);
      f = h_.deactivation;
    }
    if (f) f();
  }

  void ask(std::uint64_t id, Action a) {
    std::function<void(const ActionRequest&)> f;
    {
      std::lock_guard l(m_);
      // Copied under the lock and called without it, so the handler can call back into the
      // adapter. With no handler connected the request is dropped.
      f = h_.action;
    }
    if (f) f(ActionRequest{id, a, std::nullopt, std::nullopt, std::nullopt});
  }

  void request_edit(std::uint64_t id, TextEdit e) {
    std::function<void(const ActionRequest&)> f;
    {
      std::lock_guard l(m_);
      f = h_.action;
    }
    // An edit travels with no action set; the receiver tells the kinds of request apart by the
    // field that is filled.
    if (f) f(ActionRequest{id, std::nullopt, std::nullopt, std::move(e), std::nullopt});
  }

  void request_value(std::uint64_t id, double v) {
    std::function<void(const ActionRequest&)> f;
    {
      std::lock_guard l(m_);
      f = h_.action;
    }
    // The number goes out as the client gave it, with no comparison with the slider's bounds;
    // `set_current_value` has refused only what is not finite.
    if (f) f(ActionRequest{id, std::nullopt, std::nullopt, std::nullopt, v});
  }

  // ---- method calls ----

  void call(DBusMessage* m) {
    // The order matters. Noting the client first may activate the bridge and wait for a first
    // tree, the refresh then takes the newest one, and only after both does `answer` look up
    // nodes, whose pointers a refresh would spoil.
    note_client(m);
    refresh();
    DBusMessage* r = answer(m);
    if (r == nullptr) return;  // out of memory
    // A caller that wants no answer gets none, though its call has been carried out by now.
    if (!dbus_message_get_no_reply(m)) dbus_connection_send(c_, r, nullptr);
    dbus_message_unref(r);
  }

  static DBusMessage* error(DBusMessage* m, const char* name, const std::string& text) {
    return dbus_message_new_error(m, name, text.c_str());
  }

  Ref ref_app() const { return {own_, kAppPath}; }
  Ref null_ref() const { return {own_, kNullPath}; }
  Ref ref_of(const View& v, const ServedNode& n) const {
    // Paths are made from `object`, while requests to the window carry `id`. Mixing them would
    // send clients to paths that `find_object` does not know.
    return {own_, path_of(NodePath{v.key, n.object})};
  }
  Ref ref_of(const View& v, std::uint32_t i) const { return ref_of(v, v.snap.nodes[i]); }

  // Only the main window's nodes take actions: the runtime maps them back
  // to its own mounted list.
  static bool with_actions(const Object& o) {
    return o.node != nullptr && o.node->actions != 0 && o.v->key == 0;
  }

  // A field of the main window that takes edits: its caret and text move
  // on a client's request, through the window's own messages.
  static bool editable(const Object& o) {
    return o.node != nullptr && o.v->key == 0 && !o.node->read_only &&
           (o.node->role == Role::TextInput || o.node->role == Role::MultilineTextInput);
  }

  // A slider of the main window: clients read its number and set it, through
  // the window's own messages.
  static bool with_range(const Object& o) {
    return o.node != nullptr && o.node->range && o.v->key == 0;
  }

  std::vector<const char*> interfaces(const Object& o) const {
    // This list decides what a client is told and also what it may call: `answer` and
    // `named_interface` refuse whatever is not in it. A new interface with methods needs an entry
    // here and a branch in `dispatch`. The result depends on the node's present state, so a field
    // that turns read-only stops offering its edits.
    if (o.node == nullptr) return {kAccessible, kApplication, kProperties, kIntrospectable};
    std::vector<const char*> v{kAccessible, kComponent};
    if (with_actions(o)) v.push_back(kAction);
    if (text_of(*o.node)) v.push_back(kText);
    if (editable(o)) v.push_back(kEditableText);
    if (with_range(o)) v.push_back(kValue);
    v.push_back(kProperties);
    v.push_back(kIntrospectable);
    return v;
  }

  DBusMessage* answer(DBusMessage* m) {
    const char* path = dbus_message_get_path(m);
    const char* iface = dbus_message_get_interface(m);
    const char* member = dbus_message_get_member(m);
    if (path == nullptr || member == nullptr)
      return error(m, DBUS_ERROR_UNKNOWN_OBJECT, "sin objeto");
    if (std::strcmp(path, kCachePath) == 0) return cache(m, iface, member);
    Object o;
    if (std::strcmp(path, kAppPath) != 0) {
      // Clients keep references, so a path can name a window or node that has gone since. An
      // unreadable path, an unknown window and an unknown object all end in the same error.
      const auto r = node_of_path(path);
      o.v = r ? view(r->window) : nullptr;
      o.node = o.v != nullptr ? o.v->snap.find_object(r->id) : nullptr;
      if (o.node == nullptr)
        return error(m, DBUS_ERROR_UNKNOWN_OBJECT, std::string("no hay objeto en ") + path);
    }
    const auto ifaces = interfaces(o);
    const auto has = [&](const char* i) {
      for (const char* x : ifaces)
        if (std::strcmp(x, i) == 0) return true;
      return false;
    };
    if (iface != nullptr && !has(iface))
      return error(m, DBUS_ERROR_UNKNOWN_INTERFACE,
                   std::string("el objeto no tiene la interfaz ") + iface);
    // D-Bus lets a call leave out its interface; each one is then tried in list order until one
    // knows the method. GetAttributes without an interface on a text field is thus answered by
    // Accessible, which comes before Text.
    for (const char* i : ifaces) {
      if (iface != nullptr && std::strcmp(i, iface) != 0) continue;
      if (DBusMessage* r = dispatch(m, i, member, o)) return r;
    }
    return error(m, DBUS_ERROR_UNKNOWN_METHOD, std::string("no hay método ") + member);
  }

  // Clients ask for a bulk copy of the tree when they first see us. Our
  // events do not cover every property a copy would hold, so it stays
  // empty and clients ask each object.
  DBusMessage* cache(DBusMessage* m, const char* iface, const char* member) {
    constexpr const char* kCache = "org.a11y.atspi.Cache";
    if (iface != nullptr && std::strcmp(iface, kCache) != 0 &&
        std::strcmp(iface, kIntrospectable) != 0)
      return error(m, DBUS_ERROR_UNKNOWN_INTERFACE, std::string("no hay interfaz ") + iface);
    if (std::strcmp(member, "GetItems") == 0 &&
        (iface == nullptr || std::strcmp(iface, kCache) == 0))
      return with(m, "", [](Writer& e) {
        // The array stays empty, but D-Bus still needs the full type of the elements it would
        // hold.
        e.container(DBUS_TYPE_ARRAY, "((so)(so)(so)iiassusau)", [](Writer&) {});
      });
    if (std::strcmp(member, "Introspect") == 0)
      return with(m, "", [](Writer& e) { e.s(introspection_cache()); });
    return error(m, DBUS_ERROR_UNKNOWN_METHOD, std::string("no hay método ") + member);
  }

  // The answer of interface `i`'s method, or nullptr when it has none so
  // called.
  DBusMessage* dispatch(DBusMessage* m, const char* i, const char* member, const Object& o) {
    // `i` has to come from `interfaces(o)`: Action, Component and the text interfaces are listed
    // only for an object with a node, which is why the node is used here without a test. Value has
    // no branch because it offers only properties, served by `properties`.
    const std::string_view mi = member;
    if (std::strcmp(i, kAccessible) == 0) return accessible(m, mi, o);
    if (std::strcmp(i, kApplication) == 0) return application(m, mi);
    if (std::strcmp(i, kComponent) == 0) return component(m, mi, o);
    if (std::strcmp(i, kAction) == 0) return action(m, mi, *o.node);
    if (std::strcmp(i, kText) == 0) return text(m, mi, o);
    if (std::strcmp(i, kEditableText) == 0) return editable_text(m, mi, o);
    if (std::strcmp(i, kProperties) == 0) return properties(m, mi, o);
    if (std::strcmp(i, kIntrospectable) == 0 && mi == "Introspect") {
      if (!dbus_message_has_signature(m, "")) return arguments(m);
      DBusMessage* r = dbus_message_new_method_return(m);
      Writer(r).s(introspection(o.node == nullptr, with_actions(o),
                                o.node != nullptr && text_of(*o.node), editable(o), with_range(o)));
      return r;
    }
    return nullptr;
  }

  static DBusMessage* arguments(DBusMessage* m) {
    return error(m, DBUS_ERROR_INVALID_ARGS,
                 std::string("argumentos de tipo ") + dbus_message_get_signature(m));
  }

  // Tests the signature before `f` runs, so a method that acts inside `f`, such as GrabFocus, does
  // nothing on a call with the wrong arguments. `f` is called before this returns, so it may
  // capture the caller's locals by reference.
  template <class F>
  static DBusMessage* with(DBusMessage* m, const char* signature, F&& f) {
    if (!dbus_message_has_signature(m, signature)) return arguments(m);
    DBusMessage* r = dbus_message_new_method_return(m);
    if (r != nullptr) {
      Writer e(r);
      f(e);
    }
    return r;
  }

  // The application's children are the windows' roots, the main one first.
  std::int32_t child_count(const Object& o) const {
    if (o.node != nullptr) return static_cast<std::int32_t>(o.node->children.size());
    std::int32_t n = 0;
    for (const View& v : vistas_)
      if (v.snap.root) ++n;
    return n;
  }

  std::optional<Ref> child(const Object& o, std::int32_t k) const {
    // Rules out the bad indices for both cases below. For the application, the loop counts `k`
    // down at each window with a root: with roots in the first and third of three views, k = 1
    // drops to 0 at the first, the second is passed over, and the third is returned.
    if (k < 0 || k >= child_count(o)) return std::nullopt;
    if (o.node != nullptr) return ref_of(*o.v, o.node->children[static_cast<std::size_t>(k)]);
    for (const View& v : vistas_)
      if (v.snap.root && k-- == 0) return ref_of(v, *v.snap.root);
    return std::nullopt;
  }

  static bool is_root(const Object& o) {
    // Compares addresses, so the node has to be the one stored in its view's snapshot. Not for the
    // application, which has no view.
    return o.v->snap.root && &o.v->snap.nodes[*o.v->snap.root] == o.node;
  }

  Ref parent(const Object& o) const {
    // The application's parent is known only once the registry has answered Embed; until then
    // clients get the null reference.
    if (o.node == nullptr) return desktop_ ? *desktop_ : null_ref();
    if (o.node->parent) return ref_of(*o.v, *o.node->parent);
    if (is_root(o)) return ref_app();
    return null_ref();
  }

  std::int32_t index_in_parent(const Object& o) const {
    if (o.node == nullptr) return -1;
    if (o.node->parent) return static_cast<std::int32_t>(o.node->index_in_parent);
    // A window's frame has no parent in its own snapshot; its place is the one among the
    // application's children.
    if (is_root(o)) return index_in_app(*o.v).value_or(-1);
    return -1;
  }

  std::uint32_t role(const Object& o) const {
    return o.node == nullptr ? kApplicationRole : atspi_role(o.node->role);
  }

  DBusMessage* accessible(DBusMessage* m, std::string_view mi, const Object& o) {
    if (mi == "GetChildAtIndex") {
      if (!dbus_message_has_signature(m, "i")) return arguments(m);
      std::int32_t k = 0;
      dbus_message_get_args(m, nullptr, DBUS_TYPE_INT32, &k, DBUS_TYPE_INVALID);
      const auto h = child(o, k);
      if (!h)
        return error(m, DBUS_ERROR_INVALID_ARGS,
                     "índice de hijo fuera de rango: " + std::to_string(k));
      return with(m, "i", [&](Writer& e) { e.ref(*h); });
    }
    if (mi == "GetChildren")
      return with(m, "", [&](Writer& e) {
        e.container(DBUS_TYPE_ARRAY, "(so)", [&](Writer& a) {
          // Each `child` is there to be read, since `k` stays below the count and no snapshot
          // changes while a call is answered.
          for (std::int32_t k = 0; k < child_count(o); ++k) a.ref(*child(o, k));
        });
      });
    if (mi == "GetIndexInParent") return with(m, "", [&](Writer& e) { e.i(index_in_parent(o)); });
    if (mi == "GetRelationSet")
      return with(m, "", [&](Writer& e) {
        e.container(DBUS_TYPE_ARRAY, "(ua(so))", [&](Writer& a) { relations(a, o); });
      });
    if (mi == "GetRole") return with(m, "", [&](Writer& e) { e.u(role(o)); });
    if (mi == "GetRoleName" || mi == "GetLocalizedRoleName")
      return with(m, "", [&](Writer& e) { e.s(std::string(role_name(role(o)))); });
    if (mi == "GetState")
      return with(m, "", [&](Writer& e) {
        const auto w = states_of(o);
        e.container(DBUS_TYPE_ARRAY, "u", [&](Writer& a) {
          // The state flags go out as two 32-bit words, the low one first.
          a.u(w[0]);
          a.u(w[1]);
        });
      });
    if (mi == "GetAttributes")
      return with(m, "", [&](Writer& e) {
        e.container(DBUS_TYPE_ARRAY, "{ss}", [&](Writer& a) {
          // The application has no attributes, so its dictionary goes out empty.
          if (o.node == nullptr) return;
          const auto par = [&](const char* k, std::string_view v) {
            a.container(DBUS_TYPE_DICT_ENTRY, nullptr, [&](Writer& d) {
              d.s(k);
              d.s(std::string(v));
            });
          };
          if (o.node->value) par("valuetext", *o.node->value);
          // A live region, as screen readers recognise one: its changes
          // are read out whole, without the focus moving there.
          if (const auto v = alive(*o.node)) {
            par("live", *v);
            par("container-live", *v);
            par("atomic", "true");
            par("container-atomic", "true");
          }
        });
      });
    if (mi == "GetApplication") return with(m, "", [&](Writer& e) { e.ref(ref_app()); });
    // The protocol's own interfaces only: clients know no others.
    if (mi == "GetInterfaces")
      return with(m, "", [&](Writer& e) {
        e.container(DBUS_TYPE_ARRAY, "s", [&](Writer& a) {
          for (const char* i : interfaces(o))
            if (std::string_view(i).starts_with("org.a11y.atspi.")) a.s(i);
        });
      });
    return nullptr;
  }

  // A list and its items name each other: clients count an item's place
  // among the items alone ("2 of 3"), not among whatever else the list
  // holds (the canvas's cable layer).
  void relations(Writer& a, const Object& o) const {
    if (o.node == nullptr) return;
    const Snapshot& snap = o.v->snap;
    constexpr std::uint32_t kChildOf = 7, kParentOf = 8;
    const auto relation = [&](std::uint32_t kind, const std::vector<std::uint32_t>& to_whom) {
      // A relation with nobody at its other end is left out rather than sent empty.
      if (to_whom.empty()) return;
      a.container(DBUS_TYPE_STRUCT, nullptr, [&](Writer& st) {
        st.u(kind);
        st.container(DBUS_TYPE_ARRAY, "(so)", [&](Writer& refs) {
          for (const std::uint32_t k : to_whom) refs.ref(ref_of(*o.v, k));
        });
      });
    };
    if (o.node->role == Role::List) {
      // A list that holds a cable layer and three items names just the three, so an item's place
      // is counted out of 3 and not out of 4.
      std::vector<std::uint32_t> items;
      for (const std::uint32_t k : o.node->children)
        if (snap.nodes[k].role == Role::ListItem && items.size() < kMaxChildren) items.push_back(k);
      relation(kParentOf, items);
    }
    if (o.node->role == Role::ListItem && o.node->parent &&
        snap.nodes[*o.node->parent].role == Role::List)
      relation(kChildOf, {*o.node->parent});
  }

  std::array<std::uint32_t, 2> states_of(const Object& o) const {
    // Transient: our events do not cover every state (bounds, expansion,
    // flags), so clients must not cache.
    constexpr std::uint32_t kTransient = 1u << 28;
    if (o.node == nullptr) return {kTransient, 0};
    // A node counts as focused inside its window even while another window has the keyboard; only
    // the frame's own state depends on `has_focus`.
    auto w = states(*o.node, o.node->id == o.v->snap.focus, is_root(o) && o.v->has_focus);
    w[0] |= kTransient;
    return w;
  }

  DBusMessage* application(DBusMessage* m, std::string_view mi) {
    // The argument, a locale category, is ignored: one locale serves them all.
    if (mi == "GetLocale") return with(m, "u", [&](Writer& e) { e.s(locale_); });
    // Clients fall back to the accessibility bus.
    if (mi == "GetApplicationBusAddress") return with(m, "", [](Writer& e) { e.s(""); });
    return nullptr;
  }

  std::pair<std::int32_t, std::int32_t> origin(std::uint64_t key) {
    // The UI thread writes the origins, so they are read under the lock. A window whose origin was
    // not told counts as lying at 0, 0.
    std::lock_guard l(m_);
    const auto it = origins_.find(key);
    return it != origins_.end() ? it->second : std::pair<std::int32_t, std::int32_t>{0, 0};
  }

  // A coordinate type read from the call's argument `pos`, or none.
  static std::optional<CoordType> coords(std::uint32_t v) {
    // Values above 2 are no coordinate type; callers turn the empty result into an argument error,
    // or fall back to screen coordinates.
    if (v > 2) return std::nullopt;
    return static_cast<CoordType>(v);
  }

  // A point in the given coordinates as the window's.
  std::pair<std::int32_t, std::int32_t> to_window(const Object& o, std::int32_t x, std::int32_t y,
                                                  CoordType c) {
    const ServedNode& n = *o.node;
    const auto [ox, oy] = origin(o.v->key);
    // The same node is known in both systems, so the difference gives the shift. With a node at x
    // 20 in its window that `extension` places at 120, a client's x of 125 becomes 125 - 120 + 20
    // = 25. The sums use 64 bits, since a client may send any 32-bit number.
    const Rect base = extension(o.v->snap, n, c, ox, oy);
    return {static_cast<std::int32_t>(std::int64_t{x} - base.x + n.rect.x),
            static_cast<std::int32_t>(std::int64_t{y} - base.y + n.rect.y)};
  }

  DBusMessage* component(DBusMessage* m, std::string_view mi, const Object& o) {
    const ServedNode& n = *o.node;
    const Snapshot& snap = o.v->snap;
    // Finds the coordinate type as the first unsigned argument. The signature given has to contain
    // a "u": the loop that looks for it has no other end.
    const auto coords_of = [&](const char* signature) -> std::optional<CoordType> {
      if (!dbus_message_has_signature(m, signature)) return std::nullopt;
      DBusMessageIter it;
      dbus_message_iter_init(m, &it);
      while (dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_UINT32) dbus_message_iter_next(&it);
      std::uint32_t v = 0;
      dbus_message_iter_get_basic(&it, &v);
      return coords(v);
    };
    const auto point = [&](std::int32_t& x, std::int32_t& y) {
      dbus_message_get_args(m, nullptr, DBUS_TYPE_INT32, &x, DBUS_TYPE_INT32, &y,
                            DBUS_TYPE_INVALID);
    };
    if (mi == "GetExtents" || mi == "GetPosition") {
      const auto c = coords_of("u");
      if (!c) return arguments(m);
      const auto [ox, oy] = origin(o.v->key);
      const Rect r = extension(snap, n, *c, ox, oy);
      if (mi == "GetPosition")
        return with(m, "u", [&](Writer& e) {
          e.i(r.x);
          e.i(r.y);
        });
      return with(m, "u", [&](Writer& e) {
        e.container(DBUS_TYPE_STRUCT, nullptr, [&](Writer& s) {
          s.i(r.x);
          s.i(r.y);
          s.i(r.w);
          s.i(r.h);
        });
      });
    }
    if (mi == "GetSize")
      return with(m, "", [&](Writer& e) {
        e.i(n.rect.w);
        e.i(n.rect.h);
      });
    if (mi == "Contains" || mi == "GetAccessibleAtPoint") {
      const auto c = coords_of("iiu");
      // Covers both a wrong signature and an unknown coordinate type; from here on the two
      // integers are sure to be there.
      if (!c) return arguments(m);
      std::int32_t x = 0, y = 0;
      point(x, y);
      // Plain names: clang before 16 captures no structured binding.
      const std::pair<std::int32_t, std::int32_t> w = to_window(o, x, y, *c);
      const std::int32_t wx = w.first, wy = w.second;
      if (mi == "Contains")
        return with(m, "iiu", [&](Writer& e) { e.b(n.rect.contains_point(wx, wy)); });
      // The search starts at the node that was asked, not at the window's root. No hit gives the
      // null reference.
      const auto k = node_at_point(snap, snap.index.at(n.id), wx, wy);
      return with(m, "iiu", [&](Writer& e) { e.ref(k ? ref_of(*o.v, *k) : null_ref()); });
    }
    if (mi == "GetLayer")
      return with(m, "", [&](Writer& e) { e.u(n.role == Role::Window ? 7 : 3); });
    if (mi == "GetMDIZOrder")
      return with(m, "", [&](Writer& e) {
        const dbus_int16_t z = -1;
        dbus_message_iter_append_basic(&e.it, DBUS_TYPE_INT16, &z);
      });
    if (mi == "GetAlpha")
      return with(m, "", [&](Writer& e) {
        const double a = 1.0;
        dbus_message_iter_append_basic(&e.it, DBUS_TYPE_DOUBLE, &a);
      });
    const bool own = o.v->key == 0;
    // True means that the request was passed to the window, not that the focus has moved; the next
    // tree tells that. Nodes of secondary windows get false.
    if (mi == "GrabFocus")
      return with(m, "", [&](Writer& e) { e.b(own && make(n, Action::Focus)); });
    // The argument says where the node should land in view; it is not used, as the action carries
    // no place.
    if (mi == "ScrollTo")
      return with(m, "u", [&](Writer& e) { e.b(own && make(n, Action::ScrollIntoView)); });
    // Geometry belongs to the layout: nothing moves on request.
    if (mi == "ScrollToPoint") return with(m, "uii", [](Writer& e) { e.b(false); });
    if (mi == "SetExtents") return with(m, "iiiiu", [](Writer& e) { e.b(false); });
    if (mi == "SetPosition") return with(m, "iiu", [](Writer& e) { e.b(false); });
    if (mi == "SetSize") return with(m, "ii", [](Writer& e) { e.b(false); });
    return nullptr;
  }

  bool make(const ServedNode& n, Action a) {
    // Only an action that the node offers is passed on. The window is given `id`, the number from
    // its own tree.
    if ((n.actions & Node::bit(a)) == 0) return false;
    ask(n.id, a);
    return true;
  }

  DBusMessage* action(DBusMessage* m, std::string_view mi, const ServedNode& n) {
    // Clients name an action by its place in this list, which depends on the node's bits: when a
    // node gains or loses an action, the places after it shift.
    const auto list = actions_of(n.actions);
    const auto index = [&]() -> std::optional<Action> {
      std::int32_t k = -1;
      dbus_message_get_args(m, nullptr, DBUS_TYPE_INT32, &k, DBUS_TYPE_INVALID);
      if (k < 0 || static_cast<std::size_t>(k) >= list.size()) return std::nullopt;
      return list[static_cast<std::size_t>(k)];
    };
    if (mi == "DoAction") {
      if (!dbus_message_has_signature(m, "i")) return arguments(m);
      const auto a = index();
      // An index out of range is answered with false here, while the methods below that describe
      // an action answer with an error.
      return with(m, "i", [&](Writer& e) { e.b(a && make(n, *a)); });
    }
    if (mi == "GetName" || mi == "GetLocalizedName" || mi == "GetDescription" ||
        mi == "GetKeyBinding") {
      if (!dbus_message_has_signature(m, "i")) return arguments(m);
      const auto a = index();
      if (!a) return error(m, DBUS_ERROR_INVALID_ARGS, "índice de acción fuera de rango");
      const bool name = mi == "GetName" || mi == "GetLocalizedName";
      // Descriptions and key bindings are empty; only the two name methods have a text to give.
      return with(m, "i",
                  [&](Writer& e) { e.s(name ? std::string(action_name(*a)) : std::string()); });
    }
    if (mi == "GetActions")
      return with(m, "", [&](Writer& e) {
        e.container(DBUS_TYPE_ARRAY, "(sss)", [&](Writer& arr) {
          for (const Action a : list)
            arr.container(DBUS_TYPE_STRUCT, nullptr, [&](Writer& s) {
              s.s(std::string(action_name(a)));
              s.s("");
              s.s("");
            });
        });
      });
    return nullptr;
  }

  // ---- text (a field's value, a live region's name) ----

  DBusMessage* text(DBusMessage* m, std::string_view mi, const Object& o) {
    const std::string_view t = text_of(*o.node).value_or("");
    // All offsets in this interface count characters and not bytes, so `n` is the last caret place
    // and also the length.
    const std::int32_t n = characters(t);
    std::int32_t a = 0, b = 0;
    dbus_uint32_t u = 0;
    // Fills the variables by place and type: an integer in first place goes to `a`, a later one to
    // `b`, and an unsigned one to `u`. For "iiu" that sets all three; for "ib" the boolean is
    // passed over. With three integers the last would overwrite the second, so SetSelection reads
    // its own.
    const auto read = [&](const char* signature) {
      if (!dbus_message_has_signature(m, signature)) return false;
      DBusMessageIter it;
      dbus_message_iter_init(m, &it);
      for (int k = 0; dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_INVALID && k < 3;
           dbus_message_iter_next(&it), ++k) {
        const int kind = dbus_message_iter_get_arg_type(&it);
        if (kind == DBUS_TYPE_INT32) dbus_message_iter_get_basic(&it, k == 0 ? &a : &b);
        if (kind == DBUS_TYPE_UINT32) dbus_message_iter_get_basic(&it, &u);
      }
      return true;
    };
    // The run around `a`: one character, a word (between spaces), or the
    // whole text, which is one line.
    const auto piece_of = [&](bool word, bool character) -> std::pair<std::int32_t, std::int32_t> {
      // An offset outside the text gives an empty run at 0; an offset equal to `n` is the place
      // after the last character and still counts.
      if (a < 0 || a > n) return {0, 0};
      if (character) return {a, std::min(a + 1, n)};
      if (!word) return {0, n};
      // In "one two three" with `a` at 5, `i` goes back to 4 and `j` forward to 7, then over the
      // space to 8: the run is "two " from 4 to 8. The spaces after a word belong to it, so with
      // `a` at 3, on the first space, the run is "one " from 0 to 4.
      std::int32_t i = a, j = a;
      while (i > 0 && char_range(t, i - 1, i) != " ") --i;
      while (j < n && char_range(t, j, j + 1) != " ") ++j;
      while (j < n && char_range(t, j, j + 1) == " ") ++j;
      return {i, j};
    };
    const auto with_piece = [&](const char* signature, std::pair<std::int32_t, std::int32_t> r) {
      return with(m, signature, [&](Writer& e) {
        e.s(std::string(char_range(t, r.first, r.second)));
        e.i(r.first);
        e.i(r.second);
      });
    };
    const auto rect = [&](const char* signature) {
      return with(m, signature, [&](Writer& e) {
        const auto [ox, oy] = origin(o.v->key);
        // An unknown coordinate type is not refused here but read as screen coordinates, unlike in
        // `component`.
        const Rect r = extension(o.v->snap, *o.node, coords(u).value_or(CoordType::Screen), ox, oy);
        e.i(r.x);
        e.i(r.y);
        e.i(r.w);
        e.i(r.h);
      });
    };
    const auto attributes = [&](const char* signature, bool range) {
      return with(m, signature, [&](Writer& e) {
        e.container(DBUS_TYPE_ARRAY, "{ss}", [](Writer&) {});
        // There are no text attributes, so one empty set covers the whole text, from 0 to `n`.
        if (range) {
          e.i(0);
          e.i(n);
        }
      });
    };
    if (mi == "GetText") {
      if (!read("ii")) return arguments(m);
      return with(m, "ii", [&](Writer& e) { e.s(std::string(char_range(t, a, b))); });
    }
    if (mi == "GetCharacterAtOffset") {
      if (!read("i")) return arguments(m);
      const std::string_view c = char_range(t, a, a + 1);
      std::int32_t cp = 0;
      // Past the end there is no character and the answer is 0; bytes that do not decode give the
      // replacement character.
      if (!c.empty()) {
        std::size_t i = 0;
        cp = static_cast<std::int32_t>(utf8::decode(c, i).value_or(utf8::kReplacement));
      }
      return with(m, "i", [&](Writer& e) { e.i(cp); });
    }
    if (mi == "GetStringAtOffset") {
      if (!read("iu")) return arguments(m);
      // Here 0 asks for a character and 1 for a word; other values get the whole text.
      return with_piece("iu", piece_of(u == 1, u == 0));
    }
    if (mi == "GetTextAtOffset") {
      if (!read("iu")) return arguments(m);
      // In this call 1 and 2 both get a word, while in GetStringAtOffset a 2 gets the whole text.
      return with_piece("iu", piece_of(u == 1 || u == 2, u == 0));
    }
    if (mi == "GetTextBeforeOffset" || mi == "GetTextAfterOffset") {
      if (!read("iu")) return arguments(m);
      // Neither looks for a neighbouring run: the answer is an empty text at the offset, held
      // within the field. An offset of 50 in a text of 10 characters gives 10 and 10.
      return with_piece("iu", {std::clamp(a, 0, n), std::clamp(a, 0, n)});
    }
    const TextSelection sel = selection_of(*o.node, n);
    const bool has_selection = sel.anchor != sel.cursor;
    if (mi == "GetNSelections") return with(m, "", [&](Writer& e) { e.i(has_selection ? 1 : 0); });
    if (mi == "GetSelection") {
      if (!read("i")) return arguments(m);
      // There is one selection at most, so only index 0 can name it; other indices get 0 and 0.
      const bool is_there = has_selection && a == 0;
      return with(m, "i", [&](Writer& e) {
        // The anchor can lie after the caret when the user selected backwards. Anchor 7 and caret
        // 3 go out as 3 and 7.
        e.i(is_there ? static_cast<std::int32_t>(std::min(sel.anchor, sel.cursor)) : 0);
        e.i(is_there ? static_cast<std::int32_t>(std::max(sel.anchor, sel.cursor)) : 0);
      });
    }
    // The caret and the one selection move through the window's own
    // messages; the field's next tree tells where they went.
    const auto mover = [&](std::int32_t anchor, std::int32_t cursor) {
      // Offsets are held against the text of the snapshot being served and refused, not clamped,
      // when outside it. Both ends may equal `n`, the place after the last character. A field that
      // is read-only or in a secondary window refuses as well.
      if (!editable(o) || anchor < 0 || cursor < 0 || anchor > n || cursor > n) return false;
      request_edit(o.node->id, TextEdit{static_cast<std::uint32_t>(anchor),
                                        static_cast<std::uint32_t>(cursor), std::nullopt});
      return true;
    };
    if (mi == "SetCaretOffset") {
      if (!read("i")) return arguments(m);
      // Anchor and caret at the same place mean that nothing is selected, so this also clears a
      // selection.
      return with(m, "i", [&](Writer& e) { e.b(mover(a, a)); });
    }
    if (mi == "SetSelection") {
      std::int32_t k = -1, from = 0, to = 0;
      if (!dbus_message_has_signature(m, "iii") ||
          !dbus_message_get_args(m, nullptr, DBUS_TYPE_INT32, &k, DBUS_TYPE_INT32, &from,
                                 DBUS_TYPE_INT32, &to, DBUS_TYPE_INVALID))
        return arguments(m);
      // Only selection 0 can be set; with another index `mover` is not reached and nothing is
      // requested.
      const bool ok = k == 0 && mover(from, to);
      return with(m, "iii", [&](Writer& e) { e.b(ok); });
    }
    if (mi == "AddSelection") {
      if (!read("ii")) return arguments(m);
      // One selection at most: a second one is refused.
      const bool ok = !has_selection && mover(a, b);
      return with(m, "ii", [&](Writer& e) { e.b(ok); });
    }
    if (mi == "RemoveSelection") {
      if (!read("i")) return arguments(m);
      // Collapses the selection onto the caret: with anchor 2 and caret 6, both end up at 6 and
      // the text stays.
      const bool ok =
          a == 0 && has_selection &&
          mover(static_cast<std::int32_t>(sel.cursor), static_cast<std::int32_t>(sel.cursor));
      return with(m, "i", [&](Writer& e) { e.b(ok); });
    }
    if (mi == "GetDefaultAttributes") return attributes("", false);
    if (mi == "GetAttributes") return attributes("i", true);
    if (mi == "GetAttributeRun") return attributes("ib", true);
    if (mi == "GetDefaultAttributeSet")
      return with(m, "", [](Writer& e) { e.container(DBUS_TYPE_ARRAY, "s", [](Writer&) {}); });
    // Characters have no boxes of their own here: the field's box stands
    // for each.
    if (mi == "GetCharacterExtents") return read("iu") ? rect("iu") : arguments(m);
    if (mi == "GetRangeExtents") return read("iiu") ? rect("iiu") : arguments(m);
    if (mi == "GetOffsetAtPoint") return with(m, "iiu", [](Writer& e) { e.i(-1); });
    return nullptr;
  }

  // ---- editable text: the same messages as keys typed into the field ----

  DBusMessage* editable_text(DBusMessage* m, std::string_view mi, const Object& o) {
    const std::string_view t = text_of(*o.node).value_or("");
    const std::int32_t n = characters(t);
    const auto replace = [&](std::int32_t from, std::int32_t to, std::string text) {
      // After this `from` lies within 0 and `n`, which the clamp of `to` needs for its own bounds.
      // A negative `to` means the end of the text: with 5 characters, 2 to -1 becomes 2 to 5. An
      // end before the start gives an empty run: 4 to 1 becomes 4 to 4.
      from = std::clamp(from, 0, n);
      to = to < 0 ? n : std::clamp(to, from, n);
      request_edit(o.node->id, TextEdit{static_cast<std::uint32_t>(from),
                                        static_cast<std::uint32_t>(to), safe_utf8(text)});
      return true;
    };
    std::int32_t a = 0, b = 0;
    const char* text = nullptr;
    if (mi == "SetTextContents") {
      if (!dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID))
        return arguments(m);
      return with(m, "s", [&](Writer& e) { e.b(replace(0, n, text)); });
    }
    if (mi == "InsertText") {
      if (!dbus_message_get_args(m, nullptr, DBUS_TYPE_INT32, &a, DBUS_TYPE_STRING, &text,
                                 DBUS_TYPE_INT32, &b, DBUS_TYPE_INVALID))
        return arguments(m);
      // `length` counts the bytes of the text to take, as toolkits read it.
      std::string_view piece_of = text;
      // A negative or too large length takes the whole text. For "héllo" a length of 3 gives "hé",
      // as the é takes two bytes. A cut can fall inside a character, and `replace` passes the
      // piece through `safe_utf8` before it is sent.
      if (b >= 0 && static_cast<std::size_t>(b) < piece_of.size())
        piece_of = piece_of.substr(0, static_cast<std::size_t>(b));
      // A position outside the text is refused here, before `replace` could clamp it and insert at
      // a place the client did not ask for. An empty run from `a` to `a` inserts without removing.
      const bool ok = a >= 0 && a <= n && replace(a, a, std::string(piece_of));
      return with(m, "isi", [&](Writer& e) { e.b(ok); });
    }
    if (mi == "DeleteText") {
      if (!dbus_message_get_args(m, nullptr, DBUS_TYPE_INT32, &a, DBUS_TYPE_INT32, &b,
                                 DBUS_TYPE_INVALID))
        return arguments(m);
      // The start is held to the text as in InsertText, but the end is left to `replace`, so a
      // negative one deletes up to the end.
      const bool ok = a >= 0 && a <= n && replace(a, b, std::string());
      return with(m, "ii", [&](Writer& e) { e.b(ok); });
    }
    // The clipboard is the window's: a client's copy, cut or paste does not reach it.
    if (mi == "CopyText") return with(m, "ii", [](Writer&) {});
    if (mi == "CutText") return with(m, "ii", [](Writer& e) { e.b(false); });
    if (mi == "PasteText") return with(m, "i", [](Writer& e) { e.b(false); });
    return nullptr;
  }

  // ---- properties ----

  std::vector<std::pair<const char*, Value>> properties(const Object& o, const char* i) const {
    // The one list behind Get, GetAll and Set: a property added here can be read at once, and Set
    // answers that it is read-only unless it gets a branch of its own. An interface without
    // properties gives an empty list.
    if (std::strcmp(i, kAccessible) == 0) {
      const bool app = o.node == nullptr;
      return {{"Name", app ? application_ : o.node->name},
              {"Description", app ? std::string() : o.node->description},
              {"Parent", parent(o)},
              {"ChildCount", child_count(o)},
              {"Locale", locale_},
              {"AccessibleId", app ? std::string() : std::to_string(o.node->id)},
              {"HelpText", std::string()}};
    }
    // Toolkit and version come from the main window's tree, so before its first tree a fixed name
    // stands for the toolkit.
    if (std::strcmp(i, kApplication) == 0 && o.node == nullptr)
      return {{"ToolkitName",
               principal().toolkit.empty() ? std::string("Mirvane") : principal().toolkit},
              {"Version", principal().version},
              {"AtspiVersion", std::string("2.1")},
              {"Id", id_app_}};
    if (std::strcmp(i, kAction) == 0 && o.node != nullptr)
      return {{"NActions", static_cast<std::int32_t>(actions_of(o.node->actions).size())}};
    if (std::strcmp(i, kValue) == 0 && o.node != nullptr && o.node->range) {
      const ValueRange& r = *o.node->range;
      return {{"MinimumValue", r.minimum},
              {"MaximumValue", r.maximum},
              {"MinimumIncrement", r.step},
              {"CurrentValue", r.current},
              {"Text", o.node->value.value_or(std::string())}};
    }
    if (std::strcmp(i, kText) == 0 && o.node != nullptr) {
      // The count is also passed to `selection_of`, so the caret is worked out for the same text
      // whose length is told.
      const std::int32_t n = characters(text_of(*o.node).value_or(""));
      return {{"CharacterCount", n},
              {"CaretOffset", static_cast<std::int32_t>(selection_of(*o.node, n).cursor)}};
    }
    return {};
  }

  // The list starts with the main window's view, `put_tree` does not remove key 0 and new windows
  // are added behind it, so there is always a first one and it is the main window's.
  const Snapshot& principal() const { return vistas_.front().snap; }

  // A client moves a slider: the window decides where it lands, and the next
  // tree tells it.
  DBusMessage* set_current_value(DBusMessage* m, DBusMessageIter it, const ServedNode& n) {
    // The iterator comes in standing at the property's name, so one step leads to the value. It is
    // a copy, and the caller's own does not move. The caller has tested the signature, so a
    // variant is sure to follow.
    dbus_message_iter_next(&it);
    DBusMessageIter var;
    dbus_message_iter_recurse(&it, &var);
    double v = 0;
    switch (dbus_message_iter_get_arg_type(&var)) {
      case DBUS_TYPE_DOUBLE:
        dbus_message_iter_get_basic(&var, &v);
        break;
      // Clients may send a whole number for a slider; it is widened to a double, which holds any
      // 32-bit integer exactly.
      case DBUS_TYPE_INT32: {
        std::int32_t x = 0;
        dbus_message_iter_get_basic(&var, &x);
        v = x;
        break;
      }
      default:
        return error(m, DBUS_ERROR_INVALID_ARGS, "CurrentValue es un número");
    }
    if (!std::isfinite(v)) return error(m, DBUS_ERROR_INVALID_ARGS, "CurrentValue no es finito");
    request_value(n.id, v);
    // The empty answer says only that the request went out. The value served stays the old one
    // until the window's next tree.
    return with(m, "ssv", [](Writer&) {});
  }

  // The interface named by the call's first argument, as one of ours.
  const char* named_interface(const Object& o, const char* name) const {
    // Gives back our own constant, or null when this object does not have the interface, even if
    // others do.
    for (const char* x : interfaces(o))
      if (std::strcmp(x, name) == 0) return x;
    return nullptr;
  }

  DBusMessage* properties(DBusMessage* m, std::string_view mi, const Object& o) {
    const char* iface = nullptr;
    const char* prop = nullptr;
    if (mi == "GetAll") {
      if (!dbus_message_has_signature(m, "s")) return arguments(m);
      dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &iface, DBUS_TYPE_INVALID);
      const char* i = named_interface(o, iface);
      if (i == nullptr)
        return error(m, DBUS_ERROR_UNKNOWN_INTERFACE, std::string("no hay interfaz ") + iface);
      return with(m, "s", [&](Writer& e) {
        e.container(DBUS_TYPE_ARRAY, "{sv}", [&](Writer& a) {
          // An interface the object has but that holds no properties, such as Component, gives an
          // empty dictionary and no error.
          for (const auto& kv : properties(o, i))
            a.container(DBUS_TYPE_DICT_ENTRY, nullptr, [&](Writer& d) {
              d.s(kv.first);
              d.variant(kv.second);
            });
        });
      });
    }
    if (mi != "Get" && mi != "Set") return nullptr;
    const char* signature = mi == "Get" ? "ss" : "ssv";
    if (!dbus_message_has_signature(m, signature)) return arguments(m);
    DBusMessageIter it;
    dbus_message_iter_init(m, &it);
    dbus_message_iter_get_basic(&it, &iface);
    dbus_message_iter_next(&it);
    dbus_message_iter_get_basic(&it, &prop);
    const char* i = named_interface(o, iface);
    if (i == nullptr)
      return error(m, DBUS_ERROR_UNKNOWN_INTERFACE, std::string("no hay interfaz ") + iface);
    for (const auto& kv : properties(o, i)) {
      const char* k = kv.first;
      const Value& v = kv.second;
      // The name is looked up before anything else, so a Set of an unknown property is told apart
      // from one of a property that cannot be written.
      if (std::strcmp(k, prop) != 0) continue;
      if (mi == "Get") return with(m, signature, [&](Writer& e) { e.variant(v); });
      // Value is listed only for sliders of the main window, so a slider in a secondary window
      // does not get this far.
      if (std::strcmp(i, kValue) == 0 && std::strcmp(k, "CurrentValue") == 0)
        return set_current_value(m, it, *o.node);
      // Only the registry's id is ours to take.
      if (o.node != nullptr || std::strcmp(i, kApplication) != 0 || std::strcmp(k, "Id") != 0)
        return error(m, DBUS_ERROR_PROPERTY_READ_ONLY, std::string(prop) + " es de solo lectura");
      // From the property's name on to the variant. Its content has a type of its own that the
      // signature does not show, so it is tested before it is read.
      dbus_message_iter_next(&it);
      DBusMessageIter var;
      dbus_message_iter_recurse(&it, &var);
      if (dbus_message_iter_get_arg_type(&var) != DBUS_TYPE_INT32)
        return error(m, DBUS_ERROR_INVALID_ARGS, "Id es un entero");
      dbus_message_iter_get_basic(&var, &id_app_);
      return with(m, signature, [](Writer&) {});
    }
    return error(m, DBUS_ERROR_UNKNOWN_PROPERTY, std::string("no hay propiedad ") + prop);
  }

  // Shared with the UI thread, under m_.
  std::mutex m_;
  // Signalled by a delivered tree and by the destructor; `activate` is the one that waits on it.
  std::condition_variable cv_;
  Handlers h_;
  // Each window's last tree not yet taken; none: the window closed.
  std::map<std::uint64_t, std::shared_ptr<const TreeUpdate>> pending_;
  // Grows with each tree delivered, for whatever window; a window that closes does not count.
  std::uint64_t generation_ = 0;
  bool stop_ = false;
  // By window, the screen position of its top-left corner, in whole units; a window without an
  // entry is taken to lie at 0, 0.
  std::map<std::uint64_t, std::pair<std::int32_t, std::int32_t>> origins_;
  std::map<std::uint64_t, bool> active_windows_;  // by window, whether it has the keyboard focus
  // Atomic because the UI thread reads it without the lock, for each update and key. Only the
  // bridge's thread writes it.
  std::atomic<bool> active_{false};

  // The bridge thread's own (none until the bus answers).
  DBusConnection* c_ = nullptr;
  // The eventfd behind `wake`, owned by the bridge and closed at the end of the destructor.
  int ev_;
  std::string address_;
  // The UI thread's own, for the keys it offers to the key listeners.
  DBusConnection* keys_ = nullptr;
  // Set once, when the first try to open `keys_` or a later one fails; from then on no key is
  // offered.
  bool without_keys_ = false;
  std::string application_, locale_, own_, registry_;
  std::optional<Ref> desktop_;
  dbus_uint32_t embed_serial_ = 0;
  dbus_uint32_t listeners_serial_ = 0;
  std::map<dbus_uint32_t, std::string> questions_;  // NameHasOwner in flight
  // Unique names of the peers being watched. The bridge goes idle when the last one is removed.
  std::set<std::string> clients_;
  std::set<std::string> announcers_;  // clients listening for announcements
  // The number the registry assigns through Set, handed back to whoever reads the Id property.
  std::int32_t id_app_ = 0;
  // The main window first, then the secondary ones in opening order.
  std::vector<View> vistas_{View{}};
  std::uint64_t next_object_ = kFirstNewObject;
  // Started by the constructor and joined by the destructor before anything the thread uses is
  // closed.
  std::thread t_;
};

}  // namespace

std::shared_ptr<Adapter> create(const std::string& application) {
  // No desktop session at all: nothing to wait for, nothing worth a notice.
  const auto set = [](const char* v) {
    const char* s = std::getenv(v);
    return s != nullptr && *s != '\0';
  };
  // Either address is enough to start a bridge, and one set to nothing counts as not set. A named
  // bus that does not answer yet still gets a bridge, which goes on trying.
  if (!set("AT_SPI_BUS_ADDRESS") && !set("DBUS_SESSION_BUS_ADDRESS"))
    return std::make_shared<NullAdapter>();
  // Without blocking, neither a wake from the UI thread nor the thread's read can get stuck on the
  // descriptor; it is also closed in programs that the process starts.
  const int ev = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (ev < 0) {
    notice("sin eventfd: sin lector de pantalla");
    return std::make_shared<NullAdapter>();
  }
  // The bridge takes over the eventfd and closes it in its destructor.
  return std::make_shared<Bridge>(application, ev);
}

}  // namespace platform::accessibility::atspi
