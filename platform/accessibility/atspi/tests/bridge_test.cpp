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
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/accessibility/atspi/atspi.hpp"

namespace {

namespace pa = platform::accessibility;
namespace atspi = platform::accessibility::atspi;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Application object's path inside the bridge. The test registry uses the same path for the
// desktop it hands out, so a reference to the application and one to its parent differ in the bus
// name alone.
constexpr const char* kRoot = "/org/a11y/atspi/accessible/root";
constexpr const char* kAcc = "org.a11y.atspi.Accessible";

// A dbus-daemon with no services, for this process only, listening where
// `listen` says (by default a fresh socket under /tmp).
class Bus {
 public:
  // Starts the daemon and returns once its address is known, it has ended, or five seconds have
  // passed. Each early return leaves address_ empty or pid_ at -1, so a caller tests address()
  // before connecting, and the destructor cleans up just what was made.
  explicit Bus(const std::string& listen = "unix:tmpdir=/tmp") {
    // mkstemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char path[] = "/tmp/sorvek-bus-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return;
    config_ = path;
    // The policy lets a connection own whatever name it asks for, which the tests need to claim
    // org.a11y.atspi.Registry, and lets messages pass to every destination.
    const std::string xml =
        "<busconfig><type>session</type><listen>" + listen +
        "</listen>"
        "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" "
        "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
        "</busconfig>";
    [[maybe_unused]] const auto n = write(fd, xml.data(), xml.size());
    close(fd);
    int p[2];
    if (pipe(p) != 0) return;
    // If fork fails, pid_ stays -1 and the parent goes on: it closes the one write end, reads end
    // of file at once and leaves address_ empty.
    pid_ = fork();
    if (pid_ == 0) {
      close(p[0]);
      // Its complaints about fd limits are no business of the test's.
      const int null_one = open("/dev/null", O_WRONLY);
      dup2(null_one, 2);
      const std::string cfg = "--config-file=" + config_;
      // A descriptor from pipe() stays open across exec under the same number, so the daemon can
      // be told in plain decimal where to print its address.
      const std::string print = "--print-address=" + std::to_string(p[1]);
      // With --nofork the daemon keeps the forked child's pid, which is the one finish() signals
      // and waits for.
      execlp("dbus-daemon", "dbus-daemon", cfg.c_str(), print.c_str(), "--nofork", "--nopidfile",
             static_cast<char*>(nullptr));
      // Reached when exec fails, for instance with no dbus-daemon installed. _exit skips the exit
      // handlers and stdio buffers copied from the test process, which must run and be flushed in
      // the parent alone.
      _exit(127);
    }
    // With the parent's copy closed, a daemon that dies early shows up as end of file on the read
    // side, and the loop below ends at once instead of running to its deadline.
    close(p[1]);
    pollfd f{p[0], POLLIN, 0};
    const auto end_ = Clock::now() + milliseconds(5000);
    char b[512];
    // The address may arrive in several reads, and its closing newline marks it complete. Polling
    // 100 ms at a time keeps the deadline honoured even when the daemon prints nothing.
    while (Clock::now() < end_ && address_.find('\n') == std::string::npos) {
      if (poll(&f, 1, 100) <= 0) continue;
      const auto k = read(p[0], b, sizeof b);
      if (k <= 0) break;
      address_.append(b, static_cast<std::size_t>(k));
    }
    close(p[0]);
    if (const auto nl = address_.find('\n'); nl != std::string::npos) address_.resize(nl);
  }
  ~Bus() {
    finish();
    if (!config_.empty()) unlink(config_.c_str());
  }
  // May be called twice, by a test and then by the destructor: pid_ goes back to -1 after the
  // wait, so a number the system may have given to another process is not signalled. Since waitpid
  // blocks, the daemon is gone when this returns.
  void finish() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string config_, address_;
};

// Opens a private connection, so that registry and client are separate peers with their own unique
// names and each can be closed without touching the other. Returns null when the bus cannot be
// reached or refuses the registration; otherwise the caller owns the connection and must close it
// before dropping the reference.
DBusConnection* connect(const std::string& dir) {
  DBusConnection* c = dbus_connection_open_private(dir.c_str(), nullptr);
  if (c == nullptr) return nullptr;
  // A test that ends the daemon must survive the disconnection, so libdbus is told not to exit the
  // process.
  dbus_connection_set_exit_on_disconnect(c, FALSE);
  if (!dbus_bus_register(c, nullptr)) {
    dbus_connection_close(c);
    dbus_connection_unref(c);
    return nullptr;
  }
  return c;
}

// Owns one bus connection. close() is public because tests make the client leave halfway through;
// it clears c, so the destructor's second call does nothing. After a failed connect c is null, and
// name() must not be used then or after close().
struct Connection {
  DBusConnection* c = nullptr;
  explicit Connection(const std::string& dir) : c(connect(dir)) {}
  ~Connection() { close(); }
  void close() {
    if (c == nullptr) return;
    dbus_connection_close(c);
    dbus_connection_unref(c);
    c = nullptr;
  }
  std::string name() const { return dbus_bus_get_unique_name(c); }
};

using Message = std::unique_ptr<DBusMessage, decltype(&dbus_message_unref)>;

// A reply, or the error's name.
struct Reply {
  // Null exactly when the call failed, and then error holds the D-Bus error name: libdbus turns an
  // error reply into a null result with the error set.
  Message m{nullptr, &dbus_message_unref};
  std::string error;
};

using Args = std::function<void(DBusMessageIter*)>;

// Sends one method call and blocks up to five seconds for its answer. Signals that arrive
// meanwhile stay queued on the connection, which is why hear() can still collect them afterwards.
// A null iface is allowed and leaves the interface out of the message.
Reply call_method(DBusConnection* c, const std::string& target, const std::string& path,
                  const char* iface, const char* member, const Args& args = {}) {
  DBusMessage* m = dbus_message_new_method_call(target.c_str(), path.c_str(), iface, member);
  if (args) {
    DBusMessageIter it;
    dbus_message_iter_init_append(m, &it);
    args(&it);
  }
  DBusError e;
  dbus_error_init(&e);
  Reply r;
  r.m.reset(dbus_connection_send_with_reply_and_block(c, m, 5000, &e));
  dbus_message_unref(m);
  // The name is copied here because dbus_error_free releases the string it points to.
  if (dbus_error_is_set(&e)) r.error = e.name;
  dbus_error_free(&e);
  return r;
}

// Builds an appender that carries its value by copy, so it can be kept in a table of cases and run
// later. Appenders can also be called one after another on the same iterator to write several
// arguments, as the GetAccessibleAtPoint call does.
Args integer(std::int32_t v) {
  return [v](DBusMessageIter* it) { dbus_message_iter_append_basic(it, DBUS_TYPE_INT32, &v); };
}
Args natural(std::uint32_t v) {
  return [v](DBusMessageIter* it) { dbus_message_iter_append_basic(it, DBUS_TYPE_UINT32, &v); };
}
// Appends each string as an argument of its own, not as an array. The closure keeps the strings
// alive until libdbus has copied them into the message.
Args strings(std::vector<std::string> v) {
  return [v](DBusMessageIter* it) {
    for (const auto& s : v) {
      const char* p = s.c_str();
      dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &p);
    }
  };
}

// On failure gives the error name in angle brackets, so a failed comparison prints what the bridge
// answered; a reply that does not begin with a string gives "<>". The text is copied out before
// the message that holds it can be released.
std::string string_of(const Reply& r) {
  const char* s = nullptr;
  if (!r.m || !dbus_message_get_args(r.m.get(), nullptr, DBUS_TYPE_STRING, &s, DBUS_TYPE_INVALID))
    return "<" + r.error + ">";
  return s;
}

// The string inside a variant reply (Properties.Get).
std::string string_variant(const Reply& r) {
  DBusMessageIter it, v;
  if (!r.m || !dbus_message_iter_init(r.m.get(), &it)) return "<" + r.error + ">";
  // Properties.Get wraps its result in a variant, so the value sits one level below the reply's
  // first argument.
  dbus_message_iter_recurse(&it, &v);
  if (dbus_message_iter_get_arg_type(&v) != DBUS_TYPE_STRING) return "<no string>";
  const char* s = nullptr;
  dbus_message_iter_get_basic(&v, &s);
  return s;
}

