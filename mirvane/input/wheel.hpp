// Wheel input: where a movement comes from, which way the user wants it to scroll,
// and the process-wide policy the runtime reads at every wheel event.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>

namespace mirvane::input {

enum class FuenteRueda : std::uint8_t {
  Raton,     // a mouse wheel: the platform reports lines
  Touchpad,  // a touchpad or other precise device: the platform reports pixels
};

// The wheel direction setting. A class around the enum so that the word parser can
// live on the type; it converts to its `Valor`, so it switches and compares as one.
class SentidoRueda {
 public:
  enum Value : std::uint8_t {
    Clasico = 0,
    Natural = 1,  // the content follows the fingers
  };

  constexpr SentidoRueda(Value v) noexcept : v_(v) {}       // NOLINT: implicit by design
  constexpr operator Value() const noexcept { return v_; }  // NOLINT: implicit by design

  // The direction a settings word names, compared byte for byte, whole and
  // case-sensitive: "natural", "reverso", "invertido", "invertida" are Natural;
  // "clasico", "clásico", "directo", "no-reverso", "no_reverso" are Clasico; any other
  // word, the empty one and other cases included, is none.
  static std::optional<SentidoRueda> desde_id(std::string_view word) noexcept;

 private:
  Value v_;
};

// Whether each source scrolls naturally.
struct PoliticaRueda {
  bool raton_natural = false;
  bool touchpad_natural = false;
  friend bool operator==(const PoliticaRueda&, const PoliticaRueda&) = default;
};

// One wheel movement as the scroll chain takes it: lines, the vertical axis pointing
// down, the direction policy already applied.
struct WheelDelta {
  float dx = 0;
  float dy = 0;
  FuenteRueda fuente = FuenteRueda::Raton;
  friend bool operator==(const WheelDelta&, const WheelDelta&) = default;
};

// The process's policy, 1 for natural, 0 for classic; both classic until the runtime
// seeds them. Independent relaxed flags: a reader may see one change before the other.
extern std::atomic<std::uint8_t> RUEDA_RATON;
extern std::atomic<std::uint8_t> RUEDA_TOUCHPAD;

PoliticaRueda politica_rueda() noexcept;
// Writes the mouse flag, then the touchpad flag. Callable from any thread.
void fijar_politica_rueda(bool raton_natural, bool touchpad_natural) noexcept;

}  // namespace mirvane::input
