/*
 * Finds large subtrees that paint the same frame after frame and words them as suggestions for
 * repaint boundaries. Each call to observar walks the mounted list once in order, hashes what
 * every eligible subtree paints and compares that with the previous call's hash for the same index
 * range. The streak of equal hashes lives in two maps swapped at the end, so observar has to be
 * called once per painted frame for its counts to mean frames.
 */
#include "mirvane/paint/hints.hpp"

#include <xxhash.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "platform/fatal/fatal.hpp"
#include "platform/utf8/utf8.hpp"

namespace mirvane::paint::hints {

namespace detail {
std::size_t SubtreeRangeHash::operator()(const SubtreeRange& r) const {
  const std::uint64_t k[2] = {r.start, r.end};
  return static_cast<std::size_t>(XXH3_64bits_withSeed(k, sizeof k, seed));
}

std::uint64_t fresh_seed() {
  std::random_device rd;
  return (std::uint64_t{rd()} << 32) ^ rd();
}
}  // namespace detail

namespace {
// The first `n` characters of UTF-8 text.
std::string first_chars(const std::string& s, std::size_t n) {
  return s.substr(0, platform::utf8::advance(s, 0, n));
}

std::string whole(float v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.0f", double{v});
  return buf;
}
}  // namespace

std::string describir(const SugerenciaBoundary& s) {
  std::string out = "  nodo " + std::to_string(s.indice) + " \u00b7 " + std::to_string(s.nodos) +
                    " nodos \u00b7 (" + whole(s.rect.x) + "," + whole(s.rect.y) + " " +
                    whole(s.rect.w) + "\u00d7" + whole(s.rect.h) + ") \u00b7 " +
                    std::to_string(s.cuadros_quieto) + " cuadros quieto";
  if (s.etiqueta) out += " \u00ab" + first_chars(*s.etiqueta, 28) + "\u00bb";
  return out;
}

std::vector<SugerenciaBoundary> DetectorBoundaries::observar(
    mount::MountedList nodes, const layout::ComputedLayout& computed,
    std::optional<std::size_t> hovered, std::optional<std::size_t> drop_target) {
  actual_.clear();
  std::vector<SugerenciaBoundary> out;
  std::vector<std::size_t> layered, covered;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const auto& node = nodes[i];
    const std::size_t n = node.subtree_end;
    // subtree_end is exclusive and must lie past the node itself; the unsigned n - i and the scans
    // up to n below rely on it.
    if (n <= i || n > nodes.size())
      platform::fatal::error("observar: subtree_end " + std::to_string(n) + " of node " +
                             std::to_string(i) + " outside the list of " +
                             std::to_string(nodes.size()));
    while (!layered.empty() && layered.back() <= i) layered.pop_back();
    while (!covered.empty() && covered.back() <= i) covered.pop_back();
    const bool boundary = node.rare().repaint_boundary.has_value();
    const bool is_layered = paint::cache::detail::layered(node);
    // Runs only after the node's own test, so a layered node can still be suggested while its
    // descendants cannot.
    const auto next = [&] {
      if (is_layered) layered.push_back(n);
    };
    if (!covered.empty() || boundary) {
      if (boundary) covered.push_back(n);
      next();
      continue;
    }
    const auto inside = [&](std::optional<std::size_t> k) { return k && i <= *k && *k < n; };
    bool candidate =
        layered.empty() && n - i >= min_nodos_ && !inside(hovered) && !inside(drop_target);
    for (std::size_t k = i; candidate && k < n; ++k)
      if (paint::cache::detail::live(nodes[k])) candidate = false;
    if (!candidate) {
      next();
      continue;
    }
    const auto r = computed.get(node.id);
    const float ox = r ? r->x : 0.0f, oy = r ? r->y : 0.0f;
    // Hashed relative to the subtree's own origin, so one that merely moves keeps its streak.
    const std::uint64_t h = paint::cache::boundary_hash(nodes, computed, i, n, ox, oy);
    std::uint32_t c = 1;
    // A changed hash or a range absent last frame restarts at 1. With min_cuadros_ at 30, the 30th
    // equal frame in a row gives the first suggestion, and each further equal one repeats it.
    if (auto it = previo_.find({i, n}); it != previo_.end() && it->second.hash == h)
      c = it->second.frames + 1;
    actual_[{i, n}] = {h, c};
    if (c >= min_cuadros_) {
      SugerenciaBoundary s;
      for (std::size_t k = i; k < n; ++k)
        if (nodes[k].text) {
          s.etiqueta = nodes[k].text->text;
          break;
        }
      s.indice = i;
      s.nodos = n - i;
      s.rect = r.value_or(layout::Rect{});
      s.cuadros_quieto = c;
      out.push_back(std::move(s));
      // Descendants are skipped from here on, so they lose their own streaks.
      covered.push_back(n);
    }
    next();
  }
  std::swap(previo_, actual_);
  return out;
}

}  // namespace mirvane::paint::hints