// The (so) references of a reply, the first argument being one or an array.
std::vector<std::pair<std::string, std::string>> refs(const Reply& r) {
  std::vector<std::pair<std::string, std::string>> out;
  DBusMessageIter it;
  if (!r.m || !dbus_message_iter_init(r.m.get(), &it)) return out;
  // Reads one struct of bus name and object path and appends the pair; the iterator must stand on
  // the struct itself, already inside any array or variant.
  const auto one_ = [&](DBusMessageIter* st) {
    DBusMessageIter s;
    dbus_message_iter_recurse(st, &s);
    const char *bus = nullptr, *path = nullptr;
    dbus_message_iter_get_basic(&s, &bus);
    dbus_message_iter_next(&s);
    dbus_message_iter_get_basic(&s, &path);
    out.emplace_back(bus, path);
  };
  // Three shapes come here: an array from GetChildren, a variant from reading the Parent property,
  // and a bare struct from GetAccessibleAtPoint or from the arguments of Embed. A missing reply
  // gives an empty list, so callers assert the size before indexing.
  if (dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_ARRAY) {
    DBusMessageIter a;
    dbus_message_iter_recurse(&it, &a);
    // Past the last element the type reads as invalid, which ends the loop; an empty array does so
    // on the first test.
    while (dbus_message_iter_get_arg_type(&a) == DBUS_TYPE_STRUCT) {
      one_(&a);
      dbus_message_iter_next(&a);
    }
  } else if (dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_VARIANT) {
    DBusMessageIter v;
    dbus_message_iter_recurse(&it, &v);
    one_(&v);
  } else {
    one_(&it);
  }
  return out;
}

// Polls cond every 5 ms, for effects that reach the adapter over the bus and so happen some time
// after the test's own step. cond runs many times and must bear that.
template <class F>
bool to(F&& cond, milliseconds limit = milliseconds(5000)) {
  const auto end_ = Clock::now() + limit;
  while (Clock::now() < end_) {
    if (cond()) return true;
    std::this_thread::sleep_for(milliseconds(5));
  }
  // One last look after the deadline, so a sleep that overran does not fail a condition that has
  // meanwhile come true.
  return cond();
}

// Tree shared by the tests: window 1 holds view 1000, which holds button 1001 and group 1002.
// Tests reach nodes by position as well (nodes[1] is the view, nodes[2] the button), so the order
// of the list below matters as much as the ids.
pa::TreeUpdate test_tree() {
  pa::TreeUpdate a;
  pa::Node root;
  root.role = pa::Role::Window;
  root.label = "ventana";
  root.children = {1000};
  pa::Node view;
  view.bounds = pa::Bounds{0, 0, 320, 240};
  view.children = {1001, 1002, 77};  // 77 does not exist
  pa::Node button;
  button.role = pa::Role::Button;
  // A lone 0xFF byte is ill-formed in UTF-8. The escape ends there because p is no hexadecimal
  // digit; a letter from a to f after it would be taken into the escape.
  button.label = std::string("ace\xFFptar");
  // The four numbers are two corners, not a corner and a size: this button is 130 - 10 = 120 wide
  // and 60 - 20 = 40 high, as the extents test expects.
  button.bounds = pa::Bounds{10, 20, 130, 60};
  button.add(pa::Action::Click);
  button.add(pa::Action::Focus);
  pa::Node cycle;  // lists its parent and itself
  cycle.role = pa::Role::Group;
  cycle.bounds = pa::Bounds{0, 100, 50, 150};
  cycle.children = {1000, 1002};
  a.nodes = {{1, root}, {1000, view}, {1001, button}, {1002, cycle}};
  a.focus = 1001;
  return a;
}

// The registry's signal that `client` listens for `event`.
void registered_listener(DBusConnection* registry, const std::string& client, const char* event) {
  DBusMessage* s = dbus_message_new_signal("/org/a11y/atspi/registry", "org.a11y.atspi.Registry",
                                           "EventListenerRegistered");
  DBusMessageIter it, arr;
  // Arguments go in as the client's bus name, the event name and an array of strings, left empty
  // here.
  dbus_message_iter_init_append(s, &it);
  const char* bus = client.c_str();
  dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &bus);
  dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &event);
  dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "s", &arr);
  dbus_message_iter_close_container(&it, &arr);
  dbus_connection_send(registry, s, nullptr);
  // No main loop runs on this connection, so the flush is what makes sure the queued signal is
  // written before the test goes on.
  dbus_connection_flush(registry);
  dbus_message_unref(s);
}

// The registry answers the bridge's embedding with the desktop: the
// bridge's bus name, or empty when no Embed came within the wait.
std::string answer_embed(DBusConnection* registry, milliseconds wait = milliseconds(5000)) {
  std::string bridge_name;
  const auto end_ = Clock::now() + wait;
  while (Clock::now() < end_ && bridge_name.empty()) {
    // Waits at most 50 ms for traffic and only fills the queue; the inner loop then empties it. A
    // message that is no matching Embed is dropped without an answer.
    dbus_connection_read_write(registry, 50);
    while (DBusMessage* m = dbus_connection_pop_message(registry)) {
      if (dbus_message_is_method_call(m, "org.a11y.atspi.Socket", "Embed") &&
          dbus_message_has_signature(m, "(so)")) {
        // Wraps the incoming call as a Reply so that refs() can read its argument. The Reply takes
        // a reference of its own, which leaves the one released at the end of the loop untouched.
        Reply r;
        r.m.reset(dbus_message_ref(m));
        const auto plug = refs(r);
        // The plug counts as the bridge only when it names the application's root path. The call
        // is answered either way, but with another path the wait goes on.
        if (plug.size() == 1 && plug[0].second == kRoot) bridge_name = plug[0].first;
        DBusMessage* resp = dbus_message_new_method_return(m);
        DBusMessageIter it, st;
        dbus_message_iter_init_append(resp, &it);
        dbus_message_iter_open_container(&it, DBUS_TYPE_STRUCT, nullptr, &st);
        const std::string name = dbus_bus_get_unique_name(registry);
        const char* p = name.c_str();
        // The desktop is given as the registry's unique name plus kRoot; the first test later
        // reads exactly this pair back as the application's parent.
        dbus_message_iter_append_basic(&st, DBUS_TYPE_STRING, &p);
        dbus_message_iter_append_basic(&st, DBUS_TYPE_OBJECT_PATH, &kRoot);
        dbus_message_iter_close_container(&it, &st);
        dbus_connection_send(registry, resp, nullptr);
        // Once bridge_name is set the outer loop ends and nothing reads or writes this connection
        // for a while, so the answer must leave now for the embedding to complete.
        dbus_connection_flush(registry);
        dbus_message_unref(resp);
      }
      dbus_message_unref(m);
    }
  }
  return bridge_name;
}

