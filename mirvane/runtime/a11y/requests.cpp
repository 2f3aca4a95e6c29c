/*
 * Turns what an accessibility client asks into a Request value that names an entry and the data
 * its handler needs, without calling any handler. decide splits by kind and id range: slider
 * values go to set_value_request, mounted entries to accion_propia_request or a focus or edit
 * request, and subtree ids to accion_externa_request. message_of later calls the entry's handlers
 * without testing them, so the handler bits are tested here, against the same list the message is
 * made from.
 */
#include "mirvane/runtime/a11y/requests.hpp"

#include "mirvane/mount/accessible.hpp"
#include "mirvane/runtime/a11y/a11y.hpp"

namespace mirvane::runtime::a11y {

namespace {

// The node of a tree the application built from its model that `target`
// names: the tree's key and the node's index in it; none for any other node.
std::optional<ModelAction> model_tree_node(mount::MountedList nodes, bool has_model,
                                           std::uint64_t target) {
  if (!has_model || target < kExternal) return std::nullopt;
  const std::uint64_t host = (target - kExternal) / kPerHost;
  if (host >= nodes.size()) return std::nullopt;
  const auto& key = nodes[static_cast<std::size_t>(host)].rare().a11y_model_tree;
  if (!key) return std::nullopt;
  // The low 24 bits are the node's index, since kExternal is itself a multiple of kPerHost. The
  // action is left for accion_externa_request to fill in.
  return ModelAction{*key, static_cast<std::uint32_t>(target & (kPerHost - 1))};
}

// A client's number for a slider: of the mounted tree, of a subtree a
// widget published, or of one the application built from its model.
}  // namespace

Request set_value_request(mount::MountedList nodes, bool has_model, std::uint64_t id,
                          double value) {
  // The model's tree is tried first, as in build_tree, where it takes precedence over a widget's
  // tree on the same host.
  if (const auto n = model_tree_node(nodes, has_model, id)) return ModelValue{n->key, n->k, value};
  if (id >= kExternal) {
    const std::uint64_t i = (id - kExternal) >> 24;
    const std::uint64_t k = id & (kPerHost - 1);
    if (i >= nodes.size()) return None{};
    const auto host = static_cast<std::size_t>(i);
    const auto& ext_tree = nodes[host].rare().a11y_tree;
    if ((nodes.handlers(host) & mount::kA11ySetValue) == 0 || !ext_tree ||
        k >= ext_tree->nodos.size() || !ext_tree->nodos[k].range)
      return None{};
    return NodeValue{host, static_cast<std::uint32_t>(k), value};
  }
  const auto i = mounted_idx_for(id);
  if (!i || *i >= nodes.size()) return None{};
  const auto& n = nodes[*i];
  if ((nodes.handlers(*i) & mount::kA11ySetValue) == 0 || !n.semantics || !n.semantics->range)
    return None{};
  // kOwnNode goes where a subtree index would, so the handler can tell the entry's own range from
  // a published one.
  return NodeValue{*i, view::kOwnNode, value};
}

namespace {

// A click at the centre of entry t's rect through its `on_click_at`, or its
// `on_click` message.
Request click_en(const LastList& l, std::size_t t) {
  // on_click_at is preferred over on_click. The point is relative to the entry: a 120 × 40 rect
  // gives (60, 20) with size 120 × 40. Without a rect there is no request, even if on_click is
  // set.
  if ((l.nodes.handlers(t) & mount::kOnClickAt) != 0) {
    const auto r = l.layout.get(l.nodes[t].id);
    if (!r) return None{};
    return NodeClickAt{t, r->w / 2.0f, r->h / 2.0f, r->w, r->h};
  }
  return NodeClick{t};
}

}  // namespace

Request accion_propia_request(const LastList& l, std::size_t i, std::optional<pa::Action> accion) {
  if (!accion || i >= l.nodes.size()) return None{};
  const auto& n = l.nodes[i];
  // Left empty when the state is unknown, which differs from both true and false, so Collapse and
  // Expand are then refused.
  const auto expanded = n.semantics ? n.semantics->expanded : std::nullopt;
  switch (*accion) {
    case pa::Action::Click:
      break;
    case pa::Action::Collapse:
      if (!n.semantics || expanded != true) return None{};
      break;
    case pa::Action::Expand:
      if (!n.semantics || expanded != false) return None{};
      break;
    case pa::Action::Focus:
    case pa::Action::ScrollIntoView:
      return None{};
  }
  // The click goes to the entry click_target_of finds for i, which need not be i itself.
  const auto t = mount::accessible::click_target_of(l.nodes, i);
  if (!t) return None{};
  return click_en(l, *t);
}

Request accion_externa_request(const LastList& l, bool has_model, std::uint64_t id,
                               std::optional<pa::Action> accion) {
  if (!accion) return None{};
  if (auto n = model_tree_node(l.nodes, has_model, id)) {
    // A model's node takes the action as asked; no state or handler is tested on this path.
    n->action = *accion;
    return *n;
  }
  if (id < kExternal) return None{};
  const std::uint64_t i = (id - kExternal) >> 24;
  if (i >= l.nodes.size()) return None{};
  const auto host = static_cast<std::size_t>(i);
  const auto& ext_tree = l.nodes[host].rare().a11y_tree;
  const std::uint64_t k = id & (kPerHost - 1);
  if (!ext_tree || k >= ext_tree->nodos.size()) return None{};
  const auto& nodo = ext_tree->nodos[static_cast<std::size_t>(k)];
  const std::uint32_t bits = l.nodes.handlers(host);
  // Each case repeats the condition under which injertar_externo offers the action, so a request
  // based on an outdated tree is refused once the node's state has changed.
  bool clickable = false;
  switch (*accion) {
    case pa::Action::Click:
      clickable = nodo.accionable;
      break;
    case pa::Action::Focus:
      clickable = nodo.enfocable || is_field_role(nodo.rol);
      break;
    case pa::Action::Collapse:
      clickable = nodo.accionable && nodo.expandido == true;
      break;
    case pa::Action::Expand:
      clickable = nodo.accionable && nodo.expandido == false;
      break;
    case pa::Action::ScrollIntoView:
      if ((bits & mount::kA11yScrollIntoView) != 0)
        return NodeScroll{host, static_cast<std::uint32_t>(k)};
      return None{};
  }
  if (!clickable) return None{};
  // A widget's subtree has no handlers per node: Click, Focus, Collapse and Expand all become a
  // click on the host, which needs on_click_at and a rect.
  const auto r = l.layout.get(l.nodes[host].id);
  if ((bits & mount::kOnClickAt) == 0 || !r) return None{};
  // Node coordinates are relative to the host: a node at (10, 20) of size 30 × 40 in a 200 × 50
  // host is clicked at (25, 40).
  const auto c = detail::center(nodo.x, nodo.y, nodo.w, nodo.h, r->w, r->h);
  return NodeClickAt{host, c[0], c[1], r->w, r->h};
}

Request decide(const Asked& a, const std::optional<LastList>& last, bool has_model) {
  // A slider's number.
  if (a.value && !a.action) {
    if (!last) return None{};
    return set_value_request(last->nodes, has_model, a.target, *a.value);
  }
  // A node of the mounted tree.
  if (a.target < kExternal || !last) {
    if (!last) return None{};
    const auto idx = mounted_idx_for(a.target);
    if (!idx || *idx >= last->nodes.size()) return None{};
    const auto& node = last->nodes[*idx];
    Request r = None{};
    if (a.edit) {
      if ((last->nodes.handlers(*idx) & mount::kA11yTextEdit) != 0)
        r = NodeEdit{*idx, view::TextEdit{a.edit->from, a.edit->to, a.edit->text}};
    } else if (a.action == pa::Action::Focus && !node.rare().focus_key &&
               (last->nodes.handlers(*idx) & mount::kOnA11yFocus) != 0) {
      // The application's own focus, such as a field it always draws focused.
      r = NodeFocus{*idx};
    } else if (a.action == pa::Action::Focus) {
      // An entry with a focus key, or with no focus handler, leaves focus to the runtime;
      // message_of makes no message of this request.
      return RuntimeFocus{node.rare().focus_key};
    }
    if (a.action == pa::Action::Click || a.action == pa::Action::Collapse ||
        a.action == pa::Action::Expand)
      r = accion_propia_request(*last, *idx, a.action);
    return r;
  }
  // A node of a subtree a widget or the model published.
  return accion_externa_request(*last, has_model, a.target, a.action);
}

}  // namespace mirvane::runtime::a11y
