// What an assistive client's action asks of the application, decided once
// for every application against the last frame's main list: which of a
// node's messages or callbacks answers it, with what arguments, or a model
// tree's operation, or the runtime's own focus. The application's side only
// makes the message the decision names (`message_of` in a11y.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>

#include "mirvane/layout/computed_layout.hpp"
#include "mirvane/mount/entry.hpp"
#include "mirvane/view/types.hpp"
#include "platform/accessibility/accessibility.hpp"

namespace mirvane::runtime::a11y {

namespace pa = platform::accessibility;

// Nothing to do.
struct None {};
// The application's `a11y_set_value` or `a11y_action` on node k of the tree
// it built from its model under `key`.
struct ModelValue {
  std::uint64_t key = 0;
  std::uint32_t k = 0;
  double value = 0.0;
};
struct ModelAction {
  std::uint64_t key = 0;
  std::uint32_t k = 0;
  pa::Action action = pa::Action::Click;
};
// Entry `node`'s `a11y_set_value` with (k, value).
struct NodeValue {
  std::size_t node = 0;
  std::uint32_t k = 0;
  double value = 0.0;
};
// Entry `node`'s `a11y_text_edit` with the edit.
struct NodeEdit {
  std::size_t node = 0;
  view::TextEdit edit;
};
// Entry `node`'s `on_a11y_focus` message.
struct NodeFocus {
  std::size_t node = 0;
};
// The runtime's focus moves to `key` (none: no node focused).
struct RuntimeFocus {
  std::optional<std::uint64_t> key;
};
// Entry `node`'s `on_click_at` with (x, y, w, h).
struct NodeClickAt {
  std::size_t node = 0;
  float x = 0, y = 0, w = 0, h = 0;
};
// Entry `node`'s `on_click` message.
struct NodeClick {
  std::size_t node = 0;
};
// Entry `node`'s `a11y_scroll_into_view` with k.
struct NodeScroll {
  std::size_t node = 0;
  std::uint32_t k = 0;
};

using Request = std::variant<None, ModelValue, ModelAction, NodeValue, NodeEdit, NodeFocus,
                             RuntimeFocus, NodeClickAt, NodeClick, NodeScroll>;

// The last frame's main list, when there was a frame.
struct LastList {
  mount::MountedList nodes;
  const layout::ComputedLayout& layout;
};

// A client's action on node `target` of the tree, with the edit of a field
// or a slider's number (with no action), against the last frame (none
// before the first) and whether a model exists to build trees from.
struct Asked {
  std::uint64_t target = 0;
  std::optional<pa::Action> action;
  const pa::TextEdit* edit = nullptr;
  std::optional<double> value;
};
Request decide(const Asked& a, const std::optional<LastList>& last, bool has_model);

// The steps of `decide`, each on its own: a slider's number (`id` of the
// mounted tree or of a published subtree), an action on node i of the
// mounted tree (click, collapse, expand), an action on a node of a subtree
// a widget published or the model built.
Request set_value_request(mount::MountedList nodes, bool has_model, std::uint64_t id, double value);
Request accion_propia_request(const LastList& l, std::size_t i, std::optional<pa::Action> accion);
Request accion_externa_request(const LastList& l, bool has_model, std::uint64_t id,
                               std::optional<pa::Action> accion);

}  // namespace mirvane::runtime::a11y
