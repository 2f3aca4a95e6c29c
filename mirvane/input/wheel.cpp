#include "mirvane/input/wheel.hpp"

#include <array>

namespace mirvane::input {

// One byte each, and never a lock behind them: any thread may write them.
static_assert(std::atomic<std::uint8_t>::is_always_lock_free);
std::atomic<std::uint8_t> RUEDA_RATON{0};
std::atomic<std::uint8_t> RUEDA_TOUCHPAD{0};

std::optional<SentidoRueda> SentidoRueda::desde_id(std::string_view word) noexcept {
  constexpr std::array<std::string_view, 4> kNatural = {"natural", "reverso", "invertido",
                                                        "invertida"};
  // "clásico" with a precomposed á, as settings files write it.
  constexpr std::array<std::string_view, 5> kClassicWords = {"clasico", "cl\xC3\xA1sico", "directo",
                                                             "no-reverso", "no_reverso"};
  for (std::string_view w : kNatural)
    if (word == w) return SentidoRueda(Natural);
  for (std::string_view w : kClassicWords)
    if (word == w) return SentidoRueda(Clasico);
  return std::nullopt;
}

PoliticaRueda politica_rueda() noexcept {
  return {RUEDA_RATON.load(std::memory_order_relaxed) == 1,
          RUEDA_TOUCHPAD.load(std::memory_order_relaxed) == 1};
}

void fijar_politica_rueda(bool raton_natural, bool touchpad_natural) noexcept {
  RUEDA_RATON.store(raton_natural ? 1 : 0, std::memory_order_relaxed);
  RUEDA_TOUCHPAD.store(touchpad_natural ? 1 : 0, std::memory_order_relaxed);
}

}  // namespace mirvane::input
