// Visiting a variant with one lambda per alternative.
#pragma once

namespace mirvane::entrada::detail {

template <class... F>
struct Sobrecarga : F... {
  using F::operator()...;
};
template <class... F>
Sobrecarga(F...) -> Sobrecarga<F...>;

}  // namespace mirvane::entrada::detail
