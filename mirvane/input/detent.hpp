// Stepping through a row of detents (tabs, segments, snap points) by keyboard.
#pragma once

#include <cstddef>
#include <optional>
#include <variant>

namespace mirvane::input {

class MovimientoDiente {
 public:
  struct Siguiente {
    friend bool operator==(const Siguiente&, const Siguiente&) = default;
  };
  struct Anterior {
    friend bool operator==(const Anterior&, const Anterior&) = default;
  };
  struct Ir {
    std::size_t index = 0;
    friend bool operator==(const Ir&, const Ir&) = default;
  };
  struct Ultimo {
    friend bool operator==(const Ultimo&, const Ultimo&) = default;
  };
  using Variant = std::variant<Siguiente, Anterior, Ir, Ultimo>;

  MovimientoDiente(Siguiente v) noexcept : v_(v) {}  // NOLINT: implicit by design
  MovimientoDiente(Anterior v) noexcept : v_(v) {}   // NOLINT: implicit by design
  MovimientoDiente(Ir v) noexcept : v_(v) {}         // NOLINT: implicit by design
  MovimientoDiente(Ultimo v) noexcept : v_(v) {}     // NOLINT: implicit by design

  const Variant& variant() const noexcept { return v_; }
  friend bool operator==(const MovimientoDiente&, const MovimientoDiente&) = default;

 private:
  Variant v_;
};

// The index reached from `current` in a row of `count` detents: next and previous
// wrap around, Ir stops at the last, Ultimo is the last; nothing when the row is
// empty. An `current` past the row counts modulo its length; nothing overflows.
std::optional<std::size_t> destino_diente(const MovimientoDiente& m, std::size_t current,
                                          std::size_t count) noexcept;

}  // namespace mirvane::input
