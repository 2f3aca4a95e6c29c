// Memoised subtrees. A view carrying a `memo` mounts as a leaf placeholder;
// its subtree is kept, mounted and laid out in a layout tree of its own, in a
// `MemoRegistry`, rebuilt only when its input hash or the placeholder's size
// changes, and copies of its entries are spliced into the frame's list after
// the main layout pass, under synthetic layout ids.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "mirvane/mount/fn_ref.hpp"
#include "mirvane/mount/mount.hpp"

namespace mirvane::mount {

// One memo view of a frame's tree, in pre-order.
template <view::Message Msg>
struct MemoBuilderRecord {
  std::uint64_t key = 0;
  std::uint64_t input_hash = 0;
  typename view::Handlers<Msg>::MemoBuilder builder;
  platform::flexlayout::Style style;
};

template <view::Message Msg>
struct MemoEntry {
  layout::LayoutTree tree;              // kept between frames, cleared on rebuild
  std::vector<MountedNode<Msg>> nodes;  // entry 0 is the container
  std::vector<layout::Rect> rects;      // relative to the container's origin
  std::uint64_t input_hash = 0;
  std::array<float, 2> size{};  // of the placeholder at the last build
};

// Memoised subtrees by key. Several memo views of one key in a frame are kept
// apart by occurrence: the i-th record of a key pairs with the i-th
// placeholder of that key and with the i-th entry under it.
template <view::Message Msg>
struct MemoRegistry {
  IdMap<std::vector<MemoEntry<Msg>>> entries;
  IdMap<std::uint32_t> used;  // key → occurrences seen this frame
};

namespace detail {
// Ids of spliced entries count down from all bits set, once per frame.
inline constexpr NodeId kFirstSyntheticId = std::numeric_limits<NodeId>::max();
[[noreturn]] void memo_failure(std::string_view what);
}  // namespace detail

namespace memo {

// Takes the builder out of every memo view (key and hash stay), pre-order,
// memo views' own children included, and records it with a copy of the
// view's style.
template <view::Message Msg>
void take_memo_builders(view::View<Msg>& root, std::vector<MemoBuilderRecord<Msg>>& out) {
  std::vector<view::View<Msg>*> stack{&root};
  while (!stack.empty()) {
    view::View<Msg>* v = stack.back();
    stack.pop_back();
    if (auto& rare = v->fields.rare; rare && rare->memo && rare->memo->builder) {
      out.push_back({rare->memo->key, rare->memo->input_hash, std::move(rare->memo->builder),
                     v->fields.style});
      rare->memo->builder = nullptr;
    }
    auto& kids = v->fields.children;
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(&*it);
  }
}

// Builds or reuses every memo and splices copies of its entries after its
// placeholder; `measure_text(const TextMeasure&, std::optional<float> known
// width, layout::AvailableSpace available width) -> layout::Size<float>`
// sizes text leaves of a rebuilt memo. Entries not used this frame are
// dropped. A layout failure ends the process.
using MeasureText = FnRef<platform::flexlayout::Size<float>(
    const view::TextMeasure&, std::optional<float>, layout::AvailableSpace)>;

template <view::Message Msg>
void splice_memos(std::vector<MountedNode<Msg>>& nodes, layout::ComputedLayout& computed,
                  std::vector<MemoBuilderRecord<Msg>>& records, MemoRegistry<Msg>& registry,
                  MeasureText measure_text) {
  // The uses of this frame, counted afresh.
  registry.used.clear();
  // Placeholders in list order, so that the i-th of a key is found without
  // counting spliced copies.
  std::vector<std::pair<std::uint64_t, std::size_t>> placeholders;
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].memo_key) placeholders.push_back({*nodes[i].memo_key, i});

