// Mounting: one frame's view tree becomes a flat pre-order list of
// `MountedNode`s, one layout node per view in the `LayoutTree`, and the two
// side tables the measure callbacks read (text measures, intrinsic sizes).
//
// Every later stage walks the list and skips subtrees by `subtree_end`.
// Mounting walks the tree with explicit stacks, so depth costs no call stack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mirvane/geometry/rects.hpp"
#include "mirvane/layout/layout_tree.hpp"
#include "mirvane/mount/entry.hpp"
#include "mirvane/mount/id_map.hpp"
#include "mirvane/scene/scene.hpp"
#include "mirvane/view/view.hpp"

namespace mirvane::mount {

// What measuring a text leaf needs: its text without colour and runs.
view::TextMeasure text_measure_of(const view::TextSpec& t);

struct IntrinsicSize {
  float width = 0.0f;
  float height = 0.0f;
  friend bool operator==(const IntrinsicSize&, const IntrinsicSize&) = default;
};

// One entry of the mounted list: the fields without messages
// (`MountedEntry`), and its click message. The rare fields are read through
// `rare()`, which gives every default when the view had no rare block; the
// memo builder, the layout builder and the intrinsic size never reach the
// entry. A copy copies messages and texts deep and callbacks by pointer.
template <view::Message Msg>
struct MountedNode : MountedEntry {
  view::Boxed<Msg> on_click;

  MountedNode() = default;
  MountedNode(MountedNode&&) noexcept = default;
  MountedNode& operator=(MountedNode&&) noexcept = default;
  MountedNode(const MountedNode& o) : MountedEntry(o), on_click(o.on_click) {
    if (const auto* r = o.rare_ptr()) rare_block = std::make_unique<view::ViewRare<Msg>>(*r);
  }
  MountedNode& operator=(const MountedNode& o) {
    if (this != &o) *this = MountedNode(o);
    return *this;
  }
  ~MountedNode() = default;

  // The rare block with its messages and callbacks, or null.
  const view::ViewRare<Msg>* rare_ptr() const {
    return static_cast<const view::ViewRare<Msg>*>(rare_block.get());
  }
  view::ViewRare<Msg>* rare_ptr() { return static_cast<view::ViewRare<Msg>*>(rare_block.get()); }

  const view::ViewRare<Msg>& rare() const {
    static const view::ViewRare<Msg> defaults;
    return rare_block ? *rare_ptr() : defaults;
  }

