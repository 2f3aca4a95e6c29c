// Visiting a variant with one lambda per alternative.
#pragma once

namespace mirvane::input::detail {

template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

}  // namespace mirvane::input::detail
