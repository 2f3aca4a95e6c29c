// Device loss on every acquire (MIRVANE_SIMULATE_DEVICE_LOSS=1): each redraw
// of the main window rebuilds the whole GPU stack.
#include <malloc.h>
#include <unistd.h>

#include "mirvane/runtime/tests/probe_p.hpp"

// AddressSanitizer's count of live heap bytes, when it is linked in.
extern "C" __attribute__((weak)) std::size_t __sanitizer_get_current_allocated_bytes();

namespace {

std::size_t live_bytes() {
  if (__sanitizer_get_current_allocated_bytes != nullptr)
    return __sanitizer_get_current_allocated_bytes();
  return mallinfo2().uordblks;
}

using namespace probe;

class ContinuousLoss : public WithRuntime {};

// Twenty rounds, each a rebuild with one secondary window: sized for a
// sanitizer build on a shared machine (a hundred take over a minute there).
TEST_F(ContinuousLoss, RebuildsInARowKeepTheModelAndMemoryFlat) {
  rt_->resumed(*loop_);
  abrir("mirvane sec continua", 1);
  rt_->dispatch_model(3);
  rt_->state->pointer.focused_key = 7;
  testing::internal::CaptureStderr();
  const auto round = [&](int n) {
    for (int i = 0; i < n; ++i) {
      redraw();
      redraw_secondary(0);
    }
  };
  round(5);
  const std::size_t before = live_bytes();
  round(15);
  const std::size_t after = live_bytes();
  const std::string err = testing::internal::GetCapturedStderr();
  std::size_t made = 0;
  for (std::size_t p = 0; (p = err.find("stack GPU reconstruido", p)) != std::string::npos; ++p)
    ++made;
  EXPECT_EQ(made, 20u);
  EXPECT_LT(after, before + (4u << 20)) << before << " -> " << after;
  EXPECT_EQ(*rt_->state->model, 3);
  EXPECT_EQ(rt_->state->pointer.focused_key, std::optional<std::uint64_t>(7));
  EXPECT_EQ(rt_->secondary.size(), 1u);
}

// Last in the file: muting is for the rest of the process.
TEST_F(ContinuousLoss, ABrokenPipeOnStandardErrorDoesNotStopTheRebuilds) {
  rt_->resumed(*loop_);
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  close(pipe_fds[0]);
  const int err = dup(2);
  dup2(pipe_fds[1], 2);
  close(pipe_fds[1]);
  const auto* device = rt_->state->gfx.hal.device.get();
  for (int i = 0; i < 3; ++i) redraw();
  dup2(err, 2);
  close(err);
  EXPECT_TRUE(platform::aviso::muted());
  EXPECT_NE(rt_->state->gfx.hal.device.get(), device);
  EXPECT_FALSE(rt_->state->frame.device_lost);
  EXPECT_EQ(*rt_->state->model, 0);
}

}  // namespace
