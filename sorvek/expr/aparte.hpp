// Aparte<T>: a value held in its own allocation, so that a rarely large part
// does not size every instance of the type holding it. A value: copies are
// deep and comparison is by content. Only a moved-from box is empty.
#pragma once

#include <memory>
#include <utility>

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

}  // namespace sorvek::expr
