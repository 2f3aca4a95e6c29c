// The document's cables, shared between copies of the document until one of
// them changes its own. What follows a document (its evaluator) keeps the
// cables it last saw: sharing them keeps one list in memory instead of two,
// and tells in O(1) that nothing changed since.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "sorvek/core/nombre_entrada.hpp"

namespace sorvek::core::doc {

// 24 bytes: a document may hold millions.
struct Arista {
  std::uint64_t de = 0;
  std::uint64_t a = 0;
  NombreEntrada pin;
  friend bool operator==(const Arista&, const Arista&) = default;
};

class ListaAristas {
 public:
  using Vector = std::vector<Arista>;
  using const_iterator = Vector::const_iterator;

  ListaAristas() = default;
  ListaAristas(Vector v) : v_(std::make_shared<const Vector>(std::move(v))) {}  // NOLINT
  ListaAristas(std::initializer_list<Arista> l) : ListaAristas(Vector(l)) {}

  const Vector& vec() const { return v_ ? *v_ : vacia(); }
  operator const Vector&() const { return vec(); }  // NOLINT: reads as the vector it is
  // True when both are the same shared cables (then they are equal).
  bool misma(const ListaAristas& o) const { return v_ == o.v_ && v_ != nullptr; }

  const_iterator begin() const { return vec().begin(); }
  const_iterator end() const { return vec().end(); }
  std::size_t size() const { return vec().size(); }
  std::size_t capacity() const { return vec().capacity(); }
  bool empty() const { return vec().empty(); }
  const Arista& operator[](std::size_t i) const { return vec()[i]; }
  const Arista& front() const { return vec().front(); }
  const Arista& back() const { return vec().back(); }

  // The cables of this document alone, to change: copied first when another
  // holder shares them. Reading never goes through here, so that a read
  // keeps the sharing.
  Vector& propia() {
    if (!v_) {
      v_ = std::make_shared<const Vector>();
    } else if (v_.use_count() > 1) {
      // With room for one more: the change is most often a cable added.
      auto v = std::make_shared<Vector>();
      v->reserve(v_->size() + 1);
      v->assign(v_->begin(), v_->end());
      v_ = std::move(v);
    }
    return const_cast<Vector&>(*v_);
  }
  void push_back(Arista c) { propia().push_back(std::move(c)); }
  void pop_back() { propia().pop_back(); }
  void reserve(std::size_t n) { propia().reserve(n); }
  void ajustar() { propia().shrink_to_fit(); }
  void clear() { v_.reset(); }
  // Drops the cables `sale` picks, keeping the others' order; the count
  // dropped. Shared cables are copied only when one goes.
  template <class P>
  std::size_t quitar_si(const P& sale) {
    if (std::none_of(begin(), end(), sale)) return 0;
    return static_cast<std::size_t>(std::erase_if(propia(), sale));
  }

  friend bool operator==(const ListaAristas& a, const ListaAristas& b) {
    return a.misma(b) || a.vec() == b.vec();
  }
  friend bool operator==(const ListaAristas& a, const Vector& b) { return a.vec() == b; }

 private:
  static const Vector& vacia() {
    static const Vector v;
    return v;
  }
  // Null for no cables. Changed only through propia(), which owns it.
  std::shared_ptr<const Vector> v_;
};

}  // namespace sorvek::core::doc