  // The handlers `e`, an entry of this type, carries (see `MountedList`).
  static std::uint32_t handlers_of(const MountedEntry& e) {
    const auto& n = static_cast<const MountedNode&>(e);
    std::uint32_t bits = n.on_click ? kOnClick : 0u;
    const auto* r = n.rare_ptr();
    if (!r) return bits;
    const auto bit = [&](bool on, Handler h) {
      if (on) bits |= h;
    };
    bit(static_cast<bool>(r->on_click_at), kOnClickAt);
    bit(static_cast<bool>(r->on_click_screen), kOnClickScreen);
    bit(static_cast<bool>(r->draggable), kDraggable);
    bit(static_cast<bool>(r->draggable_at), kDraggableAt);
    bit(static_cast<bool>(r->draggable_fling), kDraggableFling);
    bit(static_cast<bool>(r->on_right_click), kOnRightClick);
    bit(static_cast<bool>(r->on_right_click_at), kOnRightClickAt);
    bit(static_cast<bool>(r->on_right_click_screen), kOnRightClickScreen);
    bit(static_cast<bool>(r->on_middle_click), kOnMiddleClick);
    bit(static_cast<bool>(r->on_double_tap), kOnDoubleTap);
    bit(static_cast<bool>(r->on_double_tap_at), kOnDoubleTapAt);
    bit(static_cast<bool>(r->on_long_press), kOnLongPress);
    bit(static_cast<bool>(r->on_long_press_at), kOnLongPressAt);
    bit(static_cast<bool>(r->on_drop), kOnDrop);
    bit(static_cast<bool>(r->on_pointer_move), kOnPointerMove);
    bit(static_cast<bool>(r->on_scale), kOnScale);
    bit(static_cast<bool>(r->on_rotate), kOnRotate);
    bit(static_cast<bool>(r->on_scroll), kOnScroll);
    bit(static_cast<bool>(r->on_scroll_chain), kOnScrollChain);
    bit(static_cast<bool>(r->on_a11y_focus), kOnA11yFocus);
    bit(static_cast<bool>(r->a11y_scroll_into_view), kA11yScrollIntoView);
    bit(static_cast<bool>(r->a11y_text_edit), kA11yTextEdit);
    bit(static_cast<bool>(r->a11y_set_value), kA11ySetValue);
    return bits;
  }
};

template <view::Message Msg>
struct Mounted {
  std::vector<MountedNode<Msg>> nodes;     // pre-order; entry 0 is the root
  IdMap<view::TextMeasure> text_measures;  // text leaves without colour runs
  IdMap<IntrinsicSize> intrinsic_sizes;    // leaves that carried one
  NodeId root = 0;
};

namespace detail {
template <view::Message Msg>
struct MountFrame {
  view::View<Msg>* view;
  std::size_t index;   // of the entry in the list
  std::size_t height;  // of the child-id stack when the view was opened
  std::size_t next_child;
  std::optional<std::array<float, 2>> intrinsic;
};

// Ends the process with "<what>: <error>".
[[noreturn]] void layout_failure(std::string_view what, const layout::LayoutError& e);
[[noreturn]] void layout_failure(std::string_view what, platform::flexlayout::Error e);
}  // namespace detail

// The child-id stack shared by a whole mount, and the frames of the walk;
// kept between frames so their storage is reused.
template <view::Message Msg>
struct MountStack {
  std::vector<NodeId> ids;
  std::vector<detail::MountFrame<Msg>> frames;
  std::vector<const view::View<Msg>*> walk;  // for pre-order walks over a view tree
};

struct ViewCount {
  std::size_t views = 0;
  std::size_t text_leaves = 0;  // that mounting measures
};

// Counts what mounting `root` will make, memo views' children left out.
template <view::Message Msg>
ViewCount count_views(const view::View<Msg>& root, std::vector<const view::View<Msg>*>& scratch) {
  ViewCount c;
  scratch.clear();
  scratch.push_back(&root);
  while (!scratch.empty()) {
    const view::View<Msg>* v = scratch.back();
    scratch.pop_back();
    ++c.views;
    const bool memo = v->fields.rare && v->fields.rare->memo;
    const auto& kids = v->fields.children;
    if (memo || kids.empty()) {
      if (v->fields.text && !v->fields.text->runs) ++c.text_leaves;
      continue;
    }
    for (const auto& k : kids) scratch.push_back(&k);
  }
  return c;
}

// Mounts one view and its subtree after the entries already in `nodes` and
// returns its layout node id. Without `previous` it creates layout nodes;
// with it, the entry at list index i takes previous[i] (the caller guarantees
// a tree of the same shape in a tree that was not cleared), and only nodes
// whose style differs are restyled and marked dirty. The view's fields are
// moved out. A layout failure ends the process.
template <view::Message Msg>
NodeId mount_recursive(layout::LayoutTree& tree, view::View<Msg>& root,
                       std::vector<MountedNode<Msg>>& nodes,
                       IdMap<view::TextMeasure>& text_measures,
                       IdMap<IntrinsicSize>& intrinsic_sizes, const std::vector<NodeId>* previous,
                       MountStack<Msg>& stack) {
  auto& engine = tree.engine();
  auto& frames = stack.frames;
  const std::size_t base = frames.size();

  const auto open = [&](view::View<Msg>& v) {
    const std::size_t i = nodes.size();
    // The style stays with the view until the layout node is made; the
    // rare block moves into the entry without its builders and size.
    std::unique_ptr<view::ViewRare<Msg>> rare = std::move(v.fields.rare);
    std::optional<std::array<float, 2>> intrinsic;
    std::optional<std::uint64_t> memo_key;
    bool has_builder = false;
    if (rare) {
      intrinsic = std::exchange(rare->intrinsic_size, std::nullopt);
      if (rare->memo) {
        memo_key = rare->memo->key;
        rare->memo.reset();
      }
      has_builder = static_cast<bool>(rare->layout_builder);
      rare->layout_builder.reset();
    }
    // A memo view's own children are never mounted.
    if (memo_key) view::detail::drop_children(v.fields.children);
    // The entry, with placeholder id and end.
    MountedNode<Msg>& e = nodes.emplace_back();
    static_cast<view::NodeData&>(e) = std::move(static_cast<view::NodeData&>(v.fields));
    e.on_click = std::move(v.fields.on_click);
    e.rare_block = std::move(rare);
    e.memo_key = memo_key;
    e.has_layout_builder = has_builder;
    // Children are mounted above this height of the stack.
    frames.push_back({&v, i, stack.ids.size(), 0, intrinsic});
  };

  open(root);
  for (;;) {
    auto& f = frames.back();
    auto& kids = f.view->fields.children;
    if (f.next_child < kids.size()) {
      open(kids[f.next_child++]);
      continue;
    }
    // The layout node: the earlier one restyled, or a new leaf or node.
    const platform::flexlayout::Style& style = f.view->fields.style;
    const bool leaf = stack.ids.size() == f.height;
    NodeId id = 0;
    if (previous) {
      if (f.index >= previous->size())
        detail::layout_failure("layout node", platform::flexlayout::Error::InvalidNode);
      id = (*previous)[f.index];
      auto stored = engine.style(id);
      if (!stored) detail::layout_failure("layout node", stored.error());
      if (!(**stored == style)) {
        if (auto r = engine.set_style(id, style); !r)
          detail::layout_failure("layout node", r.error());
        if (auto r = engine.mark_dirty(id); !r) detail::layout_failure("layout node", r.error());
      }
    } else if (leaf) {
      auto r = tree.leaf(style);
      if (!r) detail::layout_failure("layout leaf", r.error());
      id = *r;
    } else {
      auto r = tree.node(style, std::span<const NodeId>(stack.ids).subspan(f.height));
      if (!r) detail::layout_failure("layout node", r.error());
      id = *r;
    }
    stack.ids.resize(f.height);
    // The children are mounted and emptied: releasing them now keeps the
    // view's destruction flat and free of allocations.
    view::detail::drop_children(f.view->fields.children);
    // The entry's id and subtree end, known now.
    MountedNode<Msg>& e = nodes[f.index];
    e.id = id;
    e.subtree_end = nodes.size();
    // Only leaves are measured.
    if (leaf) {
      if (f.intrinsic) intrinsic_sizes.insert_or_assign(id, {(*f.intrinsic)[0], (*f.intrinsic)[1]});
      if (e.text && !e.text->runs) text_measures.insert_or_assign(id, text_measure_of(*e.text));
    }
    frames.pop_back();
    if (frames.size() == base) return id;
    stack.ids.push_back(id);
  }
}

// Mounts a whole tree with fresh layout nodes; the caller decides whether the
// layout tree was cleared first.
template <view::Message Msg>
Mounted<Msg> mount(layout::LayoutTree& tree, view::View<Msg> view) {
  Mounted<Msg> m;
  MountStack<Msg> stack;
  // Room for the whole tree up front: no list or table grows during the walk.
  const ViewCount count = count_views(view, stack.walk);
  m.nodes.reserve(count.views);
  m.text_measures.reserve(count.text_leaves);
  tree.engine().reserve(tree.engine().node_count() + count.views);
  m.root = mount_recursive(tree, view, m.nodes, m.text_measures, m.intrinsic_sizes, nullptr, stack);
  return m;
}

// ---- walks over the list, each one pass in list order ----

void node_ids(MountedList nodes, std::vector<NodeId>& out);

// Rectangles of entries [begin, end) relative to (ox, oy); all zeros for an
// entry the layout did not reach.
std::vector<layout::Rect> rects_relative(MountedList nodes, std::size_t begin, std::size_t end,
                                         const layout::ComputedLayout& computed, float ox,
                                         float oy);

// The focus key of every entry that has one and was laid out.
std::vector<std::uint64_t> focus_order(MountedList nodes, const layout::ComputedLayout& computed);

struct LiveExitNode {
  std::size_t index = 0;
  std::size_t subtree_end = 0;
  std::uint64_t key = 0;
  friend bool operator==(const LiveExitNode&, const LiveExitNode&) = default;
};

// Entries whose animation keeps exit snapshots (exit flag or swap key) and
// whose snapshot `due(key)` says must be refreshed.
template <view::Message Msg, class Due>
std::vector<LiveExitNode> live_exit_nodes(const std::vector<MountedNode<Msg>>& nodes, Due&& due) {
  std::vector<LiveExitNode> out;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const auto& anim = nodes[i].rare().anim;
    if (anim && (anim->exit || anim->swap_key) && due(anim->key))
      out.push_back({i, nodes[i].subtree_end, anim->key});
  }
  return out;
}

}  // namespace mirvane::mount
