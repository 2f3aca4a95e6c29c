/*
 * Holds the parts of mounting that need no message type, compiled once for every application. The
 * list helpers walk entries in list order and look up rectangles by node id, and layout errors are
 * turned into text before the process ends.
 */
#include "mirvane/mount/mount.hpp"

#include "platform/fatal/fatal.hpp"

namespace mirvane::mount {

MountedEntry::MountedEntry() = default;
MountedEntry::MountedEntry(MountedEntry&&) noexcept = default;
MountedEntry& MountedEntry::operator=(MountedEntry&&) noexcept = default;
MountedEntry::~MountedEntry() = default;
// The copy's rare_block stays null, so rare() reads defaults until the typed entry fills it in.
MountedEntry::MountedEntry(const MountedEntry& o)
    : view::NodeData(o),
      id(o.id),
      subtree_end(o.subtree_end),
      memo_key(o.memo_key),
      has_layout_builder(o.has_layout_builder),
      underlay(o.underlay) {}

const view::RareData& MountedEntry::rare_defaults() {
  // Only ever read: the defaults of a block no view set.
  struct Defaults : view::RareData {};
  // Built on the first call and shared by every entry without a rare block.
  static const Defaults defaults;
  return defaults;
}

void node_ids(MountedList nodes, std::vector<NodeId>& out) {
  out.clear();
  out.reserve(nodes.size());
  for (const auto& n : nodes) out.push_back(n.id);
}

std::vector<layout::Rect> rects_relative(MountedList nodes, std::size_t begin, std::size_t end,
                                         const layout::ComputedLayout& computed, float ox,
                                         float oy) {
  std::vector<layout::Rect> out;
  out.reserve(end > begin ? end - begin : 0);
  for (std::size_t i = begin; i < end && i < nodes.size(); ++i) {
    const auto r = computed.get(nodes[i].id);
    // A node without a rectangle still gets an empty one, so out[i] matches entry begin + i, as
    // splice_memos expects. With origin (10, 10), a rectangle at (30, 40) moves to (20, 30).
    out.push_back(r ? geometry::translated(*r, -ox, -oy) : layout::Rect{});
  }
  return out;
}

std::vector<std::uint64_t> focus_order(MountedList nodes, const layout::ComputedLayout& computed) {
  std::vector<std::uint64_t> out;
  for (const auto& n : nodes) {
    if (!n.rare_block) continue;
    const auto& key = n.rare_block->focus_key;
    // Nodes without a rectangle are skipped; a key carried by two nodes appears twice.
    if (key && computed.get(n.id)) out.push_back(*key);
  }
  return out;
}

view::TextMeasure text_measure_of(const view::TextSpec& t) {
  return static_cast<const view::TextMeasure&>(t);
}

namespace detail {

void layout_failure(std::string_view what, const layout::LayoutError& e) {
  std::string text(what);
  text += ": ";
  text += e.texto();
  platform::fatal::error(text);
}

void layout_failure(std::string_view what, platform::flexlayout::Error e) {
  layout_failure(what, layout::LayoutError::from(e));
}

}  // namespace detail
}  // namespace mirvane::mount
