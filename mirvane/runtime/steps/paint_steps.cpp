/*
 * Adds to a frame what lies beyond the plain painting of its main list. Exit ghosts, ripples and
 * the drag ghost are drawn into the shared `st.frame.scene`, while the over layer goes through
 * `over::paso`, which works with `st.frame.over` and either a GPU encoder or the CPU renderer.
 */
#include "mirvane/runtime/steps/paint_steps.hpp"

#include "mirvane/paint/range.hpp"
#include "mirvane/runtime/overlay/ghost.hpp"
#include "platform/fatal/fatal.hpp"

namespace mirvane::runtime::steps {

void exit_ghosts(FrameRoles st, const FrameLists& l,
                 mount::FnRef<mount::MountedEntry&(std::size_t)> entry, windowing::Instant t,
                 std::uint32_t W, std::uint32_t H) {
  for (const auto& p : st.motion.anims.live_exit_nodes(l.mounted, t)) {
    mount::MountedEntry& n = entry(p.index);
    // The animation is dereferenced when the snapshot is stored below, so a live exit node without
    // one is fatal here.
    if (!n.rare_block || !n.rare_block->anim) platform::fatal::error("nodo exit lleva anim");
    const auto r = motion::hero::finite_rect(l.layout, n.id);
    // The snapshot's centre: x = 10 and w = 40 give cx = 30; without a finite rectangle it is (0,
    // 0).
    const float cx = r ? r->x + r->w * 0.5f : 0.0f, cy = r ? r->y + r->h * 0.5f : 0.0f;
    // Set aside only while the subtree is painted, so that the snapshot leaves it out; the entry
    // gets it back below.
    auto under = std::move(n.underlay);
    scene::Scene snap;
    paint::range::paint_range(snap, l.mounted, l.layout, st.text.typesetter, p.index, p.subtree_end,
                              {});
    n.underlay = std::move(under);
    st.motion.anims.store_live_exit_en(p.key, std::move(snap), cx, cy, *n.rare_block->anim, t);
  }
  // Runs even when no node was snapshotted above.
  st.motion.anims.replay_ghosts(st.frame.scene, t, W, H);
}

bool ripples_and_drag_ghost(FrameRoles st, const FrameLists& l, windowing::Instant t) {
  const bool rippling = st.motion.ripples.paint(st.frame.scene, l.mounted, l.layout, t);
  // A drag without a shared payload has no ghost, and the ghost does not affect the result.
  if (st.pointer.drag && st.pointer.drag->shared_payload) {
    const auto [w, h] = st.gfx.surface->configured_size();
    ghost::draw_ghost(st.frame.scene, *st.pointer.drag->shared_payload,
                      static_cast<float>(st.pointer.position[0]),
                      static_cast<float>(st.pointer.position[1]), w, h, st.text.typesetter);
  }
  return rippling;
}

namespace {

// The frame's lists as the over layer's step reads them.
struct OverLists {
  over::PaintList main;
  std::optional<over::PaintList> overlay;
  explicit OverLists(const FrameLists& l) : main{l.mounted, l.layout, l.hover, l.drop_target} {
    // The overlay never has a drop target of its own.
    if (l.overlay_layout)
      overlay.emplace(over::PaintList{l.overlay, *l.overlay_layout, l.overlay_hover, std::nullopt});
  }
};

}  // namespace

over::Outcome over_layer(FrameRoles st, const FrameLists& l, gpu::CommandEncoder& enc,
                         const gpu::Frame& f, bool stats) {
  over::Gpu gpu{st.gfx.hal,
                st.gfx.overlay_compositor,
                enc,
                f.intermediate_view,
                over::raster_of(st.gfx.renderer, st.gfx.hal),
                over::aviso};
  // `paso` gets a pointer into `lists`, so it stays a named local until the call returns.
  const OverLists lists(l);
  return over::paso(gpu, st.frame.over, lists.main, lists.overlay ? &*lists.overlay : nullptr,
                    st.text.typesetter, f.width, f.height, over::Switches::from_process(), stats);
}

over::Outcome over_layer_host(FrameRoles st, const FrameLists& l, const gpu::Frame& f, bool stats) {
  over::Host host{st.gfx.renderer, f, over::aviso};
  const OverLists lists(l);
  return over::paso(host, st.frame.over, lists.main, lists.overlay ? &*lists.overlay : nullptr,
                    st.text.typesetter, f.width, f.height, over::Switches::from_process(), stats);
}

}  // namespace mirvane::runtime::steps