// Sets up a whole session: daemon, registry, client, then the bridge, already embedded but not yet
// activated. Tests call it through call_c and watch the counters and requests_. The adapter's
// callbacks run while the test thread is blocked waiting for a reply, so they are on another
// thread: the counters are atomic and requests_ is guarded by m_.
class Bridge : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon did not start";
    registry_ = std::make_unique<Connection>(bus_.address());
    client_ = std::make_unique<Connection>(bus_.address());
    ASSERT_NE(registry_->c, nullptr);
    ASSERT_NE(client_->c, nullptr);
    // The registry's name must be owned before the bridge is created, since the bridge addresses
    // its Embed to that name.
    ASSERT_EQ(dbus_bus_request_name(registry_->c, "org.a11y.atspi.Registry", 0, nullptr),
              DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER);
    // Must come before create(), which finds the bus through this variable.
    setenv("AT_SPI_BUS_ADDRESS", bus_.address().c_str(), 1);
    adapter_ = atspi::create("sonda");
    // A NullAdapter is what create() gives when there is no bus to use; with it the checks that
    // follow would be about nothing.
    ASSERT_EQ(dynamic_cast<pa::NullAdapter*>(adapter_.get()), nullptr);
    adapter_->connect({[this] {
                         ++activations_;
                         // As the UI loop answers a tree request.
                         adapter_->update_if_active([this] {
                           ++built_;
                           return tree_;
                         });
                       },
                       [this](const pa::ActionRequest& p) {
                         std::lock_guard l(m_);
                         requests_.push_back(p);
                       },
                       [this] { ++deactivations_; }});
    // The bridge's unique name is learnt from the Embed call itself, and call_c needs it as the
    // destination of every request.
    bridge_name_ = answer_embed(registry_->c);
    ASSERT_FALSE(bridge_name_.empty()) << "no Embed reached the registry";
  }

  void TearDown() override {
    // The callbacks use members declared after adapter_, which would be destroyed before it.
    // Dropping the adapter here, while the whole fixture is still alive, avoids callbacks into
    // dead members.
    adapter_.reset();
    unsetenv("AT_SPI_BUS_ADDRESS");
  }

  Reply call_c(const std::string& path, const char* iface, const char* member,
               const Args& args = {}) {
    return call_method(client_->c, bridge_name_, path, iface, member, args);
  }
  static std::string node(std::uint64_t id) {
    return "/org/a11y/atspi/accessible/" + std::to_string(id);
  }

  // Declared first and so destroyed last: the daemon outlives the connections that use it.
  Bus bus_;
  std::unique_ptr<Connection> registry_, client_;
  std::shared_ptr<pa::Adapter> adapter_;
  std::string bridge_name_;
  pa::TreeUpdate tree_ = test_tree();
  std::atomic<int> activations_{0}, deactivations_{0}, built_{0};
  std::mutex m_;
  std::vector<pa::ActionRequest> requests_;
};

TEST_F(Bridge, NothingIsBuiltUntilAClientCallsAndTheFirstCallSeesTheTree) {
  // While inactive the call returns false without running the builder, so built_ stays at 0 and
  // the application pays nothing for a tree nobody reads.
  EXPECT_FALSE(adapter_->update_if_active([this] {
    ++built_;
    return tree_;
  }));
  EXPECT_EQ(built_, 0);
  // The registry's own call (setting our id) activates nothing.
  const std::int32_t id = 7;
  // Sent from the registry's connection and not the client's, because the sender is what this step
  // is about. The value needs a variant, which the string appender cannot write, so it is built by
  // hand after the two names.
  const auto set = call_method(registry_->c, bridge_name_, kRoot, "org.freedesktop.DBus.Properties",
                               "Set", [&](DBusMessageIter* it) {
                                 strings({"org.a11y.atspi.Application", "Id"})(it);
                                 DBusMessageIter v;
                                 dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, "i", &v);
                                 dbus_message_iter_append_basic(&v, DBUS_TYPE_INT32, &id);
                                 dbus_message_iter_close_container(it, &v);
                               });
  EXPECT_EQ(set.error, "");
  EXPECT_EQ(activations_, 0);

  const auto children = call_c(kRoot, kAcc, "GetChildren");
  // One activation and one build, both finished before the reply came: the bridge held the
  // client's first call until the tree was there.
  EXPECT_EQ(activations_, 1);
  EXPECT_EQ(built_, 1);
  ASSERT_EQ(refs(children).size(), 1u) << children.error;
  EXPECT_EQ(refs(children)[0], std::make_pair(bridge_name_, node(1)));
  // The application's parent is the desktop the registry answered.
  const auto parent =
      call_c(kRoot, "org.freedesktop.DBus.Properties", "Get", strings({kAcc, "Parent"}));
  ASSERT_EQ(refs(parent).size(), 1u) << parent.error;
  // Both ends use the same object path, so the bus name is what shows that the parent is the
  // registry's desktop and not the application itself.
  EXPECT_EQ(refs(parent)[0], std::make_pair(registry_->name(), std::string(kRoot)));
  const auto id_read = call_c(kRoot, "org.freedesktop.DBus.Properties", "Get",
                              strings({"org.a11y.atspi.Application", "Id"}));
  DBusMessageIter it, v;
  ASSERT_TRUE(id_read.m && dbus_message_iter_init(id_read.m.get(), &it));
  dbus_message_iter_recurse(&it, &v);
  std::int32_t read_back = 0;
  dbus_message_iter_get_basic(&v, &read_back);
  EXPECT_EQ(read_back, 7);
  EXPECT_EQ(string_variant(
                call_c(kRoot, "org.freedesktop.DBus.Properties", "Get", strings({kAcc, "Name"}))),
            "sonda");

  // While active every push builds.
  EXPECT_TRUE(adapter_->update_if_active([this] {
    ++built_;
    return tree_;
  }));
  // One build came from the activation and one from the push just made.
  EXPECT_EQ(built_, 2);

  // The client leaves: deactivated, nothing built any more.
  client_->close();
  // The client's departure reaches the bridge through the bus, some time after close() returns,
  // hence the wait.
  ASSERT_TRUE(to([&] { return deactivations_ == 1; }));
  EXPECT_FALSE(adapter_->update_if_active([this] {
    ++built_;
    return tree_;
  }));
  EXPECT_EQ(built_, 2);
}

// Reads the button of test_tree through the Accessible and Component interfaces, with the window
// placed away from the screen's corner so that screen and window coordinates cannot be confused.
TEST_F(Bridge, ServesNamesRolesStatesAndExtents) {
  adapter_->window_origin(400, 300);
  EXPECT_EQ(string_of(call_c(node(1001), kAcc, "GetRoleName")), "push button");
  // The label's invalid byte arrives replaced.
  EXPECT_EQ(string_variant(call_c(node(1001), "org.freedesktop.DBus.Properties", "Get",
                                  strings({kAcc, "Name"}))),
            "ace\xEF\xBF\xBDptar");
  const auto role = call_c(node(1001), kAcc, "GetRole");
  std::uint32_t r = 0;
  ASSERT_TRUE(role.m && dbus_message_get_args(role.m.get(), nullptr, DBUS_TYPE_UINT32, &r,
                                              DBUS_TYPE_INVALID));
  EXPECT_EQ(r, 43u);
  // Coordinate type 0 asks for screen coordinates, so the window's origin is added to the node's
  // own position.
  const auto ext = call_c(node(1001), "org.a11y.atspi.Component", "GetExtents", natural(0));
  DBusMessageIter it, st;
  ASSERT_TRUE(ext.m && dbus_message_iter_init(ext.m.get(), &it)) << ext.error;
  dbus_message_iter_recurse(&it, &st);
  std::int32_t v[4] = {};
  for (auto& x : v) {
    dbus_message_iter_get_basic(&st, &x);
    dbus_message_iter_next(&st);
  }
  // With the origin at 400, 300 the button's corner at 10, 20 becomes 410, 320; the size, 120 by
  // 40, comes from its two corners and does not move.
  EXPECT_EQ(std::vector<int>(v, v + 4), (std::vector<int>{410, 320, 120, 40}));
  // The state set: focused (bit 12) and enabled (bit 8).
  const auto state = call_c(node(1001), kAcc, "GetState");
  DBusMessageIter a;
  ASSERT_TRUE(state.m && dbus_message_iter_init(state.m.get(), &it));
  dbus_message_iter_recurse(&it, &a);
  std::uint32_t w0 = 0;
  // The state set is an array of two 32-bit words; the iterator stands on the first, which holds
  // bits 0 to 31.
  dbus_message_iter_get_basic(&a, &w0);
  EXPECT_TRUE(w0 & (1u << 12));
  EXPECT_TRUE(w0 & (1u << 8));
  // The window covers the view; a point inside the button finds it.
  const auto point = call_c(node(1000), "org.a11y.atspi.Component", "GetAccessibleAtPoint",
                            [](DBusMessageIter* i) {
                              // The point 420, 330 on screen is 20, 30 in the window, inside the
                              // button (10 to 130 across, 20 to 60 down) and outside the group,
                              // which starts at 100 down.
                              integer(420)(i);
                              integer(330)(i);
                              natural(0)(i);
                            });
  ASSERT_EQ(refs(point).size(), 1u) << point.error;
  EXPECT_EQ(refs(point)[0].second, node(1001));
  // Children present in the snapshot only; the cycle is served as listed.
  EXPECT_EQ(refs(call_c(node(1000), kAcc, "GetChildren")).size(), 2u);
  // The group lists its parent and itself; both exist in the tree, so both links are served. The
  // view above keeps two of its three because 77 is absent.
  EXPECT_EQ(refs(call_c(node(1002), kAcc, "GetChildren")).size(), 2u);
  const auto intro = call_c(node(1001), "org.freedesktop.DBus.Introspectable", "Introspect");
  EXPECT_NE(string_of(intro).find("org.a11y.atspi.Action"), std::string::npos);
}

