// The document's unit definitions, shared between copies of the document
// until one of them changes its own. A document is a value copied whole by
// the undo history, and readings and the catalogue are keyed by these
// definitions: sharing makes each copy and each such check O(1) instead of
// a walk over every definition.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace sorvek::core::doc {

struct DefUnidad {
  std::string simbolo;
  std::string expresion;
  friend bool operator==(const DefUnidad&, const DefUnidad&) = default;
};

class ListaUnidades {
 public:
  using Vector = std::vector<DefUnidad>;
  using const_iterator = Vector::const_iterator;

  ListaUnidades() = default;
  ListaUnidades(Vector v) : v_(std::make_shared<const Vector>(std::move(v))) {}  // NOLINT
  ListaUnidades(std::initializer_list<DefUnidad> l) : ListaUnidades(Vector(l)) {}

  const Vector& vec() const { return v_ ? *v_ : *vacia(); }
  operator const Vector&() const { return vec(); }  // NOLINT: reads as the vector it is
  // The shared definitions themselves, for what keeps a reading of them.
  std::shared_ptr<const Vector> compartida() const { return v_ ? v_ : vacia(); }
  // True when both are the same shared definitions (then they are equal).
  bool misma(const ListaUnidades& o) const { return v_ == o.v_; }

  const_iterator begin() const { return vec().begin(); }
  const_iterator end() const { return vec().end(); }
  std::size_t size() const { return vec().size(); }
  bool empty() const { return vec().empty(); }
  const DefUnidad& operator[](std::size_t i) const { return vec()[i]; }
  const DefUnidad& at(std::size_t i) const { return vec().at(i); }
  const DefUnidad& front() const { return vec().front(); }
  const DefUnidad& back() const { return vec().back(); }

  // The definitions of this document alone, to change: copied first when
  // another document shares them. Reading never goes through here, so that
  // a read keeps the sharing (and the checks against it O(1)).
  Vector& propia() {
    if (!v_) {
      v_ = std::make_shared<const Vector>();
    } else if (v_.use_count() > 1) {
      v_ = std::make_shared<const Vector>(*v_);
    }
    return const_cast<Vector&>(*v_);
  }
  void push_back(DefUnidad u) { propia().push_back(std::move(u)); }
  template <class... A>
  DefUnidad& emplace_back(A&&... a) {
    return propia().emplace_back(std::forward<A>(a)...);
  }
  void reserve(std::size_t n) { propia().reserve(n); }
  void clear() { v_.reset(); }

  friend bool operator==(const ListaUnidades& a, const ListaUnidades& b) {
    return a.misma(b) || a.vec() == b.vec();
  }
  friend bool operator==(const ListaUnidades& a, const Vector& b) { return a.vec() == b; }

 private:
  static const std::shared_ptr<const Vector>& vacia() {
    static const auto v = std::make_shared<const Vector>();
    return v;
  }
  // Null for no definitions. Changed only through propia(), which owns it.
  std::shared_ptr<const Vector> v_;
};

}  // namespace sorvek::core::doc
