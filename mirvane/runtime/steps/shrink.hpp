// Memory sized to a larger window, given back once the window is small again.
//
// A frame's buffers are as large as the window (the replayer's image, the
// renderer's upload buffer, the driver's swap-chain images). When a large one
// is freed, glibc's allocator raises its mmap threshold to that block's size,
// so the next ones come from its heaps, which it trims only at their top: after
// a few resizes up to 2000 px the process kept hundreds of megabytes that no
// frame used any more. Once a frame is presented at half the largest area or
// less, the renderer drops its spare buffers and the allocator is asked to
// hand its free pages back to the system; the largest area then starts again
// from the present one, so a window that shrinks step by step does this a few
// times, not at every step.
#pragma once

#include <cstdint>

namespace mirvane::runtime {

class ShrinkWatch {
 public:
  // A frame of `width` × `height` was presented: whether memory is to be
  // given back now.
  bool presented(std::uint32_t width, std::uint32_t height) noexcept;

 private:
  std::uint64_t largest_ = 0;
};

// Hands the allocator's free pages back to the system, in every arena.
void give_back_free_memory() noexcept;

// From now on every block of 256 KiB or more has a mapping of its own, given
// back to the system when it is freed. glibc otherwise raises that size to
// the largest block freed so far, and the next blocks below it come from the
// heaps: the many-megabyte temporaries of opening a large document then
// leave holes that the document's own entries only partly fill, about a
// fifth more than the document itself at the peak. Called once, at start.
void map_large_blocks_apart() noexcept;

}  // namespace mirvane::runtime
