// Caret effects: when a blinking caret is shown, a drawn caret that glides
// after the real one, and a diagnostic log of widths that change between
// two measurements of the same content.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace mirvane::widgets::text_input::rico {

struct CaretEstilo {
  std::uint64_t retraso_ms = 500;  // shown steadily this long after activity
  std::uint64_t periodo_ms = 530;  // then on and off for this long each
  float tau_lejos = 40.0f;         // glide time constant for far jumps (ms)
  float escala = 120.0f;           // distance (px) at which a jump counts as far
  float tau_cerca = 90.0f;         // glide time constant for short moves (ms)
  float ancho = 1.5f;              // drawn width (px), for the host's painter
  bool parpadea = true;
  bool persigue = true;

  // Whether the caret shows at `now_ms` after the activity at `actividad_ms`,
  // and how far (ms) into the current steady or half period it is. A clock
  // behind the activity counts as no time passed.
  std::pair<bool, std::uint64_t> visible_en(std::uint64_t now_ms, std::uint64_t actividad_ms) const;
};

struct Chased {
  float x = 0.0f;
  float y = 0.0f;
  bool moving = false;

  friend bool operator==(const Chased&, const Chased&) = default;
};

// One step, `dt_ms` long, of the shown caret towards the target: it jumps
// for a vertical move, a tiny move from rest, `jump`, or a style that does
// not glide; otherwise it covers at most half the remaining distance, far
// moves faster than near ones, and snaps once within half a pixel. A point
// that is not finite jumps; a step that is not positive stays put.
Chased perseguir(float objetivo_x, float objetivo_y, float mostrado_x, float mostrado_y,
                 bool moving, float dt_ms, const CaretEstilo& estilo, bool jump);

// Two widths of the same content that differ by a pixel or more (with the
// first above 1) are appended to "/tmp/mirvane-input-jitter.log"; at most
// 200 such calls per process write, the count shared by every thread.
void avisar_ancho_inestable(float a, float b);
// The same into "mirvane-input-jitter.log" in `directorio`, sharing the
// count. Only a regular file of this user's with one link is written; any
// failure is silent.
void avisar_ancho_inestable_en(const std::string& directorio, float a, float b);

}  // namespace mirvane::widgets::text_input::rico
