// Private to the component. One callable out of several lambdas, for std::visit over the tagged
// unions of the expression language: a missing alternative fails to compile.
#pragma once

namespace sorvek::expr::detail {

template <class... F>
struct Sobrecarga : F... {
  using F::operator()...;
};
template <class... F>
Sobrecarga(F...) -> Sobrecarga<F...>;

}  // namespace sorvek::expr::detail
