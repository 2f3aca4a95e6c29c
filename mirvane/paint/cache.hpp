// The repaint cache of the main window: subtrees marked as repaint
// boundaries are recorded once into a scene of their own, relative to their
// origin, and appended again while nothing they paint has changed.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mirvane/layout/computed_layout.hpp"
#include "mirvane/mount/entry.hpp"
#include "mirvane/mount/id_map.hpp"
#include "mirvane/paint/range.hpp"
#include "mirvane/paint/text_memo.hpp"
#include "mirvane/scene/fingerprint.hpp"
#include "mirvane/scene/scene.hpp"
#include "platform/fatal/fatal.hpp"

namespace mirvane::paint::cache {

struct CachedBoundary {
  scene::Scene scene;  // painted with the boundary's origin at (0, 0)
  std::uint64_t hash = 0;
};

class RepaintCache;

// Paints the whole list. With a window (scene coordinates), subtrees that
// show nothing in it are passed over, a boundary among them too: it is
// neither painted nor counted, and a recording it has is kept for when it
// shows again. Recordings are always made whole, since a hit may append one
// anywhere.
void paint_cached(scene::Scene& scene, mount::MountedList nodes,
                  const layout::ComputedLayout& computed, text::TypesetterParley& ts,
                  std::optional<std::size_t> hovered, std::optional<std::size_t> drop_target,
                  RepaintCache& cache, std::optional<scene::Rect> window = std::nullopt);

class RepaintCache {
 public:
  static RepaintCache new_() { return RepaintCache{}; }
  void begin_frame() {
    used_.clear();
    texts_.begin_frame();
  }
  // Drops every entry whose key was not used this frame.
  void gc() {
    entries_.retain([&](std::uint64_t k, const CachedBoundary&) { return used_.contains(k); });
  }
  void clear() {
    entries_.clear();
    used_.clear();
    texts_.clear();
  }
  std::uint64_t hits() const { return hits_; }
  std::uint64_t misses() const { return misses_; }
  std::size_t size() const { return entries_.size(); }
  // The plain texts of the last frames, so unchanged texts are not laid out
  // again however many a frame paints.
  const TextMemo& texts() const { return texts_; }

 private:
  friend void paint_cached(scene::Scene&, mount::MountedList, const layout::ComputedLayout&,
                           text::TypesetterParley&, std::optional<std::size_t>,
                           std::optional<std::size_t>, RepaintCache&, std::optional<scene::Rect>);
  mount::IdMap<CachedBoundary> entries_;
  mount::IdMap<bool> used_;
  TextMemo texts_;
  std::uint64_t hits_ = 0;
  std::uint64_t misses_ = 0;
};

void hash_color(const view::Color& c, scene::Hasher& h);

namespace detail {
void hash_text(const view::TextSpec& t, scene::Hasher& h);
void hash_gradient(const scene::Gradient& g, scene::Hasher& h);
void hash_image(const scene::ImageBrush& b, scene::Hasher& h);
void hash_scene(const scene::Scene& s, scene::Hasher& h);
void hash_string(std::string_view s, scene::Hasher& h);

template <class T>
void opt_f(const std::optional<T>& v, scene::Hasher& h) {
  h.word(v.has_value());
  if (v) h.f64(static_cast<double>(*v));
}

void hash_insets(const std::optional<view::Insets>& i, scene::Hasher& h);
void hash_shadow(const view::Shadow& s, scene::Hasher& h);
void hash_affine(const scene::Affine& a, scene::Hasher& h);
void hash_clips(const std::optional<view::ClipEllipse>& e,
                const std::optional<view::ClipPolygon>& p,
                const std::optional<view::ClipPath>& path, scene::Hasher& h);
void hash_mask(const std::optional<scene::ImageBrush>& image,
               const std::vector<view::MaskLayer>& layers,
               const std::optional<view::MaskPlacement>& placement, scene::Hasher& h);
void hash_filters(const std::vector<view::FilterOp>& filters, scene::Hasher& h);

// Every rare field the paint walk reads.
void hash_rare(const view::RareData& r, scene::Hasher& h);

// Opens a layer, a transform or a sticky offset when painted.
bool layered(const mount::MountedEntry& n);

// Paints differently from frame to frame with the same properties.
bool live(const mount::MountedEntry& n);
}  // namespace detail

// The hash of what nodes [start, end) paint, rectangles relative to (ox, oy).
std::uint64_t boundary_hash(mount::MountedList nodes, const layout::ComputedLayout& computed,
                            std::size_t start, std::size_t end, float ox, float oy);

}  // namespace mirvane::paint::cache