TEST_F(Bridge, ActionsArePostedThroughTheHandler) {
  // The argument is an index into the node's served actions, not an action code: for this button 0
  // is the click and 1 is "focus".
  const auto make = call_c(node(1001), "org.a11y.atspi.Action", "DoAction", integer(0));
  dbus_bool_t ok = FALSE;
  ASSERT_TRUE(make.m && dbus_message_get_args(make.m.get(), nullptr, DBUS_TYPE_BOOLEAN, &ok,
                                              DBUS_TYPE_INVALID))
      << make.error;
  EXPECT_TRUE(ok);
  EXPECT_EQ(string_of(call_c(node(1001), "org.a11y.atspi.Action", "GetName", integer(1))), "focus");
  // An index past the end gives a normal reply holding FALSE and posts nothing. GetName with a bad
  // index answers with an error instead, as the table of bad calls shows.
  const auto outside = call_c(node(1001), "org.a11y.atspi.Action", "DoAction", integer(5));
  ASSERT_TRUE(outside.m && dbus_message_get_args(outside.m.get(), nullptr, DBUS_TYPE_BOOLEAN, &ok,
                                                 DBUS_TYPE_INVALID));
  EXPECT_FALSE(ok);
  const auto focus = call_c(node(1001), "org.a11y.atspi.Component", "GrabFocus");
  EXPECT_EQ(focus.error, "");
  std::lock_guard l(m_);
  // The click and the focus grab were posted; the call with index 5 left no trace.
  ASSERT_EQ(requests_.size(), 2u);
  EXPECT_EQ(requests_[0].target, 1001u);
  EXPECT_EQ(requests_[0].action, pa::Action::Click);
  EXPECT_EQ(requests_[1].action, pa::Action::Focus);
}

// A slider's number, as a client such as Orca reads and sets it: the Value
// interface's four numbers and text, a request through the handler on Set,
// and refusals of what is no number.
TEST_F(Bridge, ASliderServesItsRangeAndTakesANumberThroughTheHandler) {
  pa::Node knob;
  knob.role = pa::Role::Slider;
  knob.label = "k";
  knob.value = "5";
  knob.bounds = pa::Bounds{200, 20, 300, 60};
  // In order: minimum, maximum, step and current value, as the four reads below confirm.
  knob.range = pa::ValueRange{0, 10, 1, 5};
  // The tree is changed before the first client call, so the build made on activation already
  // holds the slider and no push is needed.
  tree_.nodes.emplace_back(1003, knob);
  tree_.nodes[1].second.children.push_back(1003);
  const auto number = [&](const char* prop) {
    const Reply r = call_c(node(1003), "org.freedesktop.DBus.Properties", "Get",
                           strings({"org.a11y.atspi.Value", prop}));
    DBusMessageIter it, v;
    // -1 is none of the expected numbers, so a failed call or a value of another type cannot pass
    // for a right answer.
    double d = -1;
    if (r.m && dbus_message_iter_init(r.m.get(), &it)) {
      dbus_message_iter_recurse(&it, &v);
      if (dbus_message_iter_get_arg_type(&v) == DBUS_TYPE_DOUBLE)
        dbus_message_iter_get_basic(&v, &d);
    }
    return d;
  };
  EXPECT_EQ(number("MinimumValue"), 0.0);
  EXPECT_EQ(number("MaximumValue"), 10.0);
  EXPECT_EQ(number("MinimumIncrement"), 1.0);
  EXPECT_EQ(number("CurrentValue"), 5.0);
  EXPECT_EQ(string_variant(call_c(node(1003), "org.freedesktop.DBus.Properties", "Get",
                                  strings({"org.a11y.atspi.Value", "Text"}))),
            "5");
  const auto intro = call_c(node(1003), "org.freedesktop.DBus.Introspectable", "Introspect");
  EXPECT_NE(string_of(intro).find("org.a11y.atspi.Value"), std::string::npos);
  // A button takes no number.
  EXPECT_EQ(call_c(node(1001), "org.freedesktop.DBus.Properties", "Get",
                   strings({"org.a11y.atspi.Value", "CurrentValue"}))
                .error,
            DBUS_ERROR_UNKNOWN_INTERFACE);

  // Writes CurrentValue as a variant of whatever type is given. The type code doubles as the
  // one-letter signature, and v must point to a value of just that type, since libdbus reads it by
  // the code.
  const auto set = [&](int type, const void* v) {
    return call_c(node(1003), "org.freedesktop.DBus.Properties", "Set", [&](DBusMessageIter* it) {
      const char* iface = "org.a11y.atspi.Value";
      const char* prop = "CurrentValue";
      dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &iface);
      dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &prop);
      const char sig[2] = {static_cast<char>(type), 0};
      DBusMessageIter var;
      dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, sig, &var);
      dbus_message_iter_append_basic(&var, type, v);
      dbus_message_iter_close_container(it, &var);
    });
  };
  const double seven = 7;
  EXPECT_EQ(set(DBUS_TYPE_DOUBLE, &seven).error, "");
  // An integer is accepted too and reaches the handler as the double 3.0, so a client need not
  // send the exact type.
  const std::int32_t three = 3;
  EXPECT_EQ(set(DBUS_TYPE_INT32, &three).error, "");
  // NaN is a well-formed double on the wire, so the refusal depends on the value and not on the
  // type.
  const double nan = std::nan("");
  EXPECT_EQ(set(DBUS_TYPE_DOUBLE, &nan).error, DBUS_ERROR_INVALID_ARGS);
  const char* text = "8";
  EXPECT_EQ(set(DBUS_TYPE_STRING, &text).error, DBUS_ERROR_INVALID_ARGS);
  std::lock_guard l(m_);
  // The two refused writes posted nothing. An accepted one carries its number in value and leaves
  // action empty, which is how the handler tells it from a click.
  ASSERT_EQ(requests_.size(), 2u);
  EXPECT_EQ(requests_[0].target, 1003u);
  EXPECT_FALSE(requests_[0].action);
  EXPECT_EQ(requests_[0].value, 7.0);
  EXPECT_EQ(requests_[1].value, 3.0);
}

