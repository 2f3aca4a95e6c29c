// The state of one drag of the main window and its message-free steps: the
// movement delta, release velocity, the spring-load timer, the drag cursor,
// drag-out once per press, and the end and cancel arguments. The runtime
// holds the node's callbacks beside this state and calls them with what these
// steps give it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "mirvane/input/clock.hpp"
#include "mirvane/view/types.hpp"

namespace mirvane::input {

inline constexpr std::chrono::milliseconds kSpringLoadDelay{550};
inline constexpr std::chrono::milliseconds kVelocityWindow{100};
inline constexpr float kMinVelocitySpan = 0.001f;  // seconds
inline constexpr std::size_t kMaxSamples = 8;

// Which callback receives the movement.
enum class DragHandlerKind : std::uint8_t {
  Delta,  // draggable: (phase, dx, dy)
  At,     // draggable_at: (phase, dx, dy, x0, y0)
  Fling,  // draggable_fling: (phase, dx, dy, vx, vy); keeps samples
};

struct Sample {
  Instant t;
  double dx = 0;
  double dy = 0;
};

struct DragState {
  std::optional<std::uint64_t> payload;
  std::deque<Sample> samples;  // at most kMaxSamples, Fling only
  DragHandlerKind handler = DragHandlerKind::Delta;
  float x0 = 0, y0 = 0;  // node-local press point, At only
  std::optional<Instant> spring_start;
  std::size_t spring_index = 0;
  bool spring_fired = false;
  double last_x = 0, last_y = 0;
  std::shared_ptr<const view::CargaArrastre> shared_payload;
  bool over_target = false;
};

DragState start_drag(DragHandlerKind kind, std::optional<std::uint64_t> payload,
                     std::shared_ptr<const view::CargaArrastre> shared, double x, double y,
                     float x0 = 0, float y0 = 0);

// What the callback gets with Move; none when the pointer did not move. A Fling
// drag records the sample first, keeping the newest kMaxSamples.
struct DragArgs {
  float dx = 0, dy = 0;
  float a = 0, b = 0;  // x0, y0 for At; 0, 0 for Fling
};
std::optional<DragArgs> move_drag(DragState& d, double x, double y, Instant now);

// Release velocity in pixels per second over the last 100 ms.
std::pair<float, float> compute_drag_velocity(const std::deque<Sample>& samples, Instant now);

// One spring-load step: the target to send `on_spring_load` for, once per
// continuous hover of 550 ms.
std::optional<std::size_t> paso_del_resorte(DragState* d, std::optional<std::size_t> target,
                                            Instant now);

// The drag cursor: copy with Ctrl, grabbing over a target, else no drop.
view::CursorKind drag_cursor(bool ctrl, bool over_target) noexcept;

// Whether the pointer lies outside the window's inner size.
bool outside_window(double x, double y, double width, double height) noexcept;

// Drag-out, at most once per press: with the pointer outside and files in the
// shared payload, the notices to write and the paths for the bridge; the
// payload is released and `dragged_out` set. `dragged_out` is the runtime's dragged-out
// flag, which every left release clears.
struct DragOut {
  std::vector<std::string> paths;
  std::string notice;                                // "mirvane: arrastre entregado …"
  std::optional<std::string> notice_without_bridge;  // when there is no bridge
};
std::optional<DragOut> drag_out(DragState& d, bool& dragged_out, bool outside, bool has_bridge);

// The End arguments: (0, 0, a, b) with a, b = x0, y0 for At, the release
// velocity for Fling; a cancel (focus loss) gives Fling (0, 0, 0, 0).
DragArgs drag_end(const DragState& d, Instant now);
DragArgs cancel_args(const DragState& d);

// Focus lost: takes the drag out, so the callback gets End exactly once; no
// drop follows. None when no drag exists.
std::optional<DragArgs> cancel_drag(std::optional<DragState>& d);

}  // namespace mirvane::input
