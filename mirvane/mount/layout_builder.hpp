// Layout builders: a view whose only child depends on the size the layout
// gives it. The frame is laid out once with the builder views as they are;
// each builder view's size becomes its `Constraints`, and a second tree from
// the application is expanded with them (builders matched by their order in
// pre-order).
#pragma once

#include <cstddef>
#include <vector>

#include "mirvane/mount/mount.hpp"

namespace mirvane::mount::layout_builder {

namespace detail {
// Memo views' own children are never mounted: no walk here enters them.
template <view::Message Msg>
bool is_memo(const view::View<Msg>& v) {
  return v.fields.rare && v.fields.rare->memo;
}
}  // namespace detail

// True when the view or a mounted descendant carries a layout builder.
template <view::Message Msg>
bool has_layout_builder(const view::View<Msg>& root) {
  std::vector<const view::View<Msg>*> stack{&root};
  while (!stack.empty()) {
    const view::View<Msg>* v = stack.back();
    stack.pop_back();
    if (v->fields.rare && v->fields.rare->layout_builder) return true;
    if (detail::is_memo(*v)) continue;
    for (const auto& c : v->fields.children) stack.push_back(&c);
  }
  return false;
}

// One per entry that had a builder, in list order: its laid-out size, or
// (0, 0) without a rectangle.
template <view::Message Msg>
std::vector<view::Constraints> collect_builder_constraints(
    const std::vector<MountedNode<Msg>>& nodes, const layout::ComputedLayout& computed) {
  std::vector<view::Constraints> out;
  for (const auto& n : nodes) {
    if (!n.has_layout_builder) continue;
    const auto r = computed.get(n.id);
    out.push_back(r ? view::Constraints{r->w, r->h} : view::Constraints{});
  }
  return out;
}

// Replaces the children of every builder view, in pre-order, by what its
// builder returns for the next constraints ((0, 0) past their end). A
// builder's result is not expanded again.
template <view::Message Msg>
view::View<Msg> expand_rec(view::View<Msg> root, const std::vector<view::Constraints>& constraints,
                           std::size_t& counter) {
  std::vector<view::View<Msg>*> stack{&root};
  while (!stack.empty()) {
    view::View<Msg>* v = stack.back();
    stack.pop_back();
    if (auto& rare = v->fields.rare; rare && rare->layout_builder) {
      auto builder = std::move(rare->layout_builder);
      rare->layout_builder = nullptr;
      const view::Constraints c =
          counter < constraints.size() ? constraints[counter] : view::Constraints{};
      ++counter;
      std::vector<view::View<Msg>> built;
      built.push_back((*builder)(c));
      *v = std::move(*v).children(std::move(built));
      continue;
    }
    if (detail::is_memo(*v)) continue;
    auto& kids = v->fields.children;
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(&*it);
  }
  return root;
}

}  // namespace mirvane::mount::layout_builder