// Goes through calls that must be refused, each with its own D-Bus error, and then checks that the
// bridge still answers good ones.
TEST_F(Bridge, BadCallsGetErrorReplies) {
  struct Case {
    std::string path;
    const char* iface;
    const char* member;
    Args args;
    const char* error;
  };
  const char* props = "org.freedesktop.DBus.Properties";
  // Some rows need the tree in mind. Node 5 does not exist, and 01001 is no second spelling of
  // 1001. Index 2 is out of range in the view because link 77 was dropped. Coordinate type 3 lies
  // past the last known one, 2. The view has no actions, so it has no Action interface at all. The
  // Set row passes a plain string where a variant belongs.
  const Case cases[] = {
      {"/org/a11y/atspi/accessible/5", kAcc, "GetRole", {}, DBUS_ERROR_UNKNOWN_OBJECT},
      {"/org/a11y/atspi/accessible/01001", kAcc, "GetRole", {}, DBUS_ERROR_UNKNOWN_OBJECT},
      {"/org/a11y/atspi/cache", "org.a11y.atspi.Cache", "Explode", {}, DBUS_ERROR_UNKNOWN_METHOD},
      {"/org/a11y/atspi/cache", kAcc, "GetRole", {}, DBUS_ERROR_UNKNOWN_INTERFACE},
      {"/org/a11y/atspi/cache", "org.a11y.atspi.Cache", "GetItems", integer(1),
       DBUS_ERROR_INVALID_ARGS},
      {node(1001), kAcc, "Explode", {}, DBUS_ERROR_UNKNOWN_METHOD},
      {node(1001), "org.a11y.atspi.Text", "GetText", {}, DBUS_ERROR_UNKNOWN_INTERFACE},
      {node(1000), "org.a11y.atspi.Action", "DoAction", integer(0), DBUS_ERROR_UNKNOWN_INTERFACE},
      {kRoot, "org.a11y.atspi.Component", "GetSize", {}, DBUS_ERROR_UNKNOWN_INTERFACE},
      {node(1000), kAcc, "GetChildAtIndex", strings({"0"}), DBUS_ERROR_INVALID_ARGS},
      {node(1000), kAcc, "GetChildAtIndex", integer(2), DBUS_ERROR_INVALID_ARGS},
      {node(1000), kAcc, "GetChildAtIndex", integer(-1), DBUS_ERROR_INVALID_ARGS},
      {kRoot, kAcc, "GetChildAtIndex", integer(1), DBUS_ERROR_INVALID_ARGS},
      {node(1000), kAcc, "GetRole", integer(1), DBUS_ERROR_INVALID_ARGS},
      {node(1001), "org.a11y.atspi.Component", "GetExtents", natural(3), DBUS_ERROR_INVALID_ARGS},
      {node(1001), "org.a11y.atspi.Component", "GetExtents", {}, DBUS_ERROR_INVALID_ARGS},
      {node(1001), "org.a11y.atspi.Action", "GetName", integer(9), DBUS_ERROR_INVALID_ARGS},
      {node(1001), props, "Get", strings({kAcc, "Nope"}), DBUS_ERROR_UNKNOWN_PROPERTY},
      {node(1001), props, "Get", strings({"org.x", "Name"}), DBUS_ERROR_UNKNOWN_INTERFACE},
      {node(1001), props, "GetAll", strings({"org.x"}), DBUS_ERROR_UNKNOWN_INTERFACE},
      {node(1001), props, "Get", strings({kAcc}), DBUS_ERROR_INVALID_ARGS},
      {node(1001), props, "Set", strings({kAcc, "Name", "x"}), DBUS_ERROR_INVALID_ARGS},
  };
  // A call that succeeds leaves an empty error name, which matches no row, so a wrongly accepted
  // call fails here as well.
  for (const auto& c : cases)
    EXPECT_EQ(call_c(c.path, c.iface, c.member, c.args).error, c.error)
        << c.path << " " << c.iface << "." << c.member;
  // Without an interface the member is looked up among the object's.
  EXPECT_EQ(string_of(call_c(node(1001), nullptr, "GetRoleName")), "push button");
  // Still serving after all of it.
  EXPECT_EQ(refs(call_c(kRoot, kAcc, "GetChildren")).size(), 1u);
}

// Kills the daemon under an active bridge and expects it to go back to refusing trees.
TEST_F(Bridge, ALostBusEndsTheServingAndTheBuilding) {
  // Activation must come first: an inactive bridge returns false anyway, and the check after the
  // loss would prove nothing.
  ASSERT_EQ(refs(call_c(kRoot, kAcc, "GetChildren")).size(), 1u);
  ASSERT_EQ(activations_, 1);
  bus_.finish();
  // The bridge notices the lost connection in its own time, so trees may still be accepted for a
  // moment; the test retries until one is refused.
  EXPECT_TRUE(to([&] { return !adapter_->update_if_active([] { return pa::TreeUpdate{}; }); }));
  // The thread has ended; the bridge still goes away cleanly.
  adapter_.reset();
}

// A signal as a client takes it: path, interface, member, detail, the two
// numbers, and the any-data as text (a string, an int, or a reference's path).
struct Signal {
  std::string path, iface, member, detail_text;
  std::int32_t d1 = 0, d2 = 0;
  std::string data;
  // Memberwise equality lets a test compare whole lists, so order, count and content of the
  // signals are checked at once.
  friend bool operator==(const Signal&, const Signal&) = default;
};

// Lets the test framework print a signal readably when two lists differ.
std::ostream& operator<<(std::ostream& o, const Signal& s) {
  return o << s.path << " " << s.iface << "." << s.member << " \"" << s.detail_text << "\" " << s.d1
           << " " << s.d2 << " \"" << s.data << "\"";
}

// Turns an accessibility event into a Signal and gives nothing for other messages, such as the
// bus's own signals or events with different arguments. The signature test is also what makes the
// unchecked reads below valid.
std::optional<Signal> signal_of(DBusMessage* m) {
  if (dbus_message_get_type(m) != DBUS_MESSAGE_TYPE_SIGNAL ||
      !dbus_message_has_signature(m, "siiv(so)"))
    return std::nullopt;
  Signal s;
  s.path = dbus_message_get_path(m);
  s.iface = dbus_message_get_interface(m);
  s.member = dbus_message_get_member(m);
  DBusMessageIter it, v;
  dbus_message_iter_init(m, &it);
  const char* p = nullptr;
  dbus_message_iter_get_basic(&it, &p);
  s.detail_text = p;
  dbus_message_iter_next(&it);
  dbus_message_iter_get_basic(&it, &s.d1);
  dbus_message_iter_next(&it);
  dbus_message_iter_get_basic(&it, &s.d2);
  dbus_message_iter_next(&it);
  dbus_message_iter_recurse(&it, &v);
  // The variant may hold a string, an integer or a reference. Another type leaves data empty, and
  // so does an empty string, so an expected "" covers both.
  if (dbus_message_iter_get_arg_type(&v) == DBUS_TYPE_STRING) {
    dbus_message_iter_get_basic(&v, &p);
    s.data = p;
  } else if (dbus_message_iter_get_arg_type(&v) == DBUS_TYPE_INT32) {
    std::int32_t k = 0;
    dbus_message_iter_get_basic(&v, &k);
    s.data = std::to_string(k);
  } else if (dbus_message_iter_get_arg_type(&v) == DBUS_TYPE_STRUCT) {
    DBusMessageIter st;
    dbus_message_iter_recurse(&v, &st);
    // Steps over the reference's bus name; the path is enough to compare.
    dbus_message_iter_next(&st);
    dbus_message_iter_get_basic(&st, &p);
    s.data = p;
  }
  return s;
}

// A bridge that is already active, with the client subscribed to its signals, so each test begins
// at the first change after the initial tree. A signal left unread turns up in the next hear(), so
// tests must collect what each step causes before taking the next.
class Events : public Bridge {
 protected:
  void SetUp() override {
    Bridge::SetUp();
    // A failed assertion in the base SetUp returns from that function alone; without this check
    // the code below would use a connection or a bus name that may not exist.
    if (HasFatalFailure()) return;
    const std::string rule = "type='signal',sender='" + bridge_name_ + "'";
    // With a null error the call does not wait for the bus. That is enough, because the bus
    // handles one connection's messages in order, and so has the rule in place before it passes on
    // the call below.
    dbus_bus_add_match(client_->c, rule.c_str(), nullptr);
    // A first call activates; the first tree says nothing.
    ASSERT_EQ(refs(call_c(kRoot, kAcc, "GetChildren")).size(), 1u);
  }

  // The signals that reach the client until `n` have come (or 5 s).
  std::vector<Signal> hear(std::size_t n) {
    std::vector<Signal> v;
    const auto end_ = Clock::now() + milliseconds(5000);
    // Stops once n signals are in, but empties the queue each round, so surplus signals that have
    // already arrived are returned too and break the comparison. When fewer come, it waits out the
    // full five seconds.
    while (Clock::now() < end_ && v.size() < n) {
      dbus_connection_read_write(client_->c, 20);
      while (DBusMessage* m = dbus_connection_pop_message(client_->c)) {
        if (auto s = signal_of(m)) v.push_back(std::move(*s));
        dbus_message_unref(m);
      }
    }
    return v;
  }