  NodeId next_id = detail::kFirstSyntheticId;
  // Each recorded memo builder, in view order.
  for (auto& rec : records) {
    const std::uint64_t k = rec.key;
    // Count the occurrence as used, found or not.
    std::uint32_t* seen = registry.used.find(k);
    if (!seen) seen = &registry.used.insert_or_assign(k, 0);
    const std::uint32_t occurrence = (*seen)++;
    auto builder = std::move(rec.builder);
    // The placeholder of this occurrence.
    std::size_t* p_slot = nullptr;
    std::uint32_t count = 0;
    for (auto& [key, index] : placeholders) {
      if (key == k && count++ == occurrence) {
        p_slot = &index;
        break;
      }
    }
    if (!p_slot) continue;
    const std::size_t p = *p_slot;
    // Where the placeholder was laid out; a node without a rectangle splices nothing.
    const std::optional<layout::Rect> at = computed.get(nodes[p].id);
    if (!at) continue;
    // The kept entry holds when its inputs and its size are the same.
    std::vector<MemoEntry<Msg>>* slot = registry.entries.find(k);
    if (!slot) slot = &registry.entries.insert_or_assign(k, {});
    const bool have = occurrence < slot->size();
    const bool hit = have && !(*slot)[occurrence].nodes.empty() &&
                     (*slot)[occurrence].input_hash == rec.input_hash &&
                     (*slot)[occurrence].size[0] == at->w && (*slot)[occurrence].size[1] == at->h;
    if (!hit) {
      if (!builder) continue;  // taken already: nothing to build with
      // The container: defaults, the memo view's style, the subtree.
      std::vector<view::View<Msg>> child;
      child.push_back((*builder)());
      view::View<Msg> container = view::View<Msg>().style(rec.style).children(std::move(child));
      // Reuse the layout tree of the entry being replaced.
      MemoEntry<Msg> e;
      if (have) e.tree = std::move((*slot)[occurrence].tree);
      e.tree.clear();
      // Mount and lay out at the placeholder's size.
      Mounted<Msg> m = mount::mount(e.tree, std::move(container));
      auto measure = [&](platform::flexlayout::Size<std::optional<float>> known,
                         platform::flexlayout::Size<layout::AvailableSpace> available,
                         NodeId id) -> platform::flexlayout::Size<float> {
        if (const view::TextMeasure* tm = m.text_measures.find(id))
          return measure_text(*tm, known.width, available.width);
        return {0.0f, 0.0f};
      };
      auto laid = e.tree.compute_with_measure_reciclando(m.root, at->w, at->h, measure);
      if (!laid) detail::layout_failure("layout memo", laid.error());
      // Rectangles relative to the container.
      const layout::Rect origin = laid->get(m.nodes[0].id).value_or(layout::Rect{});
      e.rects = mount::rects_relative(m.nodes, 0, m.nodes.size(), *laid, origin.x, origin.y);
      e.nodes = std::move(m.nodes);
      e.input_hash = rec.input_hash;
      e.size = {at->w, at->h};
      // The entry in its occurrence's place.
      if (have) {
        (*slot)[occurrence] = std::move(e);
      } else {
        slot->resize(occurrence);  // occurrences skipped before keep their places
        slot->push_back(std::move(e));
      }
      if (occurrence >= slot->size()) detail::memo_failure("insertado o reusado");
    }
    // Splice copies of entries 1..n-1 after the placeholder.
    const MemoEntry<Msg>& e = (*slot)[occurrence];
    const std::size_t n = e.nodes.size();
    if (n <= 1) continue;
    std::vector<MountedNode<Msg>> clones;
    clones.reserve(n - 1);
    for (std::size_t j = 1; j < n; ++j) {
      MountedNode<Msg>& c = clones.emplace_back(e.nodes[j]);
      c.id = next_id--;
      c.subtree_end = e.nodes[j].subtree_end + p;
      computed.insert(c.id, geometry::translated(e.rects[j], at->x, at->y));
    }
    for (auto& node : nodes)
      if (node.subtree_end > p) node.subtree_end += n - 1;
    nodes.insert(nodes.begin() + static_cast<std::ptrdiff_t>(p) + 1,
                 std::make_move_iterator(clones.begin()), std::make_move_iterator(clones.end()));
    for (auto& [key, index] : placeholders)
      if (index > p) index += n - 1;
  }
  // Forget what this frame did not use.
  registry.entries.retain([&](std::uint64_t k, const std::vector<MemoEntry<Msg>>&) {
    return registry.used.contains(k);
  });
  registry.entries.for_each([&](std::uint64_t k, const std::vector<MemoEntry<Msg>>&) {
    // Both are present after the retain above; checked, so no path reads null.
    auto* list = registry.entries.find(k);
    const std::uint32_t* keep = registry.used.find(k);
    if (list != nullptr && keep != nullptr && list->size() > *keep)
      list->erase(list->begin() + *keep, list->end());
  });
}

}  // namespace memo
}  // namespace mirvane::mount
