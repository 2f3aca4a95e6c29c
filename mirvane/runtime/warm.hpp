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

#include <cstddef>
#include <string_view>

#include "mirvane/runtime/state.hpp"

namespace mirvane::runtime {

namespace detail {
inline constexpr std::string_view kTypable =
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
    "abcdefghijklmnopqrstuvwxyz{|}~";
inline constexpr std::size_t kWarmPerPass = 16;
}  // namespace detail

// One idle pass over the last frame's list and layout, `next` the first
// character not yet warmed; true while there is more to do.
bool warm_pass(mount::MountedList nodes, const ComputedLayout& layout, const LastFrame& last,
               std::size_t& next, text::TypesetterParley& ts, gpu::upload::Renderer& renderer);

// One idle pass of the warming; true while there is more to do.
template <App A>
bool warm_first_key(RuntimeState<A>& st) {
  auto& next = st.frame.warmed;
  if (next >= detail::kTypable.size()) return false;
  // Only once a frame is on screen: before it, the frame comes first.
  if (!st.frame.render_cache || !st.frame.last || !st.model) return false;
  const auto& rc = *st.frame.render_cache;
  return warm_pass(rc.mounted.nodes, rc.layout, *st.frame.last, next, st.text.typesetter,
                   st.gfx.renderer);
}

}  // namespace mirvane::runtime
