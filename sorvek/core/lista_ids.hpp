// ListaIds: the node ids a derived provenance names, as a vector of them
// would hold them, with room for two inside. Almost every node reads one or
// two others, and an evaluation keeps a provenance per node: a vector would
// make an allocation of its own for each.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <new>
#include <vector>

namespace sorvek::core::origen {

class ListaIds {
 public:
  using value_type = std::uint64_t;
  using const_iterator = const std::uint64_t*;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  ListaIds() noexcept : dentro_{} {}
  ListaIds(std::initializer_list<std::uint64_t> l) : ListaIds() { agregar(l.begin(), l.size()); }
  ListaIds(const std::vector<std::uint64_t>& v) : ListaIds() {  // NOLINT: a list of ids
    agregar(v.data(), v.size());
  }
  ListaIds(const ListaIds& o) : ListaIds() { agregar(o.data(), o.size()); }
  ListaIds(ListaIds&& o) noexcept : ListaIds() { tomar(o); }
  ListaIds& operator=(const ListaIds& o) {
    if (this != &o) {
      n_ = 0;
      agregar(o.data(), o.size());
    }
    return *this;
  }
  ListaIds& operator=(ListaIds&& o) noexcept {
    if (this != &o) {
      liberar();
      tomar(o);
    }
    return *this;
  }
  ~ListaIds() { liberar(); }

  std::size_t size() const noexcept { return n_; }
  bool empty() const noexcept { return n_ == 0; }
  const std::uint64_t* data() const noexcept { return fuera() ? fuera_ : dentro_; }
  const_iterator begin() const noexcept { return data(); }
  const_iterator end() const noexcept { return data() + n_; }
  const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }
  std::uint64_t operator[](std::size_t i) const noexcept { return data()[i]; }

  void push_back(std::uint64_t id) { agregar(&id, 1); }
  // Empties the list and keeps its room.
  void clear() noexcept { n_ = 0; }

  friend bool operator==(const ListaIds& a, const ListaIds& b) noexcept {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  static constexpr std::uint32_t kDentro = 2;
  bool fuera() const noexcept { return cap_ > kDentro; }
  std::uint64_t* escribible() noexcept { return fuera() ? fuera_ : dentro_; }

  void agregar(const std::uint64_t* ids, std::size_t n) {
    if (n == 0) return;  // `ids` may then be null
    if (n_ + n > cap_) {
      const std::size_t cap = std::max<std::size_t>(n_ + n, 2 * std::size_t{cap_});
      auto* nueva = new std::uint64_t[cap];
      std::memcpy(nueva, data(), n_ * sizeof(std::uint64_t));
      liberar();
      fuera_ = nueva;
      cap_ = static_cast<std::uint32_t>(cap);
    }
    std::memcpy(escribible() + n_, ids, n * sizeof(std::uint64_t));
    n_ += static_cast<std::uint32_t>(n);
  }
  void liberar() noexcept {
    if (fuera()) delete[] fuera_;
    cap_ = kDentro;
  }
  // `o`'s ids and room; `o` is left empty. This list holds no room of its own.
  void tomar(ListaIds& o) noexcept {
    if (o.fuera()) {
      fuera_ = o.fuera_;
    } else {
      std::memcpy(dentro_, o.dentro_, sizeof dentro_);
    }
    n_ = o.n_;
    cap_ = o.cap_;
    o.n_ = 0;
    o.cap_ = kDentro;
  }

  union {
    std::uint64_t dentro_[kDentro];
    std::uint64_t* fuera_;
  };
  std::uint32_t n_ = 0;
  std::uint32_t cap_ = kDentro;
};

}  // namespace sorvek::core::origen