  // Pushes a copy of the tree as the main window's next state. The assertion fails if the bridge
  // is no longer active.
  void publish(const pa::TreeUpdate& a) {
    ASSERT_TRUE(adapter_->update_if_active([&] { return a; }));
  }
};

constexpr const char* kObj = "org.a11y.atspi.Event.Object";

TEST_F(Events, ANewTreeIsToldAsItsChanges) {
  pa::TreeUpdate a = test_tree();
  // The button cut, a field added and focused.
  a.nodes.erase(a.nodes.begin() + 2);
  // The view goes from button and group to group and field. 77 is still listed, still absent, and
  // must not shift any index.
  a.nodes[1].second.children = {1002, 77, 1003};
  pa::Node field;
  field.role = pa::Role::TextInput;
  field.value = "ab";
  a.nodes.emplace_back(1003, field);
  a.focus = 1003;
  publish(a);
  // Indices count served children. The button was at 0 and is removed first, which leaves the
  // group at 0; the field then enters at 1, although 77 stands before it in the list. The focus is
  // told after the structure, when clients already know the new node.
  const std::vector<Signal> expected{
      {node(1000), kObj, "ChildrenChanged", "remove", 0, 0, node(1001)},
      {node(1000), kObj, "ChildrenChanged", "add", 1, 0, node(1003)},
      {node(1003), kObj, "StateChanged", "focused", 1, 0, "0"},
      {node(1003), "org.a11y.atspi.Event.Focus", "Focus", "", 0, 0, "0"},
  };
  EXPECT_EQ(hear(expected.size()), expected);
  // Typing into the field, the focus staying there.
  a.nodes.back().second.value = "abc";
  publish(a);
  // Going from "ab" to "abc" is told as the difference: one character inserted at offset 2. The
  // focus has not moved, so it is not told again.
  const std::vector<Signal> typing{{node(1003), kObj, "TextChanged", "insert", 2, 1, "c"}};
  EXPECT_EQ(hear(1), typing);
  // The field serves its text.
  EXPECT_EQ(string_of(call_c(node(1003), "org.a11y.atspi.Text", "GetText",
                             [](DBusMessageIter* i) {
                               // Start 1 and end -1, the latter meaning the end of the text, so
                               // "abc" gives "bc".
                               integer(1)(i);
                               integer(-1)(i);
                             })),
            "bc");
}

