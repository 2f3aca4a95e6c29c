// Aparte<T>: a value held in its own allocation, so that a rarely large part
// does not size every instance of the type holding it. A value: copies are
// deep and comparison is by content. Only a moved-from box is empty.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>
#include <variant>

namespace sorvek::expr {

template <class T>
class Aparte {
 public:
  Aparte(T x) : p_(std::make_unique<T>(std::move(x))) {}  // NOLINT: stands for the value it holds
  Aparte(const Aparte& o) : p_(o.p_ ? std::make_unique<T>(*o.p_) : nullptr) {}
  Aparte(Aparte&&) noexcept = default;
  Aparte& operator=(const Aparte& o) {
    if (this != &o) p_ = o.p_ ? std::make_unique<T>(*o.p_) : nullptr;
    return *this;
  }
  Aparte& operator=(Aparte&&) noexcept = default;
  ~Aparte() = default;

  const T* get() const noexcept { return p_.get(); }
  T* get() noexcept { return p_.get(); }
  const T& operator*() const noexcept { return *p_; }
  const T* operator->() const noexcept { return p_.get(); }

  friend bool operator==(const Aparte& a, const Aparte& b) {
    if (!a.p_ || !b.p_) return a.p_ == b.p_;
    return *a.p_ == *b.p_;
  }

 private:
  std::unique_ptr<T> p_;
};

// For variants whose large alternatives are held apart: the value of type T
// that alternative `S` (T itself or Aparte<T>) of `v` holds, or null when `v`
// holds another; and a held value whichever way it is stored.
template <class T, class S, class V>
auto* como_en(V& v) noexcept {
  auto* g = std::get_if<S>(&v);
  if constexpr (std::is_same_v<S, T>) {
    return g;
  } else {
    return g == nullptr ? nullptr : g->get();
  }
}
template <class T>
const T& abrir(const T& x) noexcept {
  return x;
}
template <class T>
const T& abrir(const Aparte<T>& x) noexcept {
  return *x;
}

}  // namespace sorvek::expr
