/*
 * Turns the mounted list into one accessibility update: a titled window, then a node for each
 * visible entry, with widget or model subtrees grafted under their hosts. build_tree walks the
 * list front to back, fills each node from its semantics, layout and handlers, and has
 * injertar_externo append a subtree whose ids derive from the host's index. Focus claims met on
 * the way are kept until the walk ends, when one id is chosen. Requests decode the same id ranges
 * and reuse the field-role test, so a change here has to hold there too.
 */
#include "mirvane/runtime/a11y/a11y.hpp"

#include "platform/utf8/utf8.hpp"

namespace mirvane::runtime::a11y {

// Undoes kBase + i, so 1007 gives 7, while the window's id 1 and subtree ids give none. The list's
// length is unknown here, so callers compare the index with it.
std::optional<std::size_t> mounted_idx_for(std::uint64_t id) {
  if (id < kBase || id >= kExternal) return std::nullopt;
  return static_cast<std::size_t>(id - kBase);
}

pa::Role role_of(Role r) {
  using R = pa::Role;
  // There is no default case, so a compiler that warns about unhandled enumerators can point at a
  // newly added role.
  switch (r) {
    case Role::Button:
      return R::Button;
    case Role::TextInput:
      return R::TextInput;
    case Role::Heading:
      return R::Heading;
    case Role::CheckBox:
      return R::CheckBox;
    case Role::Label:
      return R::Label;
    case Role::Link:
      return R::Link;
    case Role::MenuItem:
      return R::MenuItem;
    case Role::Tab:
      return R::Tab;
    case Role::Image:
      return R::Image;
    case Role::Slider:
      return R::Slider;
    case Role::Group:
      return R::Group;
    case Role::TabList:
      return R::TabList;
    case Role::Toolbar:
      return R::Toolbar;
    case Role::MenuBar:
      return R::MenuBar;
    case Role::Menu:
      return R::Menu;
    case Role::List:
      return R::List;
    case Role::ListItem:
      return R::ListItem;
    case Role::Tree:
      return R::Tree;
    case Role::TreeItem:
      return R::TreeItem;
    case Role::Table:
      return R::Table;
    case Role::Row:
      return R::Row;
    case Role::Cell:
      return R::Cell;
    case Role::ColumnHeader:
      return R::ColumnHeader;
    case Role::ProgressBar:
      return R::ProgressIndicator;
    case Role::Alert:
      return R::Alert;
    case Role::Status:
      return R::Status;
    case Role::Tooltip:
      return R::Tooltip;
    case Role::Switch:
      return R::Switch;
    case Role::Dialog:
      return R::Dialog;
    case Role::TextArea:
      return R::MultilineTextInput;
    case Role::Terminal:
      return R::Terminal;
    case Role::Splitter:
      return R::Splitter;
    case Role::None:
      return R::GenericContainer;
  }
  return R::GenericContainer;  // a byte outside the enum
}

pa::Role role_of_byte(std::optional<std::uint8_t> r) {
  // The bound is tested before the cast; is_field_role repeats it, so both move together if the
  // byte's range grows.
  if (!r || *r > 31) return pa::Role::GenericContainer;
  return role_of(static_cast<Role>(*r));
}

// An empty optional compares unequal to both roles, so a missing role is not a field.
bool es_campo(std::optional<Role> r) { return r == Role::TextInput || r == Role::TextArea; }

bool is_field_role(std::optional<std::uint8_t> r) {
  if (!r || *r > 31) return false;
  return es_campo(static_cast<Role>(*r));
}

std::string valid_text(std::string_view s) { return platform::utf8::repair(s); }

pa::ValueRange range_of(const view::ValueRange& r) {
  return {r.minimum, r.maximum, r.step, r.current};
}

void apply_semantics(pa::Node& n, const view::SemanticsSpec& s) {
  if (s.label) n.label = valid_text(s.label->view());
  if (s.description) n.description = valid_text(s.description->view());
  if (s.value) n.value = valid_text(s.value->view());
  // Checked and pressed share one slot in the platform node, and checked wins when both are given.
  if (s.checked)
    n.checked = *s.checked;
  else if (s.pressed)
    n.checked = *s.pressed;
  if (s.expanded) n.expanded = *s.expanded;
  if (s.selected) n.selected = *s.selected;
  // For this flag and the three like it below, an explicit false is treated like an absent value
  // and leaves the node untouched.
  if (s.invalid.value_or(false)) n.invalid = true;
  if (s.text_selection)
    n.text_selection = pa::TextSelection{s.text_selection->anchor, s.text_selection->caret};
  if (s.announce)
    n.announcement = pa::Announcement{s.announce->serial, valid_text(s.announce->text)};
  if (s.disabled.value_or(false)) n.disabled = true;
  if (s.read_only.value_or(false)) n.read_only = true;
  if (s.required.value_or(false)) n.required = true;
  if (s.range) n.range = range_of(*s.range);
}

ExternalFocus injertar_externo(std::vector<std::pair<std::uint64_t, pa::Node>>& nodes,
                               std::size_t host, const wire_escena::ArbolAccesible& ext_tree,
                               float ox, float oy, bool scrollable,
                               std::vector<std::uint64_t>* in_place) {
  // Ids hold 24 bits of node index: a larger subtree is cut there.
  const std::size_t m = std::min<std::size_t>(ext_tree.nodos.size(), kPerHost);
  if (m == 0) return {};
  // Each host owns a block of 2²⁴ ids: node 5 of host 3 gets 2⁴⁰ + 3 × 2²⁴ + 5, and no two hosts
  // overlap because m is capped at kPerHost.
  const std::uint64_t base = kExternal + static_cast<std::uint64_t>(host) * kPerHost;
  // Reachability; a child counts at its first reference only.
  std::vector<bool> reached(m, false), referenced(m, false);
  reached[0] = true;
  referenced[0] = true;
  std::vector<std::vector<std::uint64_t>> hijos(m);
  // One forward pass is enough because a child must have a higher index than its parent: by the
  // time k is visited, each node that could have reached it has been handled.
  for (std::size_t k = 0; k < m; ++k) {
    if (!reached[k]) continue;
    for (std::uint32_t j : ext_tree.nodos[k].hijos) {
      // Dropping j <= k rules out cycles and self-references. With node 0 listing {2, 1} and node
      // 1 listing {2, 0}, node 0 keeps both children and node 1 gets none: 2 is already taken and
      // 0 points backwards.
      if (j <= k || j >= m || referenced[j]) continue;
      referenced[j] = true;
      reached[j] = true;
      hijos[k].push_back(base + j);
    }
  }
  // Each reached node, placed at the host's origin, with its actions.
  // In place, node 0 is the host itself: only its children are appended.
  if (in_place) *in_place = std::move(hijos[0]);
  for (std::size_t k = in_place ? 1 : 0; k < m; ++k) {
    if (!reached[k]) continue;
    const auto& a = ext_tree.nodos[k];
    pa::Node n;
    n.role = role_of_byte(a.rol);
    // Subtree coordinates are relative to the host, so its origin is added, in double to keep the
    // precision of large offsets.
    const double x0 = static_cast<double>(ox) + a.x, y0 = static_cast<double>(oy) + a.y;
    const double x1 = x0 + a.w, y1 = y0 + a.h;
    // A NaN or infinity in any corner leaves the bounds unset, and the node is still appended with
    // its text and actions.
    if (std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1))
      n.bounds = pa::Bounds{x0, y0, x1, y1};
    if (a.etiqueta) n.label = valid_text(*a.etiqueta);
    if (a.descripcion) n.description = valid_text(*a.descripcion);
    if (a.valor) n.value = valid_text(*a.valor);
    n.checked = a.marcado;
    n.expanded = a.expandido;
    n.selected = a.seleccionado;
    n.invalid = a.invalido;
    n.disabled = a.deshabilitado;
    n.read_only = a.solo_lectura;
    n.required = a.requerido;
    if (a.range) n.range = range_of(*a.range);
    if (a.accionable) n.add(pa::Action::Click);
    // accion_externa_request accepts Focus on this same condition, so what is offered here and
    // what is accepted there should stay in step.
    if (a.enfocable || is_field_role(a.rol)) n.add(pa::Action::Focus);
    if (a.accionable && a.expandido)
      n.add(*a.expandido ? pa::Action::Collapse : pa::Action::Expand);
    if (scrollable) n.add(pa::Action::ScrollIntoView);
    n.children = std::move(hijos[k]);
    nodes.emplace_back(base + k, std::move(n));
  }
  // The external tree's focus, when it names a reached node.
  if (ext_tree.foco && *ext_tree.foco < m && reached[*ext_tree.foco] &&
      !(in_place && *ext_tree.foco == 0))
    return {true, base + *ext_tree.foco};
  // Nothing is reported for a focus that is absent, cut off or unreachable, nor in place for node
  // 0, whose external id was not appended.
  return {};
}