TEST_F(Events, AStatusIsALiveRegionReadWhole) {
  pa::TreeUpdate a = test_tree();
  pa::Node state;
  state.role = pa::Role::Status;
  state.label = "listo";
  a.nodes.emplace_back(1004, state);
  a.nodes[1].second.children.push_back(1004);
  publish(a);
  ASSERT_EQ(hear(1).size(), 1u);  // the status line added
  a.nodes.back().second.label = "cortado";
  publish(a);
  // Unlike a field, a status tells its text whole. "listo" and "cortado" share their last letter,
  // and a plain difference would leave that o out; here all 5 characters go and all 7 come, so a
  // reader speaks the full message.
  const std::vector<Signal> expected{
      {node(1004), kObj, "PropertyChange", "accessible-name", 0, 0, "cortado"},
      {node(1004), kObj, "TextChanged", "delete", 0, 5, "listo"},
      {node(1004), kObj, "TextChanged", "insert", 0, 7, "cortado"},
  };
  EXPECT_EQ(hear(expected.size()), expected);
  const auto attributes = call_c(node(1004), kAcc, "GetAttributes");
  ASSERT_TRUE(attributes.m) << attributes.error;
  std::map<std::string, std::string> attrs;
  DBusMessageIter it, arr, d;
  dbus_message_iter_init(attributes.m.get(), &it);
  dbus_message_iter_recurse(&it, &arr);
  // The attributes come as a dictionary of string pairs; each entry is entered on its own and the
  // loop ends on the invalid type past the last.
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

TEST_F(Events, SecondaryWindowsAreTheApplicationsFurtherChildren) {
  pa::TreeUpdate other = test_tree();
  other.nodes[0].second.label = "otra";
  // The secondary window reuses the very ids of the main one. Its number, 7, is what keeps the
  // paths apart: w7_1 here against 1 for the main window.
  ASSERT_TRUE(adapter_->update_secondary_if_active(7, [&] { return other; }));
  // The main window holds index 0 under the application, so the first secondary one is told at 1,
  // and removed from 1 when it closes.
  const std::vector<Signal> opened{
      {kRoot, kObj, "ChildrenChanged", "add", 1, 0, "/org/a11y/atspi/accessible/w7_1"}};
  EXPECT_EQ(hear(1), opened);
  const auto children = refs(call_c(kRoot, kAcc, "GetChildren"));
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(children[1].second, "/org/a11y/atspi/accessible/w7_1");
  EXPECT_EQ(string_variant(call_c(children[1].second, "org.freedesktop.DBus.Properties", "Get",
                                  strings({kAcc, "Name"}))),
            "otra");
  const auto parent =
      refs(call_c("/org/a11y/atspi/accessible/w7_1", "org.freedesktop.DBus.Properties", "Get",
                  strings({kAcc, "Parent"})));
  ASSERT_EQ(parent.size(), 1u);
  EXPECT_EQ(parent[0].second, kRoot);
  // Its changes are told under its own paths; its nodes take no actions.
  other.nodes[2].second.label = "otro";
  ASSERT_TRUE(adapter_->update_secondary_if_active(7, [&] { return other; }));
  const std::vector<Signal> name{{"/org/a11y/atspi/accessible/w7_1001", kObj, "PropertyChange",
                                  "accessible-name", 0, 0, "otro"}};
  EXPECT_EQ(hear(1), name);
  // The same button offers a click in the main window. Here the whole Action interface is absent,
  // so the call fails as unknown instead of answering FALSE.
  EXPECT_EQ(
      call_c("/org/a11y/atspi/accessible/w7_1001", "org.a11y.atspi.Action", "DoAction", integer(0))
          .error,
      DBUS_ERROR_UNKNOWN_INTERFACE);
  adapter_->secondary_closed(7);
  const std::vector<Signal> closed{
      {kRoot, kObj, "ChildrenChanged", "remove", 1, 0, "/org/a11y/atspi/accessible/w7_1"}};
  EXPECT_EQ(hear(1), closed);
  EXPECT_EQ(refs(call_c(kRoot, kAcc, "GetChildren")).size(), 1u);
}

// Screen readers follow only the active window: its frame carries
// "active", and gaining or losing the keyboard focus is told there.
TEST_F(Events, AWindowGainingAndLosingTheFocusIsToldAtItsFrame) {
  constexpr const char* kWindow = "org.a11y.atspi.Event.Window";
  constexpr const char* kFocus = "org.a11y.atspi.Event.Focus";
  // Reads bit 1, mask 2, of the first state word, which is the "active" state. A failed call
  // counts as not active.
  const auto has_focus = [&](const std::string& path) {
    const auto r = call_c(path, kAcc, "GetState");
    DBusMessageIter it, arr;
    if (!r.m || !dbus_message_iter_init(r.m.get(), &it)) return false;
    dbus_message_iter_recurse(&it, &arr);
    dbus_uint32_t w0 = 0;
    dbus_message_iter_get_basic(&arr, &w0);
    return (w0 & 2u) != 0;
  };
  // The tree names a focused node from the start, but that alone does not make the window active;
  // window_active does.
  EXPECT_FALSE(has_focus(node(1)));
  // Window 0 is the main one; the other numbers are those given to update_secondary_if_active.
  adapter_->window_active(0, true);
  // Then the focused node is told, as a toolkit's focused widget is.
  const std::vector<Signal> wins{{node(1), kWindow, "Activate", "", 0, 0, ""},
                                 {node(1), kObj, "StateChanged", "active", 1, 0, "0"},
                                 {node(1001), kObj, "StateChanged", "focused", 1, 0, "0"},
                                 {node(1001), kFocus, "Focus", "", 0, 0, "0"}};
  EXPECT_EQ(hear(wins.size()), wins);
  EXPECT_TRUE(has_focus(node(1)));
  EXPECT_FALSE(has_focus(node(1000)));  // the frame alone
  // A secondary window takes the focus from the main one.
  pa::TreeUpdate other = test_tree();
  ASSERT_TRUE(adapter_->update_secondary_if_active(7, [&] { return other; }));
  ASSERT_EQ(hear(1).size(), 1u);  // the window opened
  adapter_->window_active(0, false);
  adapter_->window_active(7, true);
  // The frame's path ends in 1, so adding "001" below spells w7_1001, the button of the same
  // window.
  const std::string w7 = "/org/a11y/atspi/accessible/w7_1";
  // The window that loses the focus is told in full before the one that gains it. Its focused node
  // gets no signal of its own; the frame's two are enough.
  const std::vector<Signal> passes{{node(1), kWindow, "Deactivate", "", 0, 0, ""},
                                   {node(1), kObj, "StateChanged", "active", 0, 0, "0"},
                                   {w7, kWindow, "Activate", "", 0, 0, ""},
                                   {w7, kObj, "StateChanged", "active", 1, 0, "0"},
                                   {w7 + "001", kObj, "StateChanged", "focused", 1, 0, "0"},
                                   {w7 + "001", kFocus, "Focus", "", 0, 0, "0"}};
  EXPECT_EQ(hear(passes.size()), passes);
  EXPECT_FALSE(has_focus(node(1)));
  EXPECT_TRUE(has_focus(w7));
}

// A field's caret and selection come from its node; a client's moves and
// edits go back as requests, and nothing changes until the next tree says so.
TEST_F(Events, AFieldsCaretSelectionAndEdits) {
  pa::TreeUpdate a = test_tree();
  pa::Node field;
  field.role = pa::Role::TextInput;
  field.value = "peso = 3";
  // The text has 8 characters, so 8, 8 is an empty selection with the caret at the end. The first
  // number is where the selection starts from, the second is the caret.
  field.text_selection = pa::TextSelection{8, 8};
  a.nodes.emplace_back(1003, field);
  a.nodes[1].second.children.push_back(1003);
  publish(a);
  ASSERT_EQ(hear(1).size(), 1u);  // the field added
  // Accepts a bare integer, as a method returns it, or one inside a variant, as a property does.
  // -99 is no offset or count a test expects, so it marks a failed call.
  const auto integer_of = [](const Reply& r) {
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
    return integer_of(call_c(node(1003), "org.freedesktop.DBus.Properties", "Get",
                             strings({"org.a11y.atspi.Text", "CaretOffset"})));
  };
  const auto selection = [&] {
    const auto r = call_c(node(1003), "org.a11y.atspi.Text", "GetSelection", integer(0));
    std::int32_t x = -1, y = -1;
    if (r.m)
      dbus_message_get_args(r.m.get(), nullptr, DBUS_TYPE_INT32, &x, DBUS_TYPE_INT32, &y,
                            DBUS_TYPE_INVALID);
    return std::pair{x, y};
  };
  EXPECT_EQ(cursor(), 8);
  // Left three times, then Shift+Home: the caret moves, then a selection.
  a.nodes.back().second.text_selection = pa::TextSelection{5, 5};
  publish(a);
  const std::vector<Signal> left{{node(1003), kObj, "TextCaretMoved", "", 5, 0, "0"}};
  EXPECT_EQ(hear(1), left);
  EXPECT_EQ(cursor(), 5);
  EXPECT_EQ(integer_of(call_c(node(1003), "org.a11y.atspi.Text", "GetNSelections")), 0);
  // The selection runs backwards, from 5 to the caret at 0. The caret's move is told first, at 0,
  // and the selection change after it; GetSelection then gives the ends in ascending order, 0 and
  // 5.
  a.nodes.back().second.text_selection = pa::TextSelection{5, 0};
  publish(a);
  const std::vector<Signal> start{{node(1003), kObj, "TextCaretMoved", "", 0, 0, "0"},
                                  {node(1003), kObj, "TextSelectionChanged", "", 0, 0, "0"}};
  EXPECT_EQ(hear(start.size()), start);
  EXPECT_EQ(integer_of(call_c(node(1003), "org.a11y.atspi.Text", "GetNSelections")), 1);
  EXPECT_EQ(selection(), (std::pair{0, 5}));
  // Requests: caret, selection, insertion, deletion, the whole text.
  const auto si = [](const Reply& r) {
    dbus_bool_t b = FALSE;
    return r.m &&
           dbus_message_get_args(r.m.get(), nullptr, DBUS_TYPE_BOOLEAN, &b, DBUS_TYPE_INVALID) && b;
  };
  constexpr const char* kEd = "org.a11y.atspi.EditableText";
  EXPECT_TRUE(si(call_c(node(1003), "org.a11y.atspi.Text", "SetCaretOffset", integer(2))));
  // Offset 9 lies beyond the 8 characters, so the answer is FALSE and no request is posted; 8
  // itself would be the end of the text.
  EXPECT_FALSE(si(call_c(node(1003), "org.a11y.atspi.Text", "SetCaretOffset", integer(9))));
  EXPECT_TRUE(si(call_c(node(1003), "org.a11y.atspi.Text", "SetSelection", [](DBusMessageIter* i) {
    // The first number picks which selection to set, and a field has just number 0; the other two
    // are its ends.
    integer(0)(i);
    integer(1)(i);
    integer(4)(i);
  })));
  EXPECT_TRUE(si(call_c(node(1003), kEd, "InsertText", [](DBusMessageIter* i) {
    // Position, text and a length in that order. The length, 1, cuts "2x" down to "2" in the
    // request.
    integer(4)(i);
    strings({"2x"})(i);
    integer(1)(i);
  })));
  EXPECT_TRUE(si(call_c(node(1003), kEd, "DeleteText", [](DBusMessageIter* i) {
    integer(0)(i);
    integer(2)(i);
  })));
  EXPECT_TRUE(si(call_c(node(1003), kEd, "SetTextContents", strings({"masa = 1 kg"}))));
  EXPECT_FALSE(si(call_c(node(1003), kEd, "PasteText", integer(0))));
  EXPECT_EQ(cursor(), 0);  // the field's own tree has not said otherwise
  std::lock_guard l(m_);
  using E = pa::TextEdit;
  // Each request replaces the range between two offsets. No text at all means the caret or
  // selection moves; an empty text deletes the range; an insertion has equal ends, 4 and 4.
  // Setting the whole contents becomes a replacement of 0 to 8, the length of the published text.
  const std::vector<std::optional<E>> asked{E{2, 2, std::nullopt}, E{1, 4, std::nullopt},
                                            E{4, 4, "2"}, E{0, 2, ""}, E{0, 8, "masa = 1 kg"}};
  std::vector<std::optional<E>> vistas;
  for (const auto& p : requests_) {
    EXPECT_EQ(p.target, 1003u);
    EXPECT_FALSE(p.action);
    vistas.push_back(p.edit);
  }
  EXPECT_EQ(vistas, asked);
}

// An announcement is an event for the clients that listen for one; the
// others hear a notification shown under the frame.
TEST_F(Events, AnAnnouncementIsAnEventOrANotification) {
  pa::TreeUpdate a = test_tree();
  pa::Node state;
  state.role = pa::Role::Status;
  state.label = "listo";
  a.nodes.emplace_back(1004, state);
  a.nodes[1].second.children.push_back(1004);
  publish(a);
  ASSERT_EQ(hear(1).size(), 1u);
  // This number is 2 to the 63rd plus 1, far above the ids of the tree, so the notification's path
  // meets none of the nodes'.
  constexpr const char* kNotice = "/org/a11y/atspi/accessible/9223372036854775809";
  // The number in front identifies the announcement: publishing the same one again is silent, and
  // the next one needs a new number.
  a.nodes.back().second.announcement = pa::Announcement{1, "guardado · 0123"};
  publish(a);
  const std::vector<Signal> notice{
      {node(1), kObj, "ChildrenChanged", "add", 1, 0, kNotice},
      {kNotice, kObj, "PropertyChange", "accessible-name", 0, 0, "guardado · 0123"},
      {kNotice, kObj, "StateChanged", "showing", 1, 0, "0"}};
  EXPECT_EQ(hear(notice.size()), notice);
  // The view and the notification, which stays listed as a child of the frame after it has been
  // told.
  EXPECT_EQ(refs(call_c(node(1), kAcc, "GetChildren")).size(), 2u);
  // The same request again says nothing; a tree without the notification
  // keeps it.
  publish(a);
  // Silence can be shown only by waiting, so this line takes the full five seconds of hear().
  EXPECT_EQ(hear(1), std::vector<Signal>{});
  // A client now listens for announcements: the next one is the event.
  registered_listener(registry_->c, client_->name(), "Object:Announcement");
  // Nothing visible tells that the bridge has taken in the registration, so the test gives it a
  // fixed time before the next announcement.
  std::this_thread::sleep_for(milliseconds(200));
  a.nodes.back().second.announcement = pa::Announcement{2, "la línea no se aplicó"};
  publish(a);
  // The event comes from the status node itself, and no notification is added under the frame, as
  // the single signal shows.
  const std::vector<Signal> announcement{
      {node(1004), kObj, "Announcement", "", 1, 0, "la línea no se aplicó"}};
  EXPECT_EQ(hear(1), announcement);
}

// Screen readers register listeners before they call anything.
TEST_F(Bridge, AListenerRegisteredWithTheRegistryActivates) {
  // The bridge asks which listeners are there (none yet) ...
  bool asked_for = false;
  // The registry must answer by hand, since no real one runs on this bus. The loop reads its
  // connection until the question arrives or the deadline passes.
  const auto end_ = Clock::now() + milliseconds(5000);
  while (Clock::now() < end_ && !asked_for) {
    dbus_connection_read_write(registry_->c, 20);
    while (DBusMessage* m = dbus_connection_pop_message(registry_->c)) {
      if (dbus_message_is_method_call(m, "org.a11y.atspi.Registry", "GetRegisteredEvents")) {
        asked_for = true;
        DBusMessage* r = dbus_message_new_method_return(m);
        DBusMessageIter it, arr;
        dbus_message_iter_init_append(r, &it);
        // Opening and closing the container at once gives an empty array of string pairs, which
        // still carries the element type the reply needs.
        dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "(ss)", &arr);
        dbus_message_iter_close_container(&it, &arr);
        dbus_connection_send(registry_->c, r, nullptr);
        dbus_message_unref(r);
      }
      dbus_message_unref(m);
    }
  }
  ASSERT_TRUE(asked_for);
  // Pushes out the queued answer before the checks, as the loop that served this connection has
  // ended.
  dbus_connection_flush(registry_->c);
  // An empty list of listeners must not count as a client.
  EXPECT_EQ(activations_, 0);
  // ... and a client's listener announced by the registry activates it.
  registered_listener(registry_->c, client_->name(), "object:state-changed:focused");
  // The client has made no call to the bridge; the registration alone activated it. The bridge now
  // ties that listener to the client's bus name, which is how it can deactivate when the client
  // leaves.
  EXPECT_TRUE(to([&] { return activations_ == 1; }));
  // It leaves: deactivated.
  client_->close();
  EXPECT_TRUE(to([&] { return deactivations_ == 1; }));
}

