// ComputedLayout: the absolute rectangle of every node a layout pass reached,
// keyed by layout node id. An open-addressing map hashed with xxHash under a
// per-map random seed; its storage is recycled from pass to pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace mirvane::layout {

struct Rect {
  float x = 0;
  float y = 0;
  float w = 0;
  float h = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// A node's resolved padding plus border per side: what lies between its
// border box and its content box.
struct BoxEdges {
  float left = 0;
  float right = 0;
  float top = 0;
  float bottom = 0;
  friend bool operator==(const BoxEdges&, const BoxEdges&) = default;
};

// A node's rectangle and edges, read together.
struct Placement {
  Rect rect;
  BoxEdges edges;
};

class ComputedLayout {
 public:
  ComputedLayout();  // empty, no storage, fresh seed

  // The node's rectangle if the last pass that filled this map reached it.
  std::optional<Rect> get(std::uint64_t id) const;
  // The node's padding and border as the pass resolved them.
  std::optional<BoxEdges> edges(std::uint64_t id) const;
  // Both with one probe, for walks that read both of every node.
  std::optional<Placement> placement(std::uint64_t id) const;
  // out[k] = placement(ids[k]) for every k (out has room for all): the
  // buckets are found and fetched first, so the misses of a long walk overlap.
  void placements(std::span<const std::uint64_t> ids,
                  std::span<std::optional<Placement>> out) const;
  // Inserts or replaces.
  void insert(std::uint64_t id, Rect r, BoxEdges e = {});
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Entries the current storage holds without growing.
  std::size_t capacity() const { return capacity_for_buckets(ctrl_.size()); }

  // Empties the map for the next pass. Storage more than four times what the
  // last pass needed shrinks to the smallest that holds twice that; otherwise
  // it is kept, so a steady frame size never reallocates.
  void limpiar();

  // The capacity of the smallest storage that holds `n` entries.
  static std::size_t capacity_for(std::size_t n) { return capacity_for_buckets(buckets_for(n)); }

 private:
  struct Slot {
    std::uint64_t key;
    Rect value;
    BoxEdges edges;
  };
  static std::size_t buckets_for(std::size_t n);
  static std::size_t capacity_for_buckets(std::size_t buckets);
  std::size_t bucket_of(std::uint64_t key) const;
  void rehash(std::size_t buckets);

  std::vector<std::uint8_t> ctrl_;  // 1 where the slot is taken
  std::vector<Slot> slots_;
  std::size_t size_ = 0;
  std::uint64_t seed_;
};

}  // namespace mirvane::layout
