// The frame's motion, paint-over and over-layer steps over the lists without
// messages: exit ghosts, ripples and the drag ghost, the over layer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mirvane/gpu/hal.hpp"
#include "mirvane/mount/fn_ref.hpp"
#include "mirvane/runtime/overlay/over.hpp"
#include "mirvane/runtime/steps/roles.hpp"

namespace mirvane::runtime::steps {

// Snapshots of the nodes that may leave (`entry` gives entry i of the main
// list to set its underlay aside), then the exit ghosts.
void exit_ghosts(FrameRoles st, const FrameLists& l,
                 mount::FnRef<mount::MountedEntry&(std::size_t)> entry, windowing::Instant t,
                 std::uint32_t W, std::uint32_t H);

// Ripples, then the drag ghost; true while ripples run.
bool ripples_and_drag_ghost(FrameRoles st, const FrameLists& l, windowing::Instant t);

// The over layer of the frame's lists, composited through the GPU.
over::Outcome over_layer(FrameRoles st, const FrameLists& l, gpu::CommandEncoder& enc,
                         const gpu::Frame& f, bool stats);

// The same for a frame drawn by the CPU alone, onto its pixels.
over::Outcome over_layer_host(FrameRoles st, const FrameLists& l, const gpu::Frame& f, bool stats);

}  // namespace mirvane::runtime::steps