// Both variables that can lead to a bus must be unset, or the one left, perhaps inherited from the
// desktop running the test, could still give a bridge.
TEST(Create, WithoutABusGivesTheNullAdapter) {
  unsetenv("AT_SPI_BUS_ADDRESS");
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  auto a = atspi::create("sonda");
  EXPECT_NE(dynamic_cast<pa::NullAdapter*>(a.get()), nullptr);
}

// A bus named but not there (yet) gives a bridge that keeps trying, and that
// goes away at once when dropped: it never holds the window up.
TEST(Create, ABusNotThereYetGivesABridgeThatWaitsForIt) {
  // Tries each variable alone, with the other unset, because either is enough for create() to find
  // a bus to wait for.
  for (const char* v : {"AT_SPI_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS"}) {
    unsetenv("AT_SPI_BUS_ADDRESS");
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    setenv(v, "unix:path=/nonexistent/sorvek-bus", 1);
    const auto t0 = Clock::now();
    auto a = atspi::create("sonda");
    EXPECT_EQ(dynamic_cast<pa::NullAdapter*>(a.get()), nullptr) << v;
    EXPECT_FALSE(a->update_if_active([] { return pa::TreeUpdate{}; }));
    a->window_active(0, true);  // wakes the thread, which waits on
    a.reset();
    // The limit covers creation, the wake-up and destruction together, so none of them may block
    // on the connection attempt or on the pause between attempts.
    EXPECT_LT(Clock::now() - t0, milliseconds(1000)) << v;
  }
  unsetenv("AT_SPI_BUS_ADDRESS");
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

// The window started before its bus (or while the bus was too busy to
// answer): once the bus is there, the bridge embeds itself and serves.
TEST(Create, ABusThatStartsLaterIsServedOnceItIsThere) {
  char dir[] = "/tmp/sorvek-bus-later-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  // A fixed socket path, unlike the daemon's usual temporary one: the bridge must be given the
  // address before any daemon listens there.
  const std::string address = std::string("unix:path=") + dir + "/bus";
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  setenv("AT_SPI_BUS_ADDRESS", address.c_str(), 1);
  // The first failure is told on stderr, once: the sign that it was tried.
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  // Standard error is swapped for the pipe around the creation, with the old descriptor kept to
  // restore it. The spare write end is closed, so descriptor 2 is the one left in this process.
  const int saved = dup(2);
  dup2(p[1], 2);
  close(p[1]);
  auto a = atspi::create("sonda");
  std::string err;
  const auto end_ = Clock::now() + milliseconds(5000);
  while (Clock::now() < end_ && err.find('\n') == std::string::npos) {
    pollfd f{p[0], POLLIN, 0};
    if (poll(&f, 1, 50) <= 0) continue;
    char b[256];
    const auto k = read(p[0], b, sizeof b);
    if (k > 0) err.append(b, static_cast<std::size_t>(k));
  }
  // Restored before the read end closes, because a later write to a pipe without a reader would
  // raise SIGPIPE. Restoring before the assertions also lets their messages reach the real output.
  dup2(saved, 2);
  close(saved);
  close(p[0]);
  ASSERT_EQ(dynamic_cast<pa::NullAdapter*>(a.get()), nullptr);
  EXPECT_EQ(err,
            "accesibilidad: no pude conectar con el bus de accesibilidad: sin lector de pantalla "
            "por ahora, reintento\n");
  std::atomic<int> activations{0};
  // Connected while there is still no bus. The callbacks hold references to a and activations, so
  // the adapter is dropped explicitly below, before these locals go.
  a->connect({[&] {
                ++activations;
                a->update_if_active([] { return test_tree(); });
              },
              [](const pa::ActionRequest&) {}, [] {}});

  // The daemon now listens at the very address the bridge has been trying.
  Bus bus(address);
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  Connection registry(bus.address());
  ASSERT_NE(registry.c, nullptr);
  ASSERT_EQ(dbus_bus_request_name(registry.c, "org.a11y.atspi.Registry", 0, nullptr),
            DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER);
  // Waits ten seconds instead of the usual five, to leave room for the pause before the bridge's
  // next attempt.
  const std::string bridge = answer_embed(registry.c, milliseconds(10000));
  ASSERT_FALSE(bridge.empty()) << "no Embed reached the registry";
  Connection client(bus.address());
  EXPECT_EQ(refs(call_method(client.c, bridge, kRoot, kAcc, "GetChildren")).size(), 1u);
  // A late start changes nothing for the client: its first call still brings exactly one
  // activation and is answered with the tree.
  EXPECT_EQ(activations, 1);
  a.reset();
  unsetenv("AT_SPI_BUS_ADDRESS");
  std::filesystem::remove_all(dir);
}

}  // namespace
