// What changed between two snapshots of one window, as the events AT-SPI
// clients listen for. The runtime hands over whole trees only; a screen
// reader hears nothing unless the bridge tells it what moved, so the
// events are derived here by comparing consecutive snapshots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/accessibility/atspi/model_p.hpp"

namespace platform::accessibility::atspi::detail {

// At most this many events per update: a document opened whole would
// otherwise flood the bus with one event per node; clients that missed
// some read the tree again when they need it.
inline constexpr std::size_t kMaxEvents = 512;

// The focus moved from `before` (none when that node is gone) to `now`.
struct FocusChange {
  std::optional<std::uint64_t> before;
  std::uint64_t now = 0;
  friend bool operator==(const FocusChange&, const FocusChange&) = default;
};

struct NameChange {
  std::uint64_t id = 0;
  std::string name;
  friend bool operator==(const NameChange&, const NameChange&) = default;
};

// The value of a node that serves no text (a field's value is its text).
struct ValueChange {
  std::uint64_t id = 0;
  std::string value;
  friend bool operator==(const ValueChange&, const ValueChange&) = default;
};

// Characters inserted or deleted at `from` (in characters, as the Text
// interface counts them).
struct TextChange {
  std::uint64_t id = 0;
  bool inserted = false;
  std::int32_t from = 0, length = 0;
  std::string text;
  friend bool operator==(const TextChange&, const TextChange&) = default;
};

// `child` was added at `index` of `parent`'s children (of the new tree), or
// removed from `index` (of the old one).
struct ChildChange {
  std::uint64_t parent = 0;
  bool added = false;
  std::int32_t index = 0;
  std::uint64_t child = 0;
  friend bool operator==(const ChildChange&, const ChildChange&) = default;
};

struct CheckedChange {
  std::uint64_t id = 0;
  bool checked = false;
  friend bool operator==(const CheckedChange&, const CheckedChange&) = default;
};

struct DescriptionChange {
  std::uint64_t id = 0;
  std::string description;
  friend bool operator==(const DescriptionChange&, const DescriptionChange&) = default;
};

// A state other than "checked" and "focused" turned on or off, by its
// protocol name ("selected", "invalid-entry").
struct StateChange {
  std::uint64_t id = 0;
  std::string_view state;
  bool value = false;
  friend bool operator==(const StateChange&, const StateChange&) = default;
};

// A field's caret moved to `cursor` (characters).
struct CaretChange {
  std::uint64_t id = 0;
  std::int32_t cursor = 0;
  friend bool operator==(const CaretChange&, const CaretChange&) = default;
};

// A field's selected run changed.
struct TextSelectionChange {
  std::uint64_t id = 0;
  friend bool operator==(const TextSelectionChange&, const TextSelectionChange&) = default;
};

// The node asks for `text` to be spoken now, politely unless `urgent`.
struct AnnouncementChange {
  std::uint64_t id = 0;
  std::string text;
  bool urgent = false;
  friend bool operator==(const AnnouncementChange&, const AnnouncementChange&) = default;
};

using Event = std::variant<FocusChange, NameChange, ValueChange, TextChange, ChildChange,
                           CheckedChange, DescriptionChange, StateChange, CaretChange,
                           TextSelectionChange, AnnouncementChange>;

// The text a node serves through the Text interface: a field's value, and
// the name of a live region (a status or an alert); none for the rest.
std::optional<std::string_view> text_of(const ServedNode& n);

// The politeness of a live region ("polite", "assertive"), or none.
std::optional<std::string_view> alive(const ServedNode& n);

// UTF-8 characters in `s` (valid UTF-8, as every snapshot text is).
std::int32_t characters(std::string_view s);
// The bytes of characters [from, to) of `s`, clamped to its length; a
// negative `to` means the end.
std::string_view char_range(std::string_view s, std::int32_t from, std::int32_t to);

// The edit from `before` to `now`: the deleted run (when any), then the
// inserted one, around their longest common prefix and suffix.
std::vector<TextChange> edit(std::uint64_t id, std::string_view before, std::string_view now);

// Which node of `before` each node of `now` is (by index; none for a new
// one). The trees' ids follow positions, so nodes are matched by shape:
// the roots, then top-down the children of each matched pair, by role and
// name in order (an insertion or a cut leaves the rest matched), and what
// is left between two matches by role alone (a renamed node, a field
// whose value changed). Linear in the nodes.
std::vector<std::optional<std::uint32_t>> match(const Snapshot& before, const Snapshot& now);

// First numbers handed out to nodes that can keep neither a matched node's
// number nor their own id; above every id the runtime gives.
inline constexpr std::uint64_t kFirstNewObject = std::uint64_t{1} << 62;

// `now` takes over `before`'s path numbers (a matched node keeps its
// number; a new one takes its id when no node of either tree has that
// number, else the next of `next`), and the events from `before` to
// `now`, in the order they are sent: children removed, children added,
// then per node its name, description, text, caret and selection, value,
// toggle and other states, then the focus, so that a client that looks at
// the focused node sees it as it is now, and the announcements last (a new
// node that asks for one from the start announces too). Nodes that come or go whole report only at
// their parent; at most `max` events. Events name nodes by path number.
std::vector<Event> proceed(const Snapshot& before, Snapshot& now, std::uint64_t& next,
                           std::size_t max = kMaxEvents);

}  // namespace platform::accessibility::atspi::detail
