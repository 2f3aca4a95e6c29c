// A list shared between the copies of what holds it until one of them
// changes its own: a copy costs a counter, and telling that two holders
// hold the very same list costs a comparison of addresses. Reading goes
// through the const face and keeps the sharing; only `propia()` and the
// writes built on it copy, and only when another holder shares the list.
#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace sorvek::core::doc {

template <class T>
class ListaCompartida {
 public:
  using Vector = std::vector<T>;
  using const_iterator = typename Vector::const_iterator;

  ListaCompartida() = default;
  ListaCompartida(Vector v) : v_(std::make_shared<const Vector>(std::move(v))) {}  // NOLINT
  ListaCompartida(std::initializer_list<T> l) : ListaCompartida(Vector(l)) {}

  const Vector& vec() const { return v_ ? *v_ : *vacia(); }
  operator const Vector&() const { return vec(); }  // NOLINT: reads as the vector it is
  // The shared list itself, for what keeps a reading of it.
  std::shared_ptr<const Vector> compartida() const { return v_ ? v_ : vacia(); }
  // True when both are the same shared list (then they are equal).
  bool misma(const ListaCompartida& o) const { return v_ == o.v_; }

  const_iterator begin() const { return vec().begin(); }
  const_iterator end() const { return vec().end(); }
  std::size_t size() const { return vec().size(); }
  std::size_t capacity() const { return vec().capacity(); }
  bool empty() const { return vec().empty(); }
  const T& operator[](std::size_t i) const { return vec()[i]; }
  const T& at(std::size_t i) const { return vec().at(i); }
  const T& front() const { return vec().front(); }
  const T& back() const { return vec().back(); }

  // The list of this holder alone, to change: copied first, with room for
  // one more, when another holder shares it.
  Vector& propia() {
    if (!v_) {
      v_ = std::make_shared<const Vector>();
    } else if (v_.use_count() > 1) {
      auto v = std::make_shared<Vector>();
      v->reserve(v_->size() + 1);
      v->assign(v_->begin(), v_->end());
      v_ = std::move(v);
    }
    return const_cast<Vector&>(*v_);
  }
  void push_back(T x) { propia().push_back(std::move(x)); }
  template <class... A>
  T& emplace_back(A&&... a) {
    return propia().emplace_back(std::forward<A>(a)...);
  }
  void pop_back() { propia().pop_back(); }
  void reserve(std::size_t n) { propia().reserve(n); }
  void ajustar() { propia().shrink_to_fit(); }
  void clear() { v_.reset(); }
  // Drops the elements `sale` picks, keeping the others' order; the count
  // dropped. A shared list is copied only when one goes.
  template <class P>
  std::size_t quitar_si(const P& sale) {
    if (std::none_of(begin(), end(), sale)) return 0;
    return static_cast<std::size_t>(std::erase_if(propia(), sale));
  }

  friend bool operator==(const ListaCompartida& a, const ListaCompartida& b) {
    return a.misma(b) || a.vec() == b.vec();
  }
  friend bool operator==(const ListaCompartida& a, const Vector& b) { return a.vec() == b; }

 private:
  static const std::shared_ptr<const Vector>& vacia() {
    static const auto v = std::make_shared<const Vector>();
    return v;
  }
  // Null for an empty list. Changed only through propia(), which owns it.
  std::shared_ptr<const Vector> v_;
};

}  // namespace sorvek::core::doc
