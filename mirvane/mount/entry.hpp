// An entry of the mounted list without its messages, and the list as code
// that reads no message sees it: painting, hit testing, accessibility and
// the over layer are written over these once, for every application.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "mirvane/layout/computed_layout.hpp"
#include "mirvane/layout/layout_tree.hpp"
#include "mirvane/scene/scene.hpp"
#include "mirvane/view/node_data.hpp"

namespace mirvane::mount {

using layout::NodeId;

// The fields of a mounted entry that carry no message. Made only as the base
// of a `MountedNode<Msg>`, so an entry reached through this type always is one.
struct MountedEntry : view::NodeData {
  NodeId id = 0;
  std::size_t subtree_end = 0;
  // Always a `ViewRare<Msg>` of the entry's application, or null.
  std::unique_ptr<view::RareData> rare_block;
  std::optional<std::uint64_t> memo_key;
  bool has_layout_builder = false;
  view::Boxed<scene::Scene> underlay;

  // The rare fields, every default when the view had no rare block.
  const view::RareData& rare() const { return rare_block ? *rare_block : rare_defaults(); }

 protected:
  // Defined once, in the library, not in every user.
  MountedEntry();
  MountedEntry(MountedEntry&&) noexcept;
  MountedEntry& operator=(MountedEntry&&) noexcept;
  ~MountedEntry();
  // All but the rare block, which only the typed entry can copy.
  MountedEntry(const MountedEntry& o);

 private:
  static const view::RareData& rare_defaults();
};

// The handlers an entry carries, one bit each: what hit testing and the
// accessibility tree ask of a node's messages and callbacks.
enum Handler : std::uint32_t {
  kOnClick = 1u << 0,
  kOnClickAt = 1u << 1,
  kOnClickScreen = 1u << 2,
  kDraggable = 1u << 3,
  kDraggableAt = 1u << 4,
  kDraggableFling = 1u << 5,
  kOnRightClick = 1u << 6,
  kOnRightClickAt = 1u << 7,
  kOnRightClickScreen = 1u << 8,
  kOnMiddleClick = 1u << 9,
  kOnDoubleTap = 1u << 10,
  kOnDoubleTapAt = 1u << 11,
  kOnLongPress = 1u << 12,
  kOnLongPressAt = 1u << 13,
  kOnDrop = 1u << 14,
  kOnPointerMove = 1u << 15,
  kOnScale = 1u << 16,
  kOnRotate = 1u << 17,
  kOnScroll = 1u << 18,
  kOnScrollChain = 1u << 19,
  kOnA11yFocus = 1u << 20,
  kA11yScrollIntoView = 1u << 21,
  kA11yTextEdit = 1u << 22,
  kA11ySetValue = 1u << 23,
};

// A mounted list of any application, read without its messages: the
// entries' common part at a fixed stride, and the handlers each carries read
// from its typed fields as they are now. Valid while the list is unchanged.
class MountedList {
 public:
  MountedList() = default;
  // From the list itself, so the code over this type is called with it.
  template <class Node>
  requires std::derived_from<Node, MountedEntry> MountedList(
      const std::vector<Node>& nodes)  // NOLINT: stands for the list
      : first_(reinterpret_cast<const std::byte*>(static_cast<const MountedEntry*>(nodes.data()))),
        stride_(sizeof(Node)),
        size_(nodes.size()),
        handlers_(&Node::handlers_of) {}

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const MountedEntry& operator[](std::size_t i) const {
    return *std::launder(reinterpret_cast<const MountedEntry*>(first_ + i * stride_));
  }
  // The handler bits of entry i.
  std::uint32_t handlers(std::size_t i) const { return handlers_((*this)[i]); }

  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = MountedEntry;
    using difference_type = std::ptrdiff_t;
    using pointer = const MountedEntry*;
    using reference = const MountedEntry&;
    iterator() = default;
    iterator(const MountedList* l, std::size_t i) : l_(l), i_(i) {}
    reference operator*() const { return (*l_)[i_]; }
    pointer operator->() const { return &(*l_)[i_]; }
    iterator& operator++() {
      ++i_;
      return *this;
    }
    iterator operator++(int) {
      iterator t = *this;
      ++i_;
      return t;
    }
    friend bool operator==(const iterator& a, const iterator& b) { return a.i_ == b.i_; }

   private:
    const MountedList* l_ = nullptr;
    std::size_t i_ = 0;
  };
  iterator begin() const { return {this, 0}; }
  iterator end() const { return {this, size_}; }

 private:
  const std::byte* first_ = nullptr;
  std::size_t stride_ = 0;
  std::size_t size_ = 0;
  std::uint32_t (*handlers_)(const MountedEntry&) = nullptr;
};

}  // namespace mirvane::mount
