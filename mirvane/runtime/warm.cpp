/*
 * Warms a batch of characters per call by laying them out and drawing them over the 32-pixel tile
 * where the focused field's text starts. The caller's `next` carries progress between calls. With
 * no usable leaf or tile it jumps to the end, so warm_first_key stops calling.
 */
#include "mirvane/runtime/warm.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "mirvane/text/draw.hpp"
#include "mirvane/widgets/text_input/measure.hpp"

namespace mirvane::runtime {

bool warm_pass(mount::MountedList nodes, const ComputedLayout& layout, const LastFrame& last,
               std::size_t& next, text::TypesetterParley& ts, gpu::upload::Renderer& renderer) {
  // The focused field and the text leaf inside it.
  std::optional<std::size_t> leaf;
  for (std::size_t i = 0; i < nodes.size() && !leaf; ++i) {
    const auto& n = nodes[i];
    if (!n.semantics || n.semantics->role != view::Role::TextInput ||
        !n.semantics->focused.value_or(false))
      continue;
    // Descendants follow their node in the list up to `subtree_end`, exclusive; a focused field
    // without text leaves the outer search running.
    for (std::size_t j = i + 1; j < n.subtree_end && j < nodes.size(); ++j)
      if (nodes[j].text) {
        leaf = j;
        break;
      }
  }
  const auto rect = leaf ? layout.get(nodes[*leaf].id) : std::nullopt;
  // Negated comparisons also reject NaN, which `tile` could not convert to unsigned.
  if (!rect || !(rect->x >= 0) || !(rect->y >= 0)) {
    next = detail::kTypable.size();  // nothing to warm
    return false;
  }
  const view::TextSpec& t = *nodes[*leaf].text;
  const std::uint32_t W = last.width, H = last.height;
  const auto tile = [](float v) { return static_cast<std::uint32_t>(std::floor(v / 32.0f)) * 32u; };
  // In a frame 80 wide, x = 70.5 gives 64 to 80; x = 100 gives 80 to 80, which is empty.
  const scene::PixelRect px{std::min(tile(rect->x), W), std::min(tile(rect->y), H),
                            std::min(tile(rect->x) + 32u, W), std::min(tile(rect->y) + 32u, H)};
  if (px.empty()) {
    next = detail::kTypable.size();
    return false;
  }
  scene::Scene s;
  // The 95 characters take six passes: five of 16, then 15 from `next` = 80, which returns false.
  const std::size_t end = std::min(next + detail::kWarmPerPass, detail::kTypable.size());
  for (; next < end; ++next) {
    (void)widgets::text_input::medir_crudo(detail::kTypable.substr(next, 1),
                                           widgets::text_input::Metricas{});
    const text::Layout l = ts.layout(detail::kTypable.substr(next, 1), t.size, std::nullopt, 0,
                                     t.line_height, t.italic, t.family, t.weight, t.underline,
                                     t.strikethrough, t.letter_spacing, t.word_spacing);
    text::draw_layout(s, l, t.color, px.x0, px.y0);
  }
  const scene::PixelRect within[] = {px};
  // Into the replayer's scratch alone: its image may be the window's, which
  // the server may still be reading.
  (void)renderer.replayer().warm_within(s, within, {0, 0, 0, 1});
  return next < detail::kTypable.size();
}

}  // namespace mirvane::runtime
