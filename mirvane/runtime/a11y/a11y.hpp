// The main window's mounted list as an accessibility tree, rebuilt whole
// per update, and the actions assistive technology requests mapped back to
// the application's messages. Ids: 1 is the window, 1000 + i mounted node i,
// 2⁴⁰ + i × 2²⁴ + k node k of the widget subtree attached to node i.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "mirvane/layout/computed_layout.hpp"
#include "mirvane/mount/accessible.hpp"
#include "mirvane/mount/mount.hpp"
#include "mirvane/runtime/a11y/requests.hpp"
#include "mirvane/wire_escena/accessible.hpp"
#include "platform/accessibility/accessibility.hpp"

namespace mirvane::runtime::a11y {

namespace pa = platform::accessibility;
using mount::MountedNode;
using view::Role;

inline constexpr std::uint64_t kRootId = 1;
inline constexpr std::uint64_t kBase = 1000;
inline constexpr std::uint64_t kExternal = std::uint64_t{1} << 40;
inline constexpr std::uint64_t kPerHost = std::uint64_t{1} << 24;

std::optional<std::size_t> mounted_idx_for(std::uint64_t id);
pa::Role role_of(Role r);
// A role byte of a widget subtree: above 31 or none is a generic container.
pa::Role role_of_byte(std::optional<std::uint8_t> r);
bool es_campo(std::optional<Role> r);
bool is_field_role(std::optional<std::uint8_t> r);
// Invalid UTF-8 replaced by U+FFFD: the bus refuses (and libdbus aborts on)
// anything else.
std::string valid_text(std::string_view s);
pa::ValueRange range_of(const view::ValueRange& r);
void apply_semantics(pa::Node& n, const view::SemanticsSpec& s);

struct ExternalFocus {
  bool found = false;
  std::uint64_t id = 0;
};
// Appends the reachable nodes of a widget subtree. A child counts at its
// first reference only, so the result stays a tree. With `in_place`, node 0
// stands for the host itself: it is not appended, and its children's ids
// are left in `in_place`.
ExternalFocus injertar_externo(std::vector<std::pair<std::uint64_t, pa::Node>>& nodes,
                               std::size_t host, const wire_escena::ArbolAccesible& ext_tree,
                               float ox, float oy, bool scrollable,
                               std::vector<std::uint64_t>* in_place = nullptr);

// The subtrees an application builds from its model, by the key a node
// names (`a11y_model_tree`); null for a key it does not know.
using ModelTrees =
    std::function<std::shared_ptr<const wire_escena::ArbolAccesible>(std::uint64_t key)>;

namespace detail {
std::optional<pa::Bounds> bounds_of(const std::optional<layout::Rect>& r);
// The point at the centre of (x, y, w, h) inside a host of W × H.
std::array<float, 2> center(float x, float y, float w, float h, float W, float H);
}  // namespace detail

pa::TreeUpdate build_tree(mount::MountedList mounted, const layout::ComputedLayout& layout,
                          std::optional<std::size_t> focus, std::string_view title,
                          const std::array<std::uint8_t, 16>& tree_id,
                          const ModelTrees& model_trees = {});

// A client's edit of a field's text or selection, as the message the field
// itself makes of it; none for a node that takes no edits.
template <view::Message Msg>
std::optional<Msg> field_edit(const std::vector<MountedNode<Msg>>& mounted, std::size_t i,
                              const pa::TextEdit& e) {
  if (i >= mounted.size()) return std::nullopt;
  const auto& f = mounted[i].rare().a11y_text_edit;
  if (!f) return std::nullopt;
  return (*f)(view::TextEdit{e.from, e.to, e.text});
}

// The message a request names of an entry of `mounted`; none for a request
// of the model's trees or of the runtime's own focus, and for nothing.
template <view::Message Msg>
std::optional<Msg> message_of(const std::vector<MountedNode<Msg>>& mounted, const Request& r) {
  return std::visit(
      [&](const auto& v) -> std::optional<Msg> {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, NodeValue>) {
          return (*mounted[v.node].rare().a11y_set_value)(v.k, v.value);
        } else if constexpr (std::is_same_v<T, NodeEdit>) {
          return (*mounted[v.node].rare().a11y_text_edit)(v.edit);
        } else if constexpr (std::is_same_v<T, NodeFocus>) {
          return mounted[v.node].rare().on_a11y_focus;
        } else if constexpr (std::is_same_v<T, NodeClickAt>) {
          return (*mounted[v.node].rare().on_click_at)(v.x, v.y, v.w, v.h);
        } else if constexpr (std::is_same_v<T, NodeClick>) {
          return mounted[v.node].on_click;
        } else if constexpr (std::is_same_v<T, NodeScroll>) {
          return (*mounted[v.node].rare().a11y_scroll_into_view)(v.k);
        } else {
          static_assert(std::is_same_v<T, None> || std::is_same_v<T, RuntimeFocus> ||
                        std::is_same_v<T, ModelValue> || std::is_same_v<T, ModelAction>);
          return std::nullopt;
        }
      },
      r);
}

// A client's request for another number, as the message the node (or the
// widget that published the slider) makes of it; none for a node without a
// range.
template <view::Message Msg>
std::optional<Msg> set_value(const std::vector<MountedNode<Msg>>& mounted, std::uint64_t id,
                             double value) {
  return message_of(mounted, set_value_request(mounted, false, id, value));
}

template <view::Message Msg>
std::optional<Msg> accion_propia(const std::vector<MountedNode<Msg>>& mounted,
                                 const layout::ComputedLayout& layout, std::size_t i,
                                 pa::Action accion) {
  return message_of(mounted, accion_propia_request(LastList{mounted, layout}, i, accion));
}

template <view::Message Msg>
std::optional<Msg> accion_externa(const std::vector<MountedNode<Msg>>& mounted,
                                  const layout::ComputedLayout& layout, std::uint64_t id,
                                  pa::Action accion) {
  return message_of(mounted, accion_externa_request(LastList{mounted, layout}, false, id, accion));
}

}  // namespace mirvane::runtime::a11y