namespace detail {

std::optional<pa::Bounds> bounds_of(const std::optional<layout::Rect>& r) {
  if (!r) return std::nullopt;
  // Widening first makes the far edges double sums, not rounded to float.
  const double x = r->x, y = r->y;
  return pa::Bounds{x, y, x + r->w, y + r->h};
}

std::array<float, 2> center(float x, float y, float w, float h, float W, float H) {
  // The negated comparison also catches NaN, which becomes 0. A box at x = 90 of width 40 in a
  // host 100 wide has its centre at 110, which is clamped to 100.
  const auto clamp = [](float v, float hi) { return !(v >= 0.0f) ? 0.0f : std::min(v, hi); };
  return {clamp(x + w / 2.0f, W), clamp(y + h / 2.0f, H)};
}

}  // namespace detail

// Relies on an entry's descendants following it directly in the list, since a subtree is skipped
// by jumping to its end index. The update always holds the window, even for an empty list.
pa::TreeUpdate build_tree(mount::MountedList mounted, const layout::ComputedLayout& layout,
                          std::optional<std::size_t> focus, std::string_view title,
                          const std::array<std::uint8_t, 16>& tree_id,
                          const ModelTrees& model_trees) {
  pa::TreeUpdate up;
  up.tree_id = tree_id;
  up.nodes.reserve(mounted.size() + 1);
  // The window's root, titled, over the first node unless it is hidden.
  pa::Node raiz;
  raiz.role = pa::Role::Window;
  raiz.label = valid_text(title);
  if (!mounted.empty() && !mount::accessible::hidden(mounted[0])) raiz.children.push_back(kBase);
  up.nodes.emplace_back(kRootId, std::move(raiz));
  // One node per visible mounted node, hidden subtrees skipped, external trees grafted.
  std::size_t e = 0;
  std::optional<std::size_t> candidate, focus_host;
  std::optional<std::uint64_t> external_focus;
  bool focus_emitted = false;
  for (std::size_t i = 0; i < mounted.size(); ++i) {
    if (i < e) continue;
    const auto& m = mounted[i];
    if (mount::accessible::hidden(m)) {
      e = std::max(e, mount::accessible::end_of(mounted, i));
      continue;
    }
    if (focus && *focus == i) focus_emitted = true;
    // The first visible entry whose semantics claim focus is kept as the fallback for a missing
    // runtime focus.
    if (!candidate && m.semantics && m.semantics->focused.value_or(false)) candidate = i;
    pa::Node n;
    n.role = m.semantics ? role_of(m.semantics->role) : pa::Role::GenericContainer;
    const auto rect = layout.get(m.id);
    n.bounds = detail::bounds_of(rect);
    if (m.semantics) apply_semantics(n, *m.semantics);
    // Runs after apply_semantics so that this label, when there is one, replaces the one from the
    // semantics.
    if (auto l = mount::accessible::etiqueta(m)) n.label = valid_text(*l);
    if (m.rare().focus_key || (mounted.handlers(i) & mount::kOnA11yFocus)) n.add(pa::Action::Focus);
    if (mount::accessible::click_target(mounted, i)) {
      n.add(pa::Action::Click);
      if (m.semantics && m.semantics->expanded)
        n.add(*m.semantics->expanded ? pa::Action::Collapse : pa::Action::Expand);
    }
    // Without a finite position the grafted subtree is placed from (0, 0), as a NaN origin would
    // cost its nodes their bounds.
    const bool at = rect && std::isfinite(rect->x) && std::isfinite(rect->y);
    const float ox = at ? rect->x : 0.0f, oy = at ? rect->y : 0.0f;
    // An index, not a reference, because grafting appends to up.nodes and may reallocate it before
    // the host's children are filled in.
    const std::size_t slot = up.nodes.size();
    // A tree from the model stands for the node's mounted descendants,
    // which may be only the part of it that shows.
    std::shared_ptr<const wire_escena::ArbolAccesible> from_model;
    if (m.rare().a11y_model_tree && model_trees)
      from_model = model_trees(*m.rare().a11y_model_tree);
    if (from_model && !from_model->nodos.empty()) {
      // The mounted descendants get no nodes of their own, so a runtime focus on one of them is
      // not marked as emitted and the candidate is used instead.
      e = std::max(e, mount::accessible::end_of(mounted, i));
      up.nodes.emplace_back(kBase + i, std::move(n));
      std::vector<std::uint64_t> kids;
      const ExternalFocus f = injertar_externo(up.nodes, i, *from_model, ox, oy, false, &kids);
      up.nodes[slot].second.children = std::move(kids);
      // Its focus is this node's semantic focus, which comes before any
      // later node's.
      if (f.found && !external_focus) {
        focus_host = i;
        external_focus = f.id;
        if (!candidate) candidate = i;
      }
      continue;
    }
    for (std::size_t c : mount::accessible::direct_children(mounted, i))
      n.children.push_back(kBase + c);
    const auto& ext_tree = m.rare().a11y_tree;
    up.nodes.emplace_back(kBase + i, std::move(n));
    if (ext_tree && !ext_tree->nodos.empty()) {
      const ExternalFocus f = injertar_externo(
          up.nodes, i, *ext_tree, ox, oy, (mounted.handlers(i) & mount::kA11yScrollIntoView) != 0);
      // Node 0 of a non-empty subtree counts as reached from the start, so this id exists in the
      // update. It comes after the host's mounted children.
      up.nodes[slot].second.children.push_back(kExternal + i * kPerHost);
      if (f.found && !external_focus) {
        focus_host = i;
        external_focus = f.id;
      }
    }
  }
  // A runtime focus inside a hidden subtree names a node the update lacks:
  // it counts as no runtime focus.
  std::optional<std::size_t> p = focus && focus_emitted ? focus : candidate;
  if (p)
    up.focus = focus_host && *focus_host == *p ? *external_focus : kBase + *p;
  else
    up.focus = external_focus.value_or(kRootId);
  return up;
}

}  // namespace mirvane::runtime::a11y
