// What the first key typed into the focused text field will draw, made ready
// while the window is idle after its first present, so that the first key
// costs what later ones do: each character a key can type, laid out alone in
// the field's font (what the typesetter then has cached for a text of one
// character) and rasterised by the frame's own replayer (whose font caches
// then hold its glyph), and measured as the field measures its text to keep
// the caret in sight (by a typesetter of its own, made on first use: about
// 10 ms, which the first key otherwise paid inside its view). A few
// characters per idle pass, so that an event waits for one pass at most.
// They are drawn into the replayer's image over one tile where the field's
// text starts, never uploaded: the next frame draws that tile again from its
// own scene.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include "mirvane/runtime/state.hpp"
#include "mirvane/text/draw.hpp"
#include "mirvane/widgets/text_input/measure.hpp"

namespace mirvane::runtime {

namespace detail {
inline constexpr std::string_view kTypable =
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
    "abcdefghijklmnopqrstuvwxyz{|}~";
inline constexpr std::size_t kWarmPerPass = 16;
}  // namespace detail

// One idle pass of the warming; true while there is more to do.
template <App A>
bool warm_first_key(RuntimeState<A>& st) {
  auto& next = st.frame.warmed;
  if (next >= detail::kTypable.size()) return false;
  // Only once a frame is on screen: before it, the frame comes first.
  if (!st.frame.render_cache || !st.frame.last || !st.model) return false;
  const auto& rc = *st.frame.render_cache;
  const auto& nodes = rc.mounted.nodes;
  // The focused field and the text leaf inside it.
  std::optional<std::size_t> leaf;
  for (std::size_t i = 0; i < nodes.size() && !leaf; ++i) {
    const auto& n = nodes[i];
    if (!n.semantics || n.semantics->role != view::Role::TextInput ||
        !n.semantics->focused.value_or(false))
      continue;
    for (std::size_t j = i + 1; j < n.subtree_end && j < nodes.size(); ++j)
      if (nodes[j].text) {
        leaf = j;
        break;
      }
  }
  const auto rect = leaf ? rc.layout.get(nodes[*leaf].id) : std::nullopt;
  if (!rect || !(rect->x >= 0) || !(rect->y >= 0)) {
    next = detail::kTypable.size();  // nothing to warm
    return false;
  }
  const view::TextSpec& t = *nodes[*leaf].text;
  const std::uint32_t W = st.frame.last->width, H = st.frame.last->height;
  const auto tile = [](float v) { return static_cast<std::uint32_t>(std::floor(v / 32.0f)) * 32u; };
  const scene::PixelRect px{std::min(tile(rect->x), W), std::min(tile(rect->y), H),
                            std::min(tile(rect->x) + 32u, W), std::min(tile(rect->y) + 32u, H)};
  if (px.empty()) {
    next = detail::kTypable.size();
    return false;
  }
  scene::Scene s;
  const std::size_t end = std::min(next + detail::kWarmPerPass, detail::kTypable.size());
  for (; next < end; ++next) {
    (void)widgets::text_input::medir_crudo(detail::kTypable.substr(next, 1),
                                           widgets::text_input::Metricas{});
    const text::Layout l = st.text.typesetter.layout(
        detail::kTypable.substr(next, 1), t.size, std::nullopt, 0, t.line_height, t.italic,
        t.family, t.weight, t.underline, t.strikethrough, t.letter_spacing, t.word_spacing);
    text::draw_layout(s, l, t.color, px.x0, px.y0);
  }
  const scene::PixelRect within[] = {px};
  if (st.gfx.renderer.replayer().render_within(s, within, {}, {0, 0, 0, 1}))
    st.gfx.renderer.target_modified(px);
  else
    st.gfx.renderer.target_modified();
  return next < detail::kTypable.size();
}

}  // namespace mirvane::runtime
