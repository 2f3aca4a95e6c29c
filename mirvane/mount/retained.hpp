// The retained mount: when a frame's tree has exactly the shape of the last
// one, it is mounted onto the existing layout nodes, and only nodes whose
// style or measured text changed are marked dirty, so the engine's caches
// survive; otherwise the layout tree is cleared and mounted afresh. The
// previous frame's lists and tables are recycled.
#pragma once

#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "mirvane/mount/mount.hpp"

namespace mirvane::mount {

// Kept by the caller from frame to frame.
template <view::Message Msg>
struct RetainedLayout {
  std::vector<NodeId> node_ids;                          // of every entry, in list order
  std::vector<std::uint32_t> shape;                      // child counts, pre-order
  std::vector<std::optional<std::uint64_t>> signatures;  // measure signatures, list order
  std::vector<std::uint32_t> spare_shape;
  std::vector<std::optional<std::uint64_t>> spare_signatures;
  MountStack<Msg> stack;  // empty between frames; kept for its storage
  NodeId root = 0;
};

template <view::Message Msg>
struct RetainedMount {
  Mounted<Msg> mounted;
  RetainedLayout<Msg> retained;
  bool recycled = false;  // the layout nodes were reused
};

namespace detail {
// The signature of a text without colour runs or spans.
std::uint64_t text_signature(const view::TextSpec& t);
// `base` with the bit patterns of an intrinsic size folded in.
std::uint64_t fold_intrinsic(std::uint64_t base, const IntrinsicSize& s);
}  // namespace detail

namespace retained {

// Appends the child count of `view` and of every descendant, pre-order. A
// view carrying a memo counts as childless and its children are skipped:
// they are never mounted, so reuse by index must not count them.
template <view::Message Msg>
void view_child_counts(const view::View<Msg>& view, std::vector<std::uint32_t>& out,
                       std::vector<const view::View<Msg>*>& scratch) {
  scratch.clear();
  scratch.push_back(&view);
  while (!scratch.empty()) {
    const view::View<Msg>* v = scratch.back();
    scratch.pop_back();
    const bool memo = v->fields.rare && v->fields.rare->memo;
    const auto& kids = v->fields.children;
    out.push_back(memo ? 0u : static_cast<std::uint32_t>(kids.size()));
    if (memo) continue;
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) scratch.push_back(&*it);
  }
}
template <view::Message Msg>
void view_child_counts(const view::View<Msg>& view, std::vector<std::uint32_t>& out) {
  std::vector<const view::View<Msg>*> scratch;
  view_child_counts(view, out, scratch);
}

// 0 without text or with colour runs; absent with spans (re-measured every
// frame); otherwise a hash of what measuring reads, colour, underline and
// strikethrough left out.
template <view::Message Msg>
std::optional<std::uint64_t> measure_sig_of(const MountedNode<Msg>& e) {
  if (!e.text || e.text->runs) return 0;
  if (e.text->spans) return std::nullopt;
  return detail::text_signature(*e.text);
}

// The entry's signature with its intrinsic size, if it has one, folded in, so
// that a changed size is measured again.
template <view::Message Msg>
std::optional<std::uint64_t> measure_sig_with(const MountedNode<Msg>& e,
                                              const IdMap<IntrinsicSize>& sizes) {
  std::optional<std::uint64_t> s = measure_sig_of(e);
  if (s) {
    if (const IntrinsicSize* size = sizes.find(e.id)) s = detail::fold_intrinsic(*s, *size);
  }
  return s;
}

// The new shape and signatures become current; the old ones become the spare
// buffers, and the previous spares are released.
template <view::Message Msg>
void intercambiar_retenido(RetainedLayout<Msg>& r, std::vector<std::uint32_t>&& shape,
                           std::vector<std::optional<std::uint64_t>>&& signatures) {
  r.spare_shape = std::move(r.shape);
  r.shape = std::move(shape);
  r.spare_signatures = std::move(r.signatures);
  r.signatures = std::move(signatures);
}

template <view::Message Msg>
RetainedMount<Msg> mount_incremental_reciclando(
    layout::LayoutTree& tree, view::View<Msg> view,
    std::type_identity_t<std::optional<RetainedLayout<Msg>>> retained,
    std::type_identity_t<std::optional<Mounted<Msg>>> previous) {
  // The record, or an empty one.
  const bool had_record = retained.has_value();
  RetainedLayout<Msg> rec = had_record ? std::move(*retained) : RetainedLayout<Msg>{};
  // The new shape, into the spare buffer.
  std::vector<std::uint32_t> shape = std::move(rec.spare_shape);
  shape.clear();
  view_child_counts(view, shape, rec.stack.walk);
  const bool equal = had_record && shape == rec.shape;
  // Last frame's list and tables, emptied.
  Mounted<Msg> m = previous ? std::move(*previous) : Mounted<Msg>{};
  m.nodes.clear();
  m.text_measures.clear();
  m.intrinsic_sizes.clear();
  std::vector<std::optional<std::uint64_t>> sigs = std::move(rec.spare_signatures);
  sigs.clear();

  m.nodes.reserve(shape.size());  // one entry per counted view
  if (equal) {
    // Same shape: onto the same layout nodes; a changed text is marked.
    m.root = mount::mount_recursive(tree, view, m.nodes, m.text_measures, m.intrinsic_sizes,
                                    &rec.node_ids, rec.stack);
    for (std::size_t j = 0; j < m.nodes.size(); ++j) {
      const std::optional<std::uint64_t> s = measure_sig_with(m.nodes[j], m.intrinsic_sizes);
      const bool changed =
          j >= rec.signatures.size() || !s || !rec.signatures[j] || *s != *rec.signatures[j];
      if (changed) {
        if (auto r = tree.mark_dirty(m.nodes[j].id); !r)
          detail::layout_failure("layout node", r.error());
      }
      sigs.push_back(s);
    }
  } else {
    // Otherwise afresh.
    tree.clear();
    tree.engine().reserve(shape.size());
    m.root = mount::mount_recursive(tree, view, m.nodes, m.text_measures, m.intrinsic_sizes,
                                    nullptr, rec.stack);
    mount::node_ids(m.nodes, rec.node_ids);
    for (const auto& e : m.nodes) sigs.push_back(measure_sig_with(e, m.intrinsic_sizes));
  }
  // The record for the next frame: its root, and the new shape and signatures.
  rec.root = m.root;
  rec.stack.ids.clear();
  intercambiar_retenido(rec, std::move(shape), std::move(sigs));
  // A list far larger than the frame needs gives storage back.
  const std::size_t need = std::max<std::size_t>(m.nodes.size(), 1);
  if (m.nodes.capacity() > 4 * need) {
    std::vector<MountedNode<Msg>> smaller;
    smaller.reserve(2 * need);
    for (auto& e : m.nodes) smaller.push_back(std::move(e));
    m.nodes = std::move(smaller);
  }
  return {std::move(m), std::move(rec), equal};
}

}  // namespace retained
}  // namespace mirvane::mount
