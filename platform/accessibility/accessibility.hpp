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

namespace platform::accessibility {

enum class Role : std::uint8_t {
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

enum class Action : std::uint8_t { Click, Focus, Collapse, Expand, ScrollIntoView };

struct Bounds {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  friend bool operator==(const Bounds&, const Bounds&) = default;
};

// A text field's selection in characters: the anchor, where it began, and
// the caret, where it ends; equal when nothing is selected.
struct TextSelection {
  std::uint32_t anchor = 0, cursor = 0;
  friend bool operator==(const TextSelection&, const TextSelection&) = default;
};

// A text to be spoken once, now, whatever has the focus; a new `serial`
// asks again.
struct Announcement {
  std::uint64_t serial = 0;
  std::string text;
  friend bool operator==(const Announcement&, const Announcement&) = default;
};

// A control that stands at a number between two bounds (a slider): where it
// stands, its bounds and the step a key moves it by.
struct ValueRange {
  double minimum = 0, maximum = 0, step = 0, current = 0;
  friend bool operator==(const ValueRange&, const ValueRange&) = default;
};

struct Node {
  Role role = Role::GenericContainer;
  std::optional<Bounds> bounds;
  std::optional<std::string> label;
  std::optional<std::string> description;
  std::optional<std::string> value;
  std::optional<bool> checked;  // toggle state
  std::optional<bool> expanded;
  std::optional<bool> selected;  // none: the node cannot be selected
  std::optional<TextSelection> text_selection;
  std::optional<Announcement> announcement;
  std::optional<ValueRange> range;  // none: it takes no number
  bool invalid = false;             // its value or entry is in error
  bool disabled = false;
  bool read_only = false;
  bool required = false;
  std::uint8_t actions = 0;  // bit per Action
  std::vector<std::uint64_t> children;

  void add(Action a) { actions = static_cast<std::uint8_t>(actions | bit(a)); }
  bool supports(Action a) const { return (actions & bit(a)) != 0; }
  static std::uint8_t bit(Action a) {
    return static_cast<std::uint8_t>(1u << static_cast<unsigned>(a));
  }
  friend bool operator==(const Node&, const Node&) = default;
};

// The tree description sent with every update.
struct TreeDescription {
  std::uint64_t root = 1;
  std::optional<std::string> toolkit;
  std::optional<std::string> version;
  friend bool operator==(const TreeDescription&, const TreeDescription&) = default;
};

// One whole tree: it replaces the previous one; the order of the pairs
// carries no meaning.
struct TreeUpdate {
  std::vector<std::pair<std::uint64_t, Node>> nodes;
  TreeDescription tree;
  std::array<std::uint8_t, 16> tree_id{};
  std::uint64_t focus = 1;
};

// A client's change of a field's text, in characters: the run [from,
// to) replaced by `text`, the caret after it; without a text, only the
// selection moves, anchored at `from` with the caret at `to`.
struct TextEdit {
  std::uint32_t from = 0, to = 0;
  std::optional<std::string> text;
  friend bool operator==(const TextEdit&, const TextEdit&) = default;
};

struct ActionRequest {
  std::uint64_t target = 0;
  std::optional<Action> action{};  // none: an action this tree does not know
  std::optional<std::string> data{};
  std::optional<TextEdit> edit{};  // with no action
  // With no action: a client asks a node with a range to stand at this
  // number.
  std::optional<double> value{};
};

// A key of the window as the desktop's key listeners take it (X11's
// terms): offered to them before the window handles it.
struct DeviceKey {
  bool pressed = true;
  std::uint32_t keysym = 0;     // keysym
  std::uint32_t keycode = 0;    // hardware key code
  std::uint32_t modifiers = 0;  // X modifier mask
  std::uint32_t time = 0;       // milliseconds
  std::string text;             // the character typed, or the key's name
  bool is_text = false;
};

// What the adapter calls when a client asks for the tree, asks for an
// action, or goes away. They may run outside the UI thread.
struct Handlers {
  std::function<void()> activation;
  std::function<void(const ActionRequest&)> action;
  std::function<void()> deactivation;
};

class Adapter {
 public:
  virtual ~Adapter() = default;
  // Replaces the handlers (the window's loop attaches them).
  virtual void connect(Handlers m) = 0;
  // Calls `build` and hands its tree over only while a client is
  // active; true when it did.
  virtual bool update_if_active(const std::function<TreeUpdate()>& build) = 0;
  // Where the window's top-left corner lies on screen, for clients that ask
  // in screen coordinates (the tree's bounds are the window's). UI thread.
  virtual void window_origin(double /*x*/, double /*y*/) {}

  // Secondary windows publish their trees beside the main window's, each
  // under the key (not 0) its application opened it with; the same rule
  // as `update_if_active` holds. Their nodes take no actions.
  virtual bool update_secondary_if_active(std::uint64_t /*key*/,
                                          const std::function<TreeUpdate()>&) {
    return false;
  }
  // The window closed: its tree goes.
  virtual void secondary_closed(std::uint64_t /*key*/) {}
  virtual void secondary_origin(std::uint64_t /*key*/, double /*x*/, double /*y*/) {}

  // A window (0: the main one, else a secondary window's key) gained or
  // lost the keyboard focus. UI thread.
  virtual void window_active(std::uint64_t /*key*/, bool /*has_focus*/) {}
  // Offers a key of the main window to the desktop's key listeners, and
  // waits briefly for their answer: true when one of them consumed it, and
  // the window must drop it. UI thread.
  virtual bool key_consumed(const DeviceKey&) { return false; }
};

// No assistive technology reachable: nothing is ever built.
class NullAdapter final : public Adapter {
 public:
  void connect(Handlers) override {}
  bool update_if_active(const std::function<TreeUpdate()>&) override { return false; }
};

// Keeps every update and injects client requests, for tests.
class RecordingAdapter final : public Adapter {
 public:
  void connect(Handlers m) override;
  bool update_if_active(const std::function<TreeUpdate()>& build) override;
  bool update_secondary_if_active(std::uint64_t key,
                                  const std::function<TreeUpdate()>& build) override;
  void secondary_closed(std::uint64_t key) override;

  // A client appears (asks for the tree) or leaves.
  void activate();
  void deactivate();
  void request_action(ActionRequest p);

  bool active() const;
  std::vector<TreeUpdate> updates() const;
  std::optional<TreeUpdate> last() const;
  // The last tree of each secondary window still open.
  std::map<std::uint64_t, TreeUpdate> secondaries() const;

  void window_active(std::uint64_t key, bool has_focus) override;
  bool key_consumed(const DeviceKey& t) override;
  // The windows' focus changes and the keys offered, in order; keys are
  // consumed while `consume` holds.
  std::vector<std::pair<std::uint64_t, bool>> activations() const;
  std::vector<DeviceKey> keys() const;
  void consume(bool si);

 private:
  mutable std::mutex m_;
  Handlers h_;
  bool active_ = false;
  std::vector<TreeUpdate> updates_;
  std::map<std::uint64_t, TreeUpdate> secondaries_;
  std::vector<std::pair<std::uint64_t, bool>> activations_;
  std::vector<DeviceKey> keys_;
  bool consume_ = false;
};

}  // namespace platform::accessibility
